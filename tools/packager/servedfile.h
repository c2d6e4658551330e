#pragma once

#include <QByteArray>
#include <QString>

namespace korvane::packaging {

// Writes a document that web servers send with validators made from the file
// (nginx: ETag from the modification time in whole seconds and the size, and
// Last-Modified), which launchers send back to fetch it only when it changed.
// So that those validators change exactly when the content does:
// - a file that already has these bytes is left alone, modification time
//   included (a publish that changes nothing costs no launcher a download);
// - a file replaced within the same second as its previous version is dated
//   one second after it, so that a new version of the same size never keeps
//   the old validators.
// The file is replaced in one step (writeFileAtomically). Throws TPackagingError.
void writeServedFile(const QString& path, const QByteArray& bytes);

} // namespace korvane::packaging
