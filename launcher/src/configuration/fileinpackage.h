#pragma once

#include "configuration/chunkinpackage.h"
#include "configuration/filemetadata.h"
#include "configuration/patchfile.h"

#include <QString>

#include <vector>

namespace korvane::launcher {

// One file of a package as its manifest describes it. The file is assembled from
// the chunks at its chunk positions (indexes into the manifest's combined chunk
// list, in file order), or downloaded whole as its full chunk.
class TFileInPackage
{
public:
    TFileInPackage() = default;
    TFileInPackage(QString relativeLocalPath, TFileMetadata unpackedFileMetadata, bool executable,
                   std::vector<TPatchFile> patches, std::vector<int> chunkPositions, TChunkInPackage fullChunk);

    const QString& relativeLocalPath() const { return m_relativeLocalPath; }
    const TFileMetadata& unpackedFileMetadata() const { return m_unpackedFileMetadata; }
    bool isExecutable() const { return m_executable; }
    const std::vector<TPatchFile>& patches() const { return m_patches; }
    std::vector<int> chunks() const { return m_chunkPositions; }
    std::size_t chunkCount() const { return m_chunkPositions.size(); }
    const TChunkInPackage& fullChunk() const { return m_fullChunk; }

private:
    QString m_relativeLocalPath;
    TFileMetadata m_unpackedFileMetadata;
    bool m_executable = false;
    std::vector<TPatchFile> m_patches;
    std::vector<int> m_chunkPositions;
    TChunkInPackage m_fullChunk;
};

// Orders files by relative path, case-sensitively by UTF-16 code units.
bool FileInPackageComparisonByLocalFilename(const TFileInPackage& left, const TFileInPackage& right);

class TFileInPackageVector : public std::vector<TFileInPackage>
{
public:
    using std::vector<TFileInPackage>::vector;

    void sortByLocalFilename();

    // Binary search; only meaningful after sortByLocalFilename(). Returns the
    // element whose path equals the given one exactly, or end().
    const_iterator findByFilenameWhenSortedByFilename(const QString& relativeLocalPath) const;
    iterator findByFilenameWhenSortedByFilename(const QString& relativeLocalPath);
};

} // namespace korvane::launcher
