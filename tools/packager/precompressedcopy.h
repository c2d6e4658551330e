#pragma once

#include <QByteArray>
#include <QString>

namespace korvane::packaging {

// The gzip copy of a document ("<path>.gz") that a web server sends in its
// place to clients that accept gzip (nginx: gzip_static). The same bytes always
// give the same copy: the header names no file and no time, so a publish that
// changes nothing changes no file either.
QByteArray gzipCompressed(const QByteArray& bytes);
QString precompressedCopyPath(const QString& path);
// Replaces the copy in one step. Throws TPackagingError.
void writePrecompressedCopy(const QString& path, const QByteArray& bytes);
// A copy left beside a document that is gone would still be served. Throws
// TPackagingError when it is there and cannot be removed.
void removePrecompressedCopy(const QString& path);

} // namespace korvane::packaging
