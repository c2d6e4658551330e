// The per-chunk pipeline of TPackageFileDownloader: decompress (when the download
// is a container), verify, save. Each step is a task on the global thread pool;
// its result comes back to the main thread through a QFutureWatcher, which starts
// the next step or records the chunk's outcome.
#include "installation/installationlog.h"
#include "installation/packagefiledownloader.h"

#include "shared/compressionhelper.h"
#include "shared/downloadpool.h"
#include "shared/sha256.h"

#include <QDebug>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

namespace korvane::launcher {

void TPackageFileDownloader::startStep(const QUrl& url, EChunkStep step, const QByteArray& data)
{
    const TChunkToDownload* found = chunkInProgress(url);
    if (found == nullptr) {
        m_pDownloadPool->MarkDownloadAsFinished(url);
        return;
    }
    // The task gets its own copy of the entry (sharing the file states) and of the bytes.
    const TChunkToDownload chunk = *found;
    auto* watcher = new QFutureWatcher<TTaskResult<QByteArray>>();
    m_runningSteps.insert(watcher);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, url, step, watcher]() {
        m_runningSteps.erase(watcher);
        const bool cancelled = watcher->isCanceled();
        const TTaskResult<QByteArray> result = cancelled ? TTaskResult<QByteArray>() : watcher->result();
        watcher->deleteLater();
        onStepFinished(url, step, result, cancelled);
    });
    qCInfo(lcInstallation) << "start step" << chunkStepName(step) << url;
    watcher->setFuture(QtConcurrent::task([this, step, chunk, data]() { return runStep(step, chunk, data); })
                           .onThreadPool(*QThreadPool::globalInstance())
                           .withPriority(chunkStepPriority(step))
                           .spawn());
}

void TPackageFileDownloader::readLocalCopy(const TChunkToDownload& chunk)
{
    using EOrigin = TLocalChunkSource::EOrigin;
    struct TLocalCopy
    {
        QByteArray data;
        EOrigin origin = EOrigin::None;
    };
    const QUrl url = chunk.chunkData().fileUrl();
    auto* watcher = new QFutureWatcher<TLocalCopy>();
    m_runningSteps.insert(watcher);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, url, watcher]() {
        m_runningSteps.erase(watcher);
        const TLocalCopy copy = watcher->isCanceled() ? TLocalCopy() : watcher->result();
        watcher->deleteLater();
        const TChunkToDownload* found = chunkInProgress(url);
        if (found == nullptr) {
            return; // paused meanwhile
        }
        if (copy.origin == EOrigin::None) {
            qCInfo(lcInstallation) << "start download of " << url << " (no matching local copy)";
            submitChunk(*found);
            return;
        }
        const TFileSize size = static_cast<TFileSize>(copy.data.size());
        (copy.origin == EOrigin::Cache ? m_bytesFromCache : m_bytesFromOtherPackages) += size;
        // Counted like a finished transfer, so progress and milestones see it.
        m_ledger.setReceived(url,
                             found->chunkData().packedFileMetadata().fileSize() > 0
                                 ? found->chunkData().packedFileMetadata().fileSize()
                                 : size);
        qCInfo(lcInstallation) << "chunk taken from a local copy " << url
                               << " origin: " << static_cast<int>(copy.origin);
        startStep(url, EChunkStep::Save, copy.data);
    });
    const std::shared_ptr<const TLocalChunkSource> source = m_pLocalSource;
    const QByteArray digest = chunk.chunkData().unpackedFileMetadata().fileHash();
    const quint64 size = chunk.chunkData().unpackedFileMetadata().fileSize();
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [source, digest, size]() {
        TLocalCopy copy;
        try {
            copy.data = source->read(digest, size, copy.origin);
        } catch (...) {
            copy = TLocalCopy();
        }
        return copy;
    }));
}

TPackageFileDownloader::TTaskResult<QByteArray> TPackageFileDownloader::runStep(EChunkStep step,
                                                                                const TChunkToDownload& chunk,
                                                                                const QByteArray& data) const
{
    switch (step) {
    case EChunkStep::Decompress:
        return decompressDownloadedData(chunk, data);
    case EChunkStep::Verify:
        return verifyDownloadedData(chunk, data);
    case EChunkStep::Save:
        return saveDownloadedData(chunk, data);
    case EChunkStep::Done:
        break;
    }
    return TTaskResult<QByteArray>::failure(QStringLiteral("no step to run"));
}

void TPackageFileDownloader::onStepFinished(const QUrl& url, EChunkStep step, const TTaskResult<QByteArray>& result,
                                            bool cancelled)
{
    qCInfo(lcInstallation).nospace() << "processDownloadedData " << chunkStepName(step) << " finished " << url;
    if (cancelled) {
        qCInfo(lcInstallation) << "cancelled" << chunkStepName(step) << "of file downloaded from" << url;
        onStepFailed(url, step, result);
        return;
    }
    if (!result.succeeded()) {
        qCWarning(lcInstallation) << "Failed to" << chunkStepName(step) << "file downloaded from" << url
                                  << " Error: " << result.errorMessage();
        onStepFailed(url, step, result);
        return;
    }
    const EChunkStep next = nextChunkStep(step);
    if (next == EChunkStep::Done) {
        processFinishedData(url);
        return;
    }
    startStep(url, next, result.value());
}

