#pragma once

#include "configuration/fileinpackage.h"
#include "configuration/launcherfilesystemhelper.h"
#include "configuration/packageconfigurationreader.h"
#include "installation/filetodownload.h"
#include "installation/packagedifference.h"
#include "installation/packageplan.h"

#include <QDir>
#include <QObject>

#include <atomic>
#include <limits>
#include <memory>

namespace korvane::launcher {

// Compares an installation directory with a manifest: the difference for an
// install or update (reusing every chunk already on disk, moving chunks inside
// existing files where needed) and the verification after it. Each call is
// self-contained and blocks until its workers are done, so it is meant to run as
// a pooled task; the only thing it talks to is its progress signals, which are
// emitted from worker threads (connect with queued connections).
class TPackageScanner : public QObject
{
    Q_OBJECT

public:
    static constexpr unsigned long SCAN_CHUNK_AVERAGE = TPackageConfigurationReader::DEFAULT_CHUNK_AVERAGE;
    static constexpr int WORKER_COUNT = 6;
    static constexpr qint64 VERIFICATION_BLOCK_SIZE = 10 * 1024 * 1024;

    explicit TPackageScanner(QObject* parent = nullptr);

    // What an install or update will change, found without changing anything:
    // the target files with what to keep, move or download, and the installed
    // files to delete. Throws TManifestError when the target cannot be
    // installed. Stopped (requestStop), the plan is incomplete.
    TPackagePlan planChanges(const QDir& installationDirectory,
                             const std::shared_ptr<TLauncherFilesystemHelper>& filesystem,
                             const TPackageConfigurationReader& target, const TPackageConfigurationReader& installed,
                             bool fastScan);
    // Carries out the plan's changes to existing target files (links in their
    // way cleared, chunks moved, files that cannot be reused removed) and
    // returns what is left to download and delete. Throws std::runtime_error
    // when a file that has to be replaced cannot be removed.
    TPackageDifference applyPlan(TPackagePlan& plan, const QDir& installationDirectory,
                                 const std::shared_ptr<TLauncherFilesystemHelper>& filesystem);

    // Both of the above at once: files to download (from the target manifest)
    // and files to delete (in the installed manifest only). Deletes and relocates inside existing target
    // files as it goes; deletes nothing listed for deletion. Installed files are
    // cut with the target manifest's chunk average; the installed manifest's
    // chunks stand in for its files only when it was cut with the same average.
    TPackageDifference FindDifferencesBetweenLocalPackageAndServerPackage(
        const QDir& installationDirectory, const std::shared_ptr<TLauncherFilesystemHelper>& filesystem,
        TPackageConfigurationReader target, TPackageConfigurationReader installed, bool fastScan);

    // The target files that need data. In fast mode, multi-chunk files that the
    // installed manifest lists are matched from its chunk hashes without reading
    // them. Files read from disk are cut with chunkAverage, the average the target
    // chunks were cut with. A path listed twice is scanned once (the later entry
    // wins), links on the way to a target file are removed first. Throws
    // TManifestError, before changing anything, when an entry cannot be
    // installed, and std::runtime_error when a file that has to be replaced cannot
    // be removed; the other workers stop after their current file.
    TFileToDownloadVector FindFilesInPackageBasedOnHashAndSizeThatNeedUpdate(
        const TFileInPackageVector& targetFiles, const TChunkInPackageVector& targetChunks,
        const TFileInPackageVector& installedFiles, const TChunkInPackageVector& installedChunks, bool fastScan,
        const QDir& installationDirectory, const std::shared_ptr<TLauncherFilesystemHelper>& filesystem,
        unsigned long chunkAverage = SCAN_CHUNK_AVERAGE);

    // True when every file's SHA-256 equals its manifest hash. The first failure
    // makes the other workers stop after the file they are hashing.
    bool VerifyPackage(const QDir& installationDirectory, const std::shared_ptr<TLauncherFilesystemHelper>& filesystem,
                       TFileInPackageVector files);

    // Tests cut files with a small average so that small files have many chunks;
    // when set (non-zero), it replaces the average the manifest names.
    void setChunkAverageForTesting(unsigned long average) { m_chunkAverageForTesting = average; }

    // In fast mode, the installed manifest stands only for files whose
    // modification and change times are both before this time (nanoseconds since
    // the epoch): the time its full marker was written. Without it every file of
    // the listed size is trusted.
    void setInstalledFilesTrustedBefore(qint64 timeNs) { m_installedFilesTrustedBeforeNs = timeNs; }

    // Asks a running scan or verification to stop early (from any thread): a
    // scan stops after the files its workers are on (a file is never left half
    // rearranged) and returns a partial, useless difference; a verification
    // stops at once and returns false. Stays set for this scanner.
    void requestStop() { m_stopRequested = true; }
    bool stopRequested() const { return m_stopRequested; }

signals:
    void scanProgress(qulonglong processed, qulonglong total);
    void verificationProgress(qulonglong processed, qulonglong total);

private:
    void planFiles(TPackagePlan& plan, const TFileInPackageVector& targetFiles,
                   const TChunkInPackageVector& targetChunks, const TFileInPackageVector& installedFiles,
                   const TChunkInPackageVector& installedChunks, bool fastScan, const QDir& installationDirectory,
                   const std::shared_ptr<TLauncherFilesystemHelper>& filesystem, unsigned long chunkAverage);
    TFileToDownloadVector applyFiles(TPackagePlan& plan, const QDir& installationDirectory,
                                     const std::shared_ptr<TLauncherFilesystemHelper>& filesystem);

    unsigned long m_chunkAverageForTesting = 0;
    qint64 m_installedFilesTrustedBeforeNs = std::numeric_limits<qint64>::max();
    std::atomic<bool> m_stopRequested{false};
};

} // namespace korvane::launcher
