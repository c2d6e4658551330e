#pragma once

#include "shared/localfileinfo.h"
#include "shared/runtimeerror.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <vector>

namespace shared {

// Stateless layer over Qt's file classes. Every failure is thrown as
// std::runtime_error with a fixed text; paths from package manifests are
// resolved so that they stay inside the directory they belong to.
// All operations are virtual so that the launcher's own layer (and tests) can
// replace single steps; they call one another through the virtual table.
class TFileSystemHelper
{
public:
    // What lstat says of one entry: a symbolic link is described itself, never
    // what it points to. Times are nanoseconds since the epoch.
    struct TEntryStatus
    {
        bool exists = false;
        bool regularFile = false;
        bool symbolicLink = false;
        bool directory = false;
        quint64 size = 0;
        qint64 modifiedNs = 0; // content last written (mtime)
        qint64 changedNs = 0; // content or attributes last changed (ctime), which no one can set back
    };

    TFileSystemHelper() = default;
    virtual ~TFileSystemHelper() = default;

    // The file's content; empty (no exception) when it is missing or cannot be opened.
    virtual QByteArray loadBinaryFileWithPathIfExisting(const QString& path) const;
    // The content of a file the launcher did not just write, read only when it is
    // a regular file itself of at most maxBytes: a symbolic link, a FIFO, a
    // device or a folder is neither followed nor opened, so it can neither block
    // nor be endless. Empty when the file is missing; empty with refusal set to
    // the reason when it is there but was not read. Read errors throw.
    virtual QByteArray loadRegularFileIfExisting(const QString& path, qint64 maxBytes,
                                                 QString* refusal = nullptr) const;
    // Replaces the file's content with data.
    virtual void writeBinaryFileWithPath(const QString& path, const QByteArray& data) const;
    virtual void deleteFileWithPath(const QString& path) const;
    // Like QFile::copy: an existing target is not overwritten, and nothing is reported.
    virtual void copyFileWithPath(const QString& source, const QString& target) const;
    // The directory, created with its missing parents when absent.
    virtual QDir getOrCreateDirectory(const QString& path) const;
    // The cleaned path of relativePath inside baseDirectory. The result is always
    // the base itself or below it: a path that would leave the base keeps only its
    // last component.
    virtual QString getCleanedFullPathRelativeTo(const QDir& baseDirectory, const QString& relativePath) const;
    // For removals, which must never fall back to another name: the cleaned full
    // path of relativePath when it names an entry strictly below baseDirectory,
    // and an empty string when it names the base itself or climbs out of it at any
    // point (even to come back in).
    virtual QString getContainedFullPathRelativeTo(const QDir& baseDirectory, const QString& relativePath) const;
    // The first symbolic link among the entries below baseDirectory on the way to
    // fullPath (fullPath itself included when includeLast); empty when there is
    // none. The base itself may be a link: only what lies inside it is checked.
    virtual QString findSymbolicLinkOnPath(const QDir& baseDirectory, const QString& fullPath, bool includeLast) const;
    // Regular, non-hidden files directly inside the directory; empty when it is missing.
    virtual std::vector<TLocalFileInfo> getListOfFilesForDirectory(const QString& path) const;
    // True for any existing entry, file or directory.
    virtual bool fileExists(const QString& path) const;
    virtual bool directoryExists(const QString& path) const;
    // Joins the parts with '/' exactly as given and converts to native separators.
    virtual QString combinePath(const std::vector<QString>& parts) const;
    // Before a file is written in place: when other hard links share its bytes,
    // the file is replaced by a copy of its own (written beside it, then renamed
    // over it, so the name always holds the whole old content), and the other
    // names keep theirs. Nothing happens to a file with a single link, nor to
    // anything that is not a regular file. Throws std::runtime_error when the
    // copy cannot be made; the file and its links are then as they were.
    virtual void breakHardLink(const QString& path) const;

    static TEntryStatus entryStatus(const QString& path);
    // Opens file on path for reading when path is a regular file itself (see
    // loadRegularFileIfExisting), without ever blocking; size is its size when
    // opened. Otherwise false, with reason empty when nothing is there.
    static bool openRegularFileForReading(QFile& file, const QString& path, qint64& size, QString& reason);

    // True when path is basePath or lies below it; with strictly, only below it.
    // Both must be cleaned absolute paths.
    static bool isInsideDirectory(const QString& path, const QString& basePath, bool strictly);
    // The entries from just below basePath down to path, outermost first; empty
    // when path does not lie strictly below basePath.
    static QStringList entriesBelow(const QString& basePath, const QString& path);
};

} // namespace shared
