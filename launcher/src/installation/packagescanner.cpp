#include "installation/packagescanner.h"

#include "installation/filescan.h"
#include "installation/workerpool.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>

namespace korvane::launcher {

namespace {

// The run ends with the error; the other workers finish their current file only.
void stopAfterFailure(TScanContext& context)
{
    QMutexLocker locker(&context.mutex);
    context.failed = true;
}

} // namespace

TPackageScanner::TPackageScanner(QObject* parent)
    : QObject(parent)
{
}

TPackageDifference TPackageScanner::FindDifferencesBetweenLocalPackageAndServerPackage(
    const QDir& installationDirectory, const std::shared_ptr<TLauncherFilesystemHelper>& filesystem,
    TPackageConfigurationReader target, TPackageConfigurationReader installed, bool fastScan)
{
    TPackageDifference difference;
    for (const TFileInPackage& file : installed.containedFiles()) {
        if (target.findFileByRelativePath(file.relativeLocalPath()) == target.containedFiles().end()) {
            difference.filesToDelete.push_back(file);
        }
    }
    // Chunks cut at another average hardly ever match: the files are read instead.
    const bool sameAverage = installed.chunkAverage() == target.chunkAverage();
    TFileToDownloadVector files = FindFilesInPackageBasedOnHashAndSizeThatNeedUpdate(
        target.containedFiles(), target.containedChunks(), installed.containedFiles(), installed.containedChunks(),
        fastScan && sameAverage, installationDirectory, filesystem, static_cast<unsigned long>(target.chunkAverage()));
    difference.filesToDownload.insert(difference.filesToDownload.end(), std::make_move_iterator(files.begin()),
                                      std::make_move_iterator(files.end()));
    return difference;
}

TFileToDownloadVector TPackageScanner::FindFilesInPackageBasedOnHashAndSizeThatNeedUpdate(
    const TFileInPackageVector& targetFiles, const TChunkInPackageVector& targetChunks,
    const TFileInPackageVector& installedFiles, const TChunkInPackageVector& installedChunks, bool fastScan,
    const QDir& installationDirectory, const std::shared_ptr<TLauncherFilesystemHelper>& filesystem,
    unsigned long chunkAverage)
{
    TScanContext context;
    context.installationDirectory = installationDirectory;
    context.filesystem = filesystem;
    context.targetChunks = &targetChunks;
    context.chunkAverage = m_chunkAverageForTesting != 0 ? m_chunkAverageForTesting : chunkAverage;
    context.emitProgress = [this](quint64 processed, quint64 total) { emit scanProgress(processed, total); };

    for (const TFileInPackage& file : targetFiles) {
        const QString fullPath = filesystem->getFullPath(installationDirectory, file.relativeLocalPath());
        if (filesystem->fileExists(fullPath)) {
            context.totalBytes += static_cast<quint64>(std::max<qint64>(QFileInfo(fullPath).size(), 0));
        }
    }
    // Largest first, so that a big file does not end up last on one worker.
    std::vector<TFileInPackage> queue(targetFiles.begin(), targetFiles.end());
    std::sort(queue.begin(), queue.end(), [](const TFileInPackage& left, const TFileInPackage& right) {
        return left.unpackedFileMetadata().fileSize() > right.unpackedFileMetadata().fileSize();
    });
    context.queue.assign(std::make_move_iterator(queue.begin()), std::make_move_iterator(queue.end()));
    if (fastScan) {
        context.installedFiles = installedFiles;
        context.installedFiles.sortByLocalFilename(); // looked up by path
        context.installedChunks = installedChunks;
    }

    const std::function<TFileToDownloadVector()> worker = [&context]() {
        TFileToDownloadVector files;
        for (;;) {
            TFileInPackage file;
            {
                QMutexLocker locker(&context.mutex);
                if (context.queue.empty() || context.failed) {
                    return files;
                }
                file = std::move(context.queue.front());
                context.queue.pop_front();
            }
            try {
                files.push_back(TFileScan(context, file).run());
            } catch (const std::exception& exception) {
                stopAfterFailure(context);
                qCritical() << "scan of files failed in file: " << file.relativeLocalPath()
                            << " exception: " << exception.what() << " Thread: " << QThread::currentThreadId();
                throw;
            } catch (...) {
                stopAfterFailure(context);
                qCritical() << "scan of files failed in file: " << file.relativeLocalPath()
                            << " Thread: " << QThread::currentThreadId();
                throw;
            }
        }
    };
    std::exception_ptr error;
    const std::vector<TFileToDownloadVector> perWorker = RunWorkersOnGlobalPool(WORKER_COUNT, worker, error);
    if (error) {
        std::rethrow_exception(error);
    }

    TFileToDownloadVector result;
    for (const TFileToDownloadVector& files : perWorker) {
        std::copy_if(files.begin(), files.end(), std::back_inserter(result),
                     [](const TFileToDownload& file) { return !file.chunksToDownload().empty(); });
    }
    return result;
}

} // namespace korvane::launcher
