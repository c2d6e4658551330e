/*
 * Runs one command of the command-line launcher as an event-driven session. start prepares the
 * filesystem helper, proxy, network manager and download pool, then loads the main configuration.
 * That load requests the package manifests, and their completion runs either the self-update or
 * the per-package command. Per-package work goes through a TInstallationManager: m_running holds
 * the names of installations, moves and pre-loads still under way, m_failed collects any failure,
 * and each result is printed as a "name: Status (note)" line. finish records the exit code once
 * and queues the application's exit, after which m_finished, like m_pausing, turns later signals
 * and calls into no-ops.
 */
#include "clisession.h"

#include "application/launcherselfupdater.h"
#include "configuration/launcherconfigurationhandler.h"
#include "configuration/launcherconfigurationreader.h"
#include "configuration/launcherfilesystemhelper.h"
#include "configuration/package.h"
#include "configuration/packageconfigurationreader.h"
#include "configuration/packagelibraries.h"
#include "installation/installationmanager.h"
#include "installation/installationmove.h"
#include "installation/packagefiledownloader.h"
#include "installation/packageinstallation.h"
#include "installation/packagepreload.h"
#include "shared/downloadpool.h"
#include "shared/networkproxychoice.h"
#include "shared/proxyfailurewatch.h"
#include "shared/qnetworkaccessmanagerwrapper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>

#include <cstdio>
#include <stdexcept>

namespace korvane::cli {

using launcher::EPackageStatus;
using launcher::TPackage;

namespace {

// As many configuration downloads at once as the launcher itself allows.
constexpr int CONFIGURATION_DOWNLOADS = 6;

// Maps each status to its printed word. Unknown, and any value outside the listed cases, print as
// "Unknown".
QString statusName(EPackageStatus status)
{
    switch (status) {
    case EPackageStatus::NotInstalled:
        return QStringLiteral("NotInstalled");
    case EPackageStatus::PartiallyInstalled:
        return QStringLiteral("PartiallyInstalled");
    case EPackageStatus::UpdateAvailable:
        return QStringLiteral("UpdateAvailable");
    case EPackageStatus::UpToDate:
        return QStringLiteral("UpToDate");
    case EPackageStatus::Unknown:
        break;
    }
    return QStringLiteral("Unknown");
}

// WriteFailed and NoError share the generic "failed"; a write failure is printed with its file by
// failureText instead.
QString reasonText(launcher::EPackageDownloaderError reason)
{
    switch (reason) {
    case launcher::EPackageDownloaderError::DownloadFailed:
        return QStringLiteral("download failed");
    case launcher::EPackageDownloaderError::SavingFailed:
        return QStringLiteral("saving failed (disk full)");
    case launcher::EPackageDownloaderError::VerificationFailed:
        return QStringLiteral("verification failed");
    case launcher::EPackageDownloaderError::CorruptManifest:
        return QStringLiteral("corrupt manifest");
    case launcher::EPackageDownloaderError::Paused:
        return QStringLiteral("paused");
    case launcher::EPackageDownloaderError::WriteFailed:
        break; // told with its file and reason: see failureText
    case launcher::EPackageDownloaderError::NoError:
        break;
    }
    return QStringLiteral("failed");
}

// Why a run failed. A file that could not be written for another reason than a
// full disk is named, with the system's reason, since freeing space would not help.
QString failureText(const launcher::TPackageInstallation& installation)
{
    if (installation.diskSpaceCheck().refused) {
        // Refused before the scan changed anything: freeing space and running
        // the same command again carries on from the same installation.
        return QStringLiteral("saving failed: %1; nothing was changed")
            .arg(launcher::TPackageInstallation::notEnoughDiskSpaceText(installation.diskSpaceCheck()));
    }
    // Every reason other than WriteFailed is told by its short text only.
    if (installation.installationErrorReason() != launcher::EPackageDownloaderError::WriteFailed) {
        return reasonText(installation.installationErrorReason());
    }
    // Names the native path that could not be written and the reason the installation recorded for
    // it.
    const launcher::TWriteFailure& failure = installation.writeFailure();
    return QStringLiteral("writing failed: %1: %2").arg(QDir::toNativeSeparators(failure.filePath), failure.reason);
}

} // namespace

// On a terminal, progress redraws every 200 ms; otherwise it uses the interval given in the
// options.
TCliSession::TCliSession(const TCliOptions& options, TFilesystemFactory filesystemFactory)
    : m_options(options),
      m_filesystemFactory(std::move(filesystemFactory)),
      m_progress(options.errors, options.terminal, options.terminal ? 200 : options.progressIntervalMs)
{
    // With no factory given, a TLauncherFilesystemHelper is built for the executable path that
    // start chooses.
    if (!m_filesystemFactory) {
        m_filesystemFactory = [](const QString& executablePath) {
            return std::make_shared<launcher::TLauncherFilesystemHelper>(executablePath);
        };
    }
}

// Converted to the local 8-bit encoding and flushed at once, so the lines keep their order
// relative to the error stream.
void TCliSession::printLine(const QString& line) const
{
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), m_options.output);
    std::fflush(m_options.output);
}

