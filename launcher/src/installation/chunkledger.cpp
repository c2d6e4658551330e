/*
 * Keeps the bookkeeping for one download's chunks. reset builds a hash from URL text to entry
 * index and marks one entry per distinct URL in progress; every later call finds the entry through
 * that hash. Received bytes replace the entry's previous count and move the total by the
 * difference. Written bytes count once per entry.
 */
#include "installation/chunkledger.h"

namespace korvane::launcher {

void TChunkLedger::reset(const TChunksToDownloadVector& chunks)
{
    m_indexByUrl.clear();
    m_indexByUrl.reserve(static_cast<qsizetype>(chunks.size()));
    m_entries.assign(chunks.size(), TEntry());
    m_inProgressCount = 0;
    m_receivedTotal = 0;
    m_writtenTotal = 0;
    for (std::size_t index = 0; index < chunks.size(); ++index) {
        const QString url = chunks[index].chunkData().fileUrl().toString();
        // A repeated URL keeps its first index, and its own entry stays out of progress. For
        // example, URLs a, b, a give an inProgressCount of 2.
        if (m_indexByUrl.contains(url)) {
            continue;
        }
        m_indexByUrl.insert(url, index);
        m_entries[index].inProgress = true;
        ++m_inProgressCount;
    }
}

void TChunkLedger::clearInProgress()
{
    for (TEntry& entry : m_entries) {
        entry.inProgress = false;
    }
    m_inProgressCount = 0;
}

std::size_t TChunkLedger::indexOf(const QUrl& url) const
{
    return m_indexByUrl.value(url.toString(), NOT_FOUND);
}

std::size_t TChunkLedger::inProgress(const QUrl& url) const
{
    const std::size_t index = indexOf(url);
    return index != NOT_FOUND && m_entries[index].inProgress ? index : NOT_FOUND;
}

bool TChunkLedger::finish(const QUrl& url)
{
    const std::size_t index = inProgress(url);
    if (index == NOT_FOUND) {
        return false;
    }
    m_entries[index].inProgress = false;
    --m_inProgressCount;
    return true;
}

void TChunkLedger::setReceived(const QUrl& url, TFileSize bytes)
{
    const std::size_t index = inProgress(url);
    if (index == NOT_FOUND) {
        return;
    }
    TEntry& entry = m_entries[index];
    // Moves the sum by the change. With a total of 1000 and this entry at 300, a new count of 500
    // makes the total 1200.
    m_receivedTotal = m_receivedTotal - entry.received + bytes;
    entry.received = bytes;
}

void TChunkLedger::setWrittenOnce(const QUrl& url, TFileSize bytes)
{
    const std::size_t index = indexOf(url);
    // Looks the URL up with indexOf, not inProgress, so a chunk already finished still counts its
    // first write.
    if (index == NOT_FOUND || m_entries[index].written) {
        return;
    }
    m_entries[index].written = true;
    m_writtenTotal += bytes;
}

} // namespace korvane::launcher
