#pragma once

#include "chunkpipeline.h"
#include "manifestwriter.h"
#include "sourcetree.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace korvane::packaging {

struct TPublishedFile
{
    const TSourceFile* source = nullptr;
    TCutFile cut;
};

// Turns cut files into manifest entries: chunk URLs in the store, sizes and
// digests, chunk positions and full chunks.
class TManifestAssembler
{
public:
    // emptyDigest names the stored empty object that empty files point at.
    TManifestAssembler(const TChunkPipeline& pipeline, QString urlPrefix, QByteArray emptyDigest);

    // Chunks are listed once each, in order of first use; positions start at
    // firstPosition (the asset manifest's chunks follow the package's in the
    // launcher's combined list).
    void assemble(const std::vector<const TPublishedFile*>& files, int firstPosition,
                  std::vector<TManifestChunk>& chunks, std::vector<TManifestFile>& manifestFiles) const;

private:
    TManifestChunk manifestChunk(const QByteArray& digest) const;

    const TChunkPipeline& m_pipeline;
    QString m_urlPrefix;
    QByteArray m_emptyDigest;
};

} // namespace korvane::packaging
