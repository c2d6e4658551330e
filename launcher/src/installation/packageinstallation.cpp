#include "installation/packageinstallation.h"

#include "configuration/launcherfilesystemhelper.h"
#include "configuration/launchersettings.h"
#include "configuration/package.h"
#include "installation/packagefiledownloader.h"
#include "installation/packagescanner.h"
#include "installation/targetfilecheck.h"
#include "shared/downloadpool.h"
#include "shared/qnetworkaccessmanagerwrapper.h"

#include <QDebug>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QStorageInfo>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <stdexcept>

namespace korvane::launcher {

namespace {

qint64 availableBytesFromStorageInfo(const QString& path)
{
    // A fresh installation folder may not exist yet; its volume is that of the
    // nearest folder above it that does.
    QString existing = QDir(path).absolutePath();
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing) {
            break;
        }
        existing = parent;
    }
    const QStorageInfo storage(existing);
    if (!storage.isValid()) {
        return -1;
    }
    return storage.bytesAvailable();
}

} // namespace

TPackageInstallation::TPackageInstallation(const std::shared_ptr<TPackage>& package,
                                           const std::shared_ptr<QNetworkAccessManager>& networkAccessManager,
                                           const std::shared_ptr<TLauncherFilesystemHelper>& filesystem)
    : m_pPackage(package),
      m_pFilesystem(filesystem),
      m_pScan(std::make_unique<TPackageScanner>()),
      m_availableSpace(availableBytesFromStorageInfo)
{
    qRegisterMetaType<TPackageDifference>("korvane::launcher::TPackageDifference");
    const int maxConcurrentDownloads = m_pFilesystem->launcherSettings()->maxConcurrentDownloads();
    auto networkAccessManagerWrapper = std::make_shared<shared::QNetworkAccessManagerWrapper>(networkAccessManager);
    // Every run has its own pool; downloads stay counted until the downloader has
    // written them, so unpacking and writing hold back further transfers.
    m_pDownloadPool =
        std::make_shared<shared::TDownloadPool>(maxConcurrentDownloads, networkAccessManagerWrapper, nullptr, false);
    m_pDownloader = new TPackageFileDownloader(m_pDownloadPool, m_pFilesystem);
    connect(m_pDownloader, &TPackageFileDownloader::downloadCompleted, this,
            &TPackageInstallation::onDownloadCompleted);
    connect(m_pDownloader, &TPackageFileDownloader::downloadFailed, this, &TPackageInstallation::onDownloadFailed);
    connect(m_pDownloader, &TPackageFileDownloader::paused, this, &TPackageInstallation::finishPaused);
    connect(m_pScan.get(), &TPackageScanner::scanProgress, this, &TPackageInstallation::scanProgress);
    connect(m_pScan.get(), &TPackageScanner::verificationProgress, this, &TPackageInstallation::verificationProgress);
}

TPackageInstallation::~TPackageInstallation()
{
    // A destructor must not throw, and waiting on a task that failed rethrows.
    try {
        m_runningTask.waitForFinished();
    } catch (...) { }
    m_pDownloader->deleteLater();
}

void TPackageInstallation::setInstallationBaseDirectory(const QDir& directory)
{
    m_installationBaseDirectory = directory;
}

void TPackageInstallation::setFileRemovalStrategy(EFileRemovalStrategy strategy)
{
    m_fileRemovalStrategy = strategy;
}

void TPackageInstallation::setAvailableSpaceQuery(TAvailableSpaceQuery query)
{
    m_availableSpace = std::move(query);
}

void TPackageInstallation::setBandwidthLimiter(const std::shared_ptr<shared::TBandwidthLimiter>& limiter)
{
    m_pDownloadPool->setBandwidthLimiter(limiter);
}

void TPackageInstallation::setLocalChunkSource(const std::shared_ptr<const TLocalChunkSource>& source)
{
    m_pDownloader->setLocalChunkSource(source);
}

void TPackageInstallation::pause()
{
    if (m_pauseRequested) {
        return;
    }
    qInfo() << "pause: " << m_pPackage->packageName() << " phase: " << int(m_phase)
            << " Thread: " << QThread::currentThreadId();
    m_pauseRequested = true;
    switch (m_phase) {
    case EPhase::Scanning:
    case EPhase::Verifying:
        // The task's watcher reports the pause when the task has returned.
        m_pScan->requestStop();
        break;
    case EPhase::Downloading:
        m_pDownloader->pause();
        break;
    case EPhase::Idle:
        QMetaObject::invokeMethod(this, &TPackageInstallation::finishPaused, Qt::QueuedConnection);
        break;
    }
}

