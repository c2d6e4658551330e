#pragma once

#include "installation/chunktodownload.h"
#include "installation/packagedownloadertypes.h"

#include <QHash>
#include <QString>
#include <QUrl>

#include <vector>

namespace korvane::launcher {

// The downloader's bookkeeping of the chunks of one download: which are still
// in progress, the bytes received and written per chunk and their sums. Every
// operation on one chunk is a hash look-up by its URL text, so a download of
// many small chunks costs the same per chunk as one of a few large ones.
class TChunkLedger
{
public:
    static constexpr std::size_t NOT_FOUND = static_cast<std::size_t>(-1);

    // Every chunk in progress, nothing received or written yet. A URL listed
    // twice stands for its first entry.
    void reset(const TChunksToDownloadVector& chunks);
    // Forgets every chunk in progress (the byte counts stay).
    void clearInProgress();

    // The entry of the chunk with this URL while it is in progress, else NOT_FOUND.
    std::size_t inProgress(const QUrl& url) const;
    // Takes the chunk out of the chunks in progress; false when it was not in progress.
    bool finish(const QUrl& url);
    std::size_t inProgressCount() const { return m_inProgressCount; }

    // The running count of bytes received for the chunk's current transfer
    // (replaced, not added: a retried transfer starts again from 0); only
    // while it is in progress.
    void setReceived(const QUrl& url, TFileSize bytes);
    // The bytes of the chunk's first write; later writes of the same chunk
    // into other places do not count again.
    void setWrittenOnce(const QUrl& url, TFileSize bytes);

    TFileSize receivedTotal() const { return m_receivedTotal; }
    TFileSize writtenTotal() const { return m_writtenTotal; }

private:
    struct TEntry
    {
        bool inProgress = false;
        bool written = false;
        TFileSize received = 0;
    };

    std::size_t indexOf(const QUrl& url) const;

    QHash<QString, std::size_t> m_indexByUrl;
    std::vector<TEntry> m_entries;
    std::size_t m_inProgressCount = 0;
    TFileSize m_receivedTotal = 0;
    TFileSize m_writtenTotal = 0;
};

} // namespace korvane::launcher
