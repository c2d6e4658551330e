/*
 * Builds a file's download plan from its manifest entry: either its one full chunk, or its chunk
 * positions resolved into copies of the package's chunks, in the order the file lists them.
 */
#include "configuration/chunkedfileinpackage.h"

#include <stdexcept>
#include <string>

namespace korvane::launcher {

TChunkedFileInPackage::TChunkedFileInPackage(const TFileInPackage& file)
    : m_relativeLocalPath(file.relativeLocalPath()),
      m_unpackedFileMetadata(file.unpackedFileMetadata()),
      m_executable(file.isExecutable()),
      m_chunks{file.fullChunk()}
{ }

TChunkedFileInPackage::TChunkedFileInPackage(const TFileInPackage& file, const TChunkInPackageVector& chunksInPackage)
    : m_relativeLocalPath(file.relativeLocalPath()),
      m_unpackedFileMetadata(file.unpackedFileMetadata()),
      m_executable(file.isExecutable())
{
    const std::vector<int> positions = file.chunks();
    m_chunks.reserve(positions.size());
    for (const int position : positions) {
        // Positions are ints from the manifest, so a negative one or one at or past the list size
        // (5 in a 5-chunk list) throws before any lookup.
        if (position < 0 || static_cast<std::size_t>(position) >= chunksInPackage.size()) {
            throw std::out_of_range("Chunk position " + std::to_string(position) + " of " +
                                    file.relativeLocalPath().toStdString() + " is outside the " +
                                    std::to_string(chunksInPackage.size()) + " chunks of the package");
        }
        m_chunks.push_back(chunksInPackage[static_cast<std::size_t>(position)]);
    }
}

} // namespace korvane::launcher
