#pragma once

#include "configuration/launchersettings.h"
#include "installation/pendingchunk.h"

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QString>

#include <memory>

namespace korvane::launcher {

// The held copies of downloaded chunks, keyed by their unpacked SHA-256 digest.
//
// Lock order: every operation takes the pending-chunk lock itself and releases it
// before returning. The chunk writer calls them only while it holds one file lock,
// so the order is always "file lock, then pending-chunk lock", never the other
// way round. Reading or writing a spilled chunk's temporary file happens outside
// the pending-chunk lock, under that chunk's own file lock.
class TPendingChunkCache
{
public:
    // Names of the temporary files inside the spill folder.
    static const QString SPILL_FILE_PREFIX;

    TPendingChunkCache() = default;
    TPendingChunkCache(const TPendingChunkCache&) = delete;
    TPendingChunkCache& operator=(const TPendingChunkCache&) = delete;
    // Removes the temporary files and the spill folder.
    ~TPendingChunkCache();

    // What a file writer may copy from: a snapshot of the held bytes, or the
    // pending chunk whose temporary file holds them. Empty when not available yet.
    struct THeldCopy
    {
        TPendingChunk::ELoadType loadType = TPendingChunk::ELoadType::NotLoaded;
        QByteArray data;
        std::shared_ptr<TPendingChunk> pendingChunk;

        bool available() const { return loadType != TPendingChunk::ELoadType::NotLoaded; }
    };

    // Forgets every pending chunk and resets the count and bytes held in memory;
    // removes the temporary files of the spill folder, also those a run that
    // was killed left behind. Only while no save runs.
    void clear();
    // Where spilled chunks go: a folder of their own, made when the first chunk
    // spills and removed by clear() and on destruction. Its parent must be
    // writable; otherwise (and while none is set) they go to the system's
    // temporary folder. Only while no save runs.
    void setSpillDirectory(const QString& path);
    // The bytes of chunks that may be held in memory at once.
    void setMemoryBudget(quint64 maxCachedBytes);
    // One more place will need the chunk with this digest; creates its entry.
    void addUsage(const QByteArray& unpackedHash);

    THeldCopy heldCopy(const QByteArray& unpackedHash) const;

    // One place that needed the chunk has been written. When no place needs it
    // any more its memory is freed and the entry is dropped; a spilled chunk's
    // temporary file is removed as well.
    void releaseUsage(const QByteArray& unpackedHash);

    // Keeps the bytes for places written later: in memory while no more than
    // maxCachedChunks chunks are held there (so at most maxCachedChunks + 1)
    // and the bytes held stay within the memory budget, otherwise in the
    // pending chunk's temporary file. A chunk already held (the same content can
    // arrive under two URLs) is not stored twice.
    // Throws std::runtime_error when the digest has no pending chunk.
    void hold(const QByteArray& unpackedHash, const QByteArray& data, int maxCachedChunks);

    int cachedChunkCount() const;
    quint64 cachedBytes() const;
    int pendingChunkCount() const;
    std::shared_ptr<TPendingChunk> find(const QByteArray& unpackedHash) const;

private:
    mutable QMutex m_lock; // the pending-chunk lock
    QMap<QByteArray, std::shared_ptr<TPendingChunk>> m_pendingChunks;
    int m_cachedChunkCount = 0;
    quint64 m_cachedBytes = 0;
    quint64 m_maxCachedBytes = quint64(TLauncherSettings::DEFAULT_MAX_CACHED_CHUNK_MIB) << 20;
    QString m_spillDirectory;

    void removeSpillDirectory() const;
    void prepareTemporaryFile(TPendingChunk& pendingChunk) const;
};

// Writes bytes into a temporary file of a pending chunk (or any file device):
// open write-only, write, close. Throws the I/O errors "couldn't open chunk file"
// and "couldn't write chunk file".
void saveChunkData(QFileDevice& device, const QByteArray& data);

// Reads a spilled chunk back. Throws "couldn't open chunk file".
QByteArray loadChunkData(QFileDevice& device);

} // namespace korvane::launcher
