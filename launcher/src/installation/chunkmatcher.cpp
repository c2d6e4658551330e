/*
 * Matches an existing file against its target version. The constructor records where each target
 * chunk belongs and groups target chunk indices by digest. Pieces of the existing file are then
 * fed in file order, and each one advances a running source offset. The first piece with a given
 * digest settles every chunk in that group as in place or misplaced. Later copies can only upgrade
 * a misplaced chunk whose target offset equals the current source offset. The free functions turn
 * the result into what must be fetched.
 */
#include "installation/chunkmatcher.h"

#include "shared/sha256.h"

#include <algorithm>

namespace korvane::launcher {

TChunkMatcher::TChunkMatcher(const TChunkedFileInPackage& targetFile)
    : m_targetFile(targetFile),
      m_chunks(targetFile.chunks().size())
{
    const TChunkInPackageVector& targetChunks = m_targetFile.chunks();
    m_targetOffsets.reserve(targetChunks.size());
    // Offsets are running sums of chunk sizes, so they never decrease, which equal_range below
    // relies on. For example, sizes 4, 4, 2 give offsets 0, 4, 8.
    quint64 target = 0;
    for (std::size_t index = 0; index < targetChunks.size(); ++index) {
        m_targetOffsets.push_back(target);
        target += targetChunks[index].unpackedFileMetadata().fileSize();
        m_groups[targetChunks[index].unpackedFileMetadata().fileHash()].indices.push_back(index);
    }
}

void TChunkMatcher::addPiece(const QByteArray& hash, quint64 size)
{
    const auto group = m_groups.find(hash);
    if (group != m_groups.end()) {
        if (!group->seen) {
            // The first copy of this content: every target chunk with it is
            // either in place here or moved from here.
            group->seen = true;
            for (const std::size_t index : group->indices) {
                TChunkReuseInfo& info = m_chunks[index];
                const quint64 chunkTarget = m_targetOffsets[index];
                // Example with target offsets 0, 4, 8: a piece at source offset 4 whose digest
                // matches chunks 1 and 2 makes chunk 1 InPlace. Chunk 2 becomes Misplaced with
                // source 4, target 8 and size 2.
                if (chunkTarget == m_sourceOffset) {
                    info.state = TChunkReuseInfo::InPlace;
                } else {
                    info.state = TChunkReuseInfo::Misplaced;
                    info.sourceOffset = m_sourceOffset;
                    info.targetOffset = chunkTarget;
                    info.size = m_targetFile.chunks()[index].unpackedFileMetadata().fileSize();
                }
            }
            m_foundReusableChunk = true;
        } else {
            // A misplaced chunk keeps the first copy found; only a copy at its
            // own target offset is better.
            const auto [first, last] = std::equal_range(m_targetOffsets.begin(), m_targetOffsets.end(), m_sourceOffset);
            for (auto at = first; at != last; ++at) {
                const auto index = static_cast<std::size_t>(at - m_targetOffsets.begin());
                if (m_chunks[index].state == TChunkReuseInfo::InPlace ||
                    !shared::TSha256Helper::digestsEqual(m_targetFile.chunks()[index].unpackedFileMetadata().fileHash(),
                                                         hash)) {
                    continue;
                }
                m_chunks[index].state = TChunkReuseInfo::InPlace;
                m_foundReusableChunk = true;
            }
        }
    }
    // Advances for every piece, matched or not, so an unknown piece still shifts the offsets of
    // the pieces after it.
    m_sourceOffset += size;
}

bool TChunkMatcher::addListedPieces(const std::vector<int>& positions, const TChunkInPackageVector& listedChunks,
                                    const std::function<void(quint64)>& onPiece)
{
    for (const int position : positions) {
        // All positions are checked before any piece is fed, so a bad list leaves the matcher
        // unchanged.
        if (position < 0 || static_cast<size_t>(position) >= listedChunks.size()) {
            return false;
        }
    }
    for (const int position : positions) {
        const TFileMetadata& metadata = listedChunks[static_cast<size_t>(position)].unpackedFileMetadata();
        if (onPiece) {
            onPiece(metadata.fileSize());
        }
        addPiece(metadata.fileHash(), metadata.fileSize());
    }
    return true;
}

TFileToDownload wholeFileToFetch(const TFileInPackage& file, const TChunkedFileInPackage& targetFile)
{
    // An empty full-chunk URL means no full download is offered, so the target's chunk list is
    // used. Otherwise a chunked file built from file is used.
    TFileToDownload result(file.fullChunk().fileUrl().isEmpty() ? targetFile : TChunkedFileInPackage(file));
    const int chunkCount = static_cast<int>(result.fileData().chunks().size());
    for (int index = 0; index < chunkCount; ++index) {
        result.addChunk(index);
    }
    return result;
}

TFileToDownload chunksToFetch(const TFileInPackage& file, const TChunkedFileInPackage& targetFile,
                              const TChunkMatcher& matcher)
{
    if (!matcher.foundReusableChunk()) {
        return wholeFileToFetch(file, targetFile);
    }
    TFileToDownload result(targetFile);
    const std::vector<TChunkReuseInfo>& chunks = matcher.chunks();
    for (size_t index = 0; index < chunks.size(); ++index) {
        // Chunks that are InPlace or Misplaced are not fetched, because the scan supplies them
        // from the existing copy.
        if (chunks[index].state == TChunkReuseInfo::Missing) {
            result.addChunk(static_cast<int>(index));
        }
    }
    return result;
}

} // namespace korvane::launcher
