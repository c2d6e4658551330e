/*
 * Runs one package's installation: a pool task scans the folder and plans the changes, a
 * disk-space check and an optional callback gate them, a second pool task applies the plan and
 * yields the files to fetch, obsolete files are deleted, and the file downloader fetches the rest;
 * verification is its own pool task. Each task's result reaches the main thread through a
 * QFutureWatcher whose handler sets the phase back to Idle and honours a pending pause before
 * anything else. m_phase tells pause() what to stop, and m_runningTask holds the latest future so
 * the destructor can wait for it. Every ending except diskAccessFailed sets
 * m_installedWithoutError and m_installationErrorReason before its signal.
 */
#include "installation/packageinstallation.h"

#include "configuration/launcherfilesystemhelper.h"
#include "configuration/launchersettings.h"
#include "configuration/package.h"
#include "installation/diskspaceestimate.h"
#include "installation/installationlog.h"
#include "installation/packagefiledownloader.h"
#include "installation/packagescanner.h"
#include "installation/targetfilecheck.h"
#include "shared/downloadpool.h"
#include "shared/qnetworkaccessmanagerwrapper.h"

#include <QDebug>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <stdexcept>

namespace korvane::launcher {

namespace {

// Runs one step of the scan on a pool thread. No exception leaves it: the
// concurrency framework would hand it on wrapped, without its text, and rethrow
// it from every wait on the future.
template <typename TOutcome, typename TStep> auto guarded(TStep step)
{
    // The wrapper is mutable so the captured step, itself mutable in applyChanges where it owns
    // the moved-in plan, can be called through its non-const call operator.
    return [step]() mutable {
        TOutcome outcome;
        try {
            step(outcome);
        } catch (const TManifestError& error) {
            // A refused manifest is flagged apart from other errors, because startScan's handler
            // treats it as a failed download, not as a disk failure.
            outcome.manifestRefused = true;
            outcome.error = QString::fromUtf8(error.what());
        } catch (const std::exception& error) {
            outcome.error = QString::fromUtf8(error.what());
        } catch (...) {
            // The error is set to non-null text even here, since callers decide between success
            // and failure by testing error.isNull().
            outcome.error = QStringLiteral("unknown exception");
        }
        // After an exception the plan or difference stays default-constructed; callers check the
        // error first and never use them then.
        return outcome;
    };
}

} // namespace

// The available-space query defaults to TDriveSpace::availableBytes; setAvailableSpaceQuery can
// replace it before a run.
TPackageInstallation::TPackageInstallation(const std::shared_ptr<TPackage>& package,
                                           const std::shared_ptr<QNetworkAccessManager>& networkAccessManager,
                                           const std::shared_ptr<TLauncherFilesystemHelper>& filesystem)
    : m_pPackage(package),
      m_pFilesystem(filesystem),
      m_pScan(std::make_unique<TPackageScanner>()),
      m_availableSpace(TDriveSpace::availableBytes)
{
    // The type is registered under its qualified name so it can travel through queued signal and
    // slot connections.
    qRegisterMetaType<TPackageDifference>("korvane::launcher::TPackageDifference");
    const int maxConcurrentDownloads = m_pFilesystem->launcherSettings()->maxConcurrentDownloads();
    auto networkAccessManagerWrapper = std::make_shared<shared::QNetworkAccessManagerWrapper>(networkAccessManager);
    // Every run has its own pool; downloads stay counted until the downloader has
    // written them, so unpacking and writing hold back further transfers.
    m_pDownloadPool =
        std::make_shared<shared::TDownloadPool>(maxConcurrentDownloads, networkAccessManagerWrapper, nullptr, false);
    // Each run judges the mirrors afresh: one set aside in an earlier run may be back.
    if (const TPackageBuild* build = m_pPackage->findBuildMatchingLocalArchitectureAndOS()) {
        // Mirrors are set only when a build matches this machine's architecture and OS; otherwise
        // this pool gets no mirror set here.
        m_pDownloadPool->setMirrors(build->makeMirrorSet());
    }
    // The downloader has no QObject parent; the destructor releases it with deleteLater.
    m_pDownloader = new TPackageFileDownloader(m_pDownloadPool, m_pFilesystem);
    connect(m_pDownloader, &TPackageFileDownloader::downloadCompleted, this,
            &TPackageInstallation::onDownloadCompleted);
    connect(m_pDownloader, &TPackageFileDownloader::downloadFailed, this, &TPackageInstallation::onDownloadFailed);
    // A pause reached inside the downloader ends the run through the same finishPaused as a pause
    // in the other phases.
    connect(m_pDownloader, &TPackageFileDownloader::paused, this, &TPackageInstallation::finishPaused);
    connect(m_pScan.get(), &TPackageScanner::scanProgress, this, &TPackageInstallation::scanProgress);
    connect(m_pScan.get(), &TPackageScanner::verificationProgress, this, &TPackageInstallation::verificationProgress);
}

TPackageInstallation::~TPackageInstallation()
{
    // A destructor must not throw, and waiting on a task that failed rethrows.
    try {
        // The pool tasks hold a raw pointer to the scanner owned by m_pScan, which is destroyed
        // after this body, so the last task must have returned first.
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

// A negative answer from the query means the space is unknown, and enoughDiskSpace lets the run go
// ahead then.
void TPackageInstallation::setAvailableSpaceQuery(TAvailableSpaceQuery query)
{
    m_availableSpace = std::move(query);
}

// The callback runs once per run, after the space check and before the plan is applied; a
// std::runtime_error from it ends the run with diskAccessFailed and nothing changed.
void TPackageInstallation::setBeforeFirstChange(std::function<void()> callback)
{
    m_beforeFirstChange = std::move(callback);
}

void TPackageInstallation::setBandwidthLimiter(const std::shared_ptr<shared::TBandwidthLimiter>& limiter)
{
    // The limiter is handed to this run's pool, so it throttles every transfer the downloader
    // makes.
    m_pDownloadPool->setBandwidthLimiter(limiter);
}

void TPackageInstallation::setLocalChunkSource(const std::shared_ptr<const TLocalChunkSource>& source)
{
    m_pDownloader->setLocalChunkSource(source);
}

void TPackageInstallation::pause()
{
    // A repeated call returns at once, so the scanner is not asked twice and finishPaused is not
    // queued twice.
    if (m_pauseRequested) {
        return;
    }
    qCInfo(lcInstallation) << "pause: " << m_pPackage->packageName() << " phase: " << int(m_phase);
    m_pauseRequested = true;
    switch (m_phase) {
    case EPhase::Scanning:
    // Both scan phases and the apply step share one scanner, so one stop request covers whichever
    // task is running.
    case EPhase::Verifying:
        // The task's watcher reports the pause when the task has returned.
        m_pScan->requestStop();
        break;
    case EPhase::Downloading:
        m_pDownloader->pause();
        break;
    case EPhase::Idle:
        // Queued so that, as in the other phases, the paused signal comes after pause() has
        // returned.
        QMetaObject::invokeMethod(this, &TPackageInstallation::finishPaused, Qt::QueuedConnection);
        break;
    }
}

void TPackageInstallation::finishPaused()
{
    qCInfo(lcInstallation) << "paused: " << m_pPackage->packageName();
    m_phase = EPhase::Idle;
    // A paused run counts as not installed, with Paused as its reason, so callers can tell it from
    // a failure.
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
        // The pause is checked before the result: a stopped scan's plan is thrown away unread.
        if (m_pauseRequested) {
            // What the stopped scan found is incomplete, and nothing was changed:
            // the next run scans again.
            finishPaused();
            return;
        }
        // result() cannot rethrow here, because guarded catches every exception inside the task.
        TScanOutcome outcome = watcher->result();
        if (outcome.manifestRefused) {
            // The server's manifest is at fault, not the disk: the run fails like
            // a download that cannot be done, and the launcher carries on.
            qCCritical(lcInstallation).noquote() << outcome.error;
            m_installedWithoutError = false;
            m_installationErrorReason = EPackageDownloaderError::DownloadFailed;
            emit downloadFinished(m_pPackage);
            return;
        }
        // Disk errors leave the result flags untouched and emit no downloadFinished; the phase is
        // already Idle.
        if (!outcome.error.isNull()) {
            emit diskAccessFailed(outcome.error);
            return;
        }
        onChangesPlanned(std::move(outcome.plan));
    });
    TPackageScanner* scan = m_pScan.get();
    const QDir directory = m_installationBaseDirectory;
    const std::shared_ptr<TLauncherFilesystemHelper> filesystem = m_pFilesystem;
    // The task gets copies of the folder, the filesystem helper and both readers, so it never
    // touches this object's members from the pool thread.
    QFuture<TScanOutcome> future = QtConcurrent::run(
        QThreadPool::globalInstance(),
        guarded<TScanOutcome>([scan, directory, filesystem, target, installed, fastScan](TScanOutcome& outcome) {
            outcome.plan = scan->planChanges(directory, filesystem, target, installed, fastScan);
        }));
    // Kept so the destructor waits for this task before the scanner goes away.
    m_runningTask = future;
    m_phase = EPhase::Scanning;
    watcher->setFuture(future);
}

void TPackageInstallation::onChangesPlanned(TPackagePlan plan)
{
    // Checked before anything is deleted or moved: a run refused here leaves
    // the installation exactly as it found it.
    const TLauncherSettings& settings = *m_pFilesystem->launcherSettings();
    // One chunk more than the setting fits in memory (the cache's own rule).
    TDiskSpaceNeeds needs = plan.diskSpaceNeeds(TPackageScanner::WORKER_COUNT, settings.maxCachedChunks() + 1,
                                                settings.maxCachedChunkBytes());
    // When the temporary folder lies on another drive, files moved aside take no room on the
    // installation's drive, so that share is dropped from the sum.
    if (!TDriveSpace::sameDrive(QDir::tempPath(), m_installationBaseDirectory.absolutePath())) {
        needs.relocationScratchBytes = 0; // saved aside on another drive
    }
    const quint64 required = needs.requiredBytes();
    qCInfo(lcInstallation) << "onChangesPlanned files: " << plan.files.size()
                           << " to delete: " << plan.filesToDelete.size() << " required bytes: " << required
                           << " (written " << needs.writtenFileBytes << ", grown in place " << needs.inPlaceGrowthBytes
                           << ", moved aside " << needs.relocationScratchBytes << ", held " << needs.heldChunkBytes
                           << ", freed first " << needs.freedBeforeWritesBytes << ")";
    // A refusal here ends the run as SavingFailed before any file has been deleted or moved.
    if (!enoughDiskSpace(required)) {
        m_installedWithoutError = false;
        m_installationErrorReason = EPackageDownloaderError::SavingFailed;
        emit downloadFinished(m_pPackage);
        return;
    }
    try {
        if (m_beforeFirstChange) {
            m_beforeFirstChange();
        }
    } catch (const std::runtime_error& error) {
        emit diskAccessFailed(QString::fromUtf8(error.what()));
        return;
    }
    // The plan is moved on; it is not used again on this thread.
    applyChanges(std::move(plan));
}

void TPackageInstallation::applyChanges(TPackagePlan plan)
{
    auto* watcher = new QFutureWatcher<TScanOutcome>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher]() {
        watcher->deleteLater();
        m_phase = EPhase::Idle;
        if (m_pauseRequested) {
            finishPaused();
            return;
        }
        const TScanOutcome outcome = watcher->result();
        if (!outcome.error.isNull()) {
            // A file could not be brought into a usable state (it cannot even
            // be removed): nothing sensible can be downloaded over it.
            emit diskAccessFailed(outcome.error);
            return;
        }
        onRequiredChangesComputedForInstallation(outcome.difference);
    });
    TPackageScanner* scan = m_pScan.get();
    const QDir directory = m_installationBaseDirectory;
    const std::shared_ptr<TLauncherFilesystemHelper> filesystem = m_pFilesystem;
    QFuture<TScanOutcome> future = QtConcurrent::run(
        QThreadPool::globalInstance(),
        guarded<TScanOutcome>([scan, directory, filesystem, plan = std::move(plan)](TScanOutcome& outcome) mutable {
            outcome.difference = scan->applyPlan(plan, directory, filesystem);
        }));
    m_runningTask = future;
    // The apply step reuses the Scanning phase, so pause() stops it through the scanner's stop
    // request as well.
    m_phase = EPhase::Scanning;
    watcher->setFuture(future);
}

