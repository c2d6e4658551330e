#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QTest>

namespace korvane::test {

// Folder with the data made by public tools (compression containers and the like).
QString testDataPath(const QString& relative);

// Empty when the shared test data is there; otherwise the one message that says
// which folder is missing. A clone without the shared folder beside it still
// runs every test that does not need it.
QString missingTestData();

// Skips the running test (or, in a _data function, the test it feeds) when the
// shared test data is missing.
#define KORVANE_REQUIRE_TEST_DATA()                                                                                    \
    do {                                                                                                               \
        const QString korvaneMissingTestData = korvane::test::missingTestData();                                       \
        if (!korvaneMissingTestData.isEmpty()) {                                                                       \
            QSKIP(qPrintable(korvaneMissingTestData));                                                                 \
        }                                                                                                              \
    } while (false)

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
