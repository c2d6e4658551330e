/*
 * Tests TLauncherFilesystemHelper, which derives each launcher path from the executable's location
 * and wraps file operations. HOME points at a temporary folder and QStandardPaths test mode is on,
 * so writable locations land inside that folder, and init wipes the app data folder between tests.
 * Each test gets a fresh temporary root where makeExecutable writes a fake launcher, and a helper
 * is built from that path. The cases cover the derived places, which settings file is read, the
 * launcher link, removal, moves, backup cleanup, permissions, writes, and the account group file
 * and its copy into a package.
 */
#include "configuration/launcherfilesystemhelper.h"

#include "lockedfilefilesystem.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <stdexcept>

using korvane::launcher::TLauncherFilesystemHelper;

using korvane::test::writeFile;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file and an empty file
// compare the same.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestLauncherFilesystemHelper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void places_data();
    void places();
    void settingsFileNextToExecutableReplacesEmbedded();
    void settingsFileElsewhereInBundleIsIgnored();

    void launcherLink_data();
    void launcherLink();

    void removeFileOrDirectory();
    void removeLinkToFolderKeepsItsContent();
    void removeUndeletableFileThrows();
    void moveFromMissingSourceChangesNothing();
    void moveReplacesTarget();
    void backupDeletionIsCaseSensitive();
    void setExecutableBitsAddsExecuteForAll();
    void writeCreatesParents();

    void accountGroup_data();
    void accountGroup();
    void accountGroupCopyLandsInClientSettings();

private:
    // A fake launcher executable at root/relativePath.
    QString makeExecutable(const QString& relativePath);
    // Replaced in each init so every test starts from an empty root. Replacing the unique_ptr
    // destroys the previous QTemporaryDir, which removes its folder.
    std::unique_ptr<QTemporaryDir> m_root;
    // Lives for the whole class, because HOME is set to it only once, in initTestCase.
    QTemporaryDir m_home;
};

void TestLauncherFilesystemHelper::initTestCase()
{
    // Keep every standard location inside a throw-away home.
    QVERIFY(m_home.isValid());
    // HOME is set and XDG_DATA_HOME cleared before test mode is enabled, so every standard
    // location resolves under the temporary home.
    qputenv("HOME", m_home.path().toLocal8Bit());
    qunsetenv("XDG_DATA_HOME");
    QStandardPaths::setTestModeEnabled(true);
    // These two names become the last two folders of the writable base directory, as places
    // checks.
    QCoreApplication::setOrganizationName(QStringLiteral("Halvrin GmbH"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvane Online"));
}

void TestLauncherFilesystemHelper::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    // Removing app data keeps a packages folder, link or settings written by one test from leaking
    // into the next.
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
}

QString TestLauncherFilesystemHelper::makeExecutable(const QString& relativePath)
{
    // The script body is only a marker; no test runs it.
    const QString path = m_root->filePath(relativePath);
    writeFile(path, "#!/bin/sh\n");
    return path;
}

void TestLauncherFilesystemHelper::places_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("baseDirectory");
    // The base directory is the .app folder when the executable sits in Contents/MacOS, matched
    // regardless of case as the lower-case row shows. Otherwise it is the executable's own folder,
    // even for a MacOS folder that is not under Contents.
    QTest::newRow("bundle") << "Korvane Online.app/Contents/MacOS/Korvane Online"
                            << "Korvane Online.app";
    QTest::newRow("bundle in lower case") << "k.app/contents/macos/launcher"
                                          << "k.app";
    QTest::newRow("bare executable") << "bin/launcher"
                                     << "bin";
    QTest::newRow("MacOS folder not below Contents") << "x/MacOS/launcher"
                                                     << "x/MacOS";
}

