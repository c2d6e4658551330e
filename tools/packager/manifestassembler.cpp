/*
 * Builds the manifest's chunk list and file entries from published files. assemble walks each
 * file's chunk digests in order and gives each distinct digest a position (firstPosition plus its
 * index in chunks) the first time it appears, appending its chunk description only then. Each file
 * entry records the positions of its own chunks. manifestChunk fills a chunk description from the
 * pipeline's record and forms its URL from the prefix and the store's relative path. The
 * digest-to-position table lives only for one assemble call.
 */
#include "manifestassembler.h"

#include "chunkstore.h"

#include <QHash>

namespace korvane::packaging {

TManifestAssembler::TManifestAssembler(const TChunkPipeline& pipeline, QString urlPrefix, QByteArray emptyDigest)
    : m_pipeline(pipeline),
      m_urlPrefix(std::move(urlPrefix)),
      m_emptyDigest(std::move(emptyDigest))
{ }

void TManifestAssembler::assemble(const std::vector<const TPublishedFile*>& files, int firstPosition,
                                  std::vector<TManifestChunk>& chunks, std::vector<TManifestFile>& manifestFiles) const
{
    // Example: with firstPosition 10 and three chunks already in chunks, the next new digest gets
    // position 13.
    QHash<QByteArray, int> positions;
    for (const TPublishedFile* file : files) {
        TManifestFile entry;
        entry.localFile = file->source->relativePath;
        entry.size = file->source->size;
        entry.hash = file->cut.digest;
        entry.executable = file->source->executable;
        for (const QByteArray& digest : file->cut.chunkDigests) {
            auto found = positions.constFind(digest);
            if (found == positions.constEnd()) {
                found = positions.insert(digest, firstPosition + static_cast<int>(chunks.size()));
                chunks.push_back(manifestChunk(digest));
            }
            // A file that repeats a digest gets the same position twice, so chunkPositions follows
            // the file's chunk order, duplicates included.
            entry.chunkPositions.push_back(found.value());
        }
        // A file of one chunk can be fetched whole; an empty file has no
        // chunk at all, and only its full chunk (the stored empty object)
        // makes the launcher create it.
        if (file->cut.chunkDigests.size() == 1) {
            // For a one-chunk file, the full chunk describes the same stored object as the single
            // entry in the chunk list.
            entry.fullChunk = manifestChunk(file->cut.chunkDigests.front());
        } else if (file->cut.chunkDigests.empty()) {
            entry.fullChunk = manifestChunk(m_emptyDigest);
        }
        manifestFiles.push_back(std::move(entry));
    }
}

TManifestChunk TManifestAssembler::manifestChunk(const QByteArray& digest) const
{
    const TChunkRecord& record = m_pipeline.chunk(digest);
    TManifestChunk chunk;
    chunk.url = m_urlPrefix + TChunkStore::relativePathFor(digest);
    chunk.packedSize = record.stored.packedSize;
    chunk.packedHash = record.stored.packedHash;
    chunk.unpackedSize = record.size;
    chunk.unpackedHash = digest;
    chunk.unpack = record.stored.unpack;
    return chunk;
}

} // namespace korvane::packaging