void TPackageInstallation::finishPaused()
{
    qInfo() << "paused: " << m_pPackage->packageName() << " Thread: " << QThread::currentThreadId();
    m_phase = EPhase::Idle;
    m_installedWithoutError = false;
    m_installationErrorReason = EPackageDownloaderError::Paused;
    emit paused(m_pPackage);
}

void TPackageInstallation::setInstalledFilesTrustedBefore(qint64 timeNs)
{
    m_pScan->setInstalledFilesTrustedBefore(timeNs);
}

void TPackageInstallation::startScan(const TPackageConfigurationReader& installed,
                                     const TPackageConfigurationReader& target, bool fastScan)
{
    auto* watcher = new QFutureWatcher<TScanOutcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher]() {
        watcher->deleteLater();
        m_phase = EPhase::Idle;
        if (m_pauseRequested) {
            // What the stopped scan found is incomplete; the next run scans again.
            finishPaused();
            return;
        }
        const TScanOutcome outcome = watcher->result();
        if (outcome.manifestRefused) {
            // The server's manifest is at fault, not the disk: the run fails like
            // a download that cannot be done, and the launcher carries on.
            qCritical().noquote() << outcome.error;
            m_installedWithoutError = false;
            m_installationErrorReason = EPackageDownloaderError::DownloadFailed;
            emit downloadFinished(m_pPackage);
            return;
        }
        if (!outcome.error.isNull()) {
            // The scan could not bring a file into a usable state (it cannot
            // even remove it): nothing sensible can be downloaded over it.
            emit diskAccessFailed(outcome.error);
            return;
        }
        onRequiredChangesComputedForInstallation(outcome.difference);
    });
    TPackageScanner* scan = m_pScan.get();
    const QDir directory = m_installationBaseDirectory;
    const std::shared_ptr<TLauncherFilesystemHelper> filesystem = m_pFilesystem;
    // No exception leaves the task: the concurrency framework would hand it on
    // wrapped, without its text, and rethrow it from every wait on the future.
    QFuture<TScanOutcome> future =
        QtConcurrent::run(QThreadPool::globalInstance(), [scan, directory, filesystem, target, installed, fastScan]() {
            TScanOutcome outcome;
            try {
                outcome.difference = scan->FindDifferencesBetweenLocalPackageAndServerPackage(
                    directory, filesystem, target, installed, fastScan);
            } catch (const TManifestError& error) {
                outcome.manifestRefused = true;
                outcome.error = QString::fromUtf8(error.what());
            } catch (const std::exception& error) {
                outcome.error = QString::fromUtf8(error.what());
            } catch (...) {
                outcome.error = QStringLiteral("unknown exception");
            }
            return outcome;
        });
    m_runningTask = future;
    m_phase = EPhase::Scanning;
    watcher->setFuture(future);
}

void TPackageInstallation::onRequiredChangesComputedForInstallation(const TPackageDifference& difference)
{
    qInfo() << "onRequiredChangesComputedForInstallation"
            << " files to download: " << difference.filesToDownload.size()
            << " files to delete: " << difference.filesToDelete.size() << " Thread: " << QThread::currentThreadId();
    m_filesToRemove = difference.filesToDelete;
    m_filesToDownload = difference.filesToDownload;

    const quint64 required = requiredDiskSpace(m_filesToDownload);
    if (!enoughDiskSpace(required)) {
        m_installedWithoutError = false;
        m_installationErrorReason = EPackageDownloaderError::SavingFailed;
        emit downloadFinished(m_pPackage);
        return;
    }
    try {
        startDownload();
    } catch (const std::runtime_error& error) {
        emit diskAccessFailed(QString::fromUtf8(error.what()));
    }
}

quint64 TPackageInstallation::requiredDiskSpace(const TFileToDownloadVector& filesToDownload)
{
    quint64 required = 0;
    for (const TFileToDownload& file : filesToDownload) {
        for (const TChunkInPackage& chunk : file.fileData().chunks()) {
            required += chunk.unpackedFileMetadata().fileSize();
        }
    }
    return required;
}

bool TPackageInstallation::enoughDiskSpace(quint64 requiredBytes)
{
    if (requiredBytes == 0) {
        return true;
    }
    const qint64 available = m_availableSpace(QDir(m_installationBaseDirectory.absolutePath()).absolutePath());
    if (available < 0 || static_cast<quint64>(available) >= requiredBytes) {
        return true;
    }
    qCritical().noquote() << notEnoughDiskSpaceMessage(requiredBytes, available);
    return false;
}

