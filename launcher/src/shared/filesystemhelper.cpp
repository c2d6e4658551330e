/*
 * Implements file access over Qt and POSIX calls. Plain reads and writes turn Qt error states into
 * exceptions. Guarded reads lstat, then open with O_NOFOLLOW and O_NONBLOCK, then fstat, so a file
 * is handed back open only when it is a regular file. Path resolution keeps names inside a base
 * directory: isInsideDirectory and entriesBelow are the string-level checks that
 * getCleanedFullPathRelativeTo, getContainedFullPathRelativeTo and findSymbolicLinkOnPath build
 * on, after combinePath joins the parts. No state is kept between calls.
 */
#include "filesystemhelper.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shared {

namespace {

qint64 nanoseconds(const struct timespec& time)
{
    // For example, tv_sec 2 and tv_nsec 5 give 2000000005.
    return qint64(time.tv_sec) * 1000000000 + qint64(time.tv_nsec);
}

// Gives the refusal text for a mode that is not a regular file. The link test comes first, so a
// link is never described as what it points to.
QString kindOfEntry(mode_t mode)
{
    if (S_ISLNK(mode)) {
        return QStringLiteral("is a symbolic link");
    }
    if (S_ISDIR(mode)) {
        return QStringLiteral("is a folder");
    }
    if (S_ISFIFO(mode)) {
        return QStringLiteral("is a FIFO");
    }
    if (S_ISSOCK(mode)) {
        return QStringLiteral("is a socket");
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return QStringLiteral("is a device");
    }
    // Also reached for a zeroed mode, which matches none of the tests above.
    return QStringLiteral("is not a regular file");
}

} // namespace

// Example: with base "/p/base" the prefix is "/p/base/", so "/p/base/x" is inside and "/p/base2/x"
// is not. With base "/" the prefix stays "/".
bool TFileSystemHelper::isInsideDirectory(const QString& path, const QString& basePath, bool strictly)
{
    if (path == basePath) {
        return !strictly;
    }
    // A bare string-prefix test would let "/p/base2/x" pass for "/p/base", so a
    // separator must follow.
    const QString prefix = basePath.endsWith(QLatin1Char('/')) ? basePath : basePath + QLatin1Char('/');
    // The size test keeps "/p/base/" itself, which equals the prefix, from counting as lying below
    // the base.
    return path.startsWith(prefix) && path.size() > prefix.size();
}

QStringList TFileSystemHelper::entriesBelow(const QString& basePath, const QString& path)
{
    QStringList entries;
    if (!isInsideDirectory(path, basePath, true)) {
        return entries;
    }
    const QString prefix = basePath.endsWith(QLatin1Char('/')) ? basePath : basePath + QLatin1Char('/');
    // chopped(1) drops the separator again so that each step can append "/component". For example,
    // base "/a" and path "/a/b/c" give "/a/b", then "/a/b/c". For base "/", the start is "" and
    // the first entry is "/b".
    QString entry = prefix.chopped(1);
    for (const QString& component : path.mid(prefix.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        entry += QLatin1Char('/') + component;
        entries.append(entry);
    }
    return entries;
}

TFileSystemHelper::TEntryStatus TFileSystemHelper::entryStatus(const QString& path)
{
    TEntryStatus status;
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        // When lstat fails for any reason, every field keeps its default, so exists is false.
        return status;
    }
    status.exists = true;
    status.regularFile = S_ISREG(info.st_mode);
    status.symbolicLink = S_ISLNK(info.st_mode);
    status.directory = S_ISDIR(info.st_mode);
    // A negative st_size is reported as 0.
    status.size = info.st_size > 0 ? quint64(info.st_size) : 0;
    status.modifiedNs = nanoseconds(info.st_mtim);
    status.changedNs = nanoseconds(info.st_ctim);
    return status;
}

