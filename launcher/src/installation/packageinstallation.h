#pragma once

#include "configuration/fileinpackage.h"
#include "configuration/packageconfigurationreader.h"
#include "installation/filetodownload.h"
#include "installation/packagedifference.h"
#include "installation/packagedownloadertypes.h"
#include "installation/packageplan.h"

#include <QDir>
#include <QFuture>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace shared {
class TBandwidthLimiter;
class TDownloadPool;
} // namespace shared

namespace korvane::launcher {

class TLauncherFilesystemHelper;
class TLocalChunkSource;
class TPackage;
class TPackageFileDownloader;
class TPackageScanner;

// One run over one package: an install or update (scan, disk-space check, the
// scan's changes, deletion of obsolete files, download; the installation manager then asks for a
// verification), or a verification alone. Owns its downloader, and through it its
// own download pool. Every member is used on the main thread only; the scan and
// the verification run as tasks on the global thread pool and report back through
// QFutureWatcher signals.
//
// A run can be paused at any moment (pause): its scan, download or verification
// stops cleanly and the run ends with paused() instead of its usual signal,
// leaving what is on disk for the next install or update to reuse.
class TPackageInstallation : public QObject
{
    Q_OBJECT

public:
    // Bytes free on the volume of the path; negative when unknown. The default
    // asks QStorageInfo; tests put in a figure of their own.
    using TAvailableSpaceQuery = std::function<qint64(const QString& path)>;

    // The outcome of the disk-space check made once the scan has planned the
    // run's changes and before any of them is made.
    struct TDiskSpaceCheck
    {
        bool checked = false; // the scan got that far
        bool refused = false; // the run was refused for want of space
        quint64 requiredBytes = 0;
        qint64 availableBytes = -1; // negative when unknown
        QString folder; // the package folder
        QString drive; // where its drive is mounted; empty when unknown
    };

    TPackageInstallation(const std::shared_ptr<TPackage>& package,
                         const std::shared_ptr<QNetworkAccessManager>& networkAccessManager,
                         const std::shared_ptr<TLauncherFilesystemHelper>& filesystem);
    // Waits for a scan or verification still running: both use this run's state.
    // Never throws, also after a failed scan.
    ~TPackageInstallation() override;

    void setInstallationBaseDirectory(const QDir& directory);
    void setFileRemovalStrategy(EFileRemovalStrategy strategy);
    void setAvailableSpaceQuery(TAvailableSpaceQuery query);
    // Called on the main thread once the run's changes have passed the space
    // check, just before the first of them is made (the manager marks the
    // package partially installed there). A std::runtime_error it throws ends
    // the run with diskAccessFailed, nothing changed.
    void setBeforeFirstChange(std::function<void()> callback);
    // The limiter every chunk transfer of this run reads through (null: none).
    void setBandwidthLimiter(const std::shared_ptr<shared::TBandwidthLimiter>& limiter);
    // Where chunks may be copied from instead of downloaded (null: nowhere).
    void setLocalChunkSource(const std::shared_ptr<const TLocalChunkSource>& source);

    // Stops the run: a scan after the files it is on, a download after the
    // saves that are running (transfers aborted, other arrived chunks dropped),
    // a verification at once. paused() follows from the event loop, and no
    // downloadFinished or verificationFinished does. Nothing happens to a run
    // that is already pausing.
    void pause();
    bool isPausing() const { return m_pauseRequested; }

    // In fast mode, the installed manifest stands only for files not changed
    // since this time (nanoseconds since the epoch; see TPackageScanner).
    void setInstalledFilesTrustedBefore(qint64 timeNs);
    // Starts an install or update: installed is the manifest found in the
    // installation directory (possibly empty), target the one the server offers.
    void startScan(const TPackageConfigurationReader& installed, const TPackageConfigurationReader& target,
                   bool fastScan);
    // Verifies the manifest's files in the base directory. Without force, the
    // skipVerification setting may skip the work (then this finishes at once).
    void verify(const TPackageConfigurationReader& manifest, bool force);
    void deleteFilesFromExistingInstallation() const;

    const std::shared_ptr<TPackage>& packageBeingInstalled() const { return m_pPackage; }
    TPackageFileDownloader* downloader() const { return m_pDownloader; }
    bool isInstalledWithoutError() const { return m_installedWithoutError; }
    EPackageDownloaderError installationErrorReason() const { return m_installationErrorReason; }
    // With the reason WriteFailed: the file that could not be written and why.
    const TWriteFailure& writeFailure() const;

    const TDiskSpaceCheck& diskSpaceCheck() const { return m_diskSpaceCheck; }

    // "Not enough disk space. Need 1.5 GB, only 0.3 GB available." (decimal GB).
    static QString notEnoughDiskSpaceMessage(quint64 requiredBytes, qint64 availableBytes);
    // The same with the folder and the drive named, for the log and the command line.
    static QString notEnoughDiskSpaceText(const TDiskSpaceCheck& check);

signals:
    void scanProgress(qulonglong processed, qulonglong total);
    void verificationProgress(qulonglong processed, qulonglong total);
    void downloadFinished(const std::shared_ptr<korvane::launcher::TPackage>& package);
    void verificationFinished(const std::shared_ptr<korvane::launcher::TPackage>& package);
    void diskAccessFailed(QString message);
    void paused(const std::shared_ptr<korvane::launcher::TPackage>& package);

public slots:
    void onDownloadCompleted();
    void onDownloadFailed(korvane::launcher::EPackageDownloaderError reason);
    void onRequiredChangesComputedForInstallation(const korvane::launcher::TPackageDifference& difference);
    void onVerifyFinished(bool result);

public:
    // What the scan planned arrived on the main thread: checks the space it
    // needs, then (accepted) makes its changes and downloads, or (refused)
    // ends the run with SavingFailed and diskSpaceCheck() telling why.
    void onChangesPlanned(korvane::launcher::TPackagePlan plan);

private:
    // What the scan task hands back; it never throws.
    struct TScanOutcome
    {
        TPackagePlan plan;
        TPackageDifference difference;
        // Null on success; the text for the log or the disk-access failure.
        QString error;
        // The target manifest cannot be installed (the error says why).
        bool manifestRefused = false;
    };

    enum class EPhase
    {
        Idle,
        Scanning,
        Downloading,
        Verifying
    };

    void applyChanges(TPackagePlan plan);
    void startDownload();
    bool enoughDiskSpace(quint64 requiredBytes);
    void finishPaused();

    std::shared_ptr<TPackage> m_pPackage;
    TPackageFileDownloader* m_pDownloader = nullptr;
    std::shared_ptr<TLauncherFilesystemHelper> m_pFilesystem;
    bool m_installedWithoutError = false;
    EPackageDownloaderError m_installationErrorReason = EPackageDownloaderError::NoError;
    EFileRemovalStrategy m_fileRemovalStrategy = EFileRemovalStrategy::Delete;
    QDir m_installationBaseDirectory;
    TFileInPackageVector m_filesToRemove;
    TFileToDownloadVector m_filesToDownload;

    std::unique_ptr<TPackageScanner> m_pScan;
    TAvailableSpaceQuery m_availableSpace;
    std::function<void()> m_beforeFirstChange;
    TDiskSpaceCheck m_diskSpaceCheck;
    QFuture<void> m_runningTask;
    std::shared_ptr<shared::TDownloadPool> m_pDownloadPool;
    EPhase m_phase = EPhase::Idle;
    bool m_pauseRequested = false;
};

} // namespace korvane::launcher