QString TPackageInstallation::notEnoughDiskSpaceMessage(quint64 requiredBytes, qint64 availableBytes)
{
    return QStringLiteral("Not enough disk space. Need %1 GB, only %2 GB available.")
        .arg(static_cast<double>(requiredBytes) / 1000000000.0, 0, 'f', 1)
        .arg(static_cast<double>(availableBytes) / 1000000000.0, 0, 'f', 1);
}

void TPackageInstallation::startDownload()
{
    qInfo() << "startDownload: " << m_pPackage->packageName() << " Thread: " << QThread::currentThreadId();
    deleteFilesFromExistingInstallation();
    if (m_filesToDownload.empty()) {
        onDownloadCompleted();
        return;
    }
    m_pDownloader->setDownloadDirectory(m_installationBaseDirectory);
    m_pDownloader->setFileRemovalStrategy(m_fileRemovalStrategy);
    m_pDownloader->submitFiles(m_filesToDownload);
    m_phase = EPhase::Downloading;
    m_pDownloader->startDownload();
}

void TPackageInstallation::deleteFilesFromExistingInstallation() const
{
    for (const TFileInPackage& file : m_filesToRemove) {
        // Only ever something strictly inside the package folder, and never
        // through a link: a name that cleans to the folder or leaves it, or a
        // path behind a link, is left alone.
        const QString fullPath =
            m_pFilesystem->getContainedFullPathRelativeTo(m_installationBaseDirectory, file.relativeLocalPath());
        const QString reason = fullPath.isEmpty()
            ? QStringLiteral("it names the package folder itself or lies outside it")
            : m_pFilesystem->reasonNotToRemoveInside(m_installationBaseDirectory, fullPath);
        if (!reason.isEmpty()) {
            qWarning().noquote() << "Obsolete file" << file.relativeLocalPath() << "is not deleted:" << reason;
            continue;
        }
        m_pFilesystem->removeFileOrDirectoryInside(m_installationBaseDirectory, fullPath);
    }
}

void TPackageInstallation::onDownloadCompleted()
{
    m_phase = EPhase::Idle;
    qInfo() << "onDownloadCompleted" << m_pPackage->packageName() << " Thread: " << QThread::currentThreadId();
    m_installedWithoutError = true;
    m_installationErrorReason = EPackageDownloaderError::NoError;
    emit downloadFinished(m_pPackage);
}

const TWriteFailure& TPackageInstallation::writeFailure() const
{
    return m_pDownloader->writeFailure();
}

void TPackageInstallation::onDownloadFailed(EPackageDownloaderError reason)
{
    m_phase = EPhase::Idle;
    qInfo() << "onDownloadFailed" << m_pPackage->packageName() << " " << static_cast<int>(reason)
            << " Thread: " << QThread::currentThreadId();
    m_installedWithoutError = false;
    m_installationErrorReason = reason;
    emit downloadFinished(m_pPackage);
}

void TPackageInstallation::verify(const TPackageConfigurationReader& manifest, bool force)
{
    if (!force && m_pFilesystem->launcherSettings()->skipVerification()) {
        qInfo() << "onVerifyFinished with "
                << "true"
                << " Thread: " << QThread::currentThreadId();
        m_installedWithoutError = true;
        m_installationErrorReason = EPackageDownloaderError::NoError;
        emit verificationFinished(m_pPackage);
        return;
    }
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher]() {
        watcher->deleteLater();
        m_phase = EPhase::Idle;
        if (m_pauseRequested) {
            finishPaused();
            return;
        }
        bool result = false;
        try {
            result = watcher->result();
        } catch (...) {
            // The workers have logged it; a verification that crashed failed.
            result = false;
        }
        onVerifyFinished(result);
    });
    TPackageScanner* scan = m_pScan.get();
    const QDir directory = m_installationBaseDirectory;
    const std::shared_ptr<TLauncherFilesystemHelper> filesystem = m_pFilesystem;
    const TFileInPackageVector files = manifest.containedFiles();
    QFuture<bool> future = QtConcurrent::run(QThreadPool::globalInstance(), [scan, directory, filesystem, files]() {
        return scan->VerifyPackage(directory, filesystem, files);
    });
    m_runningTask = future;
    m_phase = EPhase::Verifying;
    watcher->setFuture(future);
}

void TPackageInstallation::onVerifyFinished(bool result)
{
    qInfo() << "onVerifyFinished with " << (result ? "true" : "false") << " Thread: " << QThread::currentThreadId();
    m_installedWithoutError = result;
    m_installationErrorReason = result ? EPackageDownloaderError::NoError : EPackageDownloaderError::VerificationFailed;
    emit verificationFinished(m_pPackage);
}

} // namespace korvane::launcher