void TestLauncherFilesystemHelper::places()
{
    QFETCH(QString, executable);
    QFETCH(QString, baseDirectory);
    const QString executablePath = makeExecutable(executable);
    // The resources directory is expected at base plus Contents/Resources in every row, even when
    // the base is not a bundle.
    const QString base = m_root->filePath(baseDirectory);
    const TLauncherFilesystemHelper helper(executablePath);

    QCOMPARE(helper.getLauncherExecutablePath(), executablePath);
    QCOMPARE(helper.getExecutableDirectory().absolutePath(), QFileInfo(executablePath).absolutePath());
    QCOMPARE(helper.getApplicationBaseDirectory().absolutePath(), base);
    QCOMPARE(helper.getBundleResourcesDirectory().absolutePath(), base + QStringLiteral("/Contents/Resources"));

    const QString appData = helper.getWritableBaseDirectory().absolutePath();
    QVERIFY2(appData.startsWith(m_home.path() + QLatin1Char('/')), qPrintable(appData));
    QVERIFY(appData.endsWith(QStringLiteral("/Halvrin GmbH/Korvane Online")));
    // The main configuration, log and link all sit directly in the writable base. The link takes
    // the executable's file name and the log adds .log to that name.
    QCOMPARE(helper.getMainConfigurationPath(), appData + QStringLiteral("/launchermetadata.json"));
    const QString name = QFileInfo(executablePath).fileName();
    QCOMPARE(helper.getLauncherLinkPath(), appData + QLatin1Char('/') + name);
    QCOMPARE(helper.getLogFilePath(), appData + QLatin1Char('/') + name + QStringLiteral(".log"));
    // The backup path is string work only: .old is appended and no file has to exist.
    QCOMPARE(helper.getFileBackupPath(QStringLiteral("/a/b.bin")), QStringLiteral("/a/b.bin.old"));

    // Calling the getter creates the folder, as the exists check shows.
    const QDir packages = helper.getOrCreatePackagesDirectory();
    QVERIFY(packages.exists());
    QCOMPARE(packages.absolutePath(), appData + QStringLiteral("/packages"));

    // No settings file anywhere near the executable: the compiled-in copy.
    QCOMPARE(helper.launcherSettings()->chunkTransportTimeOut().count(), 120000);
    // The target path is relative, and is joined with a package folder, as
    // accountGroupCopyLandsInClientSettings shows.
    QCOMPARE(helper.accountGroupTargetPath(),
             QStringLiteral("KorvaneOnlineClient_Data/Data/Settings/accountgroup.json"));
}

void TestLauncherFilesystemHelper::settingsFileNextToExecutableReplacesEmbedded()
{
    const QString executable = makeExecutable(QStringLiteral("K.app/Contents/MacOS/launcher"));
    // The file sets only the configuration URL and the account group file name, so every other
    // value has to come from somewhere other than the embedded copy.
    writeFile(m_root->filePath(QStringLiteral("K.app/Contents/MacOS/launchersettings.ini")),
              "[URLS]\nlauncherConfiguration=https://127.0.0.1/c.json\n[FILES]\naccountGroupFile=group.json\n");
    const TLauncherFilesystemHelper helper(executable);
    const auto settings = helper.launcherSettings();
    QCOMPARE(settings->configurationUrl(), QUrl(QStringLiteral("https://127.0.0.1/c.json")));
    // No merging with the compiled-in copy.
    QCOMPARE(settings->chunkTransportTimeOut().count(), 10000);
    // The unset package subdirectory comes back as an empty string.
    QCOMPARE(settings->packageSubdirectoryName(), QString());
    // A bare file name gives a path with a leading slash.
    QCOMPARE(helper.accountGroupTargetPath(), QStringLiteral("/group.json"));
}

void TestLauncherFilesystemHelper::settingsFileElsewhereInBundleIsIgnored()
{
    const QString executable = makeExecutable(QStringLiteral("K.app/Contents/MacOS/launcher"));
    // Two settings files in places the helper does not read: Contents/Resources and the bundle
    // root.
    writeFile(m_root->filePath(QStringLiteral("K.app/Contents/Resources/launchersettings.ini")),
              "[OPTIONS]\nretries=1\n");
    writeFile(m_root->filePath(QStringLiteral("K.app/launchersettings.ini")), "[OPTIONS]\nretries=1\n");
    const TLauncherFilesystemHelper helper(executable);
    // 5 retries and a 120000 ms timeout are the embedded values, so neither stray file was read.
    QCOMPARE(helper.launcherSettings()->retries(), 5);
    QCOMPARE(helper.launcherSettings()->chunkTransportTimeOut().count(), 120000);
}

