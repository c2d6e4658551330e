/*
 * Writes packager output so that each path switches to its new content by a rename.
 * writeFileAtomically goes through QSaveFile and its commit. writeFileAtomicallyUnsynced uses a
 * temporary file beside the target and std::rename, and leaves durability to a later
 * syncFileSystem call for the whole batch. Both create missing folders first and report each
 * failure as TPackagingError.
 */
#include "atomicwrite.h"

#include "packagingerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace korvane::packaging {

namespace {

// mkpath also succeeds when the parent folder already exists.
void makeFolderOf(const QString& path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        throw TPackagingError(QStringLiteral("Cannot create the folder of '%1'.").arg(path));
    }
}

} // namespace

void writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    makeFolderOf(path);
    QSaveFile file(path);
    // Thanks to short-circuiting, commit runs only after a complete write. An uncommitted
    // QSaveFile discards its temporary file, so a failure leaves the old content in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw TPackagingError(QStringLiteral("Cannot write '%1': %2").arg(path, file.errorString()));
    }
}

void writeFileAtomicallyUnsynced(const QString& path, const QByteArray& bytes)
{
    makeFolderOf(path);
    // The template keeps the temporary file in the target's folder, so the rename stays within one
    // file system; Qt replaces the XXXXXX with unique characters.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX.part"));
    // flush hands Qt's buffer to the operating system but does not wait for the disk.
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) {
        throw TPackagingError(QStringLiteral("Cannot write '%1': %2").arg(path, file.errorString()));
    }
    // Temporary files are private to their owner; chunks are served to
    // everyone, like the files QSaveFile creates.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    // Closing writes out the remaining data and releases the handle before the rename; fileName
    // still returns the temporary name afterwards.
    file.close();
    // rename() replaces an existing file in one step; QFile::rename would not.
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        throw TPackagingError(QStringLiteral("Cannot write '%1': renaming the temporary file failed.").arg(path));
    }
    // This point is reached only after a successful rename, when the temporary name no longer
    // exists. On the throw paths auto-removal stays on, so the temporary file is deleted.
    file.setAutoRemove(false);
}

// On Linux this syncs only the file system holding path, which must be a folder for O_DIRECTORY.
// If opening or syncfs fails, it falls back to a global sync, which is the only way taken on other
// systems.
void syncFileSystem(const QString& path)
{
#ifdef __linux__
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        const int result = ::syncfs(descriptor);
        ::close(descriptor);
        if (result == 0) {
            return;
        }
    }
#else
    Q_UNUSED(path);
#endif
    ::sync();
}

} // namespace korvane::packaging