// Every error line carries the program's name as a prefix, on the error stream.
void TCliSession::printError(const QString& line) const
{
    std::fputs((QStringLiteral("korvane-launcher-cli: ") + line + QLatin1Char('\n')).toLocal8Bit().constData(),
               m_options.errors);
    std::fflush(m_options.errors);
}

TCliSession::~TCliSession() = default;

void TCliSession::start()
{
    // The settings are read from beside the executable path the helper is given;
    // a self-update sees the paths and settings of the launcher it updates.
    QString executablePath;
    // Self-update uses the absolute path of the launcher being updated. A settings file instead
    // yields a made-up executable in its folder, e.g. "/opt/k/settings.ini" gives
    // "/opt/k/korvane-launcher-cli". With neither option the path stays empty.
    if (m_options.command == ECommand::SelfUpdate) {
        executablePath = QFileInfo(m_options.launcherExecutable).absoluteFilePath();
    } else if (!m_options.settingsFile.isEmpty()) {
        executablePath = QFileInfo(m_options.settingsFile).absolutePath() + QStringLiteral("/korvane-launcher-cli");
    }
    m_pFilesystem = m_filesystemFactory(executablePath);
    // A given data folder is created and becomes the writable base. If it cannot be created, the
    // session ends with EXIT_DISK_ACCESS before any network use.
    if (!m_options.rootDirectory.isEmpty()) {
        const QString root = QDir(m_options.rootDirectory).absolutePath();
        if (!QDir().mkpath(root)) {
            printError(QStringLiteral("cannot create the data folder %1").arg(root));
            finish(EXIT_DISK_ACCESS);
            return;
        }
        m_pFilesystem->setWritableBaseDirectory(root);
    }
    // The library and the move target are created up front, and empty options are skipped, so a
    // missing folder ends the run before any package work.
    for (const QString& folder : {m_options.library, m_options.moveTarget}) {
        if (!folder.isEmpty() && !QDir().mkpath(folder)) {
            printError(QStringLiteral("cannot create the library %1").arg(QDir(folder).absolutePath()));
            finish(EXIT_DISK_ACCESS);
            return;
        }
    }
    if (m_options.command != ECommand::SelfUpdate) {
        // Before any package is looked at: a killed move ends with one installation.
        launcher::TInstallationMove::recoverInterruptedMoves(m_pFilesystem);
    }
    // The command line's proxy, else the settings', else the system's; before
    // the first request, for every manager of the process.
    QString proxyWarning;
    // A command-line proxy that fails to parse falls back to a default-constructed choice. The
    // settings' proxy may instead leave a warning, which is printed but does not stop the run.
    const shared::TNetworkProxyChoice proxy = m_options.proxyGiven
        ? shared::TNetworkProxyChoice::parse(m_options.proxy).value_or(shared::TNetworkProxyChoice())
        : shared::TNetworkProxyChoice::fromSetting(m_pFilesystem->launcherSettings()->proxy(), &proxyWarning);
    if (!proxyWarning.isEmpty()) {
        printError(proxyWarning);
    }
    proxy.install();
    qInfo().noquote() << "Proxy:" << proxy.description();
    m_pNetworkAccessManager = std::make_shared<QNetworkAccessManager>();
    // Attaches the failure watch that proxyFailure later reads for a description of a proxy error.
    shared::TProxyFailureWatch::attach(*m_pNetworkAccessManager);
    m_pDownloadPool = std::make_shared<shared::TDownloadPool>(
        CONFIGURATION_DOWNLOADS, std::make_shared<shared::QNetworkAccessManagerWrapper>(m_pNetworkAccessManager));
    m_pConfigurationHandler = std::make_unique<launcher::TLauncherConfigurationHandler>(m_pDownloadPool, m_pFilesystem);
    // The configuration URL is overridden only when the option is given.
    if (!m_options.configurationUrl.isEmpty()) {
        m_pConfigurationHandler->setConfigurationUrl(m_options.configurationUrl);
    }
    using THandler = launcher::TLauncherConfigurationHandler;
    connect(m_pConfigurationHandler.get(), &THandler::mainConfigurationLoaded, this,
            &TCliSession::onConfigurationLoaded);
    // The handler's own refusal reason is preferred; failing that, a proxy failure is named. With
    // neither, the line ends without a reason.
    connect(m_pConfigurationHandler.get(), &THandler::mainConfigurationDownloadFailed, this, [this] {
        QString reason = m_pConfigurationHandler->refusalReason();
        if (reason.isEmpty()) {
            reason = proxyFailure();
        }
        printError(QStringLiteral("could not load the configuration document") +
                   (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
        finish(EXIT_RUN_FAILED);
    });
    connect(m_pConfigurationHandler.get(), &THandler::packageConfigurationDownloadsFinished, this,
            &TCliSession::onManifestsLoaded);
    connect(m_pConfigurationHandler.get(), &THandler::diskAccessFailed, this, &TCliSession::onDiskAccessFailed);
    // Starts the asynchronous chain: mainConfigurationLoaded, then the manifest downloads, then
    // onManifestsLoaded.
    m_pConfigurationHandler->loadMainConfiguration();
}

void TCliSession::pause()
{
    // A second Ctrl+C, or one after the session ended, does nothing here.
    if (m_finished || m_pausing) {
        return;
    }
    if (m_pSelfUpdater) {
        // A half-done swap must not be left to the next start without need.
        printLine(QStringLiteral("The launcher update cannot be paused; press Ctrl+C again to quit at once "
                                 "(the next start finishes or repeats it)."));
        return;
    }
    if (m_pMove && !m_running.isEmpty()) {
        // Stopped half-way the copy would only be thrown away again.
        printLine(QStringLiteral("A move cannot be paused; press Ctrl+C again to quit at once (the next start "
                                 "keeps the installation where it was, or where it has arrived)."));
        return;
    }
    m_pausing = true;
    // With no manager yet (still loading configuration) or nothing paused, the session ends at
    // once with EXIT_PAUSED. Otherwise the paused runs report through their finished signals, and
    // onAllFinished prints the resume command.
    if (!m_pInstallationManager ||
        m_pInstallationManager->pauseAllInstallations() + m_pInstallationManager->pauseAllPreloads() == 0) {
        printLine(QStringLiteral("Stopped; nothing was being installed."));
        finish(EXIT_PAUSED);
        return;
    }
    // Clears the progress display before the pause message.
    m_progress.clear();
    printLine(QStringLiteral("Pausing... (press Ctrl+C again to quit at once)"));
}

void TCliSession::onConfigurationLoaded()
{
    // Only manifests matching this machine's architecture and OS are requested; their completion
    // arrives as onManifestsLoaded.
    m_pConfigurationHandler->loadPackageConfigurationsOfSameArchitectureAndOS();
}

// Without package names, the automatically installed packages are chosen, and Status falls back to
// every package if there are none. Named packages are looked up by name, and duplicates are kept
// once, e.g. "a a b" gives [a, b]. An unknown name prints an error and returns false, possibly
// with part of the list already filled in.
bool TCliSession::selectPackages(std::vector<std::shared_ptr<TPackage>>& selected)
{
    const launcher::TPackageVector& packages = m_pConfigurationHandler->getMainConfiguration()->packages();
    if (m_options.packageNames.isEmpty()) {
        for (const std::shared_ptr<TPackage>& package : packages) {
            if (package->isInstallAutomatically()) {
                selected.push_back(package);
            }
        }
        if (selected.empty() && m_options.command == ECommand::Status) {
            selected = packages;
        }
        return true;
    }
    for (const QString& name : m_options.packageNames) {
        const auto found = std::find_if(packages.begin(), packages.end(),
                                        [&name](const auto& package) { return package->packageName() == name; });
        if (found == packages.end()) {
            printError(QStringLiteral("the configuration has no package named \"%1\"").arg(name));
            return false;
        }
        if (std::find(selected.begin(), selected.end(), *found) == selected.end()) {
            selected.push_back(*found);
        }
    }
    return true;
}

void TCliSession::onManifestsLoaded()
{
    // Work already begun, a finished session or a requested pause means a repeated completion
    // signal starts nothing.
    if (m_pInstallationManager || m_pSelfUpdater || m_finished || m_pausing) {
        return;
    }
    try {
        if (m_options.command == ECommand::SelfUpdate) {
            startSelfUpdate();
        } else {
            startCommand();
        }
    } catch (const std::runtime_error& error) {
        onDiskAccessFailed(QString::fromUtf8(error.what()));
    }
}

void TCliSession::startCommand()
{
    std::vector<std::shared_ptr<TPackage>> selected;
    // A bad package name is a usage error, not a failed run.
    if (!selectPackages(selected)) {
        finish(EXIT_USAGE);
        return;
    }
    m_pInstallationManager = std::make_unique<launcher::TInstallationManager>(
        m_pConfigurationHandler->getMainConfiguration(), m_pNetworkAccessManager, m_pFilesystem);
    // A negative rate limit leaves the manager's own setting untouched.
    if (m_options.rateLimit >= 0) {
        m_pInstallationManager->setDownloadRateLimit(m_options.rateLimit);
    }
    if (!m_options.library.isEmpty()) {
        m_pInstallationManager->setInstallLibrary(m_options.library);
    }
    using TManager = launcher::TInstallationManager;
    // Adds the package to m_running and to the progress display when its run actually starts.
    connect(m_pInstallationManager.get(), &TManager::installationOrUpdateStarted, this,
            [this](const launcher::TPackageInstallation& installation) {
                m_running.insert(installation.packageBeingInstalled()->packageName());
                m_progress.track(installation);
            });
    connect(m_pInstallationManager.get(), &TManager::installationOrUpdateFinished, this,
            &TCliSession::onInstallationFinished);
    connect(m_pInstallationManager.get(), &TManager::allStartedUpdatesFinished, this, &TCliSession::onAllFinished);
    connect(m_pInstallationManager.get(), &TManager::diskAccessFailed, this, &TCliSession::onDiskAccessFailed);
    // A refused run counts as a failure and is printed here. Its name goes into m_refused so that
    // act does not print a second line for the same uninstall.
    connect(m_pInstallationManager.get(), &TManager::runRefused, this,
            [this](const std::shared_ptr<TPackage>& package, const QString& reason) {
                m_failed = true;
                m_refused.insert(package->packageName());
                printStatus(package, reason);
            });

    connect(m_pInstallationManager.get(), &TManager::preloadFinished, this, &TCliSession::onPreloadFinished);
    // Stale pre-load caches are cleaned only for commands that can use or fill them.
    if (m_options.command == ECommand::Install || m_options.command == ECommand::Update ||
        m_options.command == ECommand::Preload) {
        m_pInstallationManager->cleanPreloadCaches();
    }

    // Stops handing out work if an earlier package's handling already ended the session.
    for (const std::shared_ptr<TPackage>& package : selected) {
        if (m_finished) {
            return;
        }
        act(package);
    }
    // As the launcher does for its automatic installs: the first becomes the default.
    if (m_options.command == ECommand::Install && m_options.packageNames.isEmpty() && !selected.empty() &&
        !m_finished) {
        m_pInstallationManager->setDefaultPackage(selected.front());
    }
    // Nothing went asynchronous, so no finished signal will come; the session ends here with the
    // collected result.
    if (!m_finished && m_running.isEmpty()) {
        finish(m_failed ? EXIT_RUN_FAILED : EXIT_OK);
    }
}

void TCliSession::startSelfUpdate()
{
    using launcher::TLauncherSelfUpdater;
    const auto& configuration = m_pConfigurationHandler->getMainConfiguration();
    // Without a configuration or a launcher package, the lines are printed under the name
    // "Launcher".
    const std::shared_ptr<TPackage> package = configuration ? configuration->launcherPackage() : nullptr;
    const QString name = package ? package->packageName() : QStringLiteral("Launcher");

    // This program is not the launcher it updates: that launcher's version is the
    // one its installed manifest records (none: a version to be replaced).
    const QDir base = m_pFilesystem->getApplicationBaseDirectory();
    const QByteArray installedJson = m_pFilesystem->loadBinaryFileIfExisting(
        base.absoluteFilePath(m_pFilesystem->launcherSettings()->installedPackageMarker()));
    const QString installedVersion = installedJson.isEmpty()
        ? QString()
        : launcher::TPackageConfigurationReader(installedJson, QByteArray(), QUrl(), QUrl()).packageVersion();

    m_pSelfUpdater = std::make_unique<TLauncherSelfUpdater>(m_pNetworkAccessManager, m_pFilesystem);
    connect(m_pSelfUpdater.get(), &TLauncherSelfUpdater::updateDownloadFinishedAndRestartRequired, this, [this, name] {
        printLine(name + QStringLiteral(": Updated (restart the launcher to run the new version)"));
        finish(EXIT_OK);
    });
    connect(m_pSelfUpdater.get(), &TLauncherSelfUpdater::updateFailed, this, [this, name] {
        printLine(name + QStringLiteral(": UpdateFailed (the installed version is kept)"));
        finish(EXIT_RUN_FAILED);
    });
    connect(m_pSelfUpdater.get(), &TLauncherSelfUpdater::updateRefused, this, [this, name](const QString& reason) {
        printLine(name + QStringLiteral(": UpdateFailed (") + reason + QLatin1Char(')'));
        finish(EXIT_RUN_FAILED);
    });
    connect(m_pSelfUpdater.get(), &TLauncherSelfUpdater::diskAccessFailed, this, &TCliSession::onDiskAccessFailed);

    // Without an installed version, the launcher counts as current only when no launcher
    // configuration could be loaded either. Otherwise isLauncherToDate compares the loaded
    // configuration with the installed version.
    const bool current = installedVersion.isNull()
        ? m_pConfigurationHandler->getLauncherConfiguration() == nullptr
        : TLauncherSelfUpdater::isLauncherToDate(m_pConfigurationHandler->getLauncherConfiguration(), installedVersion);
    if (!current) {
        m_pSelfUpdater->startSelfUpdate(package);
        return;
    }
    // What the launcher does at every start without an update.
    m_pSelfUpdater->cleanupOldLauncherVersion();
    // A known package whose configuration could not be loaded is reported as Unknown and counted
    // as a failed run.
    if (package && m_pConfigurationHandler->getLauncherConfiguration() == nullptr) {
        // The launcher starts as it is then; a maintenance run says it could not look.
        printLine(name + QStringLiteral(": Unknown (no manifest of it for this machine could be loaded)"));
        finish(EXIT_RUN_FAILED);
        return;
    }
    printLine(name + QStringLiteral(": UpToDate"));
    finish(EXIT_OK);
}

// A package is usable only if it has a configuration matching this machine and a usable package
// directory. The status is read before any action, and the command decides whether an unusable
// package counts as a failure: for Status and Verify it does not.
void TCliSession::act(const std::shared_ptr<TPackage>& package)
{
    const bool usable =
        package->matchingPackageConfiguration() && m_pInstallationManager->isPackageDirectoryUsable(package);
    const EPackageStatus status = m_pInstallationManager->determineInstallationStatus(package);
    switch (m_options.command) {
    case ECommand::Status:
        printStatus(package, usable ? QString() : QStringLiteral("no usable build for this machine"));
        return;
    case ECommand::Install:
    case ECommand::Update:
        if (!usable) {
            printStatus(package, QStringLiteral("no usable build for this machine"));
            m_failed = true;
        } else if (status == EPackageStatus::UpToDate) {
            printStatus(package);
        } else if (m_options.command == ECommand::Update && status == EPackageStatus::NotInstalled) {
            printStatus(package, QStringLiteral("not installed, nothing to update"));
        } else {
            m_pInstallationManager->installOrUpdatePackage(package);
        }
        return;
    case ECommand::Verify:
        if (!usable) {
            printStatus(package, QStringLiteral("no usable build for this machine, nothing to verify"));
        } else if (status == EPackageStatus::NotInstalled) {
            printStatus(package, QStringLiteral("nothing to verify"));
        } else {
            // Verification runs asynchronously and reports through installationOrUpdateStarted and
            // installationOrUpdateFinished.
            m_pInstallationManager->verifyPackage(package);
        }
        return;
    case ECommand::Uninstall:
        if (!usable) {
            printStatus(package, QStringLiteral("no usable build for this machine, nothing removed"));
            m_failed = true;
        } else if (m_pInstallationManager->uninstallPackage(package)) {
            printStatus(package);
        } else if (!m_refused.contains(package->packageName())) {
            printStatus(package, QStringLiteral("could not be removed completely; the warnings name what is left"));
            m_failed = true;
        }
        return;
    case ECommand::Move:
        if (!usable) {
            printStatus(package, QStringLiteral("no usable build for this machine, not moved"));
            m_failed = true;
        } else {
            startMove(package);
        }
        return;
    case ECommand::Preload:
        if (!usable) {
            printStatus(package, QStringLiteral("no usable build for this machine"));
            m_failed = true;
        } else if (!m_pInstallationManager->hasUpcomingRelease(package)) {
            printStatus(package, QStringLiteral("no upcoming release to pre-load"));
        } else if (status != EPackageStatus::UpToDate && status != EPackageStatus::UpdateAvailable) {
            printStatus(package, QStringLiteral("not installed, nothing to pre-load for"));
        } else if (m_pInstallationManager->startPreload(package)) {
            m_running.insert(package->packageName());
        } else {
            printStatus(package, QStringLiteral("cannot be pre-loaded now"));
            m_failed = true;
        }
        return;
    case ECommand::SelfUpdate:
        return; // never per package: see startSelfUpdate
    }
}

void TCliSession::startMove(const std::shared_ptr<TPackage>& package)
{
    using launcher::TInstallationMove;
    QString refusal;
    // A null move comes with a refusal text that says why.
    m_pMove = m_pInstallationManager->createMove(package, m_options.moveTarget, &refusal);
    if (!m_pMove) {
        m_failed = true;
        printStatus(package, QStringLiteral("not moved: ") + refusal);
        return;
    }
    const QString name = package->packageName();
    // Held by shared pointer so every copy of the lambda shares one last-report time.
    auto lastReport = std::make_shared<qint64>(0);
    connect(m_pMove.get(), &TInstallationMove::progress, this, [this, name, lastReport](quint64 copied, quint64 total) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // A total of 0 is skipped, which also avoids dividing by it. Reports come at most once per
        // progress interval, e.g. 250 of 1000 bytes prints "moving 25%".
        if (total == 0 || now - *lastReport < m_options.progressIntervalMs) {
            return;
        }
        *lastReport = now;
        printError(QStringLiteral("%1: moving %2%").arg(name).arg(copied * 100 / total));
    });
    // On success the package's library after the move is printed. Either way, the session then
    // ends with the overall result.
    connect(m_pMove.get(), &TInstallationMove::finished, this, [this, package](bool success, const QString& message) {
        m_running.remove(package->packageName());
        const QString library = m_pInstallationManager->getPackageLibrary(package);
        if (success) {
            printStatus(package,
                        (QStringLiteral("in ") + QDir::toNativeSeparators(library)) +
                            (message.isEmpty() ? QString() : QStringLiteral("; ") + message));
        } else {
            m_failed = true;
            printStatus(package, QStringLiteral("not moved: ") + message);
        }
        finish(m_failed ? EXIT_RUN_FAILED : EXIT_OK);
    });
    // An empty refusal means the move started. Only then does the name go into m_running, which is
    // what makes pause decline.
    refusal = m_pMove->start();
    if (!refusal.isEmpty()) {
        m_failed = true;
        printStatus(package, QStringLiteral("not moved: ") + refusal);
        return;
    }
    m_running.insert(name);
}

void TCliSession::onPreloadFinished(const launcher::TPackagePreload& preload)
{
    using EOutcome = launcher::TPackagePreload::EOutcome;
    const std::shared_ptr<TPackage>& package = preload.package();
    m_running.remove(package->packageName());
    // The byte summary has the same shape as an installation's; a pre-load reports cache and
    // other-package bytes as 0.
    std::fputs(QStringLiteral("%1: %2 bytes from the network, 0 from the pre-load cache, 0 from other packages\n")
                   .arg(package->packageName())
                   .arg(preload.bytesFromNetwork())
                   .toLocal8Bit()
                   .constData(),
               m_options.errors);
    std::fflush(m_options.errors);
    switch (preload.outcome()) {
    case EOutcome::Ready: {
        // Release time in seconds since the epoch, printed in UTC. 0 or less prints "its release"
        // instead of a date.
        const qint64 time = preload.release().releaseTime;
        printLine(package->packageName() + QStringLiteral(": Ready for ") +
                  (time > 0
                       ? QDateTime::fromSecsSinceEpoch(time, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"))
                       : QStringLiteral("its release")));
        break;
    }
    // A pause is not a failure; only Failed and TooLarge set m_failed.
    case EOutcome::Paused:
        printLine(package->packageName() + QStringLiteral(": Pre-load paused"));
        break;
    case EOutcome::Failed:
    case EOutcome::TooLarge:
        m_failed = true;
        printLine(package->packageName() + QStringLiteral(": Pre-load failed (") + preload.errorString() +
                  QLatin1Char(')'));
        break;
    }
    // Once nothing is running, onAllFinished is called here so the session ends after the last
    // pre-load.
    if (m_running.isEmpty()) {
        onAllFinished();
    }
}

void TCliSession::printStatus(const std::shared_ptr<TPackage>& package, const QString& note)
{
    // The status is asked anew each time, so it reflects what has just been installed or removed.
    QString line = package->packageName() + QStringLiteral(": ") +
        statusName(m_pInstallationManager->determineInstallationStatus(package));
    QString notes = note;
    // Only a bare Status line for a client package gets a library note: a missing library, or the
    // library's path when it is not the default one, e.g. "Game: UpToDate (in D:\Lib)".
    if (note.isEmpty() && m_options.command == ECommand::Status && package->isClientPackage()) {
        // Only a library other than the packages folder is named.
        const QString library = m_pInstallationManager->getPackageLibrary(package);
        if (!m_pInstallationManager->isPackageLibraryAvailable(package)) {
            notes = QStringLiteral("not available: the library %1 is missing").arg(QDir::toNativeSeparators(library));
        } else if (library != m_pInstallationManager->libraries().defaultLibrary()) {
            notes = QStringLiteral("in ") + QDir::toNativeSeparators(library);
        }
    }
    if (!notes.isEmpty()) {
        line += QStringLiteral(" (") + notes + QLatin1Char(')');
    }
    printLine(line);
}

void TCliSession::onInstallationFinished(const launcher::TPackageInstallation& installation)
{
    const std::shared_ptr<TPackage>& package = installation.packageBeingInstalled();
    m_running.remove(package->packageName());
    // The progress display is cleared only when the last running package finishes.
    if (m_running.isEmpty()) {
        m_progress.clear();
    }
    const launcher::TPackageFileDownloader* downloader = installation.downloader();
    // The downloader is read only for Install and Update runs.
    if (m_options.command == ECommand::Install || m_options.command == ECommand::Update) {
        // Where this run's bytes came from: the network, a pre-loaded chunk
        // cache, or the files of other installed packages.
        std::fputs(QStringLiteral("%1: %2 bytes from the network, %3 from the pre-load cache, %4 from other "
                                  "packages\n")
                       .arg(package->packageName())
                       .arg(downloader->bytesFromNetwork())
                       .arg(downloader->bytesFromCache())
                       .arg(downloader->bytesFromOtherPackages())
                       .toLocal8Bit()
                       .constData(),
                   m_options.errors);
        std::fflush(m_options.errors);
    }
    if (installation.isInstalledWithoutError()) {
        printStatus(package);
    } else if (installation.installationErrorReason() == launcher::EPackageDownloaderError::Paused) {
        printStatus(package, reasonText(installation.installationErrorReason()));
    } else {
        m_failed = true;
        QString failure = failureText(installation);
        const QString proxy = proxyFailure();
        // A download failure gets the proxy failure, if any, appended after the reason.
        if (installation.installationErrorReason() == launcher::EPackageDownloaderError::DownloadFailed &&
            !proxy.isEmpty()) {
            failure += QStringLiteral(": ") + proxy;
        }
        printStatus(package, failure);
    }
}

QString TCliSession::proxyFailure() const
{
    // Empty when there is no manager yet or no watch attached to it.
    const shared::TProxyFailureWatch* watch =
        m_pNetworkAccessManager ? shared::TProxyFailureWatch::of(*m_pNetworkAccessManager) : nullptr;
    return watch != nullptr ? watch->failureDescription() : QString();
}

void TCliSession::onAllFinished()
{
    if (m_finished) {
        return;
    }
    // After a pause, the session ends with EXIT_PAUSED and the resume command, whatever failed
    // before.
    if (m_pausing) {
        printLine(QStringLiteral("Paused. Everything downloaded so far is kept; to resume, run: ") +
                  m_options.resumeCommand);
        finish(EXIT_PAUSED);
        return;
    }
    finish(m_failed ? EXIT_RUN_FAILED : EXIT_OK);
}

void TCliSession::onDiskAccessFailed(const QString& message)
{
    // Clears the progress display before the error line is printed.
    m_progress.clear();
    printError(QStringLiteral("disk access failed: ") + message);
    finish(EXIT_DISK_ACCESS);
}

void TCliSession::finish(int exitCode)
{
    // The first exit code wins. A disk failure followed by a failed-run finish still exits with
    // EXIT_DISK_ACCESS.
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_exitCode = exitCode;
    // Queued: finish may be called before the event loop runs.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

} // namespace korvane::cli
