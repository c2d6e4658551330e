/*
 * Stores a manifest file entry, and gives vectors of entries a stable sort and an exact binary
 * search by relative path. A lookup is correct only on a vector already sorted with the same
 * comparison.
 */
#include "configuration/fileinpackage.h"

#include <algorithm>
#include <utility>

namespace korvane::launcher {

TFileInPackage::TFileInPackage(QString relativeLocalPath, TFileMetadata unpackedFileMetadata, bool executable,
                               std::vector<TPatchFile> patches, std::vector<int> chunkPositions,
                               TChunkInPackage fullChunk)
    : m_relativeLocalPath(std::move(relativeLocalPath)),
      m_unpackedFileMetadata(std::move(unpackedFileMetadata)),
      m_executable(executable),
      m_patches(std::move(patches)),
      m_chunkPositions(std::move(chunkPositions)),
      m_fullChunk(std::move(fullChunk))
{ }

// QString's operator< compares UTF-16 code units, so "B.txt" sorts before "a.txt".
bool FileInPackageComparisonByLocalFilename(const TFileInPackage& left, const TFileInPackage& right)
{
    return left.relativeLocalPath() < right.relativeLocalPath();
}

void TFileInPackageVector::sortByLocalFilename()
{
    // Stable: of a path listed twice, the later listing stays later.
    std::stable_sort(begin(), end(), FileInPackageComparisonByLocalFilename);
}

namespace {

template <typename Iterator> Iterator findSorted(Iterator first, Iterator last, const QString& relativeLocalPath)
{
    // lower_bound finds the first entry that is not less than the path, and the equality test
    // after it rejects a mere neighbour. When a path appears more than once, the earliest of the
    // equal entries is returned.
    const auto found =
        std::lower_bound(first, last, relativeLocalPath, [](const TFileInPackage& file, const QString& path) {
            return file.relativeLocalPath() < path;
        });
    if (found != last && found->relativeLocalPath() == relativeLocalPath) {
        return found;
    }
    return last;
}

} // namespace

TFileInPackageVector::const_iterator TFileInPackageVector::findByFilenameWhenSortedByFilename(
    const QString& relativeLocalPath) const
{
    return findSorted(cbegin(), cend(), relativeLocalPath);
}

TFileInPackageVector::iterator TFileInPackageVector::findByFilenameWhenSortedByFilename(
    const QString& relativeLocalPath)
{
    // Both overloads share the template, so const and mutable lookups find the same element.
    return findSorted(begin(), end(), relativeLocalPath);
}

} // namespace korvane::launcher
