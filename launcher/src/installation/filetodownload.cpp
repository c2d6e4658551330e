/*
 * Builds a TFileToDownload from a resolved file and records the chunk positions it is given, in
 * the order given.
 */
#include "installation/filetodownload.h"

namespace korvane::launcher {

TFileToDownload::TFileToDownload(TChunkedFileInPackage fileData) : m_fileData(std::move(fileData)) { }

void TFileToDownload::addChunk(int chunkIndex)
{
    m_chunksToDownload.push_back(chunkIndex);
}

} // namespace korvane::launcher
