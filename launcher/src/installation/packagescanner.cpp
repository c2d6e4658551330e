/*
 * Brings an installation directory in line with a target manifest in two phases: planning, which
 * changes nothing, and applying, which changes files on disk. planChanges lists the installed
 * files to delete and the bytes that frees, then planFiles scans each unique target file on a
 * worker pool into a per-file plan. applyPlan clears what blocks the target paths, applies each
 * file plan in parallel and keeps only files that still need chunks. Planning must run first,
 * since applyFiles reads plan.targetFiles and plan.files. Every worker checks m_stopRequested
 * before each item, and an exception from any worker is rethrown once the pool returns.
 */
#include "installation/packagescanner.h"

#include "installation/filescan.h"
#include "installation/installationlog.h"
#include "installation/targetfilecheck.h"
#include "installation/workerpool.h"

#include <QDebug>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <deque>

#include <sys/stat.h>

namespace korvane::launcher {

namespace {

// Installed files the target no longer has. A name that is the package folder
// itself or leaves it is never deleted, nor one that is still a file of the
// target under another spelling, or a folder that target files live in.
TFileInPackageVector obsoleteFiles(const QDir& directory, const TLauncherFilesystemHelper& filesystem,
                                   const TPackageConfigurationReader& target,
                                   const TPackageConfigurationReader& installed)
{
    // Cleaned so that entriesBelow compares every target path against the same normalised root.
    const QString base = QDir::cleanPath(directory.absolutePath());
    // Every entry that entriesBelow gives between the package folder and a target file, so the
    // folders a target file lives in count as target entries too.
    QSet<QString> targetEntries;
    for (const TFileInPackage& file : target.containedFiles()) {
        const QString fullPath = filesystem.getFullPath(directory, file.relativeLocalPath());
        for (const QString& entry : TLauncherFilesystemHelper::entriesBelow(base, fullPath)) {
            targetEntries.insert(entry);
        }
    }
    TFileInPackageVector obsolete;
    for (const TFileInPackage& file : installed.containedFiles()) {
        // A file the target still lists under the same relative path is kept, whatever its
        // content.
        if (target.findFileByRelativePath(file.relativeLocalPath()) != target.containedFiles().end()) {
            continue;
        }
        // Empty when the name is the package folder itself or resolves outside it.
        const QString fullPath = filesystem.getContainedFullPathRelativeTo(directory, file.relativeLocalPath());
        if (fullPath.isEmpty()) {
            qCWarning(lcInstallation) << "obsolete file " << file.relativeLocalPath()
                                      << " names the package folder itself or lies outside it; it is not deleted";
            continue;
        }
        // Compared as full paths, so another spelling of a target file, or a folder holding target
        // files, is not deleted.
        if (!targetEntries.contains(fullPath)) {
            obsolete.push_back(file);
        }
    }
    return obsolete;
}

// Links on the way to a target file, and files where its folders belong, go
// before anything is read or written there. Each folder is cleared once.
void clearPathsForWriting(const TFileInPackageVector& files, const QDir& directory,
                          const TLauncherFilesystemHelper& filesystem)
{
    // Folders already cleared. A later file in the same folder is cleared again only when the file
    // itself is a symbolic link. For example, with a/x and a/y, clearing runs for a/x; a/y is
    // skipped unless a/y is a link.
    QSet<QString> clearedFolders;
    for (const TFileInPackage& file : files) {
        const QString fullPath = filesystem.getFullPath(directory, file.relativeLocalPath());
        const QString folder = QFileInfo(fullPath).path();
        if (!clearedFolders.contains(folder) || QFileInfo(fullPath).isSymLink()) {
            filesystem.clearPathForWriting(directory, fullPath, true);
            clearedFolders.insert(folder);
        }
    }
}

// The bytes deleting these installed files frees: only regular files of the
// package's own with no other name.
quint64 bytesFreedByDeleting(const TFileInPackageVector& files, const QDir& directory,
                             const TLauncherFilesystemHelper& filesystem)
{
    quint64 freed = 0;
    for (const TFileInPackage& file : files) {
        // Skips names outside the folder and names the filesystem helper gives a reason not to
        // remove; they free nothing.
        const QString fullPath = filesystem.getContainedFullPathRelativeTo(directory, file.relativeLocalPath());
        if (fullPath.isEmpty() || !filesystem.reasonNotToRemoveInside(directory, fullPath).isEmpty()) {
            continue;
        }
        // lstat does not follow a link, so a link counts as the link itself and not as the file it
        // points to.
        struct stat status = {};
        // st_nlink must be 1. A file with a second hard link keeps its data after this name goes,
        // so it adds 0.
        if (::lstat(QFile::encodeName(fullPath).constData(), &status) == 0 && S_ISREG(status.st_mode) &&
            status.st_nlink == 1) {
            freed += static_cast<quint64>(status.st_size);
        }
    }
    return freed;
}

} // namespace

TPackageScanner::TPackageScanner(QObject* parent) : QObject(parent) { }

TPackagePlan TPackageScanner::planChanges(const QDir& installationDirectory,
                                          const std::shared_ptr<TLauncherFilesystemHelper>& filesystem,
                                          const TPackageConfigurationReader& target,
                                          const TPackageConfigurationReader& installed, bool fastScan)
{
    TPackagePlan plan;
    // The deletion list is built before the scan, so the freed bytes are known with the plan.
    plan.filesToDelete = obsoleteFiles(installationDirectory, *filesystem, target, installed);
    plan.filesToDeleteBytes = bytesFreedByDeleting(plan.filesToDelete, installationDirectory, *filesystem);
    // Chunks cut at another average hardly ever match: the files are read instead.
    const bool sameAverage = installed.chunkAverage() == target.chunkAverage();
    // Fast scan is turned off when the averages differ; files are then cut with the target's
    // average, matching the target chunks.
    planFiles(plan, target.containedFiles(), target.containedChunks(), installed.containedFiles(),
              installed.containedChunks(), fastScan && sameAverage, installationDirectory, filesystem,
              static_cast<unsigned long>(target.chunkAverage()));
    return plan;
}

TPackageDifference TPackageScanner::applyPlan(TPackagePlan& plan, const QDir& installationDirectory,
                                              const std::shared_ptr<TLauncherFilesystemHelper>& filesystem)
{
    TPackageDifference difference;
    difference.filesToDelete = plan.filesToDelete;
    difference.filesToDownload = applyFiles(plan, installationDirectory, filesystem);
    return difference;
}

TPackageDifference TPackageScanner::FindDifferencesBetweenLocalPackageAndServerPackage(
    const QDir& installationDirectory, const std::shared_ptr<TLauncherFilesystemHelper>& filesystem,
    TPackageConfigurationReader target, TPackageConfigurationReader installed, bool fastScan)
{
    TPackagePlan plan = planChanges(installationDirectory, filesystem, target, installed, fastScan);
    // A plan cut short by a stop is never applied, so nothing on disk changes after a stopped
    // scan.
    if (m_stopRequested) {
        return TPackageDifference();
    }
    return applyPlan(plan, installationDirectory, filesystem);
}

TFileToDownloadVector TPackageScanner::FindFilesInPackageBasedOnHashAndSizeThatNeedUpdate(
    const TFileInPackageVector& targetFiles, const TChunkInPackageVector& targetChunks,
    const TFileInPackageVector& installedFiles, const TChunkInPackageVector& installedChunks, bool fastScan,
    const QDir& installationDirectory, const std::shared_ptr<TLauncherFilesystemHelper>& filesystem,
    unsigned long chunkAverage)
{
    TPackagePlan plan;
    planFiles(plan, targetFiles, targetChunks, installedFiles, installedChunks, fastScan, installationDirectory,
              filesystem, chunkAverage);
    // As in FindDifferencesBetweenLocalPackageAndServerPackage: no changes are made from a partial
    // plan.
    if (m_stopRequested) {
        return TFileToDownloadVector();
    }
    return applyFiles(plan, installationDirectory, filesystem);
}

void TPackageScanner::planFiles(TPackagePlan& plan, const TFileInPackageVector& targetFiles,
                                const TChunkInPackageVector& targetChunks, const TFileInPackageVector& installedFiles,
                                const TChunkInPackageVector& installedChunks, bool fastScan,
                                const QDir& installationDirectory,
                                const std::shared_ptr<TLauncherFilesystemHelper>& filesystem,
                                unsigned long chunkAverage)
{
    // Checked before anything is read: a manifest that cannot be installed
    // leaves the folder as it is.
    plan.targetFiles = uniqueFilesByFullPath(targetFiles, installationDirectory, *filesystem);
    // Throws before any file is read or changed, so an uninstallable manifest leaves the folder
    // untouched.
    checkTargetFiles(plan.targetFiles, installationDirectory, *filesystem);

    TScanContext context;
    context.installationDirectory = installationDirectory;
    context.filesystem = filesystem;
    context.targetChunks = &targetChunks;
    // A non-zero testing average overrides the manifest's.
    context.chunkAverage = m_chunkAverageForTesting != 0 ? m_chunkAverageForTesting : chunkAverage;
    // Called from the worker threads, so scanProgress is emitted off the scanner's thread.
    context.emitProgress = [this](quint64 processed, quint64 total) { emit scanProgress(processed, total); };

    // The progress total is the size on disk of the target files that exist. A missing file adds
    // nothing, and a negative size is clamped to 0.
    for (const TFileInPackage& file : plan.targetFiles) {
        const QString fullPath = filesystem->getFullPath(installationDirectory, file.relativeLocalPath());
        if (filesystem->fileExists(fullPath)) {
            context.totalBytes += static_cast<quint64>(std::max<qint64>(QFileInfo(fullPath).size(), 0));
        }
    }
    // Largest first, so that a big file does not end up last on one worker.
    std::deque<TFileInPackage> queue(plan.targetFiles.begin(), plan.targetFiles.end());
    // Sorted by the manifest's size, not the size on disk.
    std::sort(queue.begin(), queue.end(), [](const TFileInPackage& left, const TFileInPackage& right) {
        return left.unpackedFileMetadata().fileSize() > right.unpackedFileMetadata().fileSize();
    });
    TWorkQueue<TFileInPackage> files(std::move(queue));
    // Without fast scan the installed file and chunk lists stay empty in the context, so every
    // existing file is read from disk.
    if (fastScan) {
        context.installedFiles = installedFiles;
        // Sorted by local file name so the scan can look installed files up by path.
        context.installedFiles.sortByLocalFilename(); // looked up by path
        context.installedChunks = installedChunks;
        context.installedFilesTrustedBeforeNs = m_installedFilesTrustedBeforeNs;
    }

    // A stop lets every worker finish the file it is on, then takes no more.
    const std::function<bool(const TFileInPackage&, std::vector<TFilePlan>&)> scan =
        [this, &context](const TFileInPackage& file, std::vector<TFilePlan>& found) {
            // Returning false makes this worker take no more files. The file it finished stays in
            // its result.
            if (m_stopRequested) {
                return false;
            }
            // Each worker writes only to its own vector, so no lock is needed here.
            found.push_back(TFileScan(context, file).plan());
            return true;
        };
    const std::function<void(const TFileInPackage&, const char*)> report = [](const TFileInPackage& file,
                                                                              const char* error) {
        qCCritical(lcInstallation) << "scan of files failed in file: " << file.relativeLocalPath()
                                   << " exception: " << error;
    };
    std::exception_ptr error;
    // One result vector per worker; error is set when a worker threw, and report has already
    // logged the file.
    std::vector<std::vector<TFilePlan>> perWorker = runQueueOnGlobalPool(WORKER_COUNT, files, scan, report, error);
    if (error) {
        std::rethrow_exception(error);
    }
    // plan.files ends up grouped by worker, not in manifest order. Later steps refer to entries
    // only by index into this vector.
    for (std::vector<TFilePlan>& found : perWorker) {
        std::move(found.begin(), found.end(), std::back_inserter(plan.files));
    }
}

TFileToDownloadVector TPackageScanner::applyFiles(TPackagePlan& plan, const QDir& installationDirectory,
                                                  const std::shared_ptr<TLauncherFilesystemHelper>& filesystem)
{
    // Links on the way to target files go before anything is written there.
    clearPathsForWriting(plan.targetFiles, installationDirectory, *filesystem);

    TScanContext context;
    context.installationDirectory = installationDirectory;
    context.filesystem = filesystem;
    // Workers get indices, so each works on a plan in place and report can name its file.
    std::deque<std::size_t> indices;
    for (std::size_t index = 0; index < plan.files.size(); ++index) {
        indices.push_back(index);
    }
    TWorkQueue<std::size_t> queue(std::move(indices));
    // Every worker changes files of its own; a stop lets it finish the one it is on.
    const std::function<bool(const std::size_t&, TFileToDownloadVector&)> apply =
        [this, &context, &plan](const std::size_t& index, TFileToDownloadVector& found) {
            // A stop lets the current file finish, so no file is left half rearranged.
            if (m_stopRequested) {
                return false;
            }
            // TFileScan::apply changes the file on disk and returns what that file still needs
            // downloaded.
            found.push_back(TFileScan::apply(context, plan.files[index]));
            return true;
        };
    const std::function<void(const std::size_t&, const char*)> report = [&plan](const std::size_t& index,
                                                                                const char* error) {
        qCCritical(lcInstallation) << "changing files failed in file: " << plan.files[index].file.relativeLocalPath()
                                   << " exception: " << error;
    };
    std::exception_ptr error;
    const std::vector<TFileToDownloadVector> perWorker =
        runQueueOnGlobalPool(WORKER_COUNT, queue, apply, report, error);
    if (error) {
        std::rethrow_exception(error);
    }
    // Files whose chunks were all found on disk are dropped; only files with chunks to download
    // are returned.
    TFileToDownloadVector result;
    for (const TFileToDownloadVector& found : perWorker) {
        std::copy_if(found.begin(), found.end(), std::back_inserter(result),
                     [](const TFileToDownload& file) { return !file.chunksToDownload().empty(); });
    }
    return result;
}

} // namespace korvane::launcher
