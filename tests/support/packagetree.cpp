/*
 * Makes, lists, compares and publishes folder trees for package tests. mixedBytes and
 * writeTreeFile build a source tree. publishPackage runs the packager over it. filesBelow and
 * compareTrees check an installed tree against the source. compareTrees uses QtTest macros, so on
 * the first mismatch it records a failure in the running test and returns early.
 */
#include "packagetree.h"

#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

namespace korvane::test {

QByteArray mixedBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        // Data comes in 4096-byte blocks. Every third block, starting with block 0, holds random
        // bytes; the others hold letters 'a' to 'f'. For 200000 bytes that gives 49 blocks, 17 of
        // them random. The same seed always gives the same bytes.
        const bool noisy = (i / 4096) % 3 == 0;
        bytes[i] = static_cast<char>(noisy ? generator.bounded(256) : 'a' + generator.bounded(6));
    }
    return bytes;
}

void writeTreeFile(const QString& root, const QString& path, const QByteArray& data, bool executable)
{
    const QString full = root + "/" + path;
    writeFile(full, data);
    // Adds execute permission for owner, group and others to whatever bits the file already has.
    if (executable) {
        QFile::setPermissions(
            full, QFile::permissions(full) | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    }
}

QStringList filesBelow(const QString& root)
{
    QStringList files;
    // Includes hidden files, so dotfiles are compared too. The paths are relative to root and
    // sorted, so two trees compare independently of the order in which they are walked.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(QDir(root).relativeFilePath(it.next()));
    }
    files.sort();
    return files;
}

void compareTrees(const QString& expected, const QString& actual, const QStringList& ignored)
{
    QStringList expectedFiles = filesBelow(expected);
    QStringList actualFiles = filesBelow(actual);
    // Ignored names must be relative paths as filesBelow gives them, since removeAll matches whole
    // entries.
    for (const QString& name : ignored) {
        expectedFiles.removeAll(name);
        actualFiles.removeAll(name);
    }
    QCOMPARE(actualFiles, expectedFiles);
    // With the name lists equal, each file must match in content and in its executable bit;
    // QVERIFY2 names the path whose content differs.
    for (const QString& path : expectedFiles) {
        QFile left(expected + "/" + path), right(actual + "/" + path);
        QVERIFY(left.open(QIODevice::ReadOnly) && right.open(QIODevice::ReadOnly));
        QVERIFY2(left.readAll() == right.readAll(), qPrintable(path));
        QCOMPARE(QFileInfo(actual + "/" + path).isExecutable(), QFileInfo(expected + "/" + path).isExecutable());
    }
}

bool publishPackage(const QString& source, const QString& output, const QString& version, const QString& executable,
                    const QStringList& parameters)
{
    QStringList arguments{"publish",  source,    output, "--version", version, "--executable",
                          executable, "--level", "0",    "--average", "65536", "--quiet"};
    for (const QString& parameter : parameters) {
        arguments << "--parameter=" + parameter;
    }
    QProcess packager;
    packager.start(binaryPath("tools/packager/korvane-packager"), arguments);
    // Fails on a timeout after 120 s, on a crash, or on a nonzero exit code. In each case the
    // packager's stderr is logged.
    const bool ok =
        packager.waitForFinished(120000) && packager.exitStatus() == QProcess::NormalExit && packager.exitCode() == 0;
    if (!ok) {
        qWarning().noquote() << packager.readAllStandardError();
    }
    return ok;
}

} // namespace korvane::test
