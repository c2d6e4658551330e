#include "installation/chunkedfilestate.h"

namespace korvane::launcher {

TChunkedFileState::TChunkedFileState(const TChunkedFileInPackage& fileData, std::list<int> remainingChunks,
                                     const QString& fullPath)
    : m_fileData(fileData),
      m_remainingChunks(std::move(remainingChunks)),
      m_targetFile(fullPath),
      m_logFile(fullPath + QStringLiteral(".log")),
      m_fullPath(fullPath)
{
    m_chunkOffsets.reserve(m_fileData.chunks().size());
    quint64 offset = 0;
    for (const TChunkInPackage& chunk : m_fileData.chunks()) {
        m_chunkOffsets.push_back(offset);
        offset += chunk.unpackedFileMetadata().fileSize();
    }
}

} // namespace korvane::launcher
