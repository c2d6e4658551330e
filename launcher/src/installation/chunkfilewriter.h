#pragma once

#include "installation/chunkedfilestate.h"
#include "installation/packagedownloadertypes.h"
#include "installation/pendingchunkcache.h"

#include <QByteArray>
#include <QDir>
#include <QUrl>

#include <functional>
#include <memory>

namespace korvane::launcher {

class TChunkToDownload;
class TLauncherFilesystemHelper;

// Writes one verified chunk into every file that contains it, at its offsets,
// strictly in chunk order per file. A chunk that arrives before the chunks in
// front of it is held (TPendingChunkCache) for the save that later fills the gap;
// that save walks on through the held copies.
//
// Locks, in the only order they are ever taken:
//   1. the file lock of one TChunkedFileState (one at a time, for the whole
//      handling of that file);
//   2. inside it, briefly, the pending-chunk lock (inside TPendingChunkCache), or
//      a spilled chunk's own temporary-file lock, never both at once.
// Because a chunk is held while the same file lock is held as the walk that
// stopped, the save that fills the gap (which needs that lock) always finds it.
//
// Runs on worker threads; several saves run at the same time. Throws
// std::runtime_error on every failure; positions written before stay written.
class TChunkFileWriter
{
public:
    struct TOptions
    {
        EFileRemovalStrategy removalStrategy = EFileRemovalStrategy::Delete;
        bool verificationMode = false;
        int maxCachedChunks = 100;
        // The package folder: nothing outside it, nor the folder itself, is
        // ever removed or written through a link.
        QDir packageDirectory;
    };
    // Told after each chunk written into a file: the chunk's URL and unpacked size.
    using TWriteCallback = std::function<void(const QUrl&, quint64)>;

    TChunkFileWriter(std::shared_ptr<TLauncherFilesystemHelper> filesystem, TPendingChunkCache& pendingChunks,
                     TWriteCallback onChunkWritten);

    void setOptions(const TOptions& options) { m_options = options; }
    const TOptions& options() const { return m_options; }

    void save(const TChunkToDownload& chunk, const QByteArray& data) const;

    // Attempts and pause of the directory creation before a file is written; a
    // folder just removed by another writer may still be on its way out.
    static constexpr int DIRECTORY_ATTEMPTS = 6;
    static constexpr int DIRECTORY_RETRY_PAUSE_MS = 10;

private:
    struct TChunkSource;

    // Writes every chunk of the file that can be written now, in order, and
    // holds this chunk when a gap stops the walk before its last place; called
    // with the file's lock held.
    void saveIntoFile(TChunkedFileState& state, const TChunkToDownload& chunk, const QByteArray& data,
                      bool& dataHeld) const;
    // The chunk that arrived, a held copy, or nothing yet for the target chunk.
    TChunkSource chooseSource(const QByteArray& targetHash, const QByteArray& chunkHash, const QByteArray& data) const;
    void writeFromSource(TChunkedFileState& state, int index, TChunkSource& source) const;
    QByteArray loadSpilledCopy(TChunkedFileState& state, qint64 offset, const TChunkInPackage& target,
                               TPendingChunk& pendingChunk) const;
    bool neededLater(const TChunkedFileState& state, const QByteArray& chunkHash) const;
    void prepareFile(TChunkedFileState& state) const;
    void removeOldCopy(const QString& fullPath) const;
    void refuseLinksOnTheWay(const QString& fullPath) const;
    void createDirectoryWithRetries(const QString& fullPath) const;
    void openTarget(TChunkedFileState& state, qint64& checkedPosition) const;
    void checkWrittenChunks(TChunkedFileState& state, int index, qint64 checkedPosition) const;
    void writeChunkAt(TChunkedFileState& state, int index, const QByteArray& chunkHash, const QByteArray& data) const;
    void finishFile(TChunkedFileState& state) const;

    std::shared_ptr<TLauncherFilesystemHelper> m_pFilesystem;
    TPendingChunkCache& m_pendingChunks;
    TWriteCallback m_onChunkWritten;
    TOptions m_options;
};

} // namespace korvane::launcher
