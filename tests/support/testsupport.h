#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QSet>
#include <QString>

namespace korvane::test {

// Folder with the data made by public tools (compression containers and the like).
QString testDataPath(const QString& relative);

// The build tree, where test executables find the launcher and the tools.
QString binaryPath(const QString& relative);

// The source tree, for tests that check the repository's own files.
QString sourcePath(const QString& relative);

// Every capture of pattern's group in the launcher's own sources
// (launcher/src/**/*.cpp and *.h): the ids, paths and names the code names literally.
QSet<QString> capturesInLauncherSources(const QRegularExpression& pattern, int group = 0);

// Small fixture files kept with the tests, relative to the tests/ folder
// ("systemsurvey/data/...").
QString fixturePath(const QString& relative);

// Writes content to path, creating missing parent folders; a failure fails the
// running test.
void writeFile(const QString& path, const QByteArray& content);

} // namespace korvane::test
