#pragma once

#include "configuration/chunkedfileinpackage.h"
#include "installation/chunkreuseinfo.h"
#include "installation/filetodownload.h"

#include <QByteArray>
#include <QHash>

#include <functional>
#include <vector>

namespace korvane::launcher {

// Matches the pieces of an existing file, fed in file order, against the chunks
// of its target version and records for every target chunk whether (and where)
// a reusable copy exists.
class TChunkMatcher
{
public:
    explicit TChunkMatcher(const TChunkedFileInPackage& targetFile);

    // One piece of the existing file: its SHA-256 and length. A piece may satisfy
    // several identical target chunks. Costs a look-up by digest, plus the first
    // time a digest turns up one step per target chunk with it.
    void addPiece(const QByteArray& hash, quint64 size);
    // The pieces a manifest lists for the existing file (positions into its chunk
    // list, in file order); onPiece is told each piece's size. Feeds nothing and
    // returns false when a position lies outside the list.
    bool addListedPieces(const std::vector<int>& positions, const TChunkInPackageVector& listedChunks,
                         const std::function<void(quint64)>& onPiece = {});

    bool foundReusableChunk() const { return m_foundReusableChunk; }
    std::vector<TChunkReuseInfo>& chunks() { return m_chunks; }
    const std::vector<TChunkReuseInfo>& chunks() const { return m_chunks; }

private:
    // The target chunks of one digest, ascending, and whether a piece with it
    // has been seen (after which none of them is Missing any more).
    struct TDigestGroup
    {
        std::vector<std::size_t> indices;
        bool seen = false;
    };

    const TChunkedFileInPackage& m_targetFile;
    std::vector<TChunkReuseInfo> m_chunks;
    // Where each target chunk belongs, ascending.
    std::vector<quint64> m_targetOffsets;
    QHash<QByteArray, TDigestGroup> m_groups;
    quint64 m_sourceOffset = 0;
    bool m_foundReusableChunk = false;
};

// What is fetched for a target file: the file, as its one full download when the
// manifest offers one (file.fullChunk()), else all of its chunks (targetFile).
TFileToDownload wholeFileToFetch(const TFileInPackage& file, const TChunkedFileInPackage& targetFile);
// What is fetched for a target file whose existing copy was matched: the chunks
// without a reusable copy, or the whole file when no chunk has one.
TFileToDownload chunksToFetch(const TFileInPackage& file, const TChunkedFileInPackage& targetFile,
                              const TChunkMatcher& matcher);

} // namespace korvane::launcher
