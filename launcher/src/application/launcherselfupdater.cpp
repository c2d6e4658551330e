#include "launcherselfupdater.h"
#include "application/applicationlog.h"

#include "configuration/commandlineinterpreter.h"
#include "configuration/launcherfilesystemhelper.h"
#include "configuration/launcherversion.h"
#include "configuration/package.h"
#include "configuration/packageconfigurationreader.h"
#include "installation/installationmanager.h"
#include "installation/packagefolderlock.h"
#include "installation/packageinstallation.h"
#include "shared/releasesignature.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <stdexcept>

namespace korvane::launcher {

TLauncherSelfUpdater::TLauncherSelfUpdater(std::shared_ptr<QNetworkAccessManager> networkAccessManager,
                                           std::shared_ptr<TLauncherFilesystemHelper> filesystem)
    : m_pNetworkAccessManager(std::move(networkAccessManager)),
      m_pLauncherFilesystemHelper(std::move(filesystem)),
      m_staging(m_pLauncherFilesystemHelper->getApplicationBaseDirectory())
{ }

TLauncherSelfUpdater::~TLauncherSelfUpdater() = default;

bool TLauncherSelfUpdater::isLauncherToDate(const TPackageConfigurationReader* launcherConfiguration)
{
    return isLauncherToDate(launcherConfiguration, LAUNCHER_VERSION);
}

bool TLauncherSelfUpdater::isLauncherToDate(const TPackageConfigurationReader* launcherConfiguration,
                                            const QString& runningVersion)
{
    return launcherConfiguration == nullptr || launcherConfiguration->packageVersion() == runningVersion;
}

void TLauncherSelfUpdater::startSelfUpdate(const std::shared_ptr<TPackage>& launcherPackage)
{
    if (!launcherPackage) {
        return;
    }
    qCInfo(lcApplication) << "startSelfUpdate " << launcherPackage->packageName();

    if (!m_folderLock) {
        QString reason;
        m_folderLock = lockLauncherFolder(&reason);
        if (!m_folderLock) {
            // Whoever holds it may be writing the staging: nothing here is touched.
            qCWarning(lcApplication).noquote() << "Launcher update not started:" << reason;
            QTimer::singleShot(0, this, [this, reason] { emit updateRefused(reason); });
            return;
        }
    }
    m_staging.finishOrDiscardLeftovers();
    if (launcherPackage->matchingPackageConfiguration() == nullptr) {
        // Nothing to install: reported like any failed update, after the caller
        // has finished reacting to the start.
        QTimer::singleShot(0, this, [this] { failUpdate(static_cast<int>(EPackageDownloaderError::DownloadFailed)); });
        return;
    }
    try {
        m_staging.prepare(filesConcernedByUpdate(launcherPackage));
        markStagedMarkerNewest();
    } catch (const std::runtime_error& error) {
        qCWarning(lcApplication) << "Could not prepare the launcher update:" << error.what();
        QTimer::singleShot(0, this, [this] { failUpdate(static_cast<int>(EPackageDownloaderError::SavingFailed)); });
        return;
    }

    // The staged copy holds the executable at the same place relative to its
    // base folder as the live one, so the manager's launcher paths lead there.
    const QDir liveBase = m_pLauncherFilesystemHelper->getApplicationBaseDirectory();
    const QString executable = liveBase.relativeFilePath(m_pLauncherFilesystemHelper->getLauncherExecutablePath());
    m_pStagedFilesystemHelper =
        std::make_shared<TLauncherFilesystemHelper>(m_staging.stagedBundleDirectory().absoluteFilePath(executable));

    releaseInstallationManager();
    m_pInstallationManager =
        std::make_unique<TInstallationManager>(nullptr, m_pNetworkAccessManager, m_pStagedFilesystemHelper);
    connect(m_pInstallationManager.get(), &TInstallationManager::installationOrUpdateFinished, this,
            &TLauncherSelfUpdater::onInstallationOrUpdateFinished);
    connect(m_pInstallationManager.get(), &TInstallationManager::diskAccessFailed, this,
            &TLauncherSelfUpdater::onUpdateDiskAccessFailed);
    connect(m_pInstallationManager.get(), &TInstallationManager::funnelStepReached, this,
            &TLauncherSelfUpdater::funnelStepReached);
    m_pInstallationManager->setFileRemovalStrategy(EFileRemovalStrategy::DeleteOrMoveToBackup);
    m_pInstallationManager->installOrUpdatePackage(launcherPackage);
    if (!m_pInstallationManager->isInstallationInProgress(launcherPackage)) {
        QTimer::singleShot(0, this, [this] { failUpdate(static_cast<int>(EPackageDownloaderError::DownloadFailed)); });
    }
}

std::unique_ptr<TPackageFolderLock> TLauncherSelfUpdater::lockLauncherFolder(QString* reason) const
{
    auto lock = std::make_unique<TPackageFolderLock>(m_staging.baseDirectory(), m_staging.lockFilePath());
    if (!lock->tryLock()) {
        *reason = lock->failureMessage();
        return nullptr;
    }
    return lock;
}

// The fast scan trusts the installed manifest only for files older than the
// full marker. The staged copy gives every file the time of the copy, and file
// times are coarse: copied in the same tick, a file would look as new as the
// marker. The staged files are the live ones, which the marker vouched for, so
// the copied marker is dated after all of them.
void TLauncherSelfUpdater::markStagedMarkerNewest() const
{
    QFile marker(m_staging.stagedBundleDirectory().absoluteFilePath(
        m_pLauncherFilesystemHelper->launcherSettings()->installedPackageMarker()));
    if (marker.exists() && !QFileInfo(marker).isSymLink() && marker.open(QIODevice::ReadWrite)) {
        marker.setFileTime(QDateTime::currentDateTimeUtc().addSecs(1), QFileDevice::FileModificationTime);
    }
}

QStringList TLauncherSelfUpdater::filesConcernedByUpdate(const std::shared_ptr<TPackage>& launcherPackage) const
{
    const auto settings = m_pLauncherFilesystemHelper->launcherSettings();
    const QDir base = m_pLauncherFilesystemHelper->getApplicationBaseDirectory();
    QStringList files{
        base.relativeFilePath(m_pLauncherFilesystemHelper->getLauncherExecutablePath()),
        base.relativeFilePath(m_pLauncherFilesystemHelper->getExecutableDirectory().absoluteFilePath(
            TLauncherSettings::SETTINGS_FILE_NAME)),
    };

    // The installed version's files, so that the update can remove those it no
    // longer has, and the new version's, so that it can reuse what it finds.
    const auto loadMarker = [&](const QString& name) {
        return m_pLauncherFilesystemHelper->loadBinaryFileIfExisting(base.absoluteFilePath(name));
    };
    QByteArray installedJson = loadMarker(settings->installedPackageMarker());
    if (installedJson.isEmpty()) {
        installedJson = loadMarker(settings->partiallyInstalledPackageMarker());
    }
    if (!installedJson.isEmpty()) {
        const QUrl baseUrl = QUrl::fromLocalFile(base.absolutePath() + QLatin1Char('/'));
        const TPackageConfigurationReader installed(installedJson, loadMarker(settings->assetFileName()), baseUrl,
                                                    baseUrl);
        for (const TFileInPackage& file : installed.containedFiles()) {
            files << file.relativeLocalPath();
        }
    }
    for (const TFileInPackage& file : launcherPackage->matchingPackageConfiguration()->containedFiles()) {
        files << file.relativeLocalPath();
    }
    // The markers with the signatures that vouch for them: without its signature
    // a marker of a signed release is not trusted, and the update would then read
    // every file of the folder instead of trusting the installed manifest. Copied
    // last: the copy gives every file a new time, and the fast scan only trusts
    // files older than the full marker.
    for (const QString& marker :
         {settings->installedPackageMarker(), settings->partiallyInstalledPackageMarker(), settings->assetFileName()}) {
        files << marker << shared::TReleaseVerifier::signaturePath(marker);
    }
    return files;
}

void TLauncherSelfUpdater::onInstallationOrUpdateFinished(const TPackageInstallation& installation)
{
    if (!installation.isInstalledWithoutError()) {
        failUpdate(static_cast<int>(installation.installationErrorReason()));
        return;
    }
    QString error;
    try {
        if (!m_staging.swapIntoPlace(&error)) {
            qCWarning(lcApplication) << "Could not move the launcher update into place:" << error;
            failUpdate(static_cast<int>(EPackageDownloaderError::SavingFailed));
            return;
        }
    } catch (const std::runtime_error& failure) {
        releaseInstallationManager();
        m_folderLock.reset();
        emit diskAccessFailed(QString::fromStdString(failure.what()));
        return;
    }
    qCInfo(lcApplication) << "Launcher update moved into"
                          << m_pLauncherFilesystemHelper->getApplicationBaseDirectory().absolutePath();
    releaseInstallationManager();
    m_folderLock.reset();
    emit updateDownloadFinishedAndRestartRequired();
}

void TLauncherSelfUpdater::onUpdateDiskAccessFailed(QString message)
{
    // Only the staged copy was being written: the running version stays whole.
    qCWarning(lcApplication) << "Disk access failed during the launcher update:" << message;
    failUpdate(static_cast<int>(EPackageDownloaderError::SavingFailed));
}

void TLauncherSelfUpdater::failUpdate(int reason)
{
    // The live folder was not touched, so the running executable is the one to
    // keep; the staged copy goes.
    m_staging.discard();
    qCCritical(lcApplication) << "Updating Korvane Online failed: Error" << reason;
    releaseInstallationManager();
    m_folderLock.reset();
    emit updateFailed();
}

void TLauncherSelfUpdater::releaseInstallationManager()
{
    // The manager may be emitting the signal that brought us here.
    if (m_pInstallationManager) {
        m_pInstallationManager->disconnect(this);
        m_pInstallationManager.release()->deleteLater();
    }
}

void TLauncherSelfUpdater::cleanupOldLauncherVersion()
{
    qCInfo(lcApplication) << "cleanupOldLauncherVersion";
    QString reason;
    const std::unique_ptr<TPackageFolderLock> lock = m_folderLock ? nullptr : lockLauncherFolder(&reason);
    if (!m_folderLock && !lock) {
        // The other process's staging and backups are its own to finish.
        qCInfo(lcApplication).noquote() << "Leftovers of launcher updates left alone:" << reason;
        return;
    }
    m_staging.finishOrDiscardLeftovers();
    m_pLauncherFilesystemHelper->deleteBackupFilesInDirectory(
        QDir(m_pLauncherFilesystemHelper->getApplicationBaseDirectory().absolutePath()));
}

bool TLauncherSelfUpdater::relaunch(const QString& executablePath, const QStringList& currentArguments,
                                    qint64* processId)
{
    const QStringList arguments = TCommandLineInterpreter::argumentsForRelaunch(currentArguments);
    const QString workingDirectory = QFileInfo(executablePath).absolutePath();
    qCInfo(lcApplication) << "onSelfUpdateFinishedAndRestartRequired: spawning" << executablePath << "in"
                          << workingDirectory << "with args" << arguments;
    qint64 pid = 0;
    if (!QProcess::startDetached(executablePath, arguments, workingDirectory, &pid)) {
        qCCritical(lcApplication) << "Launcher restart failed: QProcess::startDetached returned false for"
                                  << executablePath;
        return false;
    }
    qCInfo(lcApplication) << "Launcher restart spawned, pid=" << pid;
    if (processId) {
        *processId = pid;
    }
    return true;
}

} // namespace korvane::launcher
