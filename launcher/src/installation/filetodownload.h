#pragma once

#include "configuration/chunkedfileinpackage.h"

#include <vector>

namespace korvane::launcher {

// One target file that needs data: the file with its resolved chunk list and the
// positions in that list of the chunks that must be fetched, ascending.
class TFileToDownload
{
public:
    TFileToDownload() = default;
    explicit TFileToDownload(TChunkedFileInPackage fileData);

    const TChunkedFileInPackage& fileData() const { return m_fileData; }
    const std::vector<int>& chunksToDownload() const { return m_chunksToDownload; }
    void addChunk(int chunkIndex);

private:
    TChunkedFileInPackage m_fileData;
    std::vector<int> m_chunksToDownload;
};

class TFileToDownloadVector : public std::vector<TFileToDownload>
{
public:
    using std::vector<TFileToDownload>::vector;
};

} // namespace korvane::launcher
