/*
 * Tests what the launcher does with packages kept outside the default library. The data-driven
 * test builds each state a killed move can leave. It fills the source folder, the staging folder
 * and the target folder with some of the four package files, sets which library the settings name,
 * writes a move journal and can hold the target's lock file. It then calls recoverInterruptedMoves
 * and checks where the package ended up. The second test sets up one package from in-memory JSON
 * in a library on another temporary directory. It renames that library away and checks that the
 * manager refuses to act on the package and creates nothing on disk.
 */
#include "localmachine.h"

#include "configuration/launcherconfigurationreader.h"
#include "configuration/launcherfilesystemhelper.h"
#include "configuration/package.h"
#include "configuration/packagebuild.h"
#include "configuration/packageconfigurationreader.h"
#include "configuration/packagelibraries.h"
#include "installation/installationmanager.h"
#include "installation/installationmove.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using korvane::launcher::EPackageStatus;
using korvane::launcher::TInstallationManager;
using korvane::launcher::TInstallationMove;
using korvane::launcher::TLauncherConfigurationReader;
using korvane::launcher::TLauncherFilesystemHelper;
using korvane::launcher::TPackageConfigurationReader;
using korvane::launcher::TPackageLibraries;

namespace {

// The nested file makes copies and removals reach subfolders; taking a prefix of this list gives a
// partial package, so a count of 1 leaves only package.json.
const QStringList PACKAGE_FILES{"package.json", "bin/game", "data/a.pak", "data/deep/b.pak"};

// Creates any missing parent folders first; a failed open makes QVERIFY fail the test and return
// early, and the file is closed when it goes out of scope.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The package's files, or the first `count` of them (a copy or removal cut short).
void writePackage(const QString& folder, qsizetype count = PACKAGE_FILES.size())
{
    // mid(0, count) keeps the first count names, and a count past the end yields all four.
    for (const QString& file : PACKAGE_FILES.mid(0, count)) {
        writeFile(folder + "/" + file, "content of " + file.toUtf8());
    }
}

// Reports true only when all four files exist with the exact content writePackage gives them; a
// missing, truncated or altered file makes it false, and extra files are not checked.
bool isWholePackage(const QString& folder)
{
    for (const QString& file : PACKAGE_FILES) {
        QFile each(folder + "/" + file);
        if (!each.open(QIODevice::ReadOnly) || each.readAll() != "content of " + file.toUtf8()) {
            return false;
        }
    }
    return true;
}

} // namespace

// What the next start makes of every state a killed move can leave: exactly one
// whole installation, in the library the user settings then name, and nothing
// of the other copy.
class TestInstallationMove : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedMove_endsWithOneInstallation_data();
    void killedMove_endsWithOneInstallation();
    void otherLibrary_isWhereThePackageStartsAndNothingElseIsTouched();

private:
    // Outlives every test so the HOME and XDG_CONFIG_HOME set below keep pointing at an existing
    // folder until the object is destroyed.
    QTemporaryDir m_home;
};

void TestInstallationMove::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Redirects whatever the code under test resolves through these variables into the temporary
    // home rather than the real user's folders.
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toUtf8());
}

void TestInstallationMove::killedMove_endsWithOneInstallation_data()
{
    // The source copy (files of 4: 0 is gone), the staging copy, the target
    // copy, whether the settings name the target, and where it must end.
    QTest::addColumn<int>("sourceFiles");
    QTest::addColumn<int>("stagedFiles");
    QTest::addColumn<int>("targetFiles");
    QTest::addColumn<bool>("switched");
    QTest::addColumn<bool>("heldByAnotherProcess");
    QTest::addColumn<QString>("expected"); // "source", "target" or "untouched"

    // Rows read as source, staging and target file counts, then whether the settings name the
    // target and whether the lock is held. For example, "copy cut short" leaves 4 source files, 2
    // staged files and no target, so recovery must keep the source and delete the staging copy.
    QTest::newRow("journal written, nothing else") << 4 << 0 << 0 << false << false << "source";
    QTest::newRow("copy cut short") << 4 << 2 << 0 << false << false << "source";
    QTest::newRow("copy whole, not yet in place") << 4 << 4 << 0 << false << false << "source";
    QTest::newRow("copy in place, not switched") << 4 << 0 << 4 << false << false << "source";
    QTest::newRow("switched, old copy whole") << 4 << 0 << 4 << true << false << "target";
    // A count of 1 leaves only package.json of the old copy, which must still be cleaned away.
    QTest::newRow("switched, old copy half removed") << 1 << 0 << 4 << true << false << "target";
    QTest::newRow("switched, old copy gone") << 0 << 0 << 4 << true << false << "target";
    // Only the target copy exists while the settings still name the source library, so recovery
    // must move the settings to the target as well.
    QTest::newRow("renamed, not switched") << 0 << 0 << 4 << false << false << "target";
    // With the lock held, recovery must leave the journal, both copies and the settings exactly as
    // they were.
    QTest::newRow("another process still moving") << 4 << 2 << 0 << false << true << "untouched";
}