void TestLauncherFilesystemHelper::launcherLink_data()
{
    QTest::addColumn<QString>("existing");
    // keptAsItWas is true only when a link already points at another launcher that exists; in
    // every other row the entry ends up as a link to this executable.
    QTest::addColumn<bool>("keptAsItWas");
    QTest::newRow("nothing there") << "none" << false;
    QTest::newRow("regular file") << "file" << false;
    QTest::newRow("folder") << "folder" << false;
    QTest::newRow("link whose target is gone") << "dangling link" << false;
    QTest::newRow("link to another launcher") << "other link" << true;
}

void TestLauncherFilesystemHelper::launcherLink()
{
    QFETCH(QString, existing);
    QFETCH(bool, keptAsItWas);
    const QString executable = makeExecutable(QStringLiteral("K.app/Contents/MacOS/launcher"));
    const QString otherLauncher = makeExecutable(QStringLiteral("Other.app/Contents/MacOS/launcher"));
    const TLauncherFilesystemHelper helper(executable);
    const QString link = helper.getLauncherLinkPath();
    // init removed the writable base, so the link's folder is created here before an entry can be
    // put in its place.
    QVERIFY(QDir().mkpath(QFileInfo(link).absolutePath()));

    if (existing == QLatin1String("file")) {
        writeFile(link, "not a link");
    } else if (existing == QLatin1String("folder")) {
        // A file written inside makes the link path a non-empty folder.
        writeFile(link + QStringLiteral("/inside"), "x");
    } else if (existing == QLatin1String("dangling link")) {
        // A link to a target that was never created.
        QVERIFY(QFile::link(m_root->filePath(QStringLiteral("gone")), link));
    } else if (existing == QLatin1String("other link")) {
        QVERIFY(QFile::link(otherLauncher, link));
    }

    // Whatever was there before, afterwards the path must be a symlink.
    helper.createSymbolicLinkToLauncherExecutable();

    const QFileInfo info(link);
    QVERIFY(info.isSymLink());
    QCOMPARE(info.symLinkTarget(), keptAsItWas ? otherLauncher : executable);
}

void TestLauncherFilesystemHelper::removeFileOrDirectory()
{
    const TLauncherFilesystemHelper helper(makeExecutable(QStringLiteral("bin/launcher")));
    const QString folder = m_root->filePath(QStringLiteral("tree"));
    // A nested tree, so removal has to be recursive.
    writeFile(folder + QStringLiteral("/a/b/c.txt"), "c");
    helper.removeFileOrDirectory(folder);
    QVERIFY(!QFileInfo::exists(folder));

    const QString file = m_root->filePath(QStringLiteral("single.txt"));
    writeFile(file, "x");
    helper.removeFileOrDirectory(file);
    QVERIFY(!QFileInfo::exists(file));

    // Removing a path that never existed must not throw; getting past this call is the check.
    helper.removeFileOrDirectory(m_root->filePath(QStringLiteral("never-there")));
}

void TestLauncherFilesystemHelper::removeLinkToFolderKeepsItsContent()
{
    const TLauncherFilesystemHelper helper(makeExecutable(QStringLiteral("bin/launcher")));
    const QString outside = m_root->filePath(QStringLiteral("outside/keep.txt"));
    writeFile(outside, "keep");
    const QString link = m_root->filePath(QStringLiteral("package/linked"));
    QVERIFY(QDir().mkpath(m_root->filePath(QStringLiteral("package"))));
    QVERIFY(QFile::link(m_root->filePath(QStringLiteral("outside")), link));

    helper.removeFileOrDirectory(link);
    // Only the link is gone, and the folder it pointed to still has its file, so removal does not
    // follow links into their targets.
    QVERIFY(!QFileInfo(link).isSymLink());
    QCOMPARE(readFile(outside), QByteArray("keep"));
}

void TestLauncherFilesystemHelper::removeUndeletableFileThrows()
{
    // Built from the same executable path. Here the removal of the file fails, as the expected
    // message and the surviving file show.
    const korvane::test::TLockedFileFilesystem helper(makeExecutable(QStringLiteral("bin/launcher")));
    const QString file = m_root->filePath(QStringLiteral("package/locked.bin"));
    writeFile(file, "x");
    QString message;
    try {
        helper.removeFileOrDirectory(file);
    } catch (const std::runtime_error& error) {
        message = QString::fromUtf8(error.what());
    }
    // The error text is the fixed prefix followed by the full path.
    QCOMPARE(message, QStringLiteral("Failed to delete file ") + file);
    QVERIFY(QFileInfo::exists(file));
}

