/*
 * Works out how many free bytes an install or update needs and asks the drive how many it has.
 * Each drive query first resolves a path that may not exist yet to its nearest existing folder.
 */
#include "installation/diskspaceestimate.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace korvane::launcher {

namespace {

QString nearestExistingFolder(const QString& path)
{
    // Walks up one parent at a time: for "/games/new/pkg" where only "/games" exists, the result
    // is "/games".
    QString existing = QDir(path).absolutePath();
    while (!QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).absolutePath();
        // At the root the parent equals the path itself, so the loop stops there even if nothing
        // exists.
        if (parent == existing) {
            break;
        }
        existing = parent;
    }
    return existing;
}

} // namespace

quint64 TDiskSpaceNeeds::requiredBytes() const
{
    // Rearranging runs beside the removal of replaced files in no fixed order,
    // so nothing freed counts while it lasts.
    const quint64 whileRearranging = inPlaceGrowthBytes + relocationScratchBytes;
    const quint64 grown = inPlaceGrowthBytes + writtenFileBytes + heldChunkBytes;
    // Clamped at zero: grown 10 GB and freed 12 GB give 0, leaving whileRearranging to decide.
    const quint64 atTheEnd = grown > freedBeforeWritesBytes ? grown - freedBeforeWritesBytes : 0;
    return std::max(whileRearranging, atTheEnd);
}

qint64 TDriveSpace::availableBytes(const QString& path)
{
    const QStorageInfo storage(nearestExistingFolder(path));
    if (!storage.isValid()) {
        return -1;
    }
    return storage.bytesAvailable();
}

QString TDriveSpace::rootPath(const QString& path)
{
    const QStorageInfo storage(nearestExistingFolder(path));
    return storage.isValid() ? storage.rootPath() : QString();
}

bool TDriveSpace::sameDrive(const QString& first, const QString& second)
{
    const QStorageInfo one(nearestExistingFolder(first));
    const QStorageInfo other(nearestExistingFolder(second));
    // If either path's drive is unknown, the answer is false.
    return one.isValid() && other.isValid() && one.rootPath() == other.rootPath() && one.device() == other.device();
}

} // namespace korvane::launcher