void TestInstallationMove::killedMove_endsWithOneInstallation()
{
    QFETCH(int, sourceFiles);
    QFETCH(int, stagedFiles);
    QFETCH(int, targetFiles);
    QFETCH(bool, switched);
    QFETCH(bool, heldByAnotherProcess);
    QFETCH(QString, expected);

    // Two separate temporary folders keep the from and to libraries distinct for each row.
    QTemporaryDir root;
    QTemporaryDir other;
    auto filesystem = std::make_shared<TLauncherFilesystemHelper>();
    filesystem->setWritableBaseDirectory(root.path());
    const TPackageLibraries libraries(filesystem);
    const QString from = libraries.defaultLibrary();
    const QString to = TPackageLibraries::normalized(other.path());
    const QString source = from + "/Game.app";
    // The staging copy is a dot-prefixed folder beside the final target in the destination
    // library; recovery has to find it by this name.
    const QString staging = to + "/.Game.app.moving";
    const QString target = to + "/Game.app";
    if (sourceFiles > 0) {
        writePackage(source, sourceFiles);
    }
    if (stagedFiles > 0) {
        writePackage(staging, stagedFiles);
    }
    if (targetFiles > 0) {
        writePackage(target, targetFiles);
    }
    libraries.setLibraryOf("Game", switched ? to : from);
    const QString journal = libraries.journalDirectory() + "/Game.json";
    // Clears the journal folder so that only this row's journal is there to recover.
    QDir(libraries.journalDirectory()).removeRecursively();
    writeFile(journal,
              QJsonDocument(QJsonObject{{"package", "Game"}, {"directory", "Game.app"}, {"from", from}, {"to", to}})
                  .toJson());
    // tryLock(0) does not wait; the lock stays held through holder until the row's scope ends,
    // after the checks.
    QLockFile holder(to + "/Game.app.lock");
    if (heldByAnotherProcess) {
        QVERIFY(holder.tryLock(0));
    }

    TInstallationMove::recoverInterruptedMoves(filesystem);

    if (expected == "untouched") {
        QVERIFY(QFileInfo::exists(journal));
        QVERIFY(isWholePackage(source));
        QVERIFY(QFileInfo::exists(staging));
        QCOMPARE(libraries.libraryOf("Game"), from);
        return;
    }
    // In every other row exactly one whole copy must remain, the staging folder and journal must
    // be gone, and the settings must name the library holding the copy.
    const bool inTarget = expected == "target";
    QVERIFY(isWholePackage(inTarget ? target : source));
    QVERIFY(!QFileInfo::exists(inTarget ? source : target));
    QVERIFY(!QFileInfo::exists(staging));
    QCOMPARE(libraries.libraryOf("Game"), inTarget ? to : from);
    QVERIFY(!QFileInfo::exists(journal));
}

// The manager finds a package in the library the settings name (the game starts
// from there), and while that library is gone it reads Unknown and refuses
// every run and removal without creating anything anywhere.
void TestInstallationMove::otherLibrary_isWhereThePackageStartsAndNothingElseIsTouched()
{
    QTemporaryDir root;
    QTemporaryDir drive;
    auto filesystem = std::make_shared<TLauncherFilesystemHelper>();
    filesystem->setWritableBaseDirectory(root.path());
    const TPackageLibraries libraries(filesystem);
    const QString library = drive.path() + "/Games";
    // The build names the local OS and architecture so that
    // findBuildMatchingLocalArchitectureAndOS selects it; port 1 on localhost stands for a server
    // this test never reaches.
    const QJsonObject build{{"os", korvane::test::localOperatingSystemName()},
                            {"architecture", korvane::test::localArchitectureName()},
                            {"url", "game/package.json"}};
    auto configuration = std::make_shared<TLauncherConfigurationReader>(
        QJsonDocument(QJsonObject{{"packages",
                                   QJsonArray{QJsonObject{
                                       {"name", "Game"}, {"directoryname", "Game"}, {"builds", QJsonArray{build}}}}}})
            .toJson(),
        QUrl("http://127.0.0.1:1/"));
    // With empty file and chunk lists, only this manifest is written into the installed folder
    // below, and the status check then expects UpToDate.
    const QByteArray manifest = R"({"version": "3", "executable": "bin/game", "files": [], "chunks": []})";
    const auto package = configuration->packages().front();
    package->findBuildMatchingLocalArchitectureAndOS()->setPackageConfiguration(
        std::make_unique<TPackageConfigurationReader>(manifest, QByteArray(), QUrl("http://127.0.0.1:1/game/"),
                                                      QUrl("http://127.0.0.1:1/game/")));
    libraries.setLibraryOf("Game", library);
    writeFile(library + "/Game.app/package.json", manifest);

    auto network = std::make_shared<QNetworkAccessManager>();
    TInstallationManager manager(configuration, network, filesystem);
    QCOMPARE(package->localPackageStatus(), EPackageStatus::UpToDate);
    QCOMPARE(package->libraryFolder(), library);
    QVERIFY(package->isLibraryAvailable());
    QCOMPARE(manager.getPackageExecutable(package), library + "/Game.app/bin/game");

    const QString unplugged = drive.path() + "/unplugged";
    // Renaming the library folder makes it disappear the way an unplugged drive would, while the
    // settings still name it.
    QVERIFY(QDir().rename(library, unplugged));
    manager.refreshPackageStatuses();
    QCOMPARE(package->localPackageStatus(), EPackageStatus::Unknown);
    QVERIFY(!package->isLibraryAvailable());
    QSignalSpy refused(&manager, &TInstallationManager::runRefused);
    QSignalSpy started(&manager, &TInstallationManager::installationOrUpdateStarted);
    // Four actions are attempted; exactly three runRefused signals and no installation start are
    // expected.
    manager.installOrUpdatePackage(package);
    manager.verifyPackage(package);
    QVERIFY(!manager.uninstallPackage(package));
    manager.setDefaultPackage(package);
    QCOMPARE(refused.count(), 3);
    QCOMPARE(started.count(), 0);
    // Nothing may be created: the library path stays absent, the default library stays empty, and
    // the setting still names the missing library.
    QVERIFY(!QFileInfo::exists(library));
    QCOMPARE(QDir(libraries.defaultLibrary()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QCOMPARE(libraries.libraryOf("Game"), library);
}

QTEST_GUILESS_MAIN(TestInstallationMove)
#include "tst_installationmove.moc"
