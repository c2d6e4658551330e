#pragma once

#include "configuration/packageconfigurationreader.h"

#include <QString>

namespace korvane::packaging {

// What a player downloads: distinct chunk downloads and their packed bytes.
struct TPatchCost
{
    int chunkCount = 0;
    quint64 packedBytes = 0;
    int changedFiles = 0; // files that need at least one download
    // False when the versions were cut at different chunk averages: the launcher
    // then cuts the installed files anew, which only the files themselves can
    // tell, and the figures are an upper bound (no chunk of a changed file kept).
    bool exact = true;
};

// Predicts downloads with the launcher's own decision (chunksToFetch and
// wholeFileToFetch of the installation engine): a file whose size and digest
// are unchanged costs nothing; a file of at most one chunk is fetched whole; a
// larger file keeps every chunk whose content its previous version at the same
// path already had, and fetches the rest. Each distinct chunk URL is fetched once. The prediction is exact when both
// manifests name the same chunk average (the launcher cuts installed files with
// the new manifest's) and the player's files are those of the previous version.
class TPatchCostCalculator
{
public:
    static TPatchCost update(const korvane::launcher::TPackageConfigurationReader& installed,
                             const korvane::launcher::TPackageConfigurationReader& target);
    static TPatchCost freshInstall(const korvane::launcher::TPackageConfigurationReader& target);

    // Reads a package manifest and, when the path is not empty, its asset
    // manifest, resolving chunk URLs against their folders. Throws
    // TPackagingError when a file cannot be read or is not a valid manifest.
    static korvane::launcher::TPackageConfigurationReader readManifests(const QString& packageManifestPath,
                                                                        const QString& assetManifestPath = QString());
};

} // namespace korvane::packaging
