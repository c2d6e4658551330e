#pragma once

#include <QString>
#include <QtGlobal>

namespace korvane::launcher {

// What one install or update needs on the drive of its package folder, worked
// out from what its scan plans before anything on disk changes. Each input is a
// plain byte count so that whoever learns of more (chunks taken from a cache or
// another package, files moved in from elsewhere) adds a field and a term here.
//
// Conservative on purpose: a figure that may be too high costs at most a refusal
// on a drive that is nearly full anyway; a figure too low lets a run start that
// fails half-way. Deletions count only where they happen before the writes they
// make room for.
struct TDiskSpaceNeeds
{
    // Files written from nothing: new files and files replaced as a whole.
    quint64 writtenFileBytes = 0;
    // Files completed in place (kept chunks, moved chunks, downloaded chunks):
    // how much longer they become, summed over the files that grow.
    quint64 inPlaceGrowthBytes = 0;
    // Copies saved aside while chunks are moved inside files, at most at once
    // (they go to the system's temporary folder: 0 when that is on another drive).
    quint64 relocationScratchBytes = 0;
    // Downloaded chunks held until every place that needs them is written.
    quint64 heldChunkBytes = 0;
    // Freed before the first download is written: files replaced as a whole
    // (removed while the scan's changes are made), obsolete files, and what
    // files completed in place lose at their end.
    quint64 freedBeforeWritesBytes = 0;

    // The most the drive must have free when the run starts: while files are
    // rearranged in place (nothing freed yet), or at the end of the download
    // with the held chunks still on disk, whichever is more.
    quint64 requiredBytes() const;
};

// Free space on a drive for a folder that may not exist yet.
class TDriveSpace
{
public:
    // Bytes a normal user may still write on the drive of path (the nearest
    // existing folder above it counts); negative when unknown.
    static qint64 availableBytes(const QString& path);
    // Where that drive is mounted ("/", "/mnt/games"); empty when unknown.
    static QString rootPath(const QString& path);
    // Whether both paths lie on one drive (false when either is unknown).
    static bool sameDrive(const QString& first, const QString& second);
};

} // namespace korvane::launcher
