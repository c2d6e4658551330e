#pragma once

#include "installation/chunkfilewriter.h"
#include "installation/chunkledger.h"
#include "installation/chunkstep.h"
#include "installation/chunktaskresult.h"
#include "installation/chunktodownload.h"
#include "installation/filetodownload.h"
#include "installation/localchunksource.h"
#include "installation/packagedownloadertypes.h"
#include "installation/pendingchunkcache.h"

#include <QByteArray>
#include <QDir>
#include <QFutureWatcher>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <set>

namespace shared {
class TDownloadPool;
}

namespace korvane::launcher {

class TLauncherFilesystemHelper;

// Fetches the chunks one installation run needs and assembles them into the
// package's files. Every distinct chunk URL is downloaded once through the run's
// own pool (which keeps each URL counted until it is marked finished here, so the
// chunks being unpacked and written still hold their download slot); each arrival
// is decompressed, verified and saved by tasks on the global thread pool
// (TChunkFileWriter does the writing). Every started download ends with exactly
// one of downloadCompleted() or downloadFailed().
//
// Everything in this class runs on the main thread, except the step tasks, which
// touch only the file states and the pending chunks (under their locks).
class TPackageFileDownloader : public QObject
{
    Q_OBJECT

public:
    template <typename T> using TTaskResult = TChunkTaskResult<T>;

    static constexpr int PROGRESS_INTERVAL_MS = 100;
    static constexpr int TICKS_PER_SECOND = 1000 / PROGRESS_INTERVAL_MS;
    // The speed means are rebased after this many ticks, so they follow changes.
    static constexpr quint64 MAX_SPEED_SAMPLES = 50;
    // A chunk whose digest is wrong is fetched again this many times.
    static constexpr int MAX_VERIFY_RETRIES = 3;
    // Chunks held past the memory budget wait in temporary files in a folder
    // beside the download directory, named after it with this suffix.
    static inline const QString SPILL_DIRECTORY_SUFFIX = QStringLiteral(".spill");
    static QString spillDirectoryFor(const QDir& downloadDirectory);

    TPackageFileDownloader(std::shared_ptr<shared::TDownloadPool> downloadPool,
                           const std::shared_ptr<TLauncherFilesystemHelper>& filesystem);
    // Waits for the step tasks still running: they use the file states and the
    // pending chunks owned here.
    ~TPackageFileDownloader() override;

    void setDownloadDirectory(const QDir& directory);
    void setFileRemovalStrategy(EFileRemovalStrategy strategy);
    void submitFiles(const TFileToDownloadVector& files);
    // Chunks found there are read (and checked against their digest) instead of
    // downloaded; a copy that does not match is downloaded after all.
    void setLocalChunkSource(std::shared_ptr<const TLocalChunkSource> source);
    void startDownload();
    // Stops the download where it is: transfers are aborted, arrived chunks not
    // yet being written are dropped, saves already running finish. paused()
    // follows once no step task runs any more; neither downloadCompleted nor
    // downloadFailed does.
    void pause();

    TFileSize downloadSizeInBytes() const;
    TFileSize writtenSizeInBytes() const;
    TFileSize totalSizeToDownloadInBytes() const;
    TFileSize totalSizeToWriteInBytes() const;
    TFileSize downloadedBytesPerSecond() const;
    TFileSize writtenBytesPerSecond() const;
    bool downloadRunning() const;
    // Where the bytes of this run came from: container bytes received over the
    // network, and unpacked bytes read from a chunk cache or another package.
    TFileSize bytesFromNetwork() const { return m_bytesFromNetwork; }
    TFileSize bytesFromCache() const { return m_bytesFromCache; }
    TFileSize bytesFromOtherPackages() const { return m_bytesFromOtherPackages; }
    // After downloadFailed(WriteFailed): the file that could not be written and why.
    const TWriteFailure& writeFailure() const { return m_writeFailure; }