void TestLauncherFilesystemHelper::moveFromMissingSourceChangesNothing()
{
    const TLauncherFilesystemHelper helper(makeExecutable(QStringLiteral("bin/launcher")));
    const QString target = m_root->filePath(QStringLiteral("target.bin"));
    writeFile(target, "target");
    // With no source the target keeps its content, so nothing is removed before the source is
    // found.
    helper.moveFileOrDirectory(m_root->filePath(QStringLiteral("missing.bin")), target);
    QCOMPARE(readFile(target), QByteArray("target"));
}

void TestLauncherFilesystemHelper::moveReplacesTarget()
{
    const TLauncherFilesystemHelper helper(makeExecutable(QStringLiteral("bin/launcher")));
    const QString source = m_root->filePath(QStringLiteral("source.bin"));
    const QString target = m_root->filePath(QStringLiteral("target.bin"));
    writeFile(source, "new");
    writeFile(target, "old");
    // The old target is replaced and the source is gone, so this is a move, not a copy.
    helper.moveFileOrDirectory(source, target);
    QVERIFY(!QFileInfo::exists(source));
    QCOMPARE(readFile(target), QByteArray("new"));

    // Folders move as a whole, replacing a folder in the way.
    writeFile(m_root->filePath(QStringLiteral("from/inner/x.txt")), "x");
    writeFile(m_root->filePath(QStringLiteral("to/stale.txt")), "stale");
    helper.moveFileOrDirectory(m_root->filePath(QStringLiteral("from")), m_root->filePath(QStringLiteral("to")));
    QCOMPARE(readFile(m_root->filePath(QStringLiteral("to/inner/x.txt"))), QByteArray("x"));
    // stale.txt is gone, so the old folder was replaced, not merged into.
    QVERIFY(!QFileInfo::exists(m_root->filePath(QStringLiteral("to/stale.txt"))));
}

void TestLauncherFilesystemHelper::backupDeletionIsCaseSensitive()
{
    const TLauncherFilesystemHelper helper(makeExecutable(QStringLiteral("bin/launcher")));
    const QDir folder(m_root->filePath(QStringLiteral("backups")));
    // The names cover a plain backup, a hidden one, an upper-case suffix, .old in the middle, a
    // bare name without a dot, and a folder named .old that holds a backup.
    for (const char* name : {"a.old", ".hidden.old", "b.OLD", "c.old.txt", "old", "sub.old/inside.old"}) {
        writeFile(folder.filePath(QString::fromLatin1(name)), name);
    }
    helper.deleteBackupFilesInDirectory(folder);
    // Only files in this folder whose names end in lower-case .old are deleted. The sub.old folder
    // and the file inside it survive, so subfolders are neither deleted nor searched.
    for (const char* deleted : {"a.old", ".hidden.old"}) {
        QVERIFY2(!folder.exists(QString::fromLatin1(deleted)), deleted);
    }
    for (const char* kept : {"b.OLD", "c.old.txt", "old", "sub.old/inside.old"}) {
        QVERIFY2(folder.exists(QString::fromLatin1(kept)), kept);
    }
}

