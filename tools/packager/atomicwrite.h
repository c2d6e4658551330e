#pragma once

#include <QByteArray>
#include <QString>

namespace korvane::packaging {

// Replaces the file in one step: the bytes go to a temporary file beside it,
// which is renamed over the old one, so a reader sees either the old or the new
// content, never a torn one. Missing folders are created. Throws
// TPackagingError.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace korvane::packaging
