#pragma once

#include <QString>

#include <vector>

namespace korvane::packaging {

// One published version of a package: the manifests kept under names of their
// own beside the current ones, so that a configuration can point at exactly
// this release (for a rollback, or as the previous build of a staged rollout)
// while newer versions replace "package.json".
struct TRelease
{
    QString version;
    QString packageManifest; // file name in the package's folder
    QString assetManifest; // file name, or empty when the release has no asset manifest
};

// The releases of one package folder, oldest first, in its "releases.json".
// Publish appends to it; rollback and prune read it. It holds no times, so
// publishing the same versions gives the same bytes.
class TReleaseHistory
{
public:
    static const QString FILE_NAME;

    // "package.json" and version "1.2" give "package-1.2.json"; characters a
    // URL or a file name would need to escape become '_'.
    static QString keptName(const QString& manifestName, const QString& version);
    // Empty when the folder has no history. Throws TPackagingError when the
    // file is unreadable or malformed.
    static std::vector<TRelease> read(const QString& folder);
    // Appends the release; an earlier entry of the same version is replaced
    // (it names the same kept files) and the release moves to the end.
    static void record(const QString& folder, const TRelease& release);
};

} // namespace korvane::packaging