void TPackageInstallation::onRequiredChangesComputedForInstallation(const TPackageDifference& difference)
{
    qCInfo(lcInstallation) << "onRequiredChangesComputedForInstallation"
                           << " files to download: " << difference.filesToDownload.size()
                           << " files to delete: " << difference.filesToDelete.size();
    m_filesToRemove = difference.filesToDelete;
    m_filesToDownload = difference.filesToDownload;
    // The space was checked before the scan's changes; a disk that fills up
    // since then is caught by the writes themselves.
    try {
        // startDownload deletes obsolete files and starts transfers; a std::runtime_error from
        // that work is reported as a disk access failure.
        startDownload();
    } catch (const std::runtime_error& error) {
        emit diskAccessFailed(QString::fromUtf8(error.what()));
    }
}

bool TPackageInstallation::enoughDiskSpace(quint64 requiredBytes)
{
    const QString folder = QDir(m_installationBaseDirectory.absolutePath()).absolutePath();
    // The record is rebuilt on every call, so it describes only the latest check, including checks
    // that passed.
    m_diskSpaceCheck = TDiskSpaceCheck();
    m_diskSpaceCheck.checked = true;
    m_diskSpaceCheck.requiredBytes = requiredBytes;
    m_diskSpaceCheck.folder = folder;
    // Nothing to write passes without asking the drive, and availableBytes stays at its default
    // then.
    if (requiredBytes == 0) {
        return true;
    }
    const qint64 available = m_availableSpace(folder);
    m_diskSpaceCheck.availableBytes = available;
    // Unknown space (negative) counts as enough. Example: needing 3,000,000,000 with 2,500,000,000
    // available refuses the run and records the drive's root.
    if (available < 0 || static_cast<quint64>(available) >= requiredBytes) {
        return true;
    }
    m_diskSpaceCheck.refused = true;
    m_diskSpaceCheck.drive = TDriveSpace::rootPath(folder);
    qCCritical(lcInstallation).noquote() << notEnoughDiskSpaceMessage(requiredBytes, available)
                                         << notEnoughDiskSpaceText(m_diskSpaceCheck);
    return false;
}