bool TFileSystemHelper::openRegularFileForReading(QFile& file, const QString& path, qint64& size, QString& reason)
{
    reason.clear();
    const QByteArray name = QFile::encodeName(path);
    // Looked at before opening: opening some devices has effects of its own.
    struct stat before = {};
    if (::lstat(name.constData(), &before) != 0) {
        // ENOENT and ENOTDIR mean nothing is there, so reason stays empty.
        // loadRegularFileIfExisting passes that empty reason on, which marks the file as missing
        // rather than refused.
        if (errno != ENOENT && errno != ENOTDIR) {
            reason = QString::fromLocal8Bit(std::strerror(errno));
        }
        return false;
    }
    if (!S_ISREG(before.st_mode)) {
        reason = kindOfEntry(before.st_mode);
        return false;
    }
    // O_NONBLOCK and O_NOFOLLOW hold even if the entry is swapped for a FIFO or
    // a link between the look and the opening; fstat then tells.
    const int descriptor = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        // With O_NOFOLLOW, ELOOP means the last component became a symbolic link after the lstat.
        reason = errno == ELOOP ? kindOfEntry(S_IFLNK) : QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat opened = {};
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        // If fstat fails, opened stays zeroed and the text is "is not a regular file".
        reason = kindOfEntry(opened.st_mode);
        ::close(descriptor);
        return false;
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    // With AutoCloseHandle the QFile owns the descriptor from here on. Only a failed open leaves
    // the close to this function.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        reason = file.errorString();
        ::close(descriptor);
        return false;
    }
    // The size comes from fstat on the open descriptor, not from the earlier lstat of the name.
    size = opened.st_size;
    return true;
}

QByteArray TFileSystemHelper::loadRegularFileIfExisting(const QString& path, qint64 maxBytes, QString* refusal) const
{
    if (refusal != nullptr) {
        refusal->clear();
    }
    QFile file;
    qint64 size = 0;
    QString reason;
    if (!openRegularFileForReading(file, path, size, reason)) {
        if (refusal != nullptr) {
            *refusal = reason;
        }
        return {};
    }
    // Example: a file of 2048 bytes with maxBytes 1024 is refused with "has 2048 bytes, more than
    // the 1024 it may have".
    if (size > maxBytes) {
        if (refusal != nullptr) {
            *refusal = QStringLiteral("has %1 bytes, more than the %2 it may have").arg(size).arg(maxBytes);
        }
        return {};
    }
    // Only the size it had when opened: a file that keeps growing ends there.
    const QByteArray content = file.read(size);
    // A file that opened but cannot be read throws, unlike the refusals above, which only return
    // empty content.
    if (file.error() != QFileDevice::NoError) {
        throw std::runtime_error(
            QStringLiteral("I/O error on file '%1': %2").arg(path, file.errorString()).toUtf8().toStdString());
    }
    return content;
}

QByteArray TFileSystemHelper::loadBinaryFileWithPathIfExisting(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Qt reports a missing or unreadable file as OpenError, which yields empty content. Other
        // error states go to throwRuntimeErrorOnErrorStatus.
        if (file.error() == QFileDevice::OpenError) {
            return {};
        }
        throwRuntimeErrorOnErrorStatus(file);
        return {};
    }
    // The error status is checked after each of open, read and close, so a failure is caught at
    // the step that caused it.
    throwRuntimeErrorOnErrorStatus(file);
    const QByteArray content = file.readAll();
    throwRuntimeErrorOnErrorStatus(file);
    file.close();
    throwRuntimeErrorOnErrorStatus(file);
    return content;
}

void TFileSystemHelper::writeBinaryFileWithPath(const QString& path, const QByteArray& data) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throwRuntimeError(file, QStringLiteral("Could not open file."));
    }
    throwRuntimeErrorOnErrorStatus(file);
    const qint64 written = file.write(data);
    throwRuntimeErrorOnErrorStatus(file);
    // A short write is treated as a failure even when Qt sets no error status.
    if (written != data.size()) {
        throwRuntimeError(file, QStringLiteral("Could not write all data to disk."));
    }
    // Closing flushes buffered data, so a write failure may only show in the status after close.
    file.close();
    throwRuntimeErrorOnErrorStatus(file);
}

