/*
 * Tests for TFileSystemHelper and a few free helpers beside it: joining path parts, keeping a
 * relative path inside a base folder, reading, writing, copying and deleting files, creating
 * folders, listing a folder, and the exact texts of the std::runtime_error they throw. One
 * QTemporaryDir and one helper live as long as the test object, so each test function uses its own
 * file names inside that folder. Data-driven cases pair a _data function that adds the rows with a
 * test that reads each row through QFETCH. errorText turns a throwing call into its message, so
 * expected texts compare as plain strings.
 */
#include "shared/filesystemhelper.h"
#include "shared/sha256.h"

#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using shared::TFileSystemHelper;

using korvane::test::writeFile;

namespace {

// Runs the action and returns the UTF-8 text of the std::runtime_error it throws, or an empty
// string when it returns normally; an exception of any other type escapes this function.
QString errorText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::runtime_error& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

} // namespace

class TestFileSystemHelper : public QObject
{
    Q_OBJECT

private slots:
    void combinePath_data();
    void combinePath();
    void cleanedPathStaysInsideBase_data();
    void cleanedPathStaysInsideBase();
    void cleanedPathOfRelativeBaseIsAbsolute();
    void containedPathIsStrictlyInsideOrEmpty_data();
    void containedPathIsStrictlyInsideOrEmpty();

    void loadReturnsContentOrEmpty();
    void loadRegularFileReadsOnlyRegularFilesOfBoundedSize_data();
    void loadRegularFileReadsOnlyRegularFilesOfBoundedSize();
    void writeReplacesContent();
    void writeIntoMissingFolderThrowsOpenError();
    void ioErrorTexts();
    void deleteMissingFileThrows();
    void copyDoesNotOverwrite();
    void getOrCreateDirectoryCreatesParents();
    void getOrCreateDirectoryFailureThrows();
    void listingSkipsFoldersAndHiddenFiles();
    void existence();

private:
    // Created once for the whole test object and removed with it, so files left by one test
    // function are still there in the next.
    QTemporaryDir m_temporary;
    TFileSystemHelper m_helper;
};

void TestFileSystemHelper::combinePath_data()
{
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QString>("expected");
    // Parts are joined with '/' and are never trimmed or merged: "a/", "/b " and "c" give "a/" +
    // "/" + "/b " + "/" + "c", that is "a///b /c", and an empty first part gives a leading slash.
    QTest::newRow("two parts") << QStringList{"a", "b"} << "a/b";
    QTest::newRow("no parts") << QStringList{} << "";
    QTest::newRow("empty first part") << QStringList{"", "x"} << "/x";
    QTest::newRow("parts kept as given") << QStringList{"a/", "/b ", "c"} << "a///b /c";
}

void TestFileSystemHelper::combinePath()
{
    QFETCH(QStringList, parts);
    QFETCH(QString, expected);
    QCOMPARE(m_helper.combinePath(std::vector<QString>(parts.begin(), parts.end())), expected);
}

// Every row expects a result at or under the base. When the relative path climbs out, the rows
// expect only its last name under the base (y.dat, x, base2, dir, file), or the base itself when
// no name is left ("..", "../../").
void TestFileSystemHelper::cleanedPathStaysInsideBase_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "/base"
                           << "dir/file.dat"
                           << "/base/dir/file.dat";
    QTest::newRow("inner dot-dot") << "/base"
                                   << "sub/../file"
                                   << "/base/file";
    QTest::newRow("doubled separators") << "/base/"
                                        << "a//b"
                                        << "/base/a/b";
    QTest::newRow("parent") << "/base"
                            << "../file"
                            << "/base/file";
    QTest::newRow("far up") << "/p/base"
                            << "../../x/y.dat"
                            << "/p/base/y.dat";
    QTest::newRow("parent dir with slash") << "/base"
                                           << "../dir/"
                                           << "/base/dir";
    // A leading slash in the relative part does not reach the root; the whole path lands under the
    // base.
    QTest::newRow("absolute is taken as relative") << "/p/base"
                                                   << "/etc/passwd"
                                                   << "/p/base/etc/passwd";
    // /p/base2 starts with the text "/p/base" but is still outside, so containment cannot be a
    // plain string-prefix test.
    QTest::newRow("sibling with base as prefix") << "/p/base"
                                                 << "../base2/x"
                                                 << "/p/base/x";
    QTest::newRow("sibling with base as prefix, dir") << "/p/base"
                                                      << "../base2/"
                                                      << "/p/base/base2";
    QTest::newRow("only dot-dot") << "/p/base"
                                  << ".."
                                  << "/p/base";
    QTest::newRow("dot-dot with slash") << "/p/base"
                                        << "../../"
                                        << "/p/base";
    QTest::newRow("down then out") << "/p/base"
                                   << "a/../../base2/x"
                                   << "/p/base/x";
}