QString TPackageInstallation::notEnoughDiskSpaceMessage(quint64 requiredBytes, qint64 availableBytes)
{
    // Sizes are in decimal gigabytes with one decimal: 3,000,000,000 and 2,500,000,000 give "Need
    // 3.0 GB, only 2.5 GB available."
    return QStringLiteral("Not enough disk space. Need %1 GB, only %2 GB available.")
        .arg(static_cast<double>(requiredBytes) / 1000000000.0, 0, 'f', 1)
        .arg(static_cast<double>(availableBytes) / 1000000000.0, 0, 'f', 1);
}

QString TPackageInstallation::notEnoughDiskSpaceText(const TDiskSpaceCheck& check)
{
    // The drive is named only when it is known and differs from the folder, for example when the
    // folder is not itself the drive's root.
    const QString where = check.drive.isEmpty() || check.drive == check.folder
        ? QDir::toNativeSeparators(check.folder)
        : QStringLiteral("%1 (drive %2)")
              .arg(QDir::toNativeSeparators(check.folder), QDir::toNativeSeparators(check.drive));
    return QStringLiteral("not enough disk space in %1: needs %2 bytes, %3 bytes available")
        .arg(where)
        .arg(check.requiredBytes)
        .arg(qMax<qint64>(check.availableBytes, 0));
}

