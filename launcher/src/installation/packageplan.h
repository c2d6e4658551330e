#pragma once

#include "configuration/chunkedfileinpackage.h"
#include "configuration/fileinpackage.h"
#include "installation/chunkreuseinfo.h"
#include "installation/diskspaceestimate.h"

#include <vector>

namespace korvane::launcher {

// What the scan decided for one target file, before anything on disk changes.
struct TFilePlan
{
    enum EAction
    {
        Keep, // the file is complete as it is
        CompleteInPlace, // move the misplaced chunks inside it, then download the missing ones
        Replace, // remove whatever is there and download the file whole
    };

    TFileInPackage file;
    TChunkedFileInPackage chunkedFile;
    EAction action = Replace;
    // One record per chunk of chunkedFile (CompleteInPlace only).
    std::vector<TChunkReuseInfo> chunks;
    // The bytes of the file found on disk (0 when there is none, or when it is
    // reached through a link and so is not the package's own).
    quint64 existingBytes = 0;
    // Its bytes are shared with other names (hard links): changing or removing
    // it frees nothing, and moving chunks inside it first makes a copy.
    bool sharedWithOtherNames = false;
};

// Everything an install or update will change, as the scan found it: made
// without touching the installation, carried out only once it is accepted.
struct TPackagePlan
{
    // The target's files, each once, in the order links in their way are cleared.
    TFileInPackageVector targetFiles;
    std::vector<TFilePlan> files;
    TFileInPackageVector filesToDelete;
    // The bytes the files to delete take now (those shared with other names not counted).
    quint64 filesToDeleteBytes = 0;

    // The space the plan needs, from its files; relocations of up to
    // concurrentFiles files run at once, and the downloader holds up to
    // memoryChunks chunks within memoryBytes in memory before it writes held
    // chunks to temporary files.
    TDiskSpaceNeeds diskSpaceNeeds(int concurrentFiles, int memoryChunks = 0, quint64 memoryBytes = 0) const;
};

} // namespace korvane::launcher
