#pragma once

#include "chunkencoder.h"
#include "chunkstore.h"
#include "sourcetree.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <vector>

namespace korvane::packaging {

// A file as cut into chunks: its digest and the content digests of its chunks
// in file order (empty for an empty file).
struct TCutFile
{
    QByteArray digest;
    std::vector<QByteArray> chunkDigests;
};

// How chunk content is packed: the codec's level, how much smaller (in percent
// of the content) a container must be to be served instead of the content
// itself, and the codec. The publish options carry the release values.
struct TPackingRule
{
    int compressionLevel = 0;
    int minimumSavingPercent = 0;
    EChunkCodec codec = EChunkCodec::Lzma;

    bool containerPays(quint64 containerSize, quint64 contentSize) const
    {
        return containerSize < contentSize && containerSize * 100 <= contentSize * quint64(100 - minimumSavingPercent);
    }
};

struct TChunkRecord
{
    quint64 size = 0;
    TStoredChunk stored;
    bool written = false; // compressed and written by this run
};

// Cuts files into content-defined chunks on the calling thread and packs every
// distinct chunk that the store does not hold yet on a pool of worker threads.
// The calling thread waits (it never spins) when all workers are busy and the
// queue of chunk copies is full, so memory stays bounded whatever the tree's
// size. Results do not depend on the number of threads or their timing.
class TChunkPipeline
{
public:
    using TProgressCallback = std::function<void(quint64 processedBytes)>;

    TChunkPipeline(const TChunkStore& store, const TPackingRule& packing, unsigned long chunkAverage, int threadCount,
                   TProgressCallback onProgress);
    ~TChunkPipeline();

    // Cuts and digests one file and queues its new chunks. Throws
    // TPackagingError when the file cannot be read completely, and the first
    // error of a worker once one has failed.
    TCutFile addFile(const TSourceFile& file);
    // Makes sure the store holds the given content (used for the empty object
    // that empty files point at); returns its digest.
    QByteArray addContent(const QByteArray& content);
    // Waits for every queued chunk; throws the first worker error.
    void finish();

    // Valid after finish().
    const TChunkRecord& chunk(const QByteArray& digest) const;

    // The container for a chunk's content, or the content itself when packing
    // does not save the rule's minimum (and always for empty content, which no
    // container can describe).
    static TStoredChunk packAndStore(const TChunkStore& store, const QByteArray& digest, const QByteArray& content,
                                     const TPackingRule& packing);

private:
    void submit(const QByteArray& digest, const char* data, quint64 size);
    void resolve(const QByteArray& digest, const QByteArray& content);
    void rethrowWorkerError();
    void reportProgress(quint64 bytes);

    const TChunkStore& m_store;
    const TPackingRule m_packing;
    const unsigned long m_chunkAverage;
    TProgressCallback m_onProgress;

    QThreadPool m_pool;
    QSemaphore m_freeSlots;
    mutable QMutex m_mutex; // guards m_chunks and m_workerError
    QHash<QByteArray, TChunkRecord> m_chunks;
    QString m_workerError;
    std::atomic<bool> m_failed{false};
    std::atomic<quint64> m_processedBytes{0};
};

} // namespace korvane::packaging
