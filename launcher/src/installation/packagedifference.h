#pragma once

#include "configuration/fileinpackage.h"
#include "installation/filetodownload.h"

namespace korvane::launcher {

// What an install or update has to do: the files that need at least one chunk,
// and the installed files the target manifest no longer has.
struct TPackageDifference
{
    TFileToDownloadVector filesToDownload;
    TFileInPackageVector filesToDelete;
};

} // namespace korvane::launcher