void TFileSystemHelper::deleteFileWithPath(const QString& path) const
{
    if (!QFile::remove(path)) {
        // QFile::remove also fails for a file that does not exist, so deleting a missing file
        // throws too.
        throw std::runtime_error((QStringLiteral("Failed to delete file ") + path).toStdString());
    }
}

void TFileSystemHelper::copyFileWithPath(const QString& source, const QString& target) const
{
    QFile sourceFile(source);
    sourceFile.copy(target);
    sourceFile.close();
}

QDir TFileSystemHelper::getOrCreateDirectory(const QString& path) const
{
    QDir directory(path);
    if (!directory.exists()) {
        // mkpath(".") creates the directory's own path together with any missing parents.
        if (!directory.mkpath(QStringLiteral("."))) {
            throw std::runtime_error(QStringLiteral("Failed to create folder: '%1'.")
                                         .arg(QDir::toNativeSeparators(directory.path()))
                                         .toStdString());
        }
    }
    // refresh drops the cached information from before the directory was created.
    directory.refresh();
    return directory;
}

QString TFileSystemHelper::getCleanedFullPathRelativeTo(const QDir& baseDirectory, const QString& relativePath) const
{
    const QString base = QDir::cleanPath(baseDirectory.absolutePath());
    // cleanPath turns the native separators from combinePath back into '/', which
    // isInsideDirectory compares against. Example with base "/b": "x/../y" gives "/b/y", and
    // "/etc/p" is joined as "/b//etc/p", which cleans to "/b/etc/p".
    const QString candidate = QDir::cleanPath(combinePath({base, relativePath}));
    if (isInsideDirectory(candidate, base, false)) {
        return candidate;
    }

    // The path escapes the base: keep only its last component inside the base.
    QString lastComponent = QFileInfo(relativePath).fileName();
    if (lastComponent.isEmpty()) {
        // A path ending in a separator, such as "../x/", has an empty file name, so the directory
        // name "x" is used instead.
        lastComponent = QDir(relativePath).dirName();
    }
    const QString fallback = QDir::cleanPath(combinePath({base, lastComponent}));
    // A last component of ".." would climb out again; the base is all that is left then.
    return isInsideDirectory(fallback, base, false) ? fallback : base;
}

QString TFileSystemHelper::getContainedFullPathRelativeTo(const QDir& baseDirectory, const QString& relativePath) const
{
    // Cleaned on its own, a relative path that climbs above its start keeps a
    // leading "..": such a name depends on what lies outside the base, and is
    // refused whether or not it comes back in. A leading separator only makes
    // the path look absolute; it is joined below the base like any other.
    QString relative = QDir::cleanPath(QDir::fromNativeSeparators(relativePath));
    while (relative.startsWith(QLatin1Char('/'))) {
        relative.remove(0, 1);
    }
    // Examples: "a/../../b" cleans to "../b" and is refused; "a/.." cleans to "." and is refused;
    // "//x" loses its slashes and becomes "x".
    if (relative.isEmpty() || relative == QLatin1String(".") || relative == QLatin1String("..") ||
        relative.startsWith(QLatin1String("../"))) {
        return QString();
    }
    const QString base = QDir::cleanPath(baseDirectory.absolutePath());
    const QString candidate = QDir::cleanPath(combinePath({base, relative}));
    // Strict, so a path that cleans to the base itself is refused.
    return isInsideDirectory(candidate, base, true) ? candidate : QString();
}