void TestFileSystemHelper::cleanedPathStaysInsideBase()
{
    QFETCH(QString, base);
    QFETCH(QString, relative);
    QFETCH(QString, expected);
    QCOMPARE(m_helper.getCleanedFullPathRelativeTo(QDir(base), relative), expected);
}

// The base here is /p/base. Unlike the cleaned variant, a path that is not strictly inside gives
// an empty string instead of being clamped.
void TestFileSystemHelper::containedPathIsStrictlyInsideOrEmpty_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "dir/file.dat"
                           << "/p/base/dir/file.dat";
    QTest::newRow("inner dot-dot") << "sub/../file"
                                   << "/p/base/file";
    QTest::newRow("absolute is taken as relative") << "/etc/passwd"
                                                   << "/p/base/etc/passwd";
    QTest::newRow("empty") << ""
                           << "";
    // Paths that resolve to the base itself ("./", "a/b/../..", "../base") are not strictly inside
    // and give empty.
    QTest::newRow("dot") << "./"
                         << "";
    QTest::newRow("down and up") << "a/b/../.."
                                 << "";
    QTest::newRow("out and back to the base") << "../base"
                                              << "";
    // Ends inside the base but leaves it on the way, and is still refused.
    QTest::newRow("out and back in") << "../base/x"
                                     << "";
    QTest::newRow("out") << "../../x/y.dat"
                         << "";
    QTest::newRow("sibling with base as prefix") << "../base2/x"
                                                 << "";
}

void TestFileSystemHelper::containedPathIsStrictlyInsideOrEmpty()
{
    QFETCH(QString, relative);
    QFETCH(QString, expected);
    QCOMPARE(m_helper.getContainedFullPathRelativeTo(QDir("/p/base"), relative), expected);
}

// A relative base is resolved against the current working folder, so the expected value is built
// the same way at run time.
void TestFileSystemHelper::cleanedPathOfRelativeBaseIsAbsolute()
{
    const QString result = m_helper.getCleanedFullPathRelativeTo(QDir(QStringLiteral("rel")), QStringLiteral("f"));
    QCOMPARE(result, QDir::cleanPath(QDir::current().absoluteFilePath(QStringLiteral("rel/f"))));
}

// An empty result stands for a missing file, an empty file and a folder alike, so callers cannot
// tell them apart from the result.
void TestFileSystemHelper::loadReturnsContentOrEmpty()
{
    const QString path = m_temporary.filePath(QStringLiteral("load.bin"));
    QVERIFY(m_helper.loadBinaryFileWithPathIfExisting(path).isEmpty());
    writeFile(path, QByteArray());
    QVERIFY(m_helper.loadBinaryFileWithPathIfExisting(path).isEmpty());
    // The length is given explicitly so the leading NUL byte does not end the literal: 3 control
    // bytes plus "binary" make 9.
    const QByteArray content("\0\1\2binary", 9);
    writeFile(path, content);
    QCOMPARE(m_helper.loadBinaryFileWithPathIfExisting(path), content);
    // A folder cannot be opened as a file: empty, no exception.
    QVERIFY(m_helper.loadBinaryFileWithPathIfExisting(m_temporary.path()).isEmpty());
}

// Each row puts a different kind of entry at the path being read; the limit passed in the test is
// 16 bytes.
void TestFileSystemHelper::loadRegularFileReadsOnlyRegularFilesOfBoundedSize_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("content");
    // Holds only the start of the expected reason, because the rest of the text may vary.
    QTest::addColumn<QString>("refusal"); // empty: read (or missing)

    QTest::newRow("regular file") << "file" << QByteArray("0123456789") << "";
    QTest::newRow("regular file at the limit") << "file" << QByteArray(16, 'x') << "";
    // 17 bytes is one past the limit of 16, so the read is refused even though the entry is a
    // regular file.
    QTest::newRow("regular file past the limit") << "file" << QByteArray(17, 'x') << "has 17 bytes";
    QTest::newRow("missing") << "missing" << QByteArray() << "";
    QTest::newRow("FIFO") << "fifo" << QByteArray() << "is a FIFO";
    QTest::newRow("link to /dev/zero") << "link /dev/zero" << QByteArray() << "is a symbolic link";
    QTest::newRow("link to a regular file") << "link file" << QByteArray() << "is a symbolic link";
    QTest::newRow("device") << "device" << QByteArray() << "is a device";
    QTest::newRow("folder") << "folder" << QByteArray() << "is a folder";
}