void TestLauncherFilesystemHelper::setExecutableBitsAddsExecuteForAll()
{
    const TLauncherFilesystemHelper helper(makeExecutable(QStringLiteral("bin/launcher")));
    const QString file = m_root->filePath(QStringLiteral("client"));
    writeFile(file, "binary");
    // Owner read and write plus group read, with no bits at all for others.
    const QFileDevice::Permissions before = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(file, before));
    helper.setExecutableBits(file);
    const QFileDevice::Permissions after = QFile::permissions(file);
    // All three execute bits are added and the earlier bits stay.
    QVERIFY(after.testFlags(before | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    // No read bit for others appears, so only execute bits are added.
    QVERIFY(!after.testFlag(QFileDevice::ReadOther));
}

void TestLauncherFilesystemHelper::writeCreatesParents()
{
    const TLauncherFilesystemHelper helper(makeExecutable(QStringLiteral("bin/launcher")));
    const QString path = m_root->filePath(QStringLiteral("deep/er/file.json"));
    // Neither deep nor er exists; the write creates both.
    helper.writeBinaryFileWithPath(path, "{}");
    QCOMPARE(helper.loadBinaryFileIfExisting(path), QByteArray("{}"));
    // Through the shared interface too, since callers may only hold that.
    const shared::TFileSystemHelper& base = helper;
    // Through the base-class reference the write also creates its missing folder.
    base.writeBinaryFileWithPath(m_root->filePath(QStringLiteral("other/file.json")), "[]");
    QCOMPARE(helper.loadBinaryFileIfExisting(m_root->filePath(QStringLiteral("other/file.json"))), QByteArray("[]"));
}

void TestLauncherFilesystemHelper::accountGroup_data()
{
    // content null: no file at all; "<folder>": a folder where the file should be.
    QTest::addColumn<QByteArray>("content");
    // exists is the expected accountGroupSettingsExist result, true for any entry at the source
    // path, a folder included.
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QJsonObject>("expected");
    QTest::addColumn<QString>("warning");
    // With no file, the load returns this fixed object rather than an empty one.
    QTest::newRow("absent") << QByteArray() << false << QJsonObject{{"blub", "bla"}} << QString();
    QTest::newRow("group key") << QByteArray("{\"Key\": \"beta-eu\", \"Other\": 3}") << true
                               << QJsonObject{{"Key", "beta-eu"}, {"Other", 3}} << QString();
    // Broken or non-object JSON gives an empty object and a warning whose leading text is matched
    // in accountGroup.
    QTest::newRow("broken JSON") << QByteArray("{\"Key\": ") << true << QJsonObject() << "JSON parse error:";
    QTest::newRow("not an object") << QByteArray("[\"Key\"]") << true << QJsonObject()
                                   << "JSON file does not contain a valid JSON object.";
    // The expected object is filled in by accountGroup because it holds the source path, which
    // exists only at run time.
    QTest::newRow("cannot be opened") << QByteArray("<folder>") << true << QJsonObject() << "Failed to open file:";
}

void TestLauncherFilesystemHelper::accountGroup()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QFETCH(QJsonObject, expected);
    QFETCH(QString, warning);

    TLauncherFilesystemHelper helper(makeExecutable(QStringLiteral("K.app/Contents/MacOS/launcher")));
    // The source is read from Contents/Resources of the launcher's bundle.
    const QString source = m_root->filePath(QStringLiteral("K.app/Contents/Resources/accountgroup.json"));
    if (content == "<folder>") {
        QVERIFY(QDir().mkpath(source));
        // When the file cannot be opened, the result has an error key that holds the source path.
        expected = QJsonObject{{"error", source}};
    } else if (!content.isNull()) {
        writeFile(source, content);
    }
    if (!warning.isEmpty()) {
        // The warning is matched as an escaped prefix, so only its leading text has to be known.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(warning)));
    }
    QCOMPARE(helper.accountGroupSettingsExist(), exists);
    QCOMPARE(helper.loadAccountGroupSettings(), expected);
}

void TestLauncherFilesystemHelper::accountGroupCopyLandsInClientSettings()
{
    const TLauncherFilesystemHelper helper(makeExecutable(QStringLiteral("K.app/Contents/MacOS/launcher")));
    const QDir package(m_root->filePath(QStringLiteral("packages/game")));
    const QString copy = package.filePath(QStringLiteral("KorvaneOnlineClient_Data/Data/Settings/accountgroup.json"));

    // Without a source nothing happens.
    helper.copyAccountGroupSettingsToTarget(package);
    // No source means no copy, and no target folders are created.
    QVERIFY(!QFileInfo::exists(copy));

    const QString source = m_root->filePath(QStringLiteral("K.app/Contents/Resources/accountgroup.json"));
    writeFile(source, "{\"Key\": \"first\"}");
    helper.copyAccountGroupSettingsToTarget(package);
    // The copy lands at the package folder joined with the target path from places.
    QCOMPARE(readFile(copy), QByteArray("{\"Key\": \"first\"}"));

    // A later installation brings the current file, not the one copied before.
    writeFile(source, "{\"Key\": \"second\"}");
    helper.copyAccountGroupSettingsToTarget(package);
    // The second copy overwrites the first instead of being skipped.
    QCOMPARE(readFile(copy), QByteArray("{\"Key\": \"second\"}"));
}

QTEST_GUILESS_MAIN(TestLauncherFilesystemHelper)
#include "tst_launcherfilesystemhelper.moc"
