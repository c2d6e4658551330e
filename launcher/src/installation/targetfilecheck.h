#pragma once

#include "configuration/fileinpackage.h"

#include <QDir>

#include <memory>
#include <stdexcept>

namespace korvane::launcher {

class TLauncherFilesystemHelper;

// A target manifest that cannot be installed as it stands; the text names every
// entry at fault. Found before the scan changes anything on disk.
class TManifestError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The files of a manifest, each file once. Two entries name the same file when
// their full paths inside the directory are equal, however they are spelled; the
// entry later in the list wins (the manifest reader keeps the document order
// among equal paths, so of one path listed twice the later listing, and of a path
// in both manifests the asset manifest's). Each dropped entry is logged.
TFileInPackageVector uniqueFilesByFullPath(const TFileInPackageVector& files, const QDir& directory,
                                           const TLauncherFilesystemHelper& filesystem);

// Throws TManifestError when an entry cannot be installed: it names the package
// folder itself or one of the launcher's own files in it (a marker), another
// entry lies below it (a file that is also a folder), or it has content but
// neither chunks nor a whole-file URL to fetch it from.
// files must be unique (uniqueFilesByFullPath).
void checkTargetFiles(const TFileInPackageVector& files, const QDir& directory,
                      const TLauncherFilesystemHelper& filesystem);

} // namespace korvane::launcher
