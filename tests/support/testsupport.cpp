/*
 * Turns relative names into paths under the test data, build, source and fixture folders, using
 * folders fixed at build time by macros where they are defined. missingTestData checks the folder
 * that testDataPath resolves, and capturesInLauncherSources scans the tree that sourcePath
 * resolves. writeFile uses QtTest checks, so it belongs inside a running test function.
 */
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace korvane::test {

QString testDataPath(const QString& relative)
{
#ifdef KORVANE_TESTDATA_DIR
    return QDir::cleanPath(QStringLiteral(KORVANE_TESTDATA_DIR) + QLatin1Char('/') + relative);
#else
    // Without the macro the path is relative to the working directory, e.g. "x.zip" becomes
    // "../shared/testdata/x.zip".
    return QDir::cleanPath(QStringLiteral("../shared/testdata/") + relative);
#endif
}

QString missingTestData()
{
    // An empty relative name yields the folder itself, since cleanPath drops the trailing slash.
    const QString folder = testDataPath(QString());
    if (QFileInfo(folder).isDir()) {
        return QString();
    }
    return QStringLiteral("shared test data missing: %1 does not exist (keep the shared folder beside the "
                          "repository or configure with -DKORVANE_SHARED_DIR=<folder>)")
        .arg(folder);
}

QString binaryPath(const QString& relative)
{
#ifdef KORVANE_BINARY_DIR
    return QDir::cleanPath(QStringLiteral(KORVANE_BINARY_DIR) + QLatin1Char('/') + relative);
#else
    // The name stays relative, so it resolves against the working directory.
    return relative;
#endif
}

QString sourcePath(const QString& relative)
{
#ifdef KORVANE_SOURCE_DIR
    return QDir::cleanPath(QStringLiteral(KORVANE_SOURCE_DIR) + QLatin1Char('/') + relative);
#else
    return relative;
#endif
}

QSet<QString> capturesInLauncherSources(const QRegularExpression& pattern, int group)
{
    QSet<QString> captures;
    QDirIterator it(sourcePath(QStringLiteral("launcher/src")), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // Files that fail to open are skipped without notice.
        if (file.open(QIODevice::ReadOnly)) {
            for (const QRegularExpressionMatch& match : pattern.globalMatch(QString::fromUtf8(file.readAll()))) {
                // Duplicates collapse in the set, and a group that took no part in a match adds an
                // empty string.
                captures.insert(match.captured(group));
            }
        }
    }
    return captures;
}

QString fixturePath(const QString& relative)
{
    // KORVANE_TESTS_SOURCE_DIR has no fallback, so this only compiles when the macro is defined.
    return QDir::cleanPath(QStringLiteral(KORVANE_TESTS_SOURCE_DIR) + QLatin1Char('/') + relative);
}

void writeFile(const QString& path, const QByteArray& content)
{
    QVERIFY2(QDir().mkpath(QFileInfo(path).absolutePath()), qPrintable(path));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    // A failed check returns from writeFile only. write returns -1 on error, and a short write
    // also fails this check.
    QCOMPARE(file.write(content), content.size());
}

} // namespace korvane::test
