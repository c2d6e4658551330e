#pragma once

#include <QByteArray>
#include <QString>

namespace korvane::test {

// Folder with the data made by public tools (compression containers and the like).
QString testDataPath(const QString& relative);

// The build tree, where test executables find the launcher and the tools.
QString binaryPath(const QString& relative);

// The source tree, for tests that check the repository's own files.
QString sourcePath(const QString& relative);

// Writes content to path, creating missing parent folders; a failure fails the
// running test.
void writeFile(const QString& path, const QByteArray& content);

} // namespace korvane::test
