#include "installation/chunkmatcher.h"

#include "shared/sha256.h"

namespace korvane::launcher {

TChunkMatcher::TChunkMatcher(const TChunkedFileInPackage& targetFile)
    : m_targetFile(targetFile),
      m_chunks(targetFile.chunks().size())
{ }

void TChunkMatcher::addPiece(const QByteArray& hash, quint64 size)
{
    const TChunkInPackageVector& targetChunks = m_targetFile.chunks();
    quint64 target = 0;
    for (size_t index = 0; index < targetChunks.size(); ++index) {
        const TChunkInPackage& chunk = targetChunks[index];
        TChunkReuseInfo& info = m_chunks[index];
        const quint64 chunkSize = chunk.unpackedFileMetadata().fileSize();
        const quint64 chunkTarget = target;
        target += chunkSize;

        if (info.state == TChunkReuseInfo::InPlace) {
            continue;
        }
        // A misplaced chunk keeps the first copy found; only a copy at its own
        // target offset is better.
        if (info.state == TChunkReuseInfo::Misplaced && chunkTarget != m_sourceOffset) {
            continue;
        }
        if (!shared::TSha256Helper::digestsEqual(chunk.unpackedFileMetadata().fileHash(), hash)) {
            continue;
        }
        if (chunkTarget == m_sourceOffset) {
            info.state = TChunkReuseInfo::InPlace;
        } else {
            info.state = TChunkReuseInfo::Misplaced;
            info.sourceOffset = m_sourceOffset;
            info.targetOffset = chunkTarget;
            info.size = chunkSize;
        }
        m_foundReusableChunk = true;
    }
    m_sourceOffset += size;
}

bool TChunkMatcher::addListedPieces(const std::vector<int>& positions, const TChunkInPackageVector& listedChunks,
                                    const std::function<void(quint64)>& onPiece)
{
    for (const int position : positions) {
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
        if (chunks[index].state == TChunkReuseInfo::Missing) {
            result.addChunk(static_cast<int>(index));
        }
    }
    return result;
}

} // namespace korvane::launcher
