// The per-chunk pipeline of TPackageFileDownloader: decompress (when the download
// is a container), verify, save. Each step is a task on the global thread pool;
// its result comes back to the main thread through a QFutureWatcher, which starts
// the next step or records the chunk's outcome.
#include "installation/packagefiledownloader.h"

#include "shared/compressionhelper.h"
#include "shared/downloadpool.h"
#include "shared/sha256.h"

#include <QDebug>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

namespace korvane::launcher {

void TPackageFileDownloader::processDownloadedData(const QUrl& url, const QByteArray& data, bool decompressed,
                                                   bool verified)
{
    const auto found = m_chunksInProgress.findByUrlWhenSortedByUrl(url);
    if (found == m_chunksInProgress.end()) {
        m_pDownloadPool->MarkDownloadAsFinished(url);
        return;
    }
    // Each step gets its own copy of the entry (sharing the file states) and of the bytes.
    const TChunkToDownload chunk = *found;
    const bool toUnpack = chunk.chunkData().unpackAfterDownload();

    // Later steps go first: a chunk holds its download slot until it is saved,
    // so finishing chunks frees slots (and their memory) sooner, while the
    // decoding of the others keeps every core busy anyway.
    if (verified && (decompressed || !toUnpack)) {
        startStep<bool>("save ", url, SAVE_PRIORITY, [this, chunk, data]() { return saveDownloadedData(chunk, data); },
                        &TPackageFileDownloader::onSaveFinished);
    } else if (!decompressed && toUnpack) {
        startStep<QByteArray>("decompress ", url, DECOMPRESS_PRIORITY,
                              [chunk, data]() { return decompressDownloadedData(chunk, data); },
                              &TPackageFileDownloader::onDecompressFinished);
    } else {
        startStep<QByteArray>("verify ", url, VERIFY_PRIORITY,
                              [chunk, data]() { return verifyDownloadedData(chunk, data); },
                              &TPackageFileDownloader::onVerifyFinished);
    }
}

template <typename T, typename TCallback>
void TPackageFileDownloader::startStep(const char* stepName, const QUrl& url, int priority,
                                       std::function<TTaskResult<T>()> task, TCallback onFinished)
{
    auto* watcher = new QFutureWatcher<TTaskResult<T>>();
    m_runningSteps.insert(watcher);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, url, watcher, onFinished]() {
        m_runningSteps.erase(watcher);
        const bool cancelled = watcher->isCanceled();
        const TTaskResult<T> result = cancelled ? TTaskResult<T>() : watcher->result();
        watcher->deleteLater();
        (this->*onFinished)(url, result, cancelled);
    });
    qInfo() << "processDownloadedData " << stepName << url << " Thread: " << QThread::currentThreadId();
    watcher->setFuture(
        QtConcurrent::task(std::move(task)).onThreadPool(*QThreadPool::globalInstance()).withPriority(priority).spawn());
}

TPackageFileDownloader::TTaskResult<QByteArray>
TPackageFileDownloader::decompressDownloadedData(const TChunkToDownload& chunk, const QByteArray& data)
{
    bool corrupt = false;
    TTaskResult<QByteArray> result = TTaskResult<QByteArray>::capture([&]() {
        const QUrl& url = chunk.chunkData().fileUrl();
        qDebug() << "decompressDownloadedData " << url << "started";
        try {
            // The manifest's size, not the container's header, bounds the output.
            QByteArray decoded = shared::TCompressionHelper::DecompressLZMAByteArrayWithExceptionOnError(
                data, chunk.chunkData().unpackedFileMetadata().fileSize());
            qDebug() << "decompressDownloadedData " << url << "finished";
            return decoded;
        } catch (const shared::TDecompressionError&) {
            // Bytes that do not decode (a wrong declared size, a damaged stream)
            // came damaged over the wire as much as bytes with a wrong digest, so
            // they are fetched again the same way and as often.
            corrupt = true;
            throw;
        }
    });
    if (corrupt) {
        result.setCorruptDownload();
    }
    return result;
}

TPackageFileDownloader::TTaskResult<QByteArray>
TPackageFileDownloader::verifyDownloadedData(const TChunkToDownload& chunk, const QByteArray& data)
{
    return TTaskResult<QByteArray>::capture([&]() {
        const QUrl& url = chunk.chunkData().fileUrl();
        qDebug() << "verifyDownloadedData " << url << "started";
        // The digest is always over the unpacked bytes; a chunk stored as it is
        // was downloaded unpacked.
        if (!shared::TSha256Helper::digestsEqual(shared::TSha256Helper::hash(data),
                                                 chunk.chunkData().unpackedFileMetadata().fileHash())) {
            qInfo() << "saveDownloadedData failed: invalid hash";
            throw std::runtime_error(QStringLiteral("verify of url '%1' failed").arg(url.toString()).toStdString());
        }
        qDebug() << "verifyDownloadedData " << url << "finished";
        return data;
    });
}

TPackageFileDownloader::TTaskResult<bool> TPackageFileDownloader::saveDownloadedData(const TChunkToDownload& chunk,
                                                                                     const QByteArray& data) const
{
    return TTaskResult<bool>::capture([&]() {
        m_writer.save(chunk, data);
        return true;
    });
}

void TPackageFileDownloader::onDecompressFinished(const QUrl& url, const TTaskResult<QByteArray>& result,
                                                  bool cancelled)
{
    qInfo() << "processDownloadedData decompress finished " << url << " Thread: " << QThread::currentThreadId();
    if (cancelled) {
        qInfo() << "cancelled decompress file downloaded from" << url << QThread::currentThreadId();
    } else if (!result.succeeded()) {
        qWarning() << "Failed to decompress file downloaded from" << url << " Error: " << result.errorMessage()
                   << " Thread: " << QThread::currentThreadId();
    } else {
        processDownloadedData(url, result.value(), true, false);
        return;
    }
    if (result.corruptDownload()) {
        retryOrFailChunk(url);
        return;
    }
    failChunk(url, EPackageDownloaderError::DownloadFailed);
}

void TPackageFileDownloader::onVerifyFinished(const QUrl& url, const TTaskResult<QByteArray>& result, bool cancelled)
{
    qInfo() << "processDownloadedData verify finished " << url << " Thread: " << QThread::currentThreadId();
    if (cancelled) {
        qInfo() << "cancelled verify file downloaded from" << url << QThread::currentThreadId();
    } else if (!result.succeeded()) {
        qWarning() << "Failed to verify downloaded from" << url << " Error: " << result.errorMessage()
                   << " Thread: " << QThread::currentThreadId();
    } else {
        processDownloadedData(url, result.value(), true, true);
        return;
    }
    retryOrFailChunk(url);
}

void TPackageFileDownloader::onSaveFinished(const QUrl& url, const TTaskResult<bool>& result, bool cancelled)
{
    qInfo() << "processDownloadedData save completed " << url << " Thread: " << QThread::currentThreadId();
    if (cancelled) {
        qInfo() << "cancelled save file downloaded from" << url << QThread::currentThreadId();
    } else if (!result.succeeded()) {
        qWarning() << "Failed to save file downloaded from" << url << " Error: " << result.errorMessage()
                   << " Thread: " << QThread::currentThreadId();
    } else {
        processFinishedData(url);
        return;
    }
    failChunk(url, EPackageDownloaderError::SavingFailed);
}

} // namespace korvane::launcher