void TPackageInstallation::startDownload()
{
    qCInfo(lcInstallation) << "startDownload: " << m_pPackage->packageName();
    // Obsolete files go first, also when nothing is to be downloaded.
    deleteFilesFromExistingInstallation();
    // With nothing to fetch the run completes at once; the downloader is not started and the phase
    // never becomes Downloading.
    if (m_filesToDownload.empty()) {
        onDownloadCompleted();
        return;
    }
    m_pDownloader->setDownloadDirectory(m_installationBaseDirectory);
    m_pDownloader->setFileRemovalStrategy(m_fileRemovalStrategy);
    m_pDownloader->submitFiles(m_filesToDownload);
    // The phase is set before the transfers start, so a pause from now on goes to the downloader.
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
        // An empty path from the filesystem helper means the name cleans to the folder itself or
        // leads out of it.
        const QString reason = fullPath.isEmpty()
            ? QStringLiteral("it names the package folder itself or lies outside it")
            : m_pFilesystem->reasonNotToRemoveInside(m_installationBaseDirectory, fullPath);
        if (!reason.isEmpty()) {
            qCWarning(lcInstallation).noquote()
                << "Obsolete file" << file.relativeLocalPath() << "is not deleted:" << reason;
            continue;
        }
        // Reached only when neither check gave a reason, so removal stays inside the package
        // folder.
        m_pFilesystem->removeFileOrDirectoryInside(m_installationBaseDirectory, fullPath);
    }
}

