#pragma once

#include <QDir>
#include <QLockFile>
#include <QString>

namespace korvane::launcher {

// Keeps a second process (another launcher, the command line) from working on a
// package folder while this one installs, verifies or removes it.
//
// The lock file lies beside the folder in the packages folder, as
// "<folder name>.lock", never inside it: no manifest can name it, so no download
// can overwrite it and no obsolete-file clean-up can delete it, and a removal can
// hold it while it deletes the whole folder. The ".lock" suffix keeps it from
// ever reading as a package folder.
//
// The lock of a process that died (killed, crashed) is taken over: QLockFile
// treats a lock whose process no longer runs on this machine as stale. Age alone
// never makes a lock that names its holder stale, since an install may run for
// hours; a file that names no holder is taken over once it is a few seconds old.
class TPackageFolderLock
{
public:
    explicit TPackageFolderLock(const QDir& packageDirectory);
    // A lock whose file lies elsewhere, for a folder whose parent may not be
    // writable (the launcher's own folder keeps its lock inside).
    TPackageFolderLock(const QDir& folder, const QString& lockFilePath);

    static QString lockFilePath(const QDir& packageDirectory);

    // Takes the lock without waiting. On failure, failureMessage() says why.
    bool tryLock();
    QString failureMessage() const { return m_failureMessage; }

    // How long a lock file may name no holder before it counts as left over.
    static constexpr qint64 UNIDENTIFIED_LOCK_GRACE_MS = 2000;

private:
    bool isUnidentifiedLeftover() const;

    QString m_folder;
    QLockFile m_lock;
    QString m_failureMessage;
};

} // namespace korvane::launcher
