/*
 * Precomputes, from a file's chunk list and the positions still to write, each chunk's byte offset
 * and the bytes already in place. It then answers offset lookups by digest and adds written bytes
 * until complete() finds the declared size reached.
 */
#include "installation/chunkedfilestate.h"

#include "shared/sha256.h"

#include <limits>

namespace korvane::launcher {

namespace {

// Above this many chunks, digest lookups use a hash table built once; at or below it,
// firstOffsetOf walks the chunks.
constexpr std::size_t WALK_LIMIT = 16;

// Sizes come from a manifest: a sum that would wrap must not come out equal to
// a declared size by accident.
quint64 saturatingSum(quint64 left, quint64 right)
{
    // Example: left = max - 5 and right = 10 give max instead of 4.
    return left > std::numeric_limits<quint64>::max() - right ? std::numeric_limits<quint64>::max() : left + right;
}

} // namespace

TChunkedFileState::TChunkedFileState(const TChunkedFileInPackage& fileData, std::list<int> remainingChunks,
                                     const QString& fullPath)
    : m_fileData(fileData),
      m_remainingChunks(std::move(remainingChunks)),
      m_targetFile(fullPath),
      m_logFile(fullPath + QStringLiteral(".log")),
      m_fullPath(fullPath)
{
    const TChunkInPackageVector& chunks = m_fileData.chunks();
    m_chunkOffsets.reserve(chunks.size());
    std::vector<bool> toWrite(chunks.size(), false);
    // Positions outside the chunk list are ignored here, so they neither mark a chunk nor break
    // the indexing.
    for (const int index : m_remainingChunks) {
        if (index >= 0 && static_cast<std::size_t>(index) < chunks.size()) {
            toWrite[static_cast<std::size_t>(index)] = true;
        }
    }
    quint64 offset = 0;
    for (std::size_t index = 0; index < chunks.size(); ++index) {
        m_chunkOffsets.push_back(offset);
        const quint64 size = chunks[index].unpackedFileMetadata().fileSize();
        offset += size;
        // A chunk not to be written counts as already holding its bytes. Example: sizes 10, 20 and
        // 30 with position 1 remaining give offsets 0, 10 and 30, and 40 accounted bytes.
        if (!toWrite[index]) {
            m_accountedBytes = saturatingSum(m_accountedBytes, size);
        }
    }
    if (chunks.size() > WALK_LIMIT) {
        m_firstOffsetByHash.reserve(static_cast<qsizetype>(chunks.size()));
        for (std::size_t index = 0; index < chunks.size(); ++index) {
            const QByteArray& hash = chunks[index].unpackedFileMetadata().fileHash();
            // Only the first occurrence is stored, matching the walk below, which returns the
            // earliest match.
            if (!m_firstOffsetByHash.contains(hash)) {
                m_firstOffsetByHash.insert(hash, m_chunkOffsets[index]);
            }
        }
    }
}

quint64 TChunkedFileState::firstOffsetOf(const QByteArray& unpackedHash) const
{
    const TChunkInPackageVector& chunks = m_fileData.chunks();
    if (chunks.size() > WALK_LIMIT) {
        return m_firstOffsetByHash.value(unpackedHash, std::numeric_limits<quint64>::max());
    }
    for (std::size_t index = 0; index < chunks.size(); ++index) {
        if (shared::TSha256Helper::digestsEqual(chunks[index].unpackedFileMetadata().fileHash(), unpackedHash)) {
            return m_chunkOffsets[index];
        }
    }
    return std::numeric_limits<quint64>::max();
}

void TChunkedFileState::countWrittenBytes(quint64 bytes)
{
    m_accountedBytes = saturatingSum(m_accountedBytes, bytes);
}

bool TChunkedFileState::complete() const
{
    return m_remainingChunks.empty() && m_accountedBytes == m_fileData.unpackedFileMetadata().fileSize();
}

} // namespace korvane::launcher
