/*
 * Compares two package trees by their sorted relative file lists and then byte for byte, leaving
 * out the launcher's marker files on both sides.
 */
#include "treecompare.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace korvane::test {

QStringList packageFilesBelow(const QString& root, const QStringList& markers)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(root).relativeFilePath(it.next());
        // Markers must equal the path relative to root exactly, e.g. "sub/a.txt".
        if (!markers.contains(relative)) {
            files.append(relative);
        }
    }
    files.sort();
    return files;
}

bool sameTree(const QString& expected, const QString& actual, const QStringList& markers)
{
    const QStringList files = packageFilesBelow(expected, markers);
    // An empty expected tree counts as a mismatch, so two empty trees compare unequal.
    if (files.isEmpty() || packageFilesBelow(actual, markers) != files) {
        qWarning() << "files differ:" << packageFilesBelow(actual, markers) << files;
        return false;
    }
    for (const QString& path : files) {
        QFile left(expected + "/" + path), right(actual + "/" + path);
        // A file that cannot be opened counts as differing, and each file is read whole into
        // memory.
        if (!left.open(QIODevice::ReadOnly) || !right.open(QIODevice::ReadOnly) || left.readAll() != right.readAll()) {
            qWarning() << "content differs:" << path;
            return false;
        }
    }
    return true;
}

} // namespace korvane::test