    // For tests and diagnostics.
    const TChunksToDownloadVector& chunksToDownload() const { return m_chunksToDownload; }
    const TPendingChunkCache& pendingChunks() const { return m_pendingChunks; }

signals:
    void downloadCompleted();
    void writeProgress(const QUrl& url, korvane::launcher::TFileSize downloadedBytes);
    void progress(korvane::launcher::TFileSize bytesDownloaded, korvane::launcher::TFileSize bytesTotalToDownload,
                  korvane::launcher::TFileSize bytesWritten, korvane::launcher::TFileSize bytesTotalToWrite);
    void downloadFailed(korvane::launcher::EPackageDownloaderError errorReason);
    void paused();

public slots:
    void onDownloadCompleted(const QUrl& url, const QByteArray& data);
    void onDownloadFailed(const QUrl& url, QNetworkReply::NetworkError code, const QString& errorString);
    void onDownloadProgress(const QUrl& url, korvane::launcher::TFileSize bytes);
    void onWriteProgress(const QUrl& url, korvane::launcher::TFileSize bytes);
    void onProgressTick();

private:
    // The pipeline: runs `step` on a chunk's bytes as a task on the global thread
    // pool; onStepFinished() takes its result back on the main thread and starts
    // the next step or records the chunk's outcome.
    void startStep(const QUrl& url, EChunkStep step, const QByteArray& data);
    TTaskResult<QByteArray> runStep(EChunkStep step, const TChunkToDownload& chunk, const QByteArray& data) const;
    void onStepFinished(const QUrl& url, EChunkStep step, const TTaskResult<QByteArray>& result, bool cancelled);
    void onStepFailed(const QUrl& url, EChunkStep step, const TTaskResult<QByteArray>& result);
    static TTaskResult<QByteArray> decompressDownloadedData(const TChunkToDownload& chunk, const QByteArray& data);
    static TTaskResult<QByteArray> verifyDownloadedData(const TChunkToDownload& chunk, const QByteArray& data);
    TTaskResult<QByteArray> saveDownloadedData(const TChunkToDownload& chunk, const QByteArray& data) const;

    // Why the manifest's sizes make the chunk corrupt, or empty when they do not.
    static QString oversizeReason(const TChunkInPackage& chunk);
    void submitChunk(const TChunkToDownload& chunk);
    // Reads the chunk from the local source on the global thread pool; saves it
    // when the copy matches, else downloads it.
    void readLocalCopy(const TChunkToDownload& chunk);
    void processFinishedData(const QUrl& url);
    void failChunk(const QUrl& url, EPackageDownloaderError reason);
    void failSave(const QUrl& url, const TTaskResult<QByteArray>& result);
    void retryOrFailChunk(const QUrl& url);
    void emitFinishedSignalWhenNoMoreFilesAreOutstanding();
    bool removeFromChunksInProgress(const QUrl& url);
    // The chunk with this URL while it is in progress, else null.
    TChunkToDownload* chunkInProgress(const QUrl& url);
    // Every submitted file has all its positions written and every byte of its
    // declared size accounted for (logs each file that has not).
    bool allFilesWrittenThrough() const;
    void emitProgress();
    void reportPausedWhenIdle();

    std::shared_ptr<shared::TDownloadPool> m_pDownloadPool;
    std::shared_ptr<TLauncherFilesystemHelper> m_pFilesystem;
    QDir m_downloadDirectory;
    bool m_atLeastOneDownloadFailed = false;
    bool m_atLeastOneSavingOperationFailed = false;
    bool m_atLeastOneWriteFailed = false;
    TWriteFailure m_writeFailure;
    bool m_manifestFoundCorrupt = false;
    EFileRemovalStrategy m_fileRemovalStrategy = EFileRemovalStrategy::Delete;
    TChunksToDownloadVector m_chunksToDownload;
    // Which chunks are in progress, and the bytes received and written.
    TChunkLedger m_ledger;
    TFileSize m_totalSizeToDownload = 0;
    TFileSize m_totalSizeToWrite = 0;
    // Every file of the run, to check at the end that each was written through.
    std::vector<std::shared_ptr<TChunkedFileState>> m_fileStates;
    QTimer m_progressTimer;
    TFileSize m_previousDownloadedTotal = 0;
    TFileSize m_previousWrittenTotal = 0;
    quint64 m_downloadSampleCount = 0;
    double m_downloadMean = 0.0;
    quint64 m_writeSampleCount = 0;
    double m_writeMean = 0.0;
    // The pending-chunk lock, the pending chunks and the cached-chunk count.
    TPendingChunkCache m_pendingChunks;
    TChunkFileWriter m_writer;
    // Watchers of step tasks still running (owned; deleted by their callbacks).
    std::set<QFutureWatcherBase*> m_runningSteps;
    bool m_paused = false;
    bool m_pausedReported = false;
    std::shared_ptr<const TLocalChunkSource> m_pLocalSource;
    TFileSize m_bytesFromNetwork = 0;
    TFileSize m_bytesFromCache = 0;
    TFileSize m_bytesFromOtherPackages = 0;
};

} // namespace korvane::launcher
