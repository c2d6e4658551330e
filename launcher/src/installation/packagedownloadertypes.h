#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

namespace korvane::launcher {

// Byte counts of downloads and writes.
using TFileSize = quint64;

// Why a download ended badly. The installation run stores the same values (it also
// uses SavingFailed when the disk is too full and VerificationFailed after a failed
// package verification; the downloader itself never reports VerificationFailed).
// Paused is no failure: the run was stopped on request and the next install or
// update carries on from what it left on disk. SavingFailed means the disk (or
// the quota) was full; any other file that could not be written is WriteFailed,
// with the file and the system's reason in a TWriteFailure. CorruptManifest: the manifest does
// not describe its files (chunks that leave bytes of a file unaccounted for, a
// chunk whose content is longer than its declared size); fetching again cannot help.
enum class EPackageDownloaderError : int
{
    NoError = 0,
    DownloadFailed = 1,
    SavingFailed = 2,
    VerificationFailed = 3,
    Paused = 4,
    WriteFailed = 5,
    CorruptManifest = 6,
};

// The first file of a run that could not be written for another reason than a
// full disk: its full path and the system's reason (for example "Permission
// denied"). Empty while none failed.
struct TWriteFailure
{
    QString filePath;
    QString reason;
};

// What the chunk writer does when the old copy of a file that is rewritten from
// scratch cannot be removed.
enum class EFileRemovalStrategy : int
{
    Delete = 0, // the failure is an error of that chunk's save
    DeleteOrMoveToBackup = 1, // move the old copy to its backup path and go on
};

} // namespace korvane::launcher

Q_DECLARE_METATYPE(korvane::launcher::EPackageDownloaderError)
Q_DECLARE_METATYPE(korvane::launcher::EFileRemovalStrategy)
