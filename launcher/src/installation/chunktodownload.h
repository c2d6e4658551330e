#pragma once

#include "configuration/chunkinpackage.h"
#include "installation/chunkedfilestate.h"

#include <QUrl>

#include <memory>
#include <vector>

namespace korvane::launcher {

// One chunk to fetch, shared by every file being assembled that contains it.
class TChunkToDownload
{
public:
    TChunkToDownload() = default;
    explicit TChunkToDownload(TChunkInPackage chunkData);

    const TChunkInPackage& chunkData() const { return m_chunkData; }
    const std::vector<std::shared_ptr<TChunkedFileState>>& files() const { return m_files; }
    void addFile(const std::shared_ptr<TChunkedFileState>& file);

    int getRetries() const { return m_retries; }
    void increaseRetries() { ++m_retries; }

    // The smallest byte offset, over all files, at which a chunk with this
    // content is first needed; the largest quint64 when no file needs it.
    quint64 firstOffset() const;

private:
    TChunkInPackage m_chunkData;
    std::vector<std::shared_ptr<TChunkedFileState>> m_files;
    int m_retries = 0;
};

// By URL text, case-sensitively by UTF-16 code units.
bool ChunkToDownloadComparisonByUrl(const TChunkToDownload& left, const TChunkToDownload& right);
// By the first offset at which the chunk is needed in any of its files.
bool ChunkToDownloadComparisonByOffset(const TChunkToDownload& left, const TChunkToDownload& right);

class TChunksToDownloadVector : public std::vector<TChunkToDownload>
{
public:
    using std::vector<TChunkToDownload>::vector;

    void sortByUrl();
    // Chunks needed nearer the start of a file come first.
    void sortByOffset();

    // Binary search; only valid after sortByUrl(). end() when no chunk has the URL.
    iterator findByUrlWhenSortedByUrl(const QUrl& url);
    const_iterator findByUrlWhenSortedByUrl(const QUrl& url) const;
};

} // namespace korvane::launcher