// Whatever stands where a kept file belongs, reading it ends at once: nothing
// blocks (FIFO), nothing is endless (/dev/zero) and no link is followed.
void TestFileSystemHelper::loadRegularFileReadsOnlyRegularFilesOfBoundedSize()
{
    QFETCH(QString, entry);
    QFETCH(QByteArray, content);
    QFETCH(QString, refusal);
    // A fresh folder for each row, since every row creates kept.json as a different kind of entry.
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("kept.json"));
    const QString other = directory.filePath(QStringLiteral("other.json"));
    // Gives the "link file" row a real regular file to point at, so the refusal comes from the
    // link itself and not from a broken target.
    writeFile(other, "other");
    if (entry == "file") {
        writeFile(path, content);
    } else if (entry == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (entry == "link /dev/zero") {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else if (entry == "link file") {
        QVERIFY(QFile::link(other, path));
    } else if (entry == "device") {
        // A device node of the package folder (made by root) is not opened either.
        if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 5)) != 0) {
            // Creating device nodes usually needs privileges, so the row is skipped rather than
            // failed where that is denied.
            QSKIP("cannot create a device node here");
        }
    } else if (entry == "folder") {
        // A folder named like a file, kept.json.
        QVERIFY(QDir().mkpath(path));
    }

    // Preset to a non-empty value so the check after a successful read proves the helper clears
    // the reason.
    QString reason = QStringLiteral("unset");
    // A refused entry must give an empty result; a missing entry also gives empty, since its
    // content column is empty.
    QCOMPARE(m_helper.loadRegularFileIfExisting(path, 16, &reason), refusal.isEmpty() ? content : QByteArray());
    if (refusal.isEmpty()) {
        QCOMPARE(reason, QString());
    } else {
        // QVERIFY2 prints the actual reason when the prefix does not match.
        QVERIFY2(reason.startsWith(refusal), qPrintable(reason));
    }
    // Hashing is expected to succeed only for a regular file, including the one past the 16-byte
    // limit, which the hash does not bound.
    QCOMPARE(shared::TSha256Helper::hashFile(path).isEmpty(), entry != "file");
}

// Writing shorter content after longer content must truncate, and writing nothing must leave a
// file of size 0.
void TestFileSystemHelper::writeReplacesContent()
{
    const QString path = m_temporary.filePath(QStringLiteral("write.bin"));
    m_helper.writeBinaryFileWithPath(path, QByteArray("a much longer first content"));
    m_helper.writeBinaryFileWithPath(path, QByteArray("short"));
    QCOMPARE(m_helper.loadBinaryFileWithPathIfExisting(path), QByteArray("short"));
    m_helper.writeBinaryFileWithPath(path, QByteArray());
    QCOMPARE(QFileInfo(path).size(), 0);
}

// The missing parent folder is not created by the write; the open fails and the message carries
// the full path.
void TestFileSystemHelper::writeIntoMissingFolderThrowsOpenError()
{
    const QString path = m_temporary.filePath(QStringLiteral("missing/file.bin"));
    QCOMPARE(errorText([&] { m_helper.writeBinaryFileWithPath(path, "x"); }),
             QStringLiteral("I/O error on file '%1': Could not open file.").arg(path));
}

// The file is never opened at first, so its status has no error and throwRuntimeErrorOnErrorStatus
// returns without throwing.
void TestFileSystemHelper::ioErrorTexts()
{
    QFile file(m_temporary.filePath(QStringLiteral("device.bin")));
    QCOMPARE(errorText([&] { shared::throwRuntimeErrorOnErrorStatus(file); }), QString());
    // The non-ASCII message checks that the text survives the UTF-8 round trip through what().
    QCOMPARE(errorText([&] { shared::throwRuntimeError(file, QStringLiteral("Späť")); }),
             QStringLiteral("I/O error on file '%1': Späť").arg(file.fileName()));
    // device.bin does not exist, so the read-only open fails and leaves an error on the QFile that
    // the next call turns into its message.
    QVERIFY(!file.open(QIODevice::ReadOnly));
    QCOMPARE(errorText([&] { shared::throwRuntimeErrorOnErrorStatus(file); }),
             QStringLiteral("I/O error on file '%1': %2").arg(file.fileName(), file.errorString()));
}

