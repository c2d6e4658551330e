/*
 * Cuts files into content-defined chunks on the calling thread and compresses and stores each new
 * chunk on a thread pool. A mutex-guarded map records each digest once: the first submission
 * reserves it, and later duplicates only count towards progress. A semaphore of free slots limits
 * how many chunk copies are queued. Worker errors set m_failed and keep the first message, which
 * addFile, addContent and finish rethrow on the calling thread. finish should come before chunk(),
 * since workers replace map entries.
 */
#include "chunkpipeline.h"

#include "chunkencoder.h"
#include "packagingerror.h"

#include "installation/chunker.h"
#include "shared/sha256.h"

#include <QFile>
#include <QMutexLocker>

#include <exception>

namespace korvane::packaging {

namespace {

// Chunk copies waiting for or in compression, per worker thread. Two keep every
// worker busy while the cutting thread prepares the next chunk; more would only
// hold memory (a chunk is up to twice the average).
constexpr int QUEUED_CHUNKS_PER_THREAD = 2;

} // namespace

// With 4 threads there are 8 slots. A thread count of zero or less is treated as 1, both here and
// for the pool.
TChunkPipeline::TChunkPipeline(const TChunkStore& store, const TPackingRule& packing, unsigned long chunkAverage,
                               int threadCount, TProgressCallback onProgress)
    : m_store(store),
      m_packing(packing),
      m_chunkAverage(chunkAverage),
      m_onProgress(std::move(onProgress)),
      m_freeSlots(QUEUED_CHUNKS_PER_THREAD * qMax(1, threadCount))
{
    m_pool.setMaxThreadCount(qMax(1, threadCount));
    // Each thread keeps its LZMA encoders, and their memory, for the next
    // chunk; a thread that expired would set them up again.
    m_pool.setExpiryTimeout(-1);
}

// Setting the flag first makes queued tasks return without compressing, and waiting ensures no
// task touches members after destruction.
TChunkPipeline::~TChunkPipeline()
{
    m_failed = true;
    m_pool.waitForDone();
}

// Only non-empty content is compressed, since the encoder refuses empty input. The container is
// kept when containerPays accepts its size against the raw size; otherwise the raw bytes are
// stored, with the flag false.
TStoredChunk TChunkPipeline::packAndStore(const TChunkStore& store, const QByteArray& digest, const QByteArray& content,
                                          const TPackingRule& packing)
{
    if (!content.isEmpty()) {
        const QByteArray container = TChunkEncoder::encode(content, packing.compressionLevel, packing.codec);
        if (packing.containerPays(quint64(container.size()), quint64(content.size()))) {
            return store.store(digest, container, true);
        }
    }
    return store.store(digest, content, false);
}

// Each chunk feeds both the whole-file hash and the chunk hash. Digests are appended in file
// order, duplicates included, so chunkDigests rebuilds the file. Chunks are submitted while the
// file is still being cut.
TCutFile TChunkPipeline::addFile(const TSourceFile& file)
{
    TCutFile cut;
    shared::TSha256Helper fileHash;
    shared::TSha256Helper chunkHash;
    quint64 cutBytes = 0;
    const auto onChunk = [&](unsigned char* data, unsigned long length) {
        const char* bytes = reinterpret_cast<const char*>(data);
        fileHash.addData(bytes, static_cast<qint64>(length));
        chunkHash.addData(bytes, static_cast<qint64>(length));
        QByteArray digest = chunkHash.result();
        submit(digest, bytes, length);
        cut.chunkDigests.push_back(std::move(digest));
        cutBytes += length;
    };
    korvane::launcher::splitIntoChunks(m_chunkAverage, QFile::encodeName(file.fullPath).toStdString(), onChunk);
    // A worker failure stops the cut file from being returned, even when its own chunks succeeded.
    rethrowWorkerError();
    // The chunker reads an unreadable file as empty; a length that differs from
    // what the walk saw means the file was not read whole (or is changing).
    if (cutBytes != file.size) {
        throw TPackagingError(QStringLiteral("File '%1' could not be read completely (read %2 of %3 bytes); "
                                             "is it being changed?")
                                  .arg(file.relativePath)
                                  .arg(cutBytes)
                                  .arg(file.size));
    }
    cut.digest = fileHash.result();
    return cut;
}

// The whole content is one chunk, and its digest is both the key and the return value.
QByteArray TChunkPipeline::addContent(const QByteArray& content)
{
    const QByteArray digest = shared::TSha256Helper::hash(content);
    submit(digest, content.constData(), static_cast<quint64>(content.size()));
    rethrowWorkerError();
    return digest;
}

// The placeholder is inserted under the lock before any work starts, so a second submission of the
// same digest, even while the first is still compressing, counts as a duplicate. acquire blocks
// while every slot is busy. After a failure, the slot is returned and the chunk is not queued,
// which leaves a placeholder holding only the size. The QByteArray copy lets the task outlive the
// caller's buffer.
void TChunkPipeline::submit(const QByteArray& digest, const char* data, quint64 size)
{
    {
        QMutexLocker locker(&m_mutex);
        if (m_chunks.contains(digest)) {
            locker.unlock();
            reportProgress(size);
            return;
        }
        TChunkRecord record;
        record.size = size;
        m_chunks.insert(digest, record);
    }
    m_freeSlots.acquire();
    if (m_failed) {
        m_freeSlots.release();
        return;
    }
    QByteArray content(data, static_cast<qsizetype>(size));
    m_pool.start([this, digest, content]() {
        resolve(digest, content);
        m_freeSlots.release();
    });
}

// Reuses a stored chunk when the store finds the digest at that size, with written left false;
// otherwise it packs and stores the chunk. Either way the record replaces the placeholder. Only
// the first exception's message is kept.
void TChunkPipeline::resolve(const QByteArray& digest, const QByteArray& content)
{
    if (m_failed) {
        return;
    }
    try {
        TChunkRecord record;
        record.size = static_cast<quint64>(content.size());
        if (const std::optional<TStoredChunk> existing = m_store.find(digest, record.size)) {
            record.stored = *existing;
        } else {
            record.stored = packAndStore(m_store, digest, content, m_packing);
            record.written = true;
        }
        {
            QMutexLocker locker(&m_mutex);
            m_chunks.insert(digest, record);
        }
        reportProgress(record.size);
    } catch (const std::exception& error) {
        QMutexLocker locker(&m_mutex);
        if (m_workerError.isEmpty()) {
            m_workerError = QString::fromStdString(error.what());
        }
        m_failed = true;
    }
}

// Runs on pool threads as well as the caller's, so the callback gets the running total from
// several threads.
void TChunkPipeline::reportProgress(quint64 bytes)
{
    const quint64 processed = m_processedBytes += bytes;
    if (m_onProgress) {
        m_onProgress(processed);
    }
}

// Waits for the pool so no task is still writing the message; a failure without a message reports
// that publishing was stopped.
void TChunkPipeline::rethrowWorkerError()
{
    if (!m_failed) {
        return;
    }
    m_pool.waitForDone();
    QMutexLocker locker(&m_mutex);
    throw TPackagingError(m_workerError.isEmpty() ? QStringLiteral("Publishing was stopped.") : m_workerError);
}

void TChunkPipeline::finish()
{
    m_pool.waitForDone();
    rethrowWorkerError();
}

// The lock covers only the lookup. The returned reference points into the map, so call this after
// finish, when workers no longer insert. A digest that was never submitted throws.
const TChunkRecord& TChunkPipeline::chunk(const QByteArray& digest) const
{
    QMutexLocker locker(&m_mutex);
    const auto found = m_chunks.constFind(digest);
    if (found == m_chunks.constEnd()) {
        throw TPackagingError(
            QStringLiteral("Internal error: chunk %1 was never cut.").arg(QString::fromLatin1(digest.toHex())));
    }
    return found.value();
}

} // namespace korvane::packaging
