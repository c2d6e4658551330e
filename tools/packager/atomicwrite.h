#pragma once

#include <QByteArray>
#include <QString>

namespace korvane::packaging {

// Replaces the file in one step: the bytes go to a temporary file beside it,
// which is renamed over the old one, so a reader sees either the old or the
// new content, never a torn one. Missing folders are created. The file is
// flushed to the disk before the rename. Throws TPackagingError.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

// The same without flushing each file to the disk, for many files written in
// a row; syncFileSystem makes all of them durable at once afterwards.
void writeFileAtomicallyUnsynced(const QString& path, const QByteArray& bytes);

// Flushes everything written so far on the file system that holds path.
void syncFileSystem(const QString& path);

} // namespace korvane::packaging
