#pragma once

#include <QByteArray>
#include <QString>

namespace korvane::test {

// Folder with the data made by public tools (compression containers and the like).
QString testDataPath(const QString& relative);

// The build tree, where test executables find the launcher and the tools.
QString binaryPath(const QString& relative);

// Small fixture files kept with the tests, relative to the tests/ folder
// ("systemsurvey/data/...").
QString fixturePath(const QString& relative);

// Writes content to path, creating missing parent folders; a failure fails the
// running test.
void writeFile(const QString& path, const QByteArray& content);

} // namespace korvane::test
