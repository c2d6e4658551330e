/*
 * Keeps the chunks to fetch, each with the file states that need it, and orders them in one of two
 * ways: by URL text, so one chunk can be found by binary search, or by the earliest offset at
 * which any of its files needs its content. The offset comes from each file state's first offset
 * for the chunk's unpacked hash.
 */
#include "installation/chunktodownload.h"

#include <QString>

#include <algorithm>
#include <limits>

namespace korvane::launcher {

TChunkToDownload::TChunkToDownload(TChunkInPackage chunkData) : m_chunkData(std::move(chunkData)) { }

void TChunkToDownload::addFile(const std::shared_ptr<TChunkedFileState>& file)
{
    m_files.push_back(file);
}

quint64 TChunkToDownload::firstOffset() const
{
    // The lookup goes by the unpacked content's hash, not by URL; null file entries are skipped.
    const QByteArray& hash = m_chunkData.unpackedFileMetadata().fileHash();
    quint64 best = std::numeric_limits<quint64>::max();
    for (const std::shared_ptr<TChunkedFileState>& file : m_files) {
        if (file) {
            best = std::min(best, file->firstOffsetOf(hash));
        }
    }
    // With no files the maximum stays, so such chunks sort after all others.
    return best;
}

bool ChunkToDownloadComparisonByUrl(const TChunkToDownload& left, const TChunkToDownload& right)
{
    return left.chunkData().fileUrl().toString() < right.chunkData().fileUrl().toString();
}

bool ChunkToDownloadComparisonByOffset(const TChunkToDownload& left, const TChunkToDownload& right)
{
    return left.firstOffset() < right.firstOffset();
}

void TChunksToDownloadVector::sortByUrl()
{
    std::stable_sort(begin(), end(), ChunkToDownloadComparisonByUrl);
}

void TChunksToDownloadVector::sortByOffset()
{
    // Same order as ChunkToDownloadComparisonByOffset, but every chunk's offset
    // is worked out once instead of in every comparison.
    std::vector<std::pair<quint64, size_t>> keys;
    keys.reserve(size());
    for (size_t index = 0; index < size(); ++index) {
        keys.emplace_back((*this)[index].firstOffset(), index);
    }
    // Stable, so chunks with equal offsets keep their current relative order.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    std::vector<TChunkToDownload> sorted;
    sorted.reserve(size());
    for (const auto& key : keys) {
        // Each index occurs once in keys, so each element is moved exactly once before the whole
        // vector is replaced.
        sorted.push_back(std::move((*this)[key.second]));
    }
    std::vector<TChunkToDownload>::operator=(std::move(sorted));
}

TChunksToDownloadVector::iterator TChunksToDownloadVector::findByUrlWhenSortedByUrl(const QUrl& url)
{
    // Only the URL is set, since the URL comparison reads nothing else.
    const TChunkToDownload probe(TChunkInPackage(url, TFileMetadata(), TFileMetadata()));
    const iterator found = std::lower_bound(begin(), end(), probe, ChunkToDownloadComparisonByUrl);
    // lower_bound yields the insertion point when the URL is absent; this equality check tells a
    // hit from that.
    if (found != end() && found->chunkData().fileUrl().toString() == url.toString()) {
        return found;
    }
    return end();
}

TChunksToDownloadVector::const_iterator TChunksToDownloadVector::findByUrlWhenSortedByUrl(const QUrl& url) const
{
    // The non-const search only reads, so calling it through const_cast changes nothing.
    return const_cast<TChunksToDownloadVector*>(this)->findByUrlWhenSortedByUrl(url);
}

} // namespace korvane::launcher