void TestFileSystemHelper::deleteMissingFileThrows()
{
    const QString path = m_temporary.filePath(QStringLiteral("delete.bin"));
    writeFile(path, "x");
    m_helper.deleteFileWithPath(path);
    QVERIFY(!QFile::exists(path));
    // The second delete finds nothing and throws; this message puts no quotes around the path.
    QCOMPARE(errorText([&] { m_helper.deleteFileWithPath(path); }), QStringLiteral("Failed to delete file ") + path);
}

void TestFileSystemHelper::copyDoesNotOverwrite()
{
    const QString source = m_temporary.filePath(QStringLiteral("copy-source"));
    const QString target = m_temporary.filePath(QStringLiteral("copy-target"));
    writeFile(source, "first");
    m_helper.copyFileWithPath(source, target);
    QCOMPARE(m_helper.loadBinaryFileWithPathIfExisting(target), QByteArray("first"));
    writeFile(source, "second");
    // The target already exists, so the second copy keeps "first" and reports nothing.
    m_helper.copyFileWithPath(source, target);
    QCOMPARE(m_helper.loadBinaryFileWithPathIfExisting(target), QByteArray("first"));
    // A missing source is not reported either.
    m_helper.copyFileWithPath(m_temporary.filePath(QStringLiteral("nothing")), m_temporary.filePath("copy-none"));
    QVERIFY(!QFile::exists(m_temporary.filePath(QStringLiteral("copy-none"))));
}

// Creates every missing parent, and a second call on the folder that now exists succeeds instead
// of throwing.
void TestFileSystemHelper::getOrCreateDirectoryCreatesParents()
{
    const QString path = m_temporary.filePath(QStringLiteral("made/of/parents"));
    const QDir created = m_helper.getOrCreateDirectory(path);
    QVERIFY(created.exists());
    QCOMPARE(created.absolutePath(), path);
    QVERIFY(m_helper.getOrCreateDirectory(path).exists());
}

// A regular file stands where a parent folder must go, so creation fails; the message shows the
// path with native separators.
void TestFileSystemHelper::getOrCreateDirectoryFailureThrows()
{
    const QString blocker = m_temporary.filePath(QStringLiteral("blocker"));
    writeFile(blocker, "a file where a folder should go");
    const QString path = blocker + QStringLiteral("/sub");
    QCOMPARE(errorText([&] { m_helper.getOrCreateDirectory(path); }),
             QStringLiteral("Failed to create folder: '%1'.").arg(QDir::toNativeSeparators(path)));
}

// Only visible regular files directly in the folder are listed: the subfolder, its nested file and
// the dot file are all left out.
void TestFileSystemHelper::listingSkipsFoldersAndHiddenFiles()
{
    const QString folder = m_temporary.filePath(QStringLiteral("listing"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/subfolder")));
    writeFile(folder + QStringLiteral("/one.txt"), "1");
    writeFile(folder + QStringLiteral("/three.bin"), "333");
    writeFile(folder + QStringLiteral("/.hidden"), "hidden");
    writeFile(folder + QStringLiteral("/subfolder/nested.txt"), "nested");

    QMap<QString, quint64> found;
    for (const shared::TLocalFileInfo& info : m_helper.getListOfFilesForDirectory(folder)) {
        // The complete path of each entry is the folder, a '/' and its local name.
        QCOMPARE(info.getCompleteFilepath(), folder + QLatin1Char('/') + info.getLocalFilename());
        found.insert(info.getLocalFilename(), info.getSize());
    }
    // Sizes are byte counts of the written contents: "1" is 1 byte, "333" is 3.
    const QMap<QString, quint64> expected{{QStringLiteral("one.txt"), 1}, {QStringLiteral("three.bin"), 3}};
    QCOMPARE(found, expected);
    // A missing folder gives an empty list rather than an exception.
    QVERIFY(m_helper.getListOfFilesForDirectory(m_temporary.filePath(QStringLiteral("absent"))).empty());
}

void TestFileSystemHelper::existence()
{
    const QString file = m_temporary.filePath(QStringLiteral("exists.txt"));
    writeFile(file, "x");
    QVERIFY(m_helper.fileExists(file));
    // fileExists is also true for a folder, while directoryExists is false for a path that is not
    // there.
    QVERIFY(m_helper.fileExists(m_temporary.path()));
    QVERIFY(!m_helper.fileExists(file + QStringLiteral(".no")));
    QVERIFY(m_helper.directoryExists(m_temporary.path()));
    QVERIFY(!m_helper.directoryExists(m_temporary.filePath(QStringLiteral("nope"))));
}

// Runs the tests with a QCoreApplication only, with no GUI.
QTEST_GUILESS_MAIN(TestFileSystemHelper)
#include "tst_filesystemhelper.moc"