QString TFileSystemHelper::findSymbolicLinkOnPath(const QDir& baseDirectory, const QString& fullPath,
                                                  bool includeLast) const
{
    const QStringList entries = entriesBelow(QDir::cleanPath(baseDirectory.absolutePath()), QDir::cleanPath(fullPath));
    // With includeLast false, fullPath itself is skipped. Example: base "/b" and "/b/d/f" check
    // only "/b/d". For empty entries, checked becomes -1 and the loop does not run.
    const qsizetype checked = includeLast ? entries.size() : entries.size() - 1;
    for (qsizetype index = 0; index < checked; ++index) {
        // isSymLink describes the entry itself, so a link is found even when its target is
        // missing.
        if (QFileInfo(entries[index]).isSymLink()) {
            return entries[index];
        }
    }
    return QString();
}

std::vector<TLocalFileInfo> TFileSystemHelper::getListOfFilesForDirectory(const QString& path) const
{
    std::vector<TLocalFileInfo> files;
    // Without QDir::Hidden, hidden files are left out. Subdirectories are not entered.
    QDirIterator iterator(path, QDir::Files | QDir::NoDotAndDotDot);
    while (iterator.hasNext()) {
        iterator.next();
        const QFileInfo info = iterator.fileInfo();
        files.emplace_back(info.absoluteFilePath(), static_cast<quint64>(info.size()));
    }
    return files;
}

bool TFileSystemHelper::fileExists(const QString& path) const
{
    return QFileInfo::exists(path);
}

bool TFileSystemHelper::directoryExists(const QString& path) const
{
    return QDir(path).exists();
}

void TFileSystemHelper::breakHardLink(const QString& path) const
{
    const QByteArray nativePath = QFile::encodeName(path);
    struct stat status = {};
    // A file whose link count is already 1 has no other names to separate from, so it is left
    // alone.
    if (::lstat(nativePath.constData(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink <= 1) {
        return;
    }
    const auto fail = [&path](const QString& what) {
        throw std::runtime_error(
            QStringLiteral("Failed to separate '%1' from its other hard links: %2").arg(path, what).toStdString());
    };
    QFile original(path);
    if (!original.open(QIODevice::ReadOnly)) {
        fail(original.errorString());
    }
    // Beside the file, so that the rename stays on its volume and is atomic.
    QTemporaryFile copy(path + QStringLiteral(".link-XXXXXX"));
    if (!copy.open()) {
        fail(copy.errorString());
    }
    // Copying in 4 MiB blocks keeps memory use bounded for large files.
    constexpr qint64 BLOCK_SIZE = 4 * 1024 * 1024;
    QByteArray block;
    while (!original.atEnd()) {
        block = original.read(BLOCK_SIZE);
        // An empty block with no error means the end was reached early. It ends the loop, and the
        // size check below then decides.
        if (block.isEmpty() && original.error() != QFileDevice::NoError) {
            fail(original.errorString());
        }
        if (block.isEmpty()) {
            break;
        }
        if (copy.write(block) != block.size()) {
            fail(copy.errorString());
        }
    }
    // Comparing sizes catches a copy cut short by an early end or by unflushed data.
    if (!copy.flush() || copy.size() != original.size()) {
        fail(QStringLiteral("the copy is incomplete"));
    }
    // The permissions are set before the rename, so the name never holds a copy with other
    // permissions.
    copy.setPermissions(original.permissions());
    copy.close();
    // rename(2) replaces the name in one step; QFile::rename would refuse an
    // existing target.
    if (std::rename(QFile::encodeName(copy.fileName()).constData(), nativePath.constData()) != 0) {
        fail(QStringLiteral("renaming the copy over it failed: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    // After the rename the temporary name no longer exists, and automatic removal must not touch
    // the file that now holds the path.
    copy.setAutoRemove(false);
}

QString TFileSystemHelper::combinePath(const std::vector<QString>& parts) const
{
    // Example: {"/b", "x"} gives "/b/x". Parts are not trimmed, so "/b/" and "x" give "/b//x",
    // which is left for cleanPath to tidy.
    QString joined;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) {
            joined += QLatin1Char('/');
        }
        joined += parts[index];
    }
    return QDir::toNativeSeparators(joined);
}

} // namespace shared