void TPackageFileDownloader::onStepFailed(const QUrl& url, EChunkStep step, const TTaskResult<QByteArray>& result)
{
    switch (step) {
    case EChunkStep::Decompress:
        // A container that decodes to the wrong size was damaged on the way; any
        // other decoding failure would only repeat.
        if (result.corruptDownload()) {
            retryOrFailChunk(url);
        } else {
            failChunk(url, EPackageDownloaderError::DownloadFailed);
        }
        return;
    case EChunkStep::Verify:
        if (result.corruptManifest()) {
            qCCritical(lcInstallation).noquote() << result.errorMessage();
            failChunk(url, EPackageDownloaderError::CorruptManifest);
        } else {
            retryOrFailChunk(url);
        }
        return;
    case EChunkStep::Save:
        failSave(url, result);
        return;
    case EChunkStep::Done:
        break;
    }
    failChunk(url, EPackageDownloaderError::SavingFailed);
}

void TPackageFileDownloader::failSave(const QUrl& url, const TTaskResult<QByteArray>& result)
{
    // A full disk is cured by making room; any other failure (no permission, a
    // file another program holds, a read-only folder) is not, so it is told
    // apart, with the file and the system's reason.
    if (result.outOfSpace()) {
        failChunk(url, EPackageDownloaderError::SavingFailed);
        return;
    }
    if (!m_atLeastOneWriteFailed) {
        m_writeFailure = TWriteFailure{result.failedFile(),
                                       result.systemReason().isEmpty() ? result.errorMessage() : result.systemReason()};
    }
    failChunk(url, EPackageDownloaderError::WriteFailed);
}

TPackageFileDownloader::TTaskResult<QByteArray> TPackageFileDownloader::decompressDownloadedData(
    const TChunkToDownload& chunk, const QByteArray& data)
{
    bool corrupt = false;
    TTaskResult<QByteArray> result = TTaskResult<QByteArray>::capture([&]() {
        const QUrl& url = chunk.chunkData().fileUrl();
        qCDebug(lcInstallation) << "decompressDownloadedData " << url << "started";
        try {
            // The manifest's size, not the container's header, bounds the output.
            QByteArray decoded = shared::TCompressionHelper::DecompressLZMAByteArrayWithExceptionOnError(
                data, chunk.chunkData().unpackedFileMetadata().fileSize());
            qCDebug(lcInstallation) << "decompressDownloadedData " << url << "finished";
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

TPackageFileDownloader::TTaskResult<QByteArray> TPackageFileDownloader::verifyDownloadedData(
    const TChunkToDownload& chunk, const QByteArray& data)
{
    const QUrl& url = chunk.chunkData().fileUrl();
    TTaskResult<QByteArray> result = TTaskResult<QByteArray>::capture([&]() {
        qCDebug(lcInstallation) << "verifyDownloadedData " << url << "started";
        // The digest is always over the unpacked bytes; a chunk stored as it is
        // was downloaded unpacked.
        if (!shared::TSha256Helper::digestsEqual(shared::TSha256Helper::hash(data),
                                                 chunk.chunkData().unpackedFileMetadata().fileHash())) {
            qCInfo(lcInstallation) << "saveDownloadedData failed: invalid hash";
            throw std::runtime_error(QStringLiteral("verify of url '%1' failed").arg(url.toString()).toStdString());
        }
        qCDebug(lcInstallation) << "verifyDownloadedData " << url << "finished";
        return data;
    });
    // The right digest over another length than the declared one: the bytes are
    // what the manifest's digest names, so its size is wrong, and writing them
    // would either be cut at that size or run into the next chunk's place.
    const quint64 declaredSize = chunk.chunkData().unpackedFileMetadata().fileSize();
    if (result.succeeded() && static_cast<quint64>(data.size()) != declaredSize) {
        result = TTaskResult<QByteArray>::failure(
            QStringLiteral("The manifest is corrupt: chunk '%1' has %2 bytes with its digest, not the %3 declared")
                .arg(url.toString())
                .arg(data.size())
                .arg(declaredSize));
        result.setCorruptManifest();
    }
    return result;
}

TPackageFileDownloader::TTaskResult<QByteArray> TPackageFileDownloader::saveDownloadedData(
    const TChunkToDownload& chunk, const QByteArray& data) const
{
    return TTaskResult<QByteArray>::capture([&]() {
        m_writer.save(chunk, data);
        return QByteArray();
    });
}

} // namespace korvane::launcher
