// The start-up chain of the application object: configuration, manifests,
// self-update or clean-up, ready for action, installations, maybe the client.
#include "application/applicationlog.h"
#include "launcherapplication.h"

#include "application/launcherselfupdater.h"
#include "application/messageboxes.h"
#include "configuration/launcherconfigurationhandler.h"
#include "configuration/launcherconfigurationreader.h"
#include "configuration/launcherfilesystemhelper.h"
#include "installation/installationmanager.h"
#include "installation/installationmove.h"
#include "systemsurvey/systemsurveyuploader.h"
#include "ui/launchermainwindow.h"
#include "ui/problemreport.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSplashScreen>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

namespace korvane::launcher {

namespace {

const QString FORCE_PATCH_MARKER = QStringLiteral("FORCE_PATCH");
// The exit code of a launcher closed after an installation that the command line
// asked for has failed, so that whoever asked learns of it.
constexpr int UNATTENDED_RUN_FAILED = 1;
// The 10 s delay is multiplied by 1000 for the single-shot timer, which takes milliseconds.
constexpr qint64 EMULATED_MAINTENANCE_START_SECONDS = 10;
constexpr qint64 EMULATED_MAINTENANCE_END_SECONDS = 130;

} // namespace

// Starts the start-up chain by asking for the main configuration, then starts the UI delay timer.
// That timer is stopped again by showWaitSplashScreen and by onLauncherReadyForAction, so the wait
// splash appears only once it has fired and the launcher is not yet ready.
void TLauncherApplication::startLoadingMainLauncherConfiguration()
{
    qCInfo(lcApplication) << "load configuration";
    m_pConfigurationHandler->loadMainConfiguration();
    m_uiDelayTimer.start();
}

void TLauncherApplication::onDelayUntilUIActivityNecessaryReached()
{
    showWaitSplashScreen(LAUNCHER_LOGO_IMAGE);
}

// Any earlier splash is closed before the new one replaces it. Assigning the new object destroys
// the old one, so only one splash exists at a time. The processEvents calls let the close and the
// show be handled before the start-up work continues.
void TLauncherApplication::showWaitSplashScreen(const QString& imagePath)
{
    if (m_pSplashScreen) {
        m_pSplashScreen->close();
    }
    processEvents();
    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen no splash is shown. The timer is still stopped so that it does not
    // call this method again.
    if (!screen) {
        qCWarning(lcApplication) << "showWaitSplashScreen: no primary screen available; skipping splash";
        m_uiDelayTimer.stop();
        return;
    }
    m_pSplashScreen = std::make_unique<QSplashScreen>(screen, QPixmap(imagePath));
    m_pSplashScreen->show();
    processEvents();
    m_uiDelayTimer.stop();
}

// Only hides the splash. The object stays owned, so a later showWaitSplashScreen can close and
// replace it.
void TLauncherApplication::hideSplashScreen()
{
    if (m_pSplashScreen) {
        m_pSplashScreen->hide();
    }
}

// Runs in this order: the survey is sent first, then the package manifests for this machine are
// requested, and then the link to the launcher executable is created.
void TLauncherApplication::onMainConfigurationLoaded()
{
    submitSystemSurvey();
    m_pConfigurationHandler->loadPackageConfigurationsOfSameArchitectureAndOS();
    m_pLauncherFilesystemHelper->createSymbolicLinkToLauncherExecutable();
}

// Returns without sending anything when there is no main configuration or its survey URL is
// invalid. The uploader is kept in a member so that its surveyPosted signal can still arrive
// later.
void TLauncherApplication::submitSystemSurvey()
{
    const auto& configuration = m_pConfigurationHandler->getMainConfiguration();
    if (!configuration || !configuration->hardwareSurveyUrl().isValid()) {
        return;
    }
    // The uploader builds the collection chain itself; an endpoint it cannot
    // use sends nothing and leaves the earlier uploader (if any) in place.
    if (auto uploader = systemsurvey::TSystemSurveyUploader::submit(configuration->hardwareSurveyUrl())) {
        m_pSurveyUploader = std::move(uploader);
        connect(m_pSurveyUploader.get(), &systemsurvey::TSystemSurveyUploader::surveyPosted, this,
                [this](const QJsonDocument& document) {
                    // Stored as compact JSON, so that a window created later by showUserInterface
                    // also receives it. A window that already exists gets it at once.
                    m_surveyDocument = document.toJson(QJsonDocument::Compact);
                    if (m_pMainWindow) {
                        m_pMainWindow->problemReporter().setSurveyDocument(m_surveyDocument);
                    }
                });
    }
}

// Runs again whenever the manifests are reloaded. Once the window exists, the only step left is
// refreshing the package statuses; no self-update decision and no second ready step are taken. A
// std::runtime_error thrown by the self-updater is reported through onDiskAccessFailed and ends
// the chain.
void TLauncherApplication::onPackageConfigurationsLoaded()
{
    try {
        if (m_pMainWindow) {
            if (m_pInstallationManager) {
                m_pInstallationManager->refreshPackageStatuses();
            }
            return;
        }
        // The update starts only when the command line does not skip it and the launcher
        // manifest's version differs from the running one. In that case the chain continues in
        // onSelfUpdateFinishedAndRestartRequired, not in onLauncherReadyForAction.
        if (!m_commandLine.isSkipSelfUpdateSet() &&
            !TLauncherSelfUpdater::isLauncherToDate(m_pConfigurationHandler->getLauncherConfiguration())) {
            m_pSelfUpdater->startSelfUpdate(m_pConfigurationHandler->getMainConfiguration()->launcherPackage());
            showWaitSplashScreen(UPDATING_LAUNCHER_IMAGE);
            return;
        }
        // Reached only when no update is needed, so leftovers of an earlier update are finished or
        // removed before the launcher goes on.
        m_pSelfUpdater->cleanupOldLauncherVersion();
    } catch (const std::runtime_error& error) {
        onDiskAccessFailed(QString::fromStdString(error.what()));
        return;
    }
    onLauncherReadyForAction();
}

void TLauncherApplication::onSelfUpdateFinishedAndRestartRequired()
{
    // The swapped-in update sits at the same executable path, so the new process is started from
    // that path.
    restartAfterSelfUpdate(m_pLauncherFilesystemHelper->getLauncherExecutablePath());
}

void TLauncherApplication::onLauncherReadyForAction()
{
    qCInfo(lcApplication) << "onLauncherReadyForAction";
    const auto& configuration = m_pConfigurationHandler->getMainConfiguration();
    // Before any package is looked at: a move a kill cut short ends with one installation.
    TInstallationMove::recoverInterruptedMoves(m_pLauncherFilesystemHelper);
    // A fresh manager is built each time this runs. The window is moved to the new manager before
    // the member is reassigned, because the reassignment destroys any old manager, and the window
    // must never point at a destroyed one.
    auto manager =
        std::make_unique<TInstallationManager>(configuration, m_pNetworkAccessManager, m_pLauncherFilesystemHelper);
    connect(manager.get(), &TInstallationManager::funnelStepReached, this, &TLauncherApplication::sendFunnelEvent);
    if (m_pMainWindow) {
        m_pMainWindow->setInstallationManager(*manager);
    }
    m_pInstallationManager = std::move(manager);

    // Each marker stays until its package has been handed to the manager: the
    // request must survive a start that ends before any run begins.
    std::vector<TForcePatchMarker> forcePatchMarkers;
    // Looking up package folders can throw. A failure is reported and ends the chain before the
    // finish and disk-failure signals are connected and before the splash is hidden.
    try {
        if (configuration) {
            for (const auto& package : configuration->packagesFilteredByLocalArchitectureAndOS()) {
                // A package whose folder name is unusable here has no folder to look into.
                if (!m_pInstallationManager->isPackageDirectoryUsable(package)) {
                    continue;
                }
                const QString marker =
                    m_pInstallationManager->getPackageDirectory(package).absoluteFilePath(FORCE_PATCH_MARKER);
                // A symbolic link counts as a marker even when its target is missing. In that case
                // isFile is false but isSymLink is true.
                if (QFileInfo(marker).isFile() || QFileInfo(marker).isSymLink()) {
                    forcePatchMarkers.push_back({package, marker});
                }
            }
        }
    } catch (const std::runtime_error& error) {
        onDiskAccessFailed(QString::fromStdString(error.what()));
        return;
    }

    connect(m_pInstallationManager.get(), &TInstallationManager::allStartedUpdatesFinished, this,
            &TLauncherApplication::onInstalledPackagesReady);
    connect(m_pInstallationManager.get(), &TInstallationManager::diskAccessFailed, this,
            &TLauncherApplication::onDiskAccessFailed);

    // Stops the timer so the wait splash cannot appear after this point, and hides any splash that
    // is already showing.
    m_uiDelayTimer.stop();
    hideSplashScreen();

    // The decision comes after onInstalledPackagesReady is connected and before the preload
    // connection. Qt calls slots in the order they were connected, so when runs finish the
    // autostart check runs before the preloads start.
    decideWhatToDoWhenReady(forcePatchMarkers);

    // Upcoming releases are fetched in the background while nothing else
    // downloads: now, and whenever the runs started here have ended.
    const auto startPreloads = [this]() {
        const auto& catalogue = m_pConfigurationHandler->getMainConfiguration();
        // Preloads start only when no installation is in progress. Every package of the catalogue
        // is preloaded, not only those filtered for this machine, after the preload caches have
        // been cleaned.
        if (!m_pInstallationManager || !catalogue || !m_pInstallationManager->installationsInProgress().empty()) {
            return;
        }
        m_pInstallationManager->cleanPreloadCaches();
        for (const auto& package : catalogue->packages()) {
            m_pInstallationManager->startPreload(package);
        }
    };
    connect(m_pInstallationManager.get(), &TInstallationManager::allStartedUpdatesFinished, this, startPreloads);
    // Deferred to the event loop, so the runs that decideWhatToDoWhenReady has just started are
    // already in progress and hold the preloads back.
    QTimer::singleShot(0, this, startPreloads);
}

std::shared_ptr<TPackage> TLauncherApplication::packageToPatch() const
{
    // Returns null when no patch was requested or no manager exists yet. Otherwise it returns
    // whatever package the manager maps the command-line executable path to.
    if (!m_commandLine.isPatchPackageSet() || !m_pInstallationManager) {
        return nullptr;
    }
    return m_pInstallationManager->getPackageForExecutablePath(m_commandLine.getPathToExecutableToPatch());
}

bool TLauncherApplication::hasPackagesForThisMachine() const
{
    const auto& configuration = m_pConfigurationHandler->getMainConfiguration();
    return configuration && !configuration->packagesFilteredByLocalArchitectureAndOS().empty();
}

// Each marked package is handed to the manager, and only then is its marker removed. If a removal
// fails, the failure is reported and false stops the loop; packages handed over earlier stay
// queued, and the markers after the failed one stay on disk.
bool TLauncherApplication::handOverForcePatchPackages(const std::vector<TForcePatchMarker>& forcePatchMarkers)
{
    for (const TForcePatchMarker& marker : forcePatchMarkers) {
        m_pInstallationManager->installOrUpdatePackage(marker.package);
        try {
            m_pLauncherFilesystemHelper->removeFileOrDirectory(marker.path);
        } catch (const std::runtime_error& error) {
            onDiskAccessFailed(QString::fromStdString(error.what()));
            return false;
        }
    }
    return true;
}

// There are three cases. A first launch installs the auto-install packages. A plain start, with no
// patch and no markers, only shows the window and may do the one-time automatic install. A patch
// request or found markers installs those packages. For example, a plain start with the
// package-list flag set shows the window and stops there.
void TLauncherApplication::decideWhatToDoWhenReady(const std::vector<TForcePatchMarker>& forcePatchMarkers)
{
    // The first run is used up only by a start that had something to install
    // here: a catalogue without packages for this machine installs nothing, and
    // the next start with a usable one must still install automatically.
    if (m_commandLine.isFirstLaunchSet()) {
        showUserInterface();
        if (!handOverForcePatchPackages(forcePatchMarkers)) {
            return;
        }
        if (hasPackagesForThisMachine()) {
            applicationSettings()->setValue(m_firstRunKey, true);
        }
        m_pInstallationManager->installPackagesMarkedForAutoInstallation();
        return;
    }
    if (!m_commandLine.isPatchPackageSet() && forcePatchMarkers.empty()) {
        showUserInterface();
        if (m_commandLine.isShowPackageListSet()) {
            return;
        }
        auto settings = applicationSettings();
        if (!settings->value(m_firstRunKey, false).toBool() && hasPackagesForThisMachine()) {
            settings->setValue(m_firstRunKey, true);
            settings.reset();
            // On a plain start, the automatic first install runs only when the manager reports no
            // default package.
            if (!m_pInstallationManager->getDefaultPackage()) {
                m_pInstallationManager->installPackagesMarkedForAutoInstallation();
            }
        }
        return;
    }
    const auto patchPackage = packageToPatch();
    showUserInterface();
    // A patch was requested, but the path matched no package and no markers were found. Nothing is
    // installed and only the information box is shown.
    if (!patchPackage && forcePatchMarkers.empty()) {
        showPatchingInformation();
        return;
    }
    if (!handOverForcePatchPackages(forcePatchMarkers)) {
        return;
    }
    if (patchPackage) {
        m_pInstallationManager->installOrUpdatePackage(patchPackage);
    }
}

void TLauncherApplication::showPatchingInformation()
{
    // Parented to the main window, which every caller in this file has shown just before.
    QMessageBox box(QMessageBox::Information, qtTrId("launcher.error.patching_title"),
                    qtTrId("launcher.error.patching_text"), QMessageBox::Ok, m_pMainWindow.get());
    TMessageBoxes::execModal(box);
}

bool TLauncherApplication::autoLaunchAfterInstall() const
{
    // When the setting has never been written, the default is to launch automatically.
    return launcherUserSettings()->value(SETTING_AUTO_LAUNCH_AFTER_INSTALL, true).toBool();
}

// The exit code is 1 when any non-null requested package is not UpToDate, and 0 otherwise,
// including when nothing was requested. For example, {null, a patch package that is not yet up to
// date} gives 1.
void TLauncherApplication::recordUnattendedOutcome(const std::vector<std::shared_ptr<TPackage>>& requested)
{
    int exitCode = 0;
    for (const std::shared_ptr<TPackage>& package : requested) {
        if (package && package->localPackageStatus() != EPackageStatus::UpToDate) {
            qCWarning(lcApplication) << "The requested installation of" << package->packageName()
                                     << "has not completed; closing the launcher ends it with exit code"
                                     << UNATTENDED_RUN_FAILED;
            exitCode = UNATTENDED_RUN_FAILED;
        }
    }
    setExitCodeOnClose(exitCode);
}

void TLauncherApplication::onInstalledPackagesReady()
{
    try {
        // The default package counts as requested only on a first launch. The outcome is recorded
        // before the autostart check, so a catalogue that prevents autostart still gets the right
        // exit code.
        const auto defaultPackage = m_commandLine.isFirstLaunchSet() && m_pInstallationManager
            ? m_pInstallationManager->getDefaultPackage()
            : nullptr;
        const auto patchPackage = packageToPatch();
        recordUnattendedOutcome({defaultPackage, patchPackage});

        const auto& configuration = m_pConfigurationHandler->getMainConfiguration();
        if (configuration && configuration->preventDefaultAutostart()) {
            return;
        }
        const bool autoLaunch = autoLaunchAfterInstall();
        // Only a package that its runs left complete is started: after a failure
        // the window shows the error and the player decides.
        for (const auto& package : {defaultPackage, patchPackage}) {
            // The default package is checked before the patch package, and the first one that
            // qualifies ends the loop. A package under active maintenance is never started. When
            // none qualifies, the window stays as it is.
            if (package && !package->maintenanceActive() && package->localPackageStatus() == EPackageStatus::UpToDate) {
                if (autoLaunch) {
                    startPackageAndExit(package);
                } else {
                    showUserInterface();
                }
                return;
            }
        }
    } catch (const std::runtime_error& error) {
        onDiskAccessFailed(QString::fromStdString(error.what()));
    }
}

// The window is built only once, and later calls just show it again. The installation manager is
// dereferenced here, so this must run after onLauncherReadyForAction has created it.
void TLauncherApplication::showUserInterface()
{
    if (!m_pMainWindow) {
        const auto& configuration = m_pConfigurationHandler->getMainConfiguration();
        const auto packages =
            configuration ? configuration->packagesFilteredByLocalArchitectureAndOS() : TPackageVector();
        m_pMainWindow = std::make_unique<TLauncherMainWindow>(
            packages, *m_pInstallationManager, configuration ? configuration->showPackageNames() : false,
            m_pNetworkAccessManager, m_pDownloadPool, m_pCdnTrace, configuration, m_pLauncherFilesystemHelper,
            m_pTranslationManager);
        // Sent only when the window is created, not each time it is shown again.
        sendFunnelEvent(QStringLiteral("launcher_started"), QStringLiteral("FunnelStartedFirst"));
        // A problem report carries the survey but never the account's key.
        m_pMainWindow->problemReporter().setSurveyDocument(m_surveyDocument);
        m_pMainWindow->problemReporter().addSecret(accountGroupKey());
        m_pConfigurationHandler->loadHintAreaData();
        connect(m_pConfigurationHandler.get(), &TLauncherConfigurationHandler::hintsAreaDataReceived,
                m_pMainWindow.get(), &TLauncherMainWindow::setHints);
        connect(m_pMainWindow.get(), &TLauncherMainWindow::clientPackageButtonClicked, this,
                &TLauncherApplication::onClientStartOrInstallTriggeredFromUI);
        connect(m_pMainWindow.get(), &TLauncherMainWindow::clientPackageVerifyButtonClicked, this,
                &TLauncherApplication::onClientVerifyTriggeredFromUI);
        connect(m_pMainWindow.get(), &TLauncherMainWindow::clientPackageUninstallButtonClicked, this,
                &TLauncherApplication::onClientUninstallTriggeredFromUI);
        connect(m_pConfigurationHandler.get(), &TLauncherConfigurationHandler::maintenanceStateChanged,
                m_pMainWindow.get(), &TLauncherMainWindow::onMaintenanceStateChanged);
        connect(m_pConfigurationHandler.get(), &TLauncherConfigurationHandler::maintenanceStateChanged, this,
                &TLauncherApplication::onMaintenanceStateChanged);
        // Emulation is set up before the window first reads the maintenance state, so the window
        // opens already showing the announced window.
        if (m_commandLine.isEmulateMaintenanceSet()) {
            emulateMaintenance();
        }
        // The connections above catch only later changes, so the window reads the current state
        // once here.
        m_pMainWindow->onMaintenanceStateChanged();
        m_pConfigurationHandler->startMaintenanceRefreshTimer();
    }
    m_pMainWindow->show();
}

// Every catalogue package, not only those for this machine, is announced as under maintenance 10 s
// from now and ending 130 s from now. After those 10 s the packages are set again with true and an
// invalid start, and the window is told about the change.
void TLauncherApplication::emulateMaintenance()
{
    const auto& configuration = m_pConfigurationHandler->getMainConfiguration();
    if (!configuration) {
        return;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime start = now.addSecs(EMULATED_MAINTENANCE_START_SECONDS);
    const QDateTime end = now.addSecs(EMULATED_MAINTENANCE_END_SECONDS);
    for (const auto& package : configuration->packages()) {
        package->setMaintenanceState(false, end, start);
    }
    QTimer::singleShot(EMULATED_MAINTENANCE_START_SECONDS * 1000, this, [this, configuration, end] {
        for (const auto& package : configuration->packages()) {
            package->setMaintenanceState(true, end, QDateTime());
        }
        if (m_pMainWindow) {
            m_pMainWindow->onMaintenanceStateChanged();
        }
    });
}

void TLauncherApplication::onMaintenanceStateChanged() { }

} // namespace korvane::launcher
