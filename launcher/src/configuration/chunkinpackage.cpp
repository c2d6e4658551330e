/*
 * Holds one downloadable chunk's URL, packed and unpacked metadata and unpack flag, and defines
 * when two chunks are equal.
 */
#include "configuration/chunkinpackage.h"

#include <utility>

namespace korvane::launcher {

TChunkInPackage::TChunkInPackage(QUrl fileUrl, TFileMetadata packedFileMetadata, TFileMetadata unpackedFileMetadata,
                                 bool unpackAfterDownload)
    : m_fileUrl(std::move(fileUrl)),
      m_packedFileMetadata(std::move(packedFileMetadata)),
      m_unpackedFileMetadata(std::move(unpackedFileMetadata)),
      m_unpackAfterDownload(unpackAfterDownload)
{ }

bool TChunkInPackage::operator==(const TChunkInPackage& other) const
{
    // Two chunks are equal only when all four fields match, each metadata by its own size and hash
    // comparison.
    return m_fileUrl == other.m_fileUrl && m_packedFileMetadata == other.m_packedFileMetadata &&
        m_unpackedFileMetadata == other.m_unpackedFileMetadata && m_unpackAfterDownload == other.m_unpackAfterDownload;
}

} // namespace korvane::launcher
