#pragma once

#include "configuration/chunkinpackage.h"
#include "configuration/fileinpackage.h"

#include <QString>

namespace korvane::launcher {

// A file together with the chunks it is assembled from, in file order.
class TChunkedFileInPackage
{
public:
    TChunkedFileInPackage() = default;
    // The file as its one full chunk.
    explicit TChunkedFileInPackage(const TFileInPackage& file);
    // The file's chunk positions looked up in the manifest's combined chunk list.
    // Throws std::out_of_range for a position outside the list; the manifest
    // reader rejects such manifests, so its files always expand.
    TChunkedFileInPackage(const TFileInPackage& file, const TChunkInPackageVector& chunksInPackage);

    const QString& relativeLocalPath() const { return m_relativeLocalPath; }
    const TFileMetadata& unpackedFileMetadata() const { return m_unpackedFileMetadata; }
    const TChunkInPackageVector& chunks() const { return m_chunks; }
    bool isExecutable() const { return m_executable; }

private:
    QString m_relativeLocalPath;
    TFileMetadata m_unpackedFileMetadata;
    bool m_executable = false;
    TChunkInPackageVector m_chunks;
};

} // namespace korvane::launcher
