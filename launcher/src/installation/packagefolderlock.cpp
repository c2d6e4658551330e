#include "installation/packagefolderlock.h"

#include <QDateTime>
#include <QFileInfo>

#include <cstdlib>

namespace korvane::launcher {

TPackageFolderLock::TPackageFolderLock(const QDir& packageDirectory)
    : TPackageFolderLock(packageDirectory, lockFilePath(packageDirectory))
{ }

TPackageFolderLock::TPackageFolderLock(const QDir& folder, const QString& lockFilePath)
    : m_folder(QDir::cleanPath(folder.absolutePath())),
      m_lock(lockFilePath)
{
    m_lock.setStaleLockTime(0);
}

QString TPackageFolderLock::lockFilePath(const QDir& packageDirectory)
{
    const QFileInfo folder(QDir::cleanPath(packageDirectory.absolutePath()));
    return folder.absolutePath() + QLatin1Char('/') + folder.fileName() + QStringLiteral(".lock");
}

bool TPackageFolderLock::tryLock()
{
    if (m_lock.tryLock(0)) {
        m_failureMessage.clear();
        return true;
    }
    if (m_lock.error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString application;
        const bool identified = m_lock.getLockInfo(&pid, &host, &application);
        // A process killed between creating the lock file and writing its id into
        // it leaves a file that names no holder, which QLockFile never counts as
        // stale: without this the folder would stay locked until someone deleted
        // the file by hand. A live process writes its id right after creating the
        // file, so one that still names no holder after a moment is left over.
        if (!identified && isUnidentifiedLeftover() && m_lock.removeStaleLockFile() && m_lock.tryLock(0)) {
            m_failureMessage.clear();
            return true;
        }
        const QString holder =
            identified ? QStringLiteral(", %1 with id %2,").arg(QFileInfo(application).fileName()).arg(pid) : QString();
        m_failureMessage = QStringLiteral("another process%1 is already working on %2; try again when it has finished")
                               .arg(holder, m_folder);
    } else {
        m_failureMessage = QStringLiteral("cannot create the lock file %1").arg(m_lock.fileName());
    }
    return false;
}

bool TPackageFolderLock::isUnidentifiedLeftover() const
{
    const QFileInfo file(m_lock.fileName());
    const qint64 ageMs = file.lastModified().msecsTo(QDateTime::currentDateTime());
    return file.exists() && std::abs(ageMs) >= UNIDENTIFIED_LOCK_GRACE_MS;
}

} // namespace korvane::launcher
