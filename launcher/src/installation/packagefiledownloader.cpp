/*
 * Fetches and assembles the chunks of one run. setDownloadDirectory must come before submitFiles,
 * which uses it for full paths and the spill folder; submitFiles merges all files' needed chunks
 * into one entry per URL. startDownload sets up the writer and ledger, and it refuses oversized
 * chunks. It reads chunks the local source has and submits the rest to the pool. Pool signals,
 * step results and local reads end each chunk in the ledger through failChunk, retryOrFailChunk or
 * processFinishedData. Each ending calls emitFinishedSignalWhenNoMoreFilesAreOutstanding, which
 * reports one outcome once nothing is in progress, unless pause() was called; then paused()
 * follows once no step task is running.
 */
#include "installation/packagefiledownloader.h"

#include "configuration/launcherfilesystemhelper.h"
#include "configuration/launchersettings.h"
#include "installation/installationlog.h"
#include "shared/chunklimits.h"
#include "shared/downloadpool.h"

#include <QDebug>
#include <QMutexLocker>
#include <QSet>

#include <list>
#include <map>

namespace korvane::launcher {

namespace {

// One tick of a running mean of bytes per tick; rebased after maxSamples ticks so
// it keeps following the current rate.
void addSpeedSample(TFileSize total, TFileSize& previousTotal, quint64& sampleCount, double& mean, quint64 maxSamples)
{
    // A total that falls, as when a retried transfer restarts its count at 0, gives a delta of 0
    // instead of wrapping the unsigned subtraction.
    const TFileSize delta = total >= previousTotal ? total - previousTotal : 0;
    previousTotal = total;
    if (sampleCount == 0) {
        mean = static_cast<double>(delta);
        sampleCount = 1;
        return;
    }
    // Incremental mean: a mean of 100 over 3 samples plus a delta of 200 gives (300 + 200) / 4 =
    // 125.
    mean =
        (static_cast<double>(sampleCount) * mean + static_cast<double>(delta)) / static_cast<double>(sampleCount + 1);
    ++sampleCount;
    // With 50 samples, the 51st tick truncates the mean and counts it as one sample, so new ticks
    // again weigh 1/2, 1/3 and so on, and the mean follows rate changes.
    if (sampleCount > maxSamples) {
        mean = static_cast<double>(static_cast<TFileSize>(mean));
        sampleCount = 1;
    }
}

const char* boolText(bool value)
{
    return value ? "true" : "false";
}

} // namespace

// m_writer is declared after m_pendingChunks, so the cache passed to it is already constructed;
// its callback emits writeProgress from whichever thread does the write.
TPackageFileDownloader::TPackageFileDownloader(std::shared_ptr<shared::TDownloadPool> downloadPool,
                                               const std::shared_ptr<TLauncherFilesystemHelper>& filesystem)
    : m_pDownloadPool(std::move(downloadPool)),
      m_pFilesystem(filesystem),
      m_writer(filesystem, m_pendingChunks, [this](const QUrl& url, quint64 bytes) { emit writeProgress(url, bytes); })
{
    // Registered under both spellings, so queued signals carrying TFileSize resolve whether the
    // signature names it qualified or not.
    qRegisterMetaType<TFileSize>("korvane::launcher::TFileSize");
    qRegisterMetaType<TFileSize>("TFileSize");
    qRegisterMetaType<EPackageDownloaderError>("korvane::launcher::EPackageDownloaderError");

    connect(m_pDownloadPool.get(), &shared::TDownloadPool::success, this, &TPackageFileDownloader::onDownloadCompleted);
    connect(m_pDownloadPool.get(), &shared::TDownloadPool::failed, this, &TPackageFileDownloader::onDownloadFailed);
    connect(m_pDownloadPool.get(), &shared::TDownloadPool::progress, this,
            [this](const QUrl& url, qint64 bytesReceived) {
                // A negative byte count is clamped to 0 before the unsigned conversion.
                onDownloadProgress(url, bytesReceived > 0 ? static_cast<TFileSize>(bytesReceived) : 0);
            });
    // Queued, because writeProgress is emitted from step tasks on pool threads; the ledger is then
    // updated only on this object's thread.
    connect(this, &TPackageFileDownloader::writeProgress, this, &TPackageFileDownloader::onWriteProgress,
            Qt::QueuedConnection);
    m_progressTimer.setInterval(PROGRESS_INTERVAL_MS);
    m_progressTimer.setSingleShot(false);
    connect(&m_progressTimer, &QTimer::timeout, this, &TPackageFileDownloader::onProgressTick);
}

TPackageFileDownloader::~TPackageFileDownloader()
{
    // Disconnected first so no callback reaches this object while it is being destroyed; the wait
    // is needed because the tasks still use the file states and pending chunks owned here.
    for (QFutureWatcherBase* watcher : m_runningSteps) {
        watcher->disconnect(this);
        watcher->waitForFinished();
        delete watcher;
    }
    m_runningSteps.clear();
}

void TPackageFileDownloader::setDownloadDirectory(const QDir& directory)
{
    m_downloadDirectory = directory;
}

void TPackageFileDownloader::setFileRemovalStrategy(EFileRemovalStrategy strategy)
{
    m_fileRemovalStrategy = strategy;
}

QString TPackageFileDownloader::spillDirectoryFor(const QDir& downloadDirectory)
{
    // cleanPath drops a trailing slash, so "/games/pkg/" gives the sibling "/games/pkg.spill"
    // rather than a folder inside the package.
    return QDir::cleanPath(downloadDirectory.absolutePath()) + SPILL_DIRECTORY_SUFFIX;
}

void TPackageFileDownloader::submitFiles(const TFileToDownloadVector& files)
{
    // Beside the package folder, like its lock: no manifest can name a path
    // there. Whatever a killed run left in it goes now.
    m_pendingChunks.setSpillDirectory(spillDirectoryFor(m_downloadDirectory));
    // Cleared before any addUsage below, so usage counts start from zero for this run.
    m_pendingChunks.clear();
    std::map<QString, TChunkToDownload> chunksByUrl;

    for (const TFileToDownload& file : files) {
        const std::list<int> indices(file.chunksToDownload().begin(), file.chunksToDownload().end());
        const QString fullPath = m_pFilesystem->getFullPath(m_downloadDirectory, file.fileData().relativeLocalPath());
        auto state = std::make_shared<TChunkedFileState>(file.fileData(), indices, fullPath);
        m_fileStates.push_back(state);

        // A file whose indices 2 and 5 hold the same bytes adds two usages but is registered with
        // the chunk once; its state already lists both positions.
        QSet<QByteArray> hashesOfThisFile;
        for (const int index : indices) {
            const TChunkInPackage& chunk = file.fileData().chunks().at(static_cast<std::size_t>(index));
            const QByteArray& hash = chunk.unpackedFileMetadata().fileHash();
            // One usage per place the content goes to.
            m_pendingChunks.addUsage(hash);
            if (hashesOfThisFile.contains(hash)) {
                continue;
            }
            hashesOfThisFile.insert(hash);
            // One download per URL, one entry of this file per distinct content.
            auto entry = chunksByUrl.try_emplace(chunk.fileUrl().toString(), chunk).first;
            entry->second.addFile(state);
        }
    }

    for (auto& [url, chunk] : chunksByUrl) {
        m_chunksToDownload.push_back(chunk);
    }
    // Chunks needed nearer the start of a file come first, so few wait for their turn.
    m_chunksToDownload.sortByOffset();
    m_totalSizeToDownload = 0;
    m_totalSizeToWrite = 0;
    for (const TChunkToDownload& chunk : m_chunksToDownload) {
        // Each distinct URL counts once: packed size for download progress, unpacked size for
        // write progress.
        m_totalSizeToDownload += chunk.chunkData().packedFileMetadata().fileSize();
        m_totalSizeToWrite += chunk.chunkData().unpackedFileMetadata().fileSize();
    }
}

void TPackageFileDownloader::setLocalChunkSource(std::shared_ptr<const TLocalChunkSource> source)
{
    m_pLocalSource = std::move(source);
}

void TPackageFileDownloader::startDownload()
{
    qCInfo(lcInstallation) << "start download of " << m_chunksToDownload.size() << " files";

    // Settings are read at each start, so a change applies from the next startDownload on.
    const auto settings = m_pFilesystem->launcherSettings();
    TChunkFileWriter::TOptions options;
    options.removalStrategy = m_fileRemovalStrategy;
    options.verificationMode = settings->chunkVerification();
    options.maxCachedChunks = settings->maxCachedChunks();
    options.packageDirectory = m_downloadDirectory;
    m_writer.setOptions(options);
    m_pendingChunks.setMemoryBudget(settings->maxCachedChunkBytes());

    // The ledger indexes into m_chunksToDownload (see chunkInProgress), so the vector must not
    // change while the run is in progress.
    m_ledger.reset(m_chunksToDownload);

    // Every failure flag and speed counter is reset, so a second start does not inherit the last
    // run's outcome.
    m_atLeastOneDownloadFailed = false;
    m_atLeastOneSavingOperationFailed = false;
    m_atLeastOneWriteFailed = false;
    m_writeFailure = TWriteFailure();
    m_manifestFoundCorrupt = false;
    m_progressTimer.start();
    m_previousDownloadedTotal = 0;
    m_previousWrittenTotal = 0;
    m_downloadSampleCount = 0;
    m_writeSampleCount = 0;

    for (const TChunkToDownload& chunk : m_chunksToDownload) {
        const QUrl& url = chunk.chunkData().fileUrl();
        const QString oversize = oversizeReason(chunk.chunkData());
        if (!oversize.isEmpty()) {
            // Corrupt as it stands: fetching it again cannot help.
            qCCritical(lcInstallation).noquote() << "Refusing chunk" << url.toString() << "as corrupt:" << oversize;
            // Counted as a download failure; while other chunks are still in progress, the finish
            // check emits nothing yet.
            failChunk(url, EPackageDownloaderError::DownloadFailed);
            continue;
        }
        // contains only looks at the index; readLocalCopy still downloads the chunk when the copy
        // fails its check.
        if (m_pLocalSource && m_pLocalSource->contains(chunk.chunkData().unpackedFileMetadata().fileHash())) {
            readLocalCopy(chunk);
            continue;
        }
        qCInfo(lcInstallation) << "start download of " << url;
        submitChunk(chunk);
    }
    // With nothing to fetch no chunk outcome would ever run the check: finish now
    // rather than leave the caller waiting. (Refused chunks ran it themselves.)
    if (m_chunksToDownload.empty()) {
        emitFinishedSignalWhenNoMoreFilesAreOutstanding();
    }
}

void TPackageFileDownloader::pause()
{
    // A second call does nothing, so pause may be requested more than once.
    if (m_paused) {
        return;
    }
    qCInfo(lcInstallation) << "pause download, running steps: " << m_runningSteps.size();
    m_paused = true;
    m_progressTimer.stop();
    // After the ledger is cleared, failure signals from aborted transfers and results of running
    // steps find no chunk in progress and return early; the finish check also returns while
    // m_paused is set.
    m_pDownloadPool->abortAll();
    // With no chunk in progress, every step that ends goes no further.
    m_ledger.clearInProgress();
    // Each running step queues an idle check when it ends; the direct queued call covers the case
    // of no running steps at all.
    for (QFutureWatcherBase* watcher : m_runningSteps) {
        connect(watcher, &QFutureWatcherBase::finished, this, &TPackageFileDownloader::reportPausedWhenIdle,
                Qt::QueuedConnection);
    }
    QMetaObject::invokeMethod(this, &TPackageFileDownloader::reportPausedWhenIdle, Qt::QueuedConnection);
}

void TPackageFileDownloader::reportPausedWhenIdle()
{
    // m_pausedReported makes paused() fire only once, though every watcher triggers the check.
    if (m_pausedReported || !m_runningSteps.empty()) {
        return;
    }
    m_pausedReported = true;
    emitProgress();
    emit paused();
}

TFileSize TPackageFileDownloader::downloadSizeInBytes() const
{
    return m_ledger.receivedTotal();
}

TFileSize TPackageFileDownloader::writtenSizeInBytes() const
{
    return m_ledger.writtenTotal();
}

TFileSize TPackageFileDownloader::totalSizeToDownloadInBytes() const
{
    return m_totalSizeToDownload;
}

TFileSize TPackageFileDownloader::totalSizeToWriteInBytes() const
{
    return m_totalSizeToWrite;
}

TFileSize TPackageFileDownloader::downloadedBytesPerSecond() const
{
    // The mean is in bytes per 100 ms tick and is truncated before scaling: 12,345.7 gives 12,345
    // × 10 = 123,450 bytes per second.
    return m_downloadSampleCount == 0 ? 0 : static_cast<TFileSize>(m_downloadMean) * TICKS_PER_SECOND;
}

TFileSize TPackageFileDownloader::writtenBytesPerSecond() const
{
    return m_writeSampleCount == 0 ? 0 : static_cast<TFileSize>(m_writeMean) * TICKS_PER_SECOND;
}

bool TPackageFileDownloader::downloadRunning() const
{
    // URLs stay counted in the pool until MarkDownloadAsFinished, so chunks still being unpacked
    // or written count as running.
    return m_pDownloadPool->GetActiveDownloads() > 0;
}

void TPackageFileDownloader::onDownloadCompleted(const QUrl& url, const QByteArray& data)
{
    qCInfo(lcInstallation) << "onDownloadCompleted " << url;
    // Container bytes are counted on arrival, including copies that later fail verification and
    // are fetched again.
    m_bytesFromNetwork += static_cast<TFileSize>(data.size());
    const TChunkToDownload* chunk = chunkInProgress(url);
    // A URL no longer in progress, as after pause, still starts a step, with unpack false.
    const bool unpack = chunk != nullptr && chunk->chunkData().unpackAfterDownload();
    startStep(url, firstChunkStep(unpack), data);
}

void TPackageFileDownloader::onDownloadFailed(const QUrl& url, QNetworkReply::NetworkError code,
                                              const QString& errorString)
{
    Q_UNUSED(code)
    qCInfo(lcInstallation) << "onDownloadFailed " << url;
    // The pool's slot is freed before the check, so even a failure for a chunk no longer tracked
    // releases its count.
    m_pDownloadPool->MarkDownloadAsFinished(url);
    if (chunkInProgress(url) == nullptr) {
        return;
    }
    qCCritical(lcInstallation) << "Download of " << url << "failed:" << errorString;
    removeFromChunksInProgress(url);
    // Other chunks go on; the run reports DownloadFailed only once the last one ends.
    m_atLeastOneDownloadFailed = true;
    emitFinishedSignalWhenNoMoreFilesAreOutstanding();
}

void TPackageFileDownloader::onDownloadProgress(const QUrl& url, TFileSize bytes)
{
    // A running count per transfer: replaced, not added (a retry starts at 0).
    m_ledger.setReceived(url, bytes);
}

void TPackageFileDownloader::onWriteProgress(const QUrl& url, TFileSize bytes)
{
    // Only the first write of a chunk counts, however many places it fills.
    m_ledger.setWrittenOnce(url, bytes);
}

void TPackageFileDownloader::onProgressTick()
{
    // Each tick adds one speed sample from the current totals, then reports progress.
    const TFileSize downloaded = downloadSizeInBytes();
    const TFileSize written = writtenSizeInBytes();
    addSpeedSample(downloaded, m_previousDownloadedTotal, m_downloadSampleCount, m_downloadMean, MAX_SPEED_SAMPLES);
    addSpeedSample(written, m_previousWrittenTotal, m_writeSampleCount, m_writeMean, MAX_SPEED_SAMPLES);
    emit progress(downloaded, totalSizeToDownloadInBytes(), written, totalSizeToWriteInBytes());
}

void TPackageFileDownloader::emitProgress()
{
    emit progress(downloadSizeInBytes(), totalSizeToDownloadInBytes(), writtenSizeInBytes(), totalSizeToWriteInBytes());
}

void TPackageFileDownloader::processFinishedData(const QUrl& url)
{
    qCInfo(lcInstallation) << "processFinishedData: " << url;
    // The slot is freed first; a second call for the same URL then finds nothing in progress and
    // stops there.
    m_pDownloadPool->MarkDownloadAsFinished(url);
    if (chunkInProgress(url) == nullptr) {
        return;
    }
    qCInfo(lcInstallation) << "processFinishedData found: " << url;
    removeFromChunksInProgress(url);
    emitFinishedSignalWhenNoMoreFilesAreOutstanding();
}

void TPackageFileDownloader::failChunk(const QUrl& url, EPackageDownloaderError reason)
{
    m_pDownloadPool->MarkDownloadAsFinished(url);
    removeFromChunksInProgress(url);
    // Each reason only sets its flag; which one is reported is decided when the run ends.
    if (reason == EPackageDownloaderError::SavingFailed) {
        m_atLeastOneSavingOperationFailed = true;
    } else if (reason == EPackageDownloaderError::WriteFailed) {
        m_atLeastOneWriteFailed = true;
    } else if (reason == EPackageDownloaderError::CorruptManifest) {
        m_manifestFoundCorrupt = true;
    } else {
        m_atLeastOneDownloadFailed = true;
    }
    emitFinishedSignalWhenNoMoreFilesAreOutstanding();
}

void TPackageFileDownloader::retryOrFailChunk(const QUrl& url)
{
    // Another mirror's copy may be sound: the chunk's tries are counted only
    // once every mirror sent it wrong.
    if (chunkInProgress(url) != nullptr &&
        m_pDownloadPool->retryOnAnotherMirror(url, QStringLiteral("its bytes did not match the manifest"))) {
        return;
    }
    m_pDownloadPool->MarkDownloadAsFinished(url);
    TChunkToDownload* chunk = chunkInProgress(url);
    // The chunk may have left the ledger, as after pause; the finish check still runs.
    if (chunk == nullptr) {
        emitFinishedSignalWhenNoMoreFilesAreOutstanding();
        return;
    }
    // With MAX_VERIFY_RETRIES 3 and a count starting at 0, the chunk is resubmitted after its
    // first, second and third failed checks; the fourth fails it. It stays in progress meanwhile,
    // so the run does not end.
    if (chunk->getRetries() < MAX_VERIFY_RETRIES) {
        qCInfo(lcInstallation) << "Retry " << url;
        chunk->increaseRetries();
        submitChunk(*chunk);
        emitFinishedSignalWhenNoMoreFilesAreOutstanding();
        return;
    }
    qCCritical(lcInstallation) << "Verify of " << url << "failed.";
    failChunk(url, EPackageDownloaderError::DownloadFailed);
}

QString TPackageFileDownloader::oversizeReason(const TChunkInPackage& chunk)
{
    const quint64 unpackedSize = chunk.unpackedFileMetadata().fileSize();
    const quint64 packedSize = chunk.packedFileMetadata().fileSize();
    // The unpacked limit is checked first, so a chunk over both limits is reported for its
    // unpacked size.
    if (unpackedSize > shared::TChunkLimits::MAX_UNPACKED_BYTES) {
        return QStringLiteral("it declares %1 bytes, more than the %2 a chunk may have")
            .arg(unpackedSize)
            .arg(shared::TChunkLimits::MAX_UNPACKED_BYTES);
    }
    if (packedSize > shared::TChunkLimits::MAX_PACKED_BYTES) {
        return QStringLiteral("it declares %1 bytes packed, more than the %2 a chunk may have")
            .arg(packedSize)
            .arg(shared::TChunkLimits::MAX_PACKED_BYTES);
    }
    return {};
}

void TPackageFileDownloader::submitChunk(const TChunkToDownload& chunk)
{
    // A reply may not be longer than the container the manifest describes (the
    // largest a chunk may have where it gives no size). Each attempt also has to
    // keep up the pool's minimum average rate once the chunk time-out has
    // passed, so a chunk of S bytes has at most chunkTransportTimeOut + S / 4 KiB/s.
    const auto settings = m_pFilesystem->launcherSettings();
    const quint64 packedSize = chunk.chunkData().packedFileMetadata().fileSize();
    // The body limit is the declared packed size, or the largest packed chunk when none is
    // declared.
    m_pDownloadPool->Submit(chunk.chunkData().fileUrl(), settings->retries(), settings->chunkTransportTimeOut(),
                            shared::TTransferLimits::withMaxBodyBytes(
                                packedSize > 0 ? packedSize : shared::TChunkLimits::MAX_PACKED_BYTES));
}

bool TPackageFileDownloader::removeFromChunksInProgress(const QUrl& url)
{
    return m_ledger.finish(url);
}

TChunkToDownload* TPackageFileDownloader::chunkInProgress(const QUrl& url)
{
    const std::size_t index = m_ledger.inProgress(url);
    // The pointer stays valid only while m_chunksToDownload is not resized.
    return index == TChunkLedger::NOT_FOUND ? nullptr : &m_chunksToDownload[index];
}

void TPackageFileDownloader::emitFinishedSignalWhenNoMoreFilesAreOutstanding()
{
    qCInfo(lcInstallation) << "emitFinishedSignalWhenNoMoreFilesAreOutstanding ActiveDownloads: "
                           << m_pDownloadPool->GetActiveDownloads()
                           << " FilesInProgress: " << m_ledger.inProgressCount() << " AtLeastOneDownloadFailed "
                           << boolText(m_atLeastOneDownloadFailed) << " AtLeastOneSavingOperationFailed "
                           << boolText(m_atLeastOneSavingOperationFailed || m_atLeastOneWriteFailed);
    // After pause() neither downloadCompleted nor downloadFailed is emitted; paused() reports the
    // end instead.
    if (m_ledger.inProgressCount() > 0 || m_paused) {
        return;
    }
    // Sample counts go to 0, so both speed getters return 0 once the run has ended.
    m_downloadSampleCount = 0;
    m_writeSampleCount = 0;
    m_progressTimer.stop();
    emitProgress();
    // With no failure, every file must have been written through: a file still
    // waiting for a chunk, or with bytes no chunk covered, means the manifest
    // promised content that no chunk of it delivers.
    if (m_manifestFoundCorrupt ||
        (!m_atLeastOneDownloadFailed && !m_atLeastOneSavingOperationFailed && !m_atLeastOneWriteFailed &&
         !allFilesWrittenThrough())) {
        emit downloadFailed(EPackageDownloaderError::CorruptManifest);
    } else if (m_atLeastOneDownloadFailed) {
        emit downloadFailed(EPackageDownloaderError::DownloadFailed);
    } else if (m_atLeastOneSavingOperationFailed) {
        emit downloadFailed(EPackageDownloaderError::SavingFailed);
    } else if (m_atLeastOneWriteFailed) {
        emit downloadFailed(EPackageDownloaderError::WriteFailed);
    } else {
        emit downloadCompleted();
    }
}

bool TPackageFileDownloader::allFilesWrittenThrough() const
{
    bool complete = true;
    for (const std::shared_ptr<TChunkedFileState>& state : m_fileStates) {
        // No save runs any more; the lock only makes that explicit.
        QMutexLocker locker(&state->fileLock());
        if (state->complete()) {
            continue;
        }
        complete = false;
        // No chunks left but the file still incomplete means its declared size reaches past what
        // its chunks cover.
        const QString why = state->remainingChunks().empty()
            ? QStringLiteral("its chunks do not cover it")
            : QStringLiteral("%1 of its chunks never arrived").arg(state->remainingChunks().size());
        qCCritical(lcInstallation).noquote()
            << QStringLiteral("The manifest is corrupt: file '%1' got %2 of its %3 bytes; %4")
                   .arg(state->fileData().relativeLocalPath())
                   .arg(state->accountedBytes())
                   .arg(state->fileData().unpackedFileMetadata().fileSize())
                   .arg(why);
    }
    return complete;
}

} // namespace korvane::launcher
