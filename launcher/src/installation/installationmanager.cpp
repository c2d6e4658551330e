/*
 * Starts, tracks and ends install, update and verification runs of packages, holding each run's
 * folder lock and moving the installation markers as a run advances. An install or update reads
 * the installed manifest and locks the folder. It then pauses any pre-load of the same package,
 * creates a run and starts its scan. onDownloadFinished rewrites the partial marker and starts
 * verification, and onVerificationFinished writes the full marker on success. finishInstallation
 * frees a run's lock before announcing its end and then drops the run from the list. Download
 * progress becomes funnel milestones, each sent once per install or update.
 */
#include "installation/installationmanager.h"

#include "configuration/launcherconfigurationreader.h"
#include "configuration/launcherfilesystemhelper.h"
#include "configuration/launchersettings.h"
#include "configuration/launcherusersettings.h"
#include "configuration/package.h"
#include "configuration/packagelibraries.h"
#include "installation/installationlog.h"
#include "installation/packagefiledownloader.h"
#include "installation/packagefolderlock.h"
#include "installation/packageinstallation.h"
#include "installation/packagepreload.h"
#include "shared/bandwidthlimiter.h"

#include <QDebug>

#include <algorithm>
#include <stdexcept>

namespace korvane::launcher {

const QString TInstallationManager::DEFAULT_PACKAGE_MARKER = QStringLiteral("default");

namespace {

// A download percentage, together with the funnel step and the first-time settings key that are
// reported once that percentage is reached.
struct TDownloadMilestone
{
    int threshold;
    const char* funnelStep;
    const char* firstTimeKey;
};

// Thresholds ascend, and each progress report walks all of them, so a jump from 5 to 60 percent
// sends the 10, 25 and 50 steps in that order within one call.
constexpr TDownloadMilestone DOWNLOAD_MILESTONES[] = {
    {10, "download_10pct", "FunnelDownload10PctFirst"},
    {25, "download_25pct", "FunnelDownload25PctFirst"},
    {50, "download_50pct", "FunnelDownload50PctFirst"},
    {75, "download_75pct", "FunnelDownload75PctFirst"},
};

} // namespace

TInstallationManager::TInstallationManager(const std::shared_ptr<TLauncherConfigurationReader>& configuration,
                                           const std::shared_ptr<QNetworkAccessManager>& networkAccessManager,
                                           const std::shared_ptr<TLauncherFilesystemHelper>& filesystem)
    : m_pConfiguration(configuration),
      m_pNetworkAccessManager(networkAccessManager),
      m_pLauncherFilesystemHelper(filesystem),
      m_releaseVerifier(filesystem->launcherSettings()->releaseVerifier()),
      m_pBandwidthLimiter(std::make_shared<shared::TBandwidthLimiter>()),
      m_pLibraries(std::make_unique<TPackageLibraries>(filesystem))
{
    // Set before any run exists; createInstallation hands this same limiter to every run, so all
    // of them download under one shared limit.
    m_pBandwidthLimiter->setBytesPerSecond(downloadRateLimitSetting());
    // Without a launcher configuration there are no packages whose status could be set.
    if (m_pConfiguration) {
        determineUpdateAndDefaultStatusOfCurrentPackages();
    }
}

TInstallationManager::~TInstallationManager() = default;

void TInstallationManager::setFileRemovalStrategy(EFileRemovalStrategy strategy)
{
    m_fileRemovalStrategy = strategy;
}

bool TInstallationManager::isInstallationInProgress(const std::shared_ptr<TPackage>& package) const
{
    return findInstallation(package) != nullptr;
}

std::shared_ptr<TPackageInstallation> TInstallationManager::findInstallation(
    const std::shared_ptr<TPackage>& package) const
{
    // A null package has no run; the lookup compares packages by value (operator==), not by
    // pointer, so another TPackage object equal to this one still finds its run.
    if (!package) {
        return {};
    }
    for (const std::shared_ptr<TPackageInstallation>& installation : m_installationsInProgress) {
        if (*installation->packageBeingInstalled() == *package) {
            return installation;
        }
    }
    return {};
}

std::shared_ptr<TPackageInstallation> TInstallationManager::createInstallation(const std::shared_ptr<TPackage>& package)
{
    // A run ends inside a slot its own signal called: it is released once that
    // emission has returned to the event loop.
    std::shared_ptr<TPackageInstallation> installation(
        new TPackageInstallation(package, m_pNetworkAccessManager, m_pLauncherFilesystemHelper),
        [](TPackageInstallation* run) { run->deleteLater(); });
    // The removal strategy is passed as a value at creation, so a later setFileRemovalStrategy
    // call reaches only runs created afterwards.
    installation->setInstallationBaseDirectory(getPackageDirectory(package));
    installation->setFileRemovalStrategy(m_fileRemovalStrategy);
    installation->setBandwidthLimiter(m_pBandwidthLimiter);
    // Every run, verify-only ones included, reports a pause to onInstallationPaused.
    connect(installation.get(), &TPackageInstallation::paused, this, &TInstallationManager::onInstallationPaused);
    return installation;
}

void TInstallationManager::installOrUpdatePackage(const std::shared_ptr<TPackage>& package)
{
    qCInfo(lcInstallation) << "installOrUpdatePackage: " << (package ? package->packageName() : QString());
    // A second request while a run is going is ignored, not queued, as are null packages and
    // packages the manager must not touch.
    if (!package || findInstallation(package) || !isManageable(package)) {
        return;
    }
    try {
        // Choosing a library may touch the disk, hence the try; on false the refusal has already
        // been reported.
        if (!chooseLibraryForNewInstallation(package)) {
            return;
        }
    } catch (const std::runtime_error& error) {
        emit diskAccessFailed(QString::fromStdString(error.what()));
        return;
    }
    if (!checkLibraryAvailable(package)) {
        return;
    }
    const TPackageConfigurationReader& target = *package->matchingPackageConfiguration();
    std::shared_ptr<TPackageInstallation> installation;
    TPackageConfigurationReader installed;
    bool fastScan = false;
    qint64 installedAt = 0;
    // Taken before anything is read from the folder, so the markers read below cannot be changed
    // by another process before the run starts; a null lock has already emitted runRefused.
    std::unique_ptr<TPackageFolderLock> lock = lockPackageFolder(package);
    if (!lock) {
        return;
    }
    // The run takes over: what the pre-load cached so far stays for it.
    for (const auto& preload : m_preloads) {
        if (*preload->package() == *package) {
            preload->pause();
        }
    }
    try {
        const QDir directory = getPackageDirectory(package);
        installed = readPackageConfigurationFromInstallationDirectory(directory);
        // Trust the installed manifest's chunk hashes only when a full marker
        // vouches for it, and only for files untouched since it was written.
        fastScan = m_pLauncherFilesystemHelper->launcherSettings()->fastScan() &&
            determineInstallationStatus(package) == EPackageStatus::UpdateAvailable;
        // The full marker's modification time, in nanoseconds, bounds what the scan may trust: a
        // file changed at or after it is read from disk even in fast mode.
        installedAt =
            shared::TFileSystemHelper::entryStatus(
                directory.absoluteFilePath(m_pLauncherFilesystemHelper->launcherSettings()->installedPackageMarker()))
                .modifiedNs;
    } catch (const std::runtime_error& error) {
        emit diskAccessFailed(QString::fromStdString(error.what()));
        return;
    }

    // From here the lock belongs to the run, keyed by its address, and is released in
    // finishInstallation.
    installation = createInstallation(package);
    m_folderLocks[installation.get()] = std::move(lock);
    // The markers change only once the run's changes have passed the space
    // check: a run refused there leaves the installation as it was.
    const QByteArray packageJson = target.rawPackageJsonData();
    const QByteArray assetJson = target.rawAssetJsonData();
    // The lambda captures copies of both manifests, so the partial marker written at the first
    // change holds the target as it was when this run started.
    installation->setBeforeFirstChange([this, package, packageJson, assetJson]() {
        markPackageAsPartiallyInstalled(package, packageJson, assetJson);
    });
    connect(installation.get(), &TPackageInstallation::downloadFinished, this,
            &TInstallationManager::onDownloadFinished);
    connect(installation.get(), &TPackageInstallation::verificationFinished, this,
            &TInstallationManager::onVerificationFinished);
    // Only downloaded and total bytes feed the milestones; the other two progress values are
    // ignored.
    connect(
        installation->downloader(), &TPackageFileDownloader::progress, this,
        [this](TFileSize downloaded, TFileSize total, TFileSize, TFileSize) { onDownloadProgress(downloaded, total); });
    // Listed before installationOrUpdateStarted, so listeners already find the run in
    // installationsInProgress.
    m_installationsInProgress.push_back(installation);
    connect(installation.get(), &TPackageInstallation::diskAccessFailed, this,
            &TInstallationManager::onDiskAccessFailed);

    emit installationOrUpdateStarted(*installation);
    qCInfo(lcInstallation).nospace() << "installOrUpdatePackage scan: " << (fastScan ? "fast" : "full");
    // Cleared for each install or update, so its milestones are reported again from 10 percent.
    m_milestonesSent.clear();
    emit funnelStepReached(QStringLiteral("download_started"), QStringLiteral("FunnelDownloadStartedFirst"));
    installation->setInstalledFilesTrustedBefore(installedAt);
    installation->setLocalChunkSource(localChunkSourceFor(package));
    // With fastScan the run may take chunk hashes from installed for files older than installedAt;
    // otherwise every existing file is read from disk.
    installation->startScan(installed, target, fastScan);
}

void TInstallationManager::verifyPackage(const std::shared_ptr<TPackage>& package)
{
    qCInfo(lcInstallation) << "verifyPackage: " << (package ? package->packageName() : QString());
    if (!package || findInstallation(package) || !isManageable(package)) {
        return;
    }
    if (!checkLibraryAvailable(package)) {
        return;
    }
    const TPackageConfigurationReader& target = *package->matchingPackageConfiguration();
    TPackageConfigurationReader installed;
    std::unique_ptr<TPackageFolderLock> lock = lockPackageFolder(package);
    if (!lock) {
        return;
    }
    try {
        installed = readPackageConfigurationFromInstallationDirectory(getPackageDirectory(package));
        if (!installed.initializedSuccessfully()) {
            // An unreadable marker lists no files, and checking none would pass:
            // the files are checked against the manifest a success records.
            qCWarning(lcInstallation) << "verifyPackage: the installed manifest of " << package->packageName()
                                      << " cannot be read, the files are checked against the current one";
            installed = target;
        }
        // The partial marker goes in before any file is checked, so a check that is cut short
        // leaves that marker in place.
        markPackageAsPartiallyInstalled(package, target.rawPackageJsonData(), target.rawAssetJsonData());
    } catch (const std::runtime_error& error) {
        emit diskAccessFailed(QString::fromStdString(error.what()));
        return;
    }

    const std::shared_ptr<TPackageInstallation> installation = createInstallation(package);
    m_folderLocks[installation.get()] = std::move(lock);
    connect(installation.get(), &TPackageInstallation::verificationFinished, this,
            &TInstallationManager::onVerificationFinished);
    connect(installation.get(), &TPackageInstallation::diskAccessFailed, this,
            &TInstallationManager::onDiskAccessFailed);
    m_installationsInProgress.push_back(installation);
    emit installationOrUpdateStarted(*installation);
    // No scan or download precedes this run; only verificationFinished, a pause or a disk failure
    // is connected, so it sends no download milestones.
    installation->verify(installed, true);
}

void TInstallationManager::installPackagesMarkedForAutoInstallation()
{
    if (!m_pConfiguration) {
        return;
    }
    bool first = true;
    for (const std::shared_ptr<TPackage>& package : m_pConfiguration->packages()) {
        if (!package->isInstallAutomatically()) {
            continue;
        }
        installOrUpdatePackage(package);
        // The first auto-install package becomes the default even when installOrUpdatePackage
        // ignored it, for example because a run for it was already going.
        if (first) {
            setDefaultPackage(package);
            first = false;
        }
    }
}

bool TInstallationManager::pauseInstallation(const std::shared_ptr<TPackage>& package)
{
    const std::shared_ptr<TPackageInstallation> installation = findInstallation(package);
    // The launcher's own run is never paused; a false return means no pause will be reported.
    if (!installation || package->isLauncherPackage()) {
        return false;
    }
    qCInfo(lcInstallation) << "pauseInstallation: " << package->packageName();
    // pause() only asks; the run later emits paused, and onInstallationPaused ends it there.
    installation->pause();
    return true;
}

int TInstallationManager::pauseAllInstallations()
{
    int pausing = 0;
    // A copy: nothing ends inside pause(), but the list is not ours to walk while calling out.
    const std::vector<std::shared_ptr<TPackageInstallation>> runs = m_installationsInProgress;
    for (const std::shared_ptr<TPackageInstallation>& installation : runs) {
        // Only runs that accepted the pause are counted, so the launcher's own run is left out of
        // the total.
        if (pauseInstallation(installation->packageBeingInstalled())) {
            ++pausing;
        }
    }
    return pausing;
}

void TInstallationManager::setDownloadRateLimit(qint64 bytesPerSecond)
{
    qCInfo(lcInstallation) << "setDownloadRateLimit: " << bytesPerSecond << " bytes per second";
    m_pBandwidthLimiter->setBytesPerSecond(bytesPerSecond);
}

qint64 TInstallationManager::downloadRateLimit() const
{
    return m_pBandwidthLimiter->bytesPerSecond();
}

void TInstallationManager::onInstallationPaused(const std::shared_ptr<TPackage>& package)
{
    const std::shared_ptr<TPackageInstallation> installation = findInstallation(package);
    if (!installation) {
        return;
    }
    // The partial marker has been in place since the run started: the next
    // install or update takes over from what is on disk.
    package->setLocalPackageStatus(determineInstallationStatus(package));
    emit installationPaused(package);
    finishInstallation(installation);
}

void TInstallationManager::onDownloadProgress(quint64 downloaded, quint64 total)
{
    // A zero total would divide by zero, so no milestone is checked then.
    if (total != 0) {
        // The percentage rounds down: 2600 of 10000 bytes gives 26, which sends the 10 and 25
        // steps if they are still unsent, while 999 of 10000 gives 9, which reaches none.
        checkAndSendDownloadMilestone(static_cast<int>(downloaded * 100 / total));
    }
}

void TInstallationManager::checkAndSendDownloadMilestone(int percentage)
{
    for (const TDownloadMilestone& milestone : DOWNLOAD_MILESTONES) {
        // m_milestonesSent stops a threshold from firing twice, since progress keeps arriving
        // after a threshold is passed.
        if (milestone.threshold <= percentage && m_milestonesSent.count(milestone.threshold) == 0) {
            m_milestonesSent.insert(milestone.threshold);
            emit funnelStepReached(QLatin1String(milestone.funnelStep), QLatin1String(milestone.firstTimeKey));
        }
    }
}

std::unique_ptr<TPackageFolderLock> TInstallationManager::lockPackageFolder(const std::shared_ptr<TPackage>& package)
{
    // The lock object exists even for the launcher package, which returns it without trying to
    // lock.
    auto lock = std::make_unique<TPackageFolderLock>(getPackageDirectory(package));
    // The launcher's own folder is the application bundle, whose parent may not be
    // writable; its updates go to a staging copy of this process's own.
    if (package->isLauncherPackage()) {
        return lock;
    }
    // tryLock fails when another process holds the folder; the reason goes to both the log and
    // runRefused, and the null return tells callers to stop.
    if (!lock->tryLock()) {
        qCWarning(lcInstallation).noquote()
            << "Package" << package->packageName() << "is left alone:" << lock->failureMessage();
        emit runRefused(package, lock->failureMessage());
        return {};
    }
    return lock;
}

void TInstallationManager::finishInstallation(const std::shared_ptr<TPackageInstallation>& installation)
{
    // Released before anyone hears of the end, so that whoever starts the next
    // run (here or in another process) finds the folder free.
    m_folderLocks.erase(installation.get());
    emit installationOrUpdateFinished(*installation);
    // Disconnected so a disk failure reported by an ended run is no longer forwarded.
    disconnect(installation.get(), &TPackageInstallation::diskAccessFailed, this,
               &TInstallationManager::onDiskAccessFailed);
    // The run leaves the list only after listeners were told; the caller's shared_ptr keeps it
    // alive meanwhile, and its deleter defers destruction to the event loop.
    m_installationsInProgress.erase(
        std::remove(m_installationsInProgress.begin(), m_installationsInProgress.end(), installation),
        m_installationsInProgress.end());
    // allStartedUpdatesFinished fires each time the list becomes empty, not once per batch of
    // requests.
    if (m_installationsInProgress.empty()) {
        emit allStartedUpdatesFinished();
    }
}

void TInstallationManager::onDownloadFinished(const std::shared_ptr<TPackage>& package)
{
    qCInfo(lcInstallation) << "onDownloadFinished: " << package->packageName();
    // Held here: a verification that is skipped ends the run inside verify().
    const std::shared_ptr<TPackageInstallation> installation = findInstallation(package);
    if (!installation) {
        return;
    }
    qCInfo(lcInstallation) << "onDownloadFinished found: " << package->packageName()
                           << " InstallationsInProgress: " << m_installationsInProgress.size();
    const TPackageConfigurationReader* target = package->matchingPackageConfiguration();
    // A failed download, or a package that no longer has a manifest for this machine, ends the run
    // without verification and without touching the markers again.
    if (!installation->isInstalledWithoutError() || !target) {
        finishInstallation(installation);
        return;
    }
    TPackageConfigurationReader installed;
    try {
        // The partial marker is rewritten with the target manifest and then read back, so
        // verification checks the files against the manifest just written.
        updatePartiallyInstalledPackage(package, target->rawPackageJsonData(), target->rawAssetJsonData());
        installed = readPackageConfigurationFromInstallationDirectory(getPackageDirectory(package));
    } catch (const std::runtime_error& error) {
        onDiskAccessFailed(QString::fromStdString(error.what()));
        return;
    }
    qCInfo(lcInstallation) << "onDownloadFinished LocalConfiguration: " << installed.containedFiles().size();
    emit funnelStepReached(QStringLiteral("launcher_downloaded"), QStringLiteral("FunnelFinishedDownloadingFirst"));
    installation->verify(installed, false);
}

void TInstallationManager::onVerificationFinished(const std::shared_ptr<TPackage>& package)
{
    qCInfo(lcInstallation) << "onVerificationFinished: " << package->packageName();
    const std::shared_ptr<TPackageInstallation> installation = findInstallation(package);
    if (!installation) {
        return;
    }
    const bool succeeded = installation->isInstalledWithoutError();
    qCInfo(lcInstallation) << "onVerificationFinished found package: " << package->packageName()
                           << " without error: " << (succeeded ? "true" : "false");
    const TPackageConfigurationReader* target = package->matchingPackageConfiguration();
    try {
        if (succeeded && target) {
            // Only a successful run with a manifest writes the full marker and drops the pre-load
            // cache of the release now installed; otherwise the partial marker stays.
            markPackageAsFullyInstalled(package, target->rawPackageJsonData(), target->rawAssetJsonData());
            removePreloadCacheOfInstalledRelease(package);
            emit funnelStepReached(QStringLiteral("launcher_verified"),
                                   QStringLiteral("FunnelFinished_VerifyingFirst"));
        }
        // Only a run that ended well vouches for the package to its client; a
        // failed check takes back what an earlier run of this process said.
        package->setIsPatchedDuringThisLauncherExecution(succeeded);
        if (succeeded && m_pLauncherFilesystemHelper->accountGroupSettingsExist()) {
            // Account group settings are copied into the package folder only after a successful
            // run, and only when they exist.
            m_pLauncherFilesystemHelper->copyAccountGroupSettingsToTarget(getPackageDirectory(package));
        }
    } catch (const std::runtime_error& error) {
        onDiskAccessFailed(QString::fromStdString(error.what()));
        return;
    }
    // Reached on failure as well as on success: a failed check ends the run with the markers left
    // partial.
    finishInstallation(installation);
}

void TInstallationManager::onDiskAccessFailed(QString message)
{
    // Only forwards the message; the run is not ended here.
    emit diskAccessFailed(message);
}

} // namespace korvane::launcher
