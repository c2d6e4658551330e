#pragma once

#include <QString>

#include <vector>

namespace korvane::packaging {

struct TSourceFile
{
    QString relativePath; // '/'-separated, below the root
    QString fullPath;
    quint64 size = 0;
    bool executable = false;
};

// The regular files below a directory, in the order the launcher sorts them.
// Anything that cannot be published faithfully is refused with a
// TPackagingError rather than skipped: a file silently missing from a release
// is worse than a failed publish. Whether a file can be read is asked through
// a virtual operation, so that tests can make it fail even for root.
class TSourceTree
{
public:
    virtual ~TSourceTree() = default;

    std::vector<TSourceFile> scan(const QString& rootDirectory) const;

    // The text is usable as a manifest path: valid Unicode, no control
    // characters, no backslash (a separator on some players' systems).
    static bool isRepresentablePath(const QString& relativePath);

protected:
    // Empty when the file opens for reading, otherwise the reason it does not.
    virtual QString readFailure(const QString& fullPath) const;
};

} // namespace korvane::packaging