void TPackageInstallation::onDownloadCompleted()
{
    m_phase = EPhase::Idle;
    qCInfo(lcInstallation) << "onDownloadCompleted" << m_pPackage->packageName();
    m_installedWithoutError = true;
    m_installationErrorReason = EPackageDownloaderError::NoError;
    emit downloadFinished(m_pPackage);
}

const TWriteFailure& TPackageInstallation::writeFailure() const
{
    // The file and system reason of a write failure are kept by the downloader; this only passes
    // them through.
    return m_pDownloader->writeFailure();
}

void TPackageInstallation::onDownloadFailed(EPackageDownloaderError reason)
{
    m_phase = EPhase::Idle;
    qCInfo(lcInstallation) << "onDownloadFailed" << m_pPackage->packageName() << " " << static_cast<int>(reason);
    m_installedWithoutError = false;
    m_installationErrorReason = reason;
    emit downloadFinished(m_pPackage);
}

void TPackageInstallation::verify(const TPackageConfigurationReader& manifest, bool force)
{
    // Unless forced, the skip setting reports success without reading any file.
    if (!force && m_pFilesystem->launcherSettings()->skipVerification()) {
        qCInfo(lcInstallation) << "onVerifyFinished with "
                               << "true";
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
        // This task is not wrapped by guarded, so an exception from VerifyPackage is rethrown by
        // result() and must be caught here.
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
    // The manifest's file list is copied on this thread, so the reader itself never reaches the
    // pool thread.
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
    qCInfo(lcInstallation) << "onVerifyFinished with " << (result ? "true" : "false");
    m_installedWithoutError = result;
    m_installationErrorReason = result ? EPackageDownloaderError::NoError : EPackageDownloaderError::VerificationFailed;
    emit verificationFinished(m_pPackage);
}

} // namespace korvane::launcher
