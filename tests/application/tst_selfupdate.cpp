// The launcher's self-update against packages made by the packaging tool and
// served on 127.0.0.1: in this process for the ordinary outcomes, and in a child
// process (this executable in driver mode) where the update is killed part-way.
#include "application/launcherapplication.h"
#include "application/launcherselfupdater.h"
#include "application/selfupdatestaging.h"
#include "applicationfixture.h"
#include "configuration/launcherconfigurationhandler.h"
#include "configuration/launcherconfigurationreader.h"
#include "configuration/launcherfilesystemhelper.h"
#include "configuration/launcherversion.h"
#include "configuration/packageconfigurationreader.h"
#include "contentfixture.h"
#include "logcapture.h"
#include "nginxserver.h"
#include "packagetree.h"
#include "shared/downloadpool.h"
#include "shared/qnetworkaccessmanagerwrapper.h"
#include "testhttpserver.h"
#include "testsupport.h"

#include <QtTest>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

using namespace korvane::launcher;
using namespace korvane::test;

namespace {

// Name of the launcher executable in the source trees, the published packages and each installed
// folder.
const QString EXECUTABLE = QStringLiteral("korvane-launcher");
// When set, main runs one self-update against the folder it names instead of the tests.
const char* const DRIVER_VARIABLE = "KORVANE_SELFUPDATE_DRIVER";
const char* const KILL_AT_VARIABLE = "KORVANE_SELFUPDATE_KILL_AT";

// Exit codes of one self-update attempt.
enum EOutcome
{
    // Used as event loop exit codes, returned both by runSelfUpdate and as the exit code of the
    // driver process; runDriver uses -1 and -SIGKILL for its own results, which none of these
    // values equal.
    RestartRequested = 0,
    UpdateFailed = 3,
    DiskAccessFailed = 4,
    AlreadyCurrent = 5,
    ConfigurationFailed = 6,
    Timeout = 7,
    Refused = 8,
};

// What the launcher does from loading its configuration to the end of the
// self-update, for the launcher whose executable is baseFolder/korvane-launcher.
int runSelfUpdate(const QString& baseFolder, const QString& killAt = QString())
{
    auto filesystem = std::make_shared<TLauncherFilesystemHelper>(baseFolder + "/" + EXECUTABLE);
    auto networkAccessManager = std::make_shared<QNetworkAccessManager>();
    auto pool = std::make_shared<shared::TDownloadPool>(
        6, std::make_shared<shared::QNetworkAccessManagerWrapper>(networkAccessManager));
    TLauncherConfigurationHandler handler(pool, filesystem);
    TLauncherSelfUpdater updater(networkAccessManager, filesystem);
    // Only the driver process installs the hook: the first staging step whose name starts with
    // killAt kills the process on the spot, with no cleanup, as an abrupt crash would.
    if (!killAt.isEmpty()) {
        updater.staging().setStepHook([killAt](const QString& step) {
            if (step.startsWith(killAt)) {
                std::raise(SIGKILL);
            }
        });
    }

    // The flow runs as a chain of signals: main configuration loaded, package configurations
    // loaded, then either the launcher is current or the update starts and one of the updater's
    // signals ends the loop.
    QEventLoop loop;
    QObject::connect(&handler, &TLauncherConfigurationHandler::mainConfigurationLoaded, &loop,
                     [&] { handler.loadPackageConfigurationsOfSameArchitectureAndOS(); });
    QObject::connect(&handler, &TLauncherConfigurationHandler::mainConfigurationDownloadFailed, &loop,
                     [&] { loop.exit(ConfigurationFailed); });
    QObject::connect(&handler, &TLauncherConfigurationHandler::packageConfigurationDownloadsFinished, &loop, [&] {
        // A std::runtime_error from the up-to-date check, the cleanup or the start of the update
        // ends the loop as DiskAccessFailed.
        try {
            if (TLauncherSelfUpdater::isLauncherToDate(handler.getLauncherConfiguration())) {
                updater.cleanupOldLauncherVersion();
                loop.exit(AlreadyCurrent);
            } else {
                updater.startSelfUpdate(handler.getMainConfiguration()->launcherPackage());
            }
        } catch (const std::runtime_error&) {
            loop.exit(DiskAccessFailed);
        }
    });
    QObject::connect(&updater, &TLauncherSelfUpdater::updateDownloadFinishedAndRestartRequired, &loop,
                     [&] { loop.exit(RestartRequested); });
    QObject::connect(&updater, &TLauncherSelfUpdater::updateFailed, &loop, [&] { loop.exit(UpdateFailed); });
    QObject::connect(&updater, &TLauncherSelfUpdater::updateRefused, &loop, [&] { loop.exit(Refused); });
    QObject::connect(&updater, &TLauncherSelfUpdater::diskAccessFailed, &loop, [&] { loop.exit(DiskAccessFailed); });
    // A 60 s guard, so a run that never finishes returns Timeout.
    QTimer::singleShot(60000, &loop, [&] { loop.exit(Timeout); });
    // Started only after every connection is made, so no signal can be missed.
    handler.loadMainConfiguration();
    return loop.exec();
}

QStringList chunkFiles(const QString& www)
{
    // Chunk paths are made relative to the store, then given the server path prefix, so they can
    // be used both as request paths and appended to m_www.
    QStringList chunks = filesBelow(www + "/launcher/chunks");
    for (QString& chunk : chunks) {
        chunk = "/launcher/chunks/" + chunk;
    }
    return chunks;
}

// Every entry below a folder (links not followed) with its bytes, to show that
// nothing there changed.
QStringList treeFiles(const QString& folder)
{
    QStringList entries;
    // Hidden and System are included, so dot files and symbolic links are listed as well; sorting
    // makes two snapshots comparable.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries << QDir(folder).relativeFilePath(path) + "=" + QString::fromLatin1(readFileBytes(path).toHex());
    }
    entries.sort();
    return entries;
}

} // namespace

class TestSelfUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void isLauncherToDate_data();
    void isLauncherToDate();
    void updateLandsInBaseFolderAndCleanupRemovesBackups();
    void failedDownloadKeepsRunningVersionAndNextAttemptCompletes();
    void interruptedUpdateIsCompletedByNextStart_data();
    void interruptedUpdateIsCompletedByNextStart();
    void secondProcessLeavesStagingAlone();
    void cleanupLeavesBackupsInSubfolders();
    void swapFailingHalfWayPutsLiveFolderBack();
    void swapFailingAfterTypeChangesPutsLiveFolderBack();
    void commandLineUpdatesAcrossTypeChanges();
    void craftedJournal_neverReachesOutsideThroughALink_data();
    void craftedJournal_neverReachesOutsideThroughALink();
    void signedUpdateReadsOnlyWhatTheMarkerCannotVouchFor();
    void relaunchPassesArgumentsOnInItsOwnFolder();
    void failedRelaunchShowsBoxAndEndsWithOne();

private:
    // A launcher folder holding version 1 as an earlier update left it; its
    // settings point at configurationUrl.
    QString installVersionOne(const QUrl& configurationUrl);
    // The folder must hold version 2, with nothing left of the update.
    void expectVersionTwo(const QString& base);
    void expectVersionOne(const QString& base);
    int runDriver(const QString& base, const QString& killAt = QString(),
                  const std::function<void(QProcess&)>& whileRunning = {});

    // Holds the source trees, the published store and every installed launcher folder for the
    // whole run.
    QTemporaryDir m_folder;
    TNginxServer m_nginx;
    QString m_v1, m_v2, m_www;
    // Version 1's manifest, captured before publishing version 2 overwrites package.json.
    QByteArray m_v1Manifest;
    // Chunks the version 2 publish added; tests hide the last one and stall the first one.
    QStringList m_versionTwoChunks;
    // Counts installs, so each test gets its own folder launcher-1, launcher-2 and so on.
    int m_installs = 0;
};

void TestSelfUpdate::initTestCase()
{
    m_v1 = m_folder.path() + "/v1";
    m_v2 = m_folder.path() + "/v2";
    m_www = m_folder.path() + "/www";

    // Seeds 1 to 8 give each generated file distinct content.
    const QByteArray library = mixedBytes(300 * 1024, 1);
    writeTreeFile(m_v1, EXECUTABLE, mixedBytes(80 * 1024, 2), true);
    writeTreeFile(m_v1, "lib/libkorvanecore.so", library);
    writeTreeFile(m_v1, "translations/launcher.de.qm", "de v1");
    writeTreeFile(m_v1, "lib/retired.so", mixedBytes(5000, 3));
    writeTreeFile(m_v1, "retired.txt", "gone in version 2");
    // Paths that change type: a file becomes a folder two levels deep, and a
    // folder of files (one in a subfolder) becomes a file.
    writeTreeFile(m_v1, "docs", "a file in version 1");
    writeTreeFile(m_v1, "plugins/old/a.so", mixedBytes(3000, 7));
    writeTreeFile(m_v1, "plugins/old/sub/b.so", "b");

    QByteArray executable = readFileBytes(m_v1 + "/" + EXECUTABLE);
    // Version 2 keeps most bytes of version 1: 3000 bytes are inserted into the executable and
    // 4000 bytes of the library are replaced at 100 KiB.
    executable.insert(40 * 1024, mixedBytes(3000, 4));
    writeTreeFile(m_v2, EXECUTABLE, executable, true);
    QByteArray changedLibrary = library;
    changedLibrary.replace(100 * 1024, 4000, mixedBytes(4000, 5));
    writeTreeFile(m_v2, "lib/libkorvanecore.so", changedLibrary);
    writeTreeFile(m_v2, "translations/launcher.de.qm", "de v2");
    writeTreeFile(m_v2, "translations/launcher.fr.qm", mixedBytes(20000, 6));
    writeTreeFile(m_v2, "docs/manual/en.txt", "a file in a folder in version 2");
    // Version 2 drops lib/retired.so and retired.txt and adds the French translation.
    writeTreeFile(m_v2, "plugins/old", mixedBytes(4000, 8));

    QVERIFY(publishPackage(m_v1, m_www + "/launcher", "0.0.26", EXECUTABLE));
    // Read now, since the next publish writes version 2's manifest to the same path.
    m_v1Manifest = readFileBytes(m_www + "/launcher/package.json");
    const QStringList versionOneChunks = chunkFiles(m_www);
    QVERIFY(publishPackage(m_v2, m_www + "/launcher", "0.0.28", EXECUTABLE));
    for (const QString& chunk : chunkFiles(m_www)) {
        if (!versionOneChunks.contains(chunk)) {
            m_versionTwoChunks << chunk;
        }
    }
    // At least three new chunks, so the first and last chunk used by the tests are different
    // files.
    QVERIFY(m_versionTwoChunks.size() >= 3);

    writeFile(m_www + "/hlvmetadata.json",
              FixtureConfiguration()
                  .launcher(FixturePackage("Launcher")
                                .build(localOperatingSystemName(), localArchitectureName(), "launcher/package.json"))
                  .toJson());
    // Tests that need nginx skip themselves when it is missing; the others run against
    // TestHttpServer.
    if (TNginxServer::available()) {
        QVERIFY(m_nginx.start(m_www));
    }
}

QString TestSelfUpdate::installVersionOne(const QUrl& configurationUrl)
{
    const QString base = m_folder.path() + QStringLiteral("/launcher-%1").arg(++m_installs);
    for (const QString& file : filesBelow(m_v1)) {
        // The executable bit is copied, so the installed launcher can be started.
        writeTreeFile(base, file, readFileBytes(m_v1 + "/" + file), QFileInfo(m_v1 + "/" + file).isExecutable());
    }
    // The installed manifest marks the folder as holding version 1.
    writeFile(base + "/package.json", m_v1Manifest);
    FixtureSettings settings;
    settings.configurationUrl = configurationUrl;
    settings.retries = 1;
    writeFixtureSettings(base, settings);
    return base;
}

void TestSelfUpdate::expectVersionTwo(const QString& base)
{
    // No staging folder may remain once the update is complete.
    QVERIFY(!QFileInfo::exists(base + "/" + TSelfUpdateStaging::STAGING_FOLDER_NAME));
    QStringList ignored{"package.json", "launchersettings.ini"};
    for (const QString& file : filesBelow(base)) {
        // Only .old backups directly in the base folder are ignored; they stay until the next
        // start's cleanup, and a backup in a subfolder would fail the comparison.
        if (file.endsWith(".old") && !file.contains('/')) {
            ignored << file;
        }
    }
    compareTrees(m_v2, base, ignored);
    QCOMPARE(readFileBytes(base + "/package.json"), readFileBytes(m_www + "/launcher/package.json"));
}

void TestSelfUpdate::expectVersionOne(const QString& base)
{
    QVERIFY(!QFileInfo::exists(base + "/" + TSelfUpdateStaging::STAGING_FOLDER_NAME));
    compareTrees(m_v1, base, {"package.json", "launchersettings.ini"});
}

void TestSelfUpdate::isLauncherToDate_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("current");
    QTest::newRow("same") << korvane::launcher::LAUNCHER_VERSION << true;
    // Only an exact match counts as current: a trailing blank, a lower and a higher version all
    // report an outdated launcher.
    QTest::newRow("trailing blank") << korvane::launcher::LAUNCHER_VERSION + " " << false;
    QTest::newRow("lower") << "0.0.0" << false;
    QTest::newRow("higher") << "999.0.0" << false;
    // A null version stands for no manifest; the test passes nullptr and expects the launcher to
    // count as current.
    QTest::newRow("no manifest") << QString() << true;
}

void TestSelfUpdate::isLauncherToDate()
{
    QFETCH(QString, version);
    QFETCH(bool, current);
    // Only the "no manifest" row uses a null string.
    if (version.isNull()) {
        QCOMPARE(TLauncherSelfUpdater::isLauncherToDate(nullptr), current);
        return;
    }
    const TPackageConfigurationReader manifest(fixturePackageManifest(version), QByteArray(), QUrl("http://127.0.0.1/"),
                                               QUrl("http://127.0.0.1/"));
    // Confirms the version string reached the reader unchanged, trailing blank included.
    QCOMPARE(manifest.packageVersion(), version);
    QCOMPARE(TLauncherSelfUpdater::isLauncherToDate(&manifest), current);
}

void TestSelfUpdate::updateLandsInBaseFolderAndCleanupRemovesBackups()
{
    if (!TNginxServer::available()) {
        QSKIP("nginx is not installed (scripts/setup.sh installs it)");
    }
    const QString base = installVersionOne(m_nginx.url("/hlvmetadata.json"));
    const QByteArray oldExecutable = readFileBytes(base + "/" + EXECUTABLE);

    QCOMPARE(runSelfUpdate(base), int(RestartRequested));
    expectVersionTwo(base);
    // The replaced executable and the file version 2 dropped wait beside it as
    // backups until the next start.
    QCOMPARE(readFileBytes(base + "/" + EXECUTABLE + ".old"), oldExecutable);
    QVERIFY(QFileInfo::exists(base + "/retired.txt.old"));
    // The removed top-level file gets a backup, while the file removed in lib/ leaves none.
    QVERIFY(!QFileInfo::exists(base + "/lib/retired.so.old"));

    // A fresh updater over the same folder, as the next start of the launcher would make.
    TLauncherSelfUpdater updater(std::make_shared<QNetworkAccessManager>(),
                                 std::make_shared<TLauncherFilesystemHelper>(base + "/" + EXECUTABLE));
    updater.cleanupOldLauncherVersion();
    QVERIFY(!QFileInfo::exists(base + "/" + EXECUTABLE + ".old"));
    QVERIFY(!QFileInfo::exists(base + "/retired.txt.old"));
    expectVersionTwo(base);
    QVERIFY(filesBelow(base).filter(".old").isEmpty());
}

void TestSelfUpdate::failedDownloadKeepsRunningVersionAndNextAttemptCompletes()
{
    if (!TNginxServer::available()) {
        QSKIP("nginx is not installed (scripts/setup.sh installs it)");
    }
    const QString base = installVersionOne(m_nginx.url("/hlvmetadata.json"));
    // One chunk of version 2 answers 404.
    const QString hidden = m_www + m_versionTwoChunks.last();
    QVERIFY(QFile::rename(hidden, hidden + ".hidden"));
    LogCapture log;
    const int outcome = runSelfUpdate(base);
    // Restored before any assertion, so a failed comparison cannot leave the store incomplete for
    // later tests.
    QVERIFY(QFile::rename(hidden + ".hidden", hidden));
    QCOMPARE(outcome, int(UpdateFailed));
    const auto critical = log.matching("Updating Korvane Online failed: Error");
    QCOMPARE(critical.size(), 1);
    QCOMPARE(critical.first().type, QtCriticalMsg);
    expectVersionOne(base);
    // The installed manifest must still describe version 1 after the failure.
    QCOMPARE(readFileBytes(base + "/package.json"), m_v1Manifest);

    // The second run, with every chunk present, completes the update.
    QCOMPARE(runSelfUpdate(base), int(RestartRequested));
    expectVersionTwo(base);
}

int TestSelfUpdate::runDriver(const QString& base, const QString& killAt,
                              const std::function<void(QProcess&)>& whileRunning)
{
    QProcess driver;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child is this same executable; with this variable set its main runs one self-update
    // instead of the tests.
    environment.insert(DRIVER_VARIABLE, base);
    environment.insert(KILL_AT_VARIABLE, killAt);
    driver.setProcessEnvironment(environment);
    // The child's error output goes straight to this process's error output.
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start(QCoreApplication::applicationFilePath(), {});
    if (!driver.waitForStarted(10000)) {
        return -1;
    }
    if (whileRunning) {
        // Runs while the child is alive, so a test can watch the server and kill the child.
        whileRunning(driver);
    }
    if (!driver.waitForFinished(90000)) {
        driver.kill();
        driver.waitForFinished();
        return -1;
    }
    // Both a SIGKILL raised by the step hook and QProcess::kill end as a crash exit and are
    // reported as -SIGKILL.
    return driver.exitStatus() == QProcess::CrashExit ? -SIGKILL : driver.exitCode();
}

void TestSelfUpdate::interruptedUpdateIsCompletedByNextStart_data()
{
    QTest::addColumn<QString>("killAt");
    // An empty killAt installs no hook; the test kills the child while the download waits on a
    // chunk that does not arrive.
    QTest::newRow("killed while a chunk never arrives") << QString();
    QTest::newRow("killed once the swap is recorded") << "journal written";
    QTest::newRow("killed between two moves") << "moved lib/";
    QTest::newRow("killed once a path changing type is set aside") << "set aside";
    QTest::newRow("killed before the staging is removed") << "journal removed";
}

void TestSelfUpdate::interruptedUpdateIsCompletedByNextStart()
{
    QFETCH(QString, killAt);
    // A server of our own, so that one chunk can be held back.
    TestHttpServer server;
    // Serves every file of the store at its relative path; called again before the second run to
    // undo the stall.
    const auto serveAll = [&] {
        for (const QString& file : filesBelow(m_www)) {
            server.setResponse("/" + file, TestHttpResponse::ok(readFileBytes(m_www + "/" + file)));
        }
    };
    serveAll();
    const QString stalled = m_versionTwoChunks.first();
    if (killAt.isEmpty()) {
        TestHttpResponse never = TestHttpResponse::ok(readFileBytes(m_www + stalled));
        // The 60 s delay is longer than the test waits, so the chunk never arrives during the
        // first run.
        never.delayBeforeHeadersMs = 60000;
        server.setResponse(stalled, never);
    }
    const QString base = installVersionOne(server.url("/hlvmetadata.json"));
    const QByteArray oldExecutable = readFileBytes(base + "/" + EXECUTABLE);

    const int firstRun = runDriver(base, killAt, [&](QProcess& driver) {
        if (killAt.isEmpty()) {
            // Waits until the child has asked for the stalled chunk, so it is known to be part-way
            // through the download.
            QTRY_VERIFY_WITH_TIMEOUT(server.requestCount(stalled) > 0, 30000);
            driver.kill();
        }
    });
    // Every row ends in a crash: the hook rows by the raised signal, the first row by kill.
    QCOMPARE(firstRun, -SIGKILL);
    // Whatever the moment, the launcher can start: its executable is one of the
    // two versions, whole.
    const QByteArray executable = readFileBytes(base + "/" + EXECUTABLE);
    QVERIFY(executable == oldExecutable || executable == readFileBytes(m_v2 + "/" + EXECUTABLE));
    QVERIFY(QFileInfo(base + "/" + EXECUTABLE).isExecutable());
    if (killAt.isEmpty()) {
        // Only the staged copy was written; the live folder is version 1 still.
        const QStringList staged = filesBelow(base).filter(QRegularExpression("^\\.selfupdate/"));
        QVERIFY(!staged.isEmpty());
        // The killed process's lock is left too; the next start takes it over.
        compareTrees(m_v1, base,
                     QStringList{"package.json", "launchersettings.ini", TSelfUpdateStaging::LOCK_FILE_NAME} + staged);
    }

    serveAll();
    // The next start resumes or redoes the update and ends with version 2, whichever step the
    // first run died at.
    QCOMPARE(runDriver(base), int(RestartRequested));
    expectVersionTwo(base);
}

void TestSelfUpdate::secondProcessLeavesStagingAlone()
{
    TestHttpServer server;
    for (const QString& file : filesBelow(m_www)) {
        server.setResponse("/" + file, TestHttpResponse::ok(readFileBytes(m_www + "/" + file)));
    }
    const QString base = installVersionOne(server.url("/hlvmetadata.json"));
    // Another process is in the middle of its update: its lock, its staging, and
    // the backup its swap made.
    const QString staged = TSelfUpdateStaging::STAGING_FOLDER_NAME + "/bundle/" + EXECUTABLE;
    writeTreeFile(base, staged, "half written");
    writeTreeFile(base, EXECUTABLE + ".old", "backup");
    QLockFile other(base + "/" + TSelfUpdateStaging::LOCK_FILE_NAME);
    // tryLock(0) takes the lock without waiting, so this test holds it as the other process would.
    QVERIFY(other.tryLock(0));
    const QStringList before = filesBelow(base);
    const QByteArray executable = readFileBytes(base + "/" + EXECUTABLE);

    LogCapture log;
    // With the lock held the update is refused and nothing is downloaded or moved.
    QCOMPARE(runSelfUpdate(base), int(Refused));
    QCOMPARE(log.matching("Launcher update not started: another process").size(), 1);
    TLauncherSelfUpdater(std::make_shared<QNetworkAccessManager>(),
                         std::make_shared<TLauncherFilesystemHelper>(base + "/" + EXECUTABLE))
        .cleanupOldLauncherVersion();
    // Cleanup also respects the lock: the same entries exist afterwards and the staged file and
    // executable are unchanged.
    QCOMPARE(filesBelow(base), before);
    QCOMPARE(readFileBytes(base + "/" + staged), QByteArray("half written"));
    QCOMPARE(readFileBytes(base + "/" + EXECUTABLE), executable);

    // Once the other process is gone, the next start updates and leaves no lock.
    other.unlock();
    QCOMPARE(runSelfUpdate(base), int(RestartRequested));
    expectVersionTwo(base);
    QVERIFY(!QFileInfo::exists(base + "/" + TSelfUpdateStaging::LOCK_FILE_NAME));
}

void TestSelfUpdate::cleanupLeavesBackupsInSubfolders()
{
    QTemporaryDir base;
    writeTreeFile(base.path(), EXECUTABLE, "launcher", true);
    writeTreeFile(base.path(), EXECUTABLE + ".old", "old launcher");
    writeTreeFile(base.path(), "data.old", "x");
    writeTreeFile(base.path(), "notes.OLD", "capitals stay");
    writeTreeFile(base.path(), "lib/library.so.old", "not directly in the base folder");
    // A staging without its journal is what an interrupted download leaves.
    writeTreeFile(base.path(), TSelfUpdateStaging::STAGING_FOLDER_NAME + "/bundle/" + EXECUTABLE, "half");

    TLauncherSelfUpdater updater(std::make_shared<QNetworkAccessManager>(),
                                 std::make_shared<TLauncherFilesystemHelper>(base.filePath(EXECUTABLE)));
    LogCapture log;
    updater.cleanupOldLauncherVersion();
    QCOMPARE(log.count("cleanupOldLauncherVersion"), 1);
    // Cleanup removes only lowercase .old files directly in the base folder and a staging that has
    // no journal; backups in subfolders and uppercase names stay.
    QCOMPARE(filesBelow(base.path()), QStringList({EXECUTABLE, "lib/library.so.old", "notes.OLD"}));
}

void TestSelfUpdate::swapFailingHalfWayPutsLiveFolderBack()
{
    QTemporaryDir base;
    writeTreeFile(base.path(), EXECUTABLE, "launcher 1", true);
    writeTreeFile(base.path(), "lib/core.so", "core 1");
    writeTreeFile(base.path(), "retired.txt", "retired");
    // Where the update puts a new file, the live folder has a folder with
    // content: that move fails, after the others have been made.
    writeTreeFile(base.path(), "zz/new.dat/keep", "in the way");
    const QStringList before = filesBelow(base.path());

    TSelfUpdateStaging staging{QDir(base.path())};
    // prepare must place the listed paths in the bundle, since removing retired.txt from it is
    // checked to succeed.
    staging.prepare({EXECUTABLE, "lib/core.so", "retired.txt", "zz/new.dat"});
    const QString staged = staging.stagedBundleDirectory().absolutePath();
    writeTreeFile(staged, EXECUTABLE, "launcher 2", true);
    writeTreeFile(staged, "lib/core.so", "core 2");
    writeTreeFile(staged, "lib/added.so", "added");
    QVERIFY(QFile::remove(staged + "/retired.txt"));
    writeTreeFile(staged, "zz/new.dat", "new");

    QString error;
    // The swap reports failure and names the path that blocked it.
    QVERIFY(!staging.swapIntoPlace(&error));
    QVERIFY(error.contains("zz/new.dat"));
    // Every move already made is undone: the same entries, the old contents and the executable bit
    // are back.
    QCOMPARE(filesBelow(base.path()), before);
    QCOMPARE(readFileBytes(base.filePath(EXECUTABLE)), QByteArray("launcher 1"));
    QVERIFY(QFileInfo(base.filePath(EXECUTABLE)).isExecutable());
    QCOMPARE(readFileBytes(base.filePath("lib/core.so")), QByteArray("core 1"));
    QCOMPARE(readFileBytes(base.filePath("retired.txt")), QByteArray("retired"));
}

void TestSelfUpdate::swapFailingAfterTypeChangesPutsLiveFolderBack()
{
    QTemporaryDir base;
    writeTreeFile(base.path(), EXECUTABLE, "launcher 1", true);
    writeTreeFile(base.path(), "docs", "a file");
    writeTreeFile(base.path(), "plugins/old/a.so", "a");
    writeTreeFile(base.path(), "plugins/old/sub/b.so", "b");
    const QStringList before = filesBelow(base.path());

    TSelfUpdateStaging staging{QDir(base.path())};
    // Stages every current entry of the live folder.
    staging.prepare(before);
    const QString staged = staging.stagedBundleDirectory().absolutePath();
    writeTreeFile(staged, EXECUTABLE, "launcher 2", true);
    // docs turns from a file into a folder, and plugins/old from a folder into a file.
    QVERIFY(QFile::remove(staged + "/docs"));
    writeTreeFile(staged, "docs/manual/en.txt", "now a folder");
    QVERIFY(QDir(staged + "/plugins/old").removeRecursively());
    writeTreeFile(staged, "plugins/old", "now a file");
    // Every type change has been made when the last move fails.
    QStringList steps;
    // The hook records each step name and throws when plugins/old is about to be reported moved,
    // after both type changes have been set aside.
    staging.setStepHook([&steps](const QString& step) {
        steps << step;
        if (step == "moved plugins/old") {
            throw std::runtime_error("Failed to move file plugins/old");
        }
    });

    QString error;
    QVERIFY(!staging.swapIntoPlace(&error));
    QCOMPARE(error, QString("Failed to move file plugins/old"));
    // Both type-changing paths are set aside before the failure, in this order.
    QCOMPARE(steps.filter("set aside"), QStringList({"set aside docs", "set aside plugins/old"}));
    QCOMPARE(filesBelow(base.path()), before);
    QCOMPARE(readFileBytes(base.filePath("docs")), QByteArray("a file"));
    QCOMPARE(readFileBytes(base.filePath("plugins/old/sub/b.so")), QByteArray("b"));
    QCOMPARE(readFileBytes(base.filePath(EXECUTABLE)), QByteArray("launcher 1"));
    // The staging folder is removed after the rollback.
    QVERIFY(!QFileInfo::exists(base.filePath(TSelfUpdateStaging::STAGING_FOLDER_NAME)));
}

void TestSelfUpdate::craftedJournal_neverReachesOutsideThroughALink_data()
{
    // A journal crafted by someone who could write into the launcher's folder,
    // with a symbolic link placed there: each would rename or remove a file
    // outside the folder if the link were followed.
    QTest::addColumn<QString>("journal");
    QTest::addColumn<QString>("link"); // relative to the launcher folder; points at the outside folder
    QTest::addColumn<QString>("stagedFile"); // written into the staged bundle
    QTest::newRow("removal through a link in the folder") << R"({"move": [], "remove": ["escape/victim"]})"
                                                          << "escape" << QString();
    QTest::newRow("move through a link in the folder") << R"({"move": ["escape/victim"], "remove": []})"
                                                       << "escape"
                                                       << "escape/victim";
    QTest::newRow("move from a link in the staged bundle") << R"({"move": ["taken/victim"], "remove": []})"
                                                           << ".selfupdate/bundle/taken" << QString();
    // With no journal of its own, the staging folder itself is the link, and the journal and
    // bundle sit outside.
    QTest::newRow("staging folder that is a link") << QString() << ".selfupdate" << QString();
}

void TestSelfUpdate::craftedJournal_neverReachesOutsideThroughALink()
{
    QFETCH(QString, journal);
    QFETCH(QString, link);
    QFETCH(QString, stagedFile);
    if (!TNginxServer::available()) {
        QSKIP("nginx is not installed (scripts/setup.sh installs it)");
    }
    const QString base = installVersionOne(m_nginx.url("/hlvmetadata.json"));
    QTemporaryDir outside;
    writeTreeFile(outside.path(), "victim", "outside the launcher folder");
    if (link == ".selfupdate") {
        // The staging folder itself points elsewhere, with a journal there.
        writeTreeFile(outside.path(), "swap.json", R"({"move": ["victim"], "remove": []})");
        writeTreeFile(outside.path(), "bundle/victim", "replaced");
    } else {
        writeTreeFile(base, ".selfupdate/swap.json", journal.toUtf8());
        QDir().mkpath(base + "/.selfupdate/bundle");
        if (!stagedFile.isEmpty()) {
            writeTreeFile(base + "/.selfupdate/bundle", stagedFile, "replaced");
        }
    }
    // Creates the link's parent folders, needed where the link lies inside the staging bundle.
    QDir().mkpath(QFileInfo(base + "/" + link).absolutePath());
    QVERIFY(QFile::link(outside.path(), base + "/" + link));
    // Snapshot of every entry outside, to compare after the update.
    const QStringList outsideBefore = treeFiles(outside.path());

    QTemporaryDir data;
    QProcess cli;
    // Runs the command-line self-update against the folder; --root gives it a separate data
    // folder.
    cli.start(binaryPath("tools/cli/korvane-launcher-cli"),
              {"self-update", "--launcher", base + "/" + EXECUTABLE, "--root", data.path()});
    QVERIFY(cli.waitForFinished(120000));
    const QString errors = QString::fromLocal8Bit(cli.readAllStandardError());
    // The run must still succeed: the journal is refused, not treated as fatal.
    QVERIFY2(cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0, qPrintable(errors));
    // Outside the folder nothing moved, nothing was removed, nothing replaced.
    QCOMPARE(treeFiles(outside.path()), outsideBefore);
    QCOMPARE(readFileBytes(outside.path() + "/victim"), QByteArray("outside the launcher folder"));
    // Only a journal read from inside the folder gives the refusal message; the linked staging row
    // does not require it.
    if (link != ".selfupdate") {
        QVERIFY2(errors.contains("Refusing the update journal"), qPrintable(errors));
    }
    // The journal was discarded and the ordinary update went on to version 2.
    QVERIFY(QFileInfo(base + "/docs").isDir());
    QCOMPARE(readFileBytes(base + "/translations/launcher.de.qm"), QByteArray("de v2"));
}

void TestSelfUpdate::commandLineUpdatesAcrossTypeChanges()
{
    if (!TNginxServer::available()) {
        QSKIP("nginx is not installed (scripts/setup.sh installs it)");
    }
    const QString base = installVersionOne(m_nginx.url("/hlvmetadata.json"));
    QTemporaryDir data;
    // Returns the exit code, or -1 when the run times out or does not exit normally; standard
    // output is returned through output.
    const auto selfUpdate = [&](QString& output) {
        QProcess cli;
        cli.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        cli.start(binaryPath("tools/cli/korvane-launcher-cli"),
                  {"self-update", "--launcher", base + "/" + EXECUTABLE, "--root", data.path()});
        if (!cli.waitForFinished(120000)) {
            cli.kill();
            cli.waitForFinished();
            return -1;
        }
        output = QString::fromLocal8Bit(cli.readAllStandardOutput());
        return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    };

    QString output;
    QCOMPARE(selfUpdate(output), 0);
    QVERIFY2(output.startsWith("Launcher: Updated"), qPrintable(output));
    expectVersionTwo(base);
    QVERIFY(QFileInfo(base + "/docs").isDir());
    QVERIFY(QFileInfo(base + "/plugins/old").isFile());
    // The start as the new version finds nothing to do and leaves no backup.
    QCOMPARE(selfUpdate(output), 0);
    QCOMPARE(output, QString("Launcher: UpToDate\n"));
    expectVersionTwo(base);
    QVERIFY(filesBelow(base).filter(".old").isEmpty());
}

void TestSelfUpdate::signedUpdateReadsOnlyWhatTheMarkerCannotVouchFor()
{
    QTemporaryDir folder;
    // Succeeds only if the packager finishes within 120 s with a normal exit and code 0; output,
    // when given, receives the trimmed standard output.
    const auto packager = [](const QStringList& arguments, QByteArray* output = nullptr) {
        QProcess process;
        process.start(binaryPath("tools/packager/korvane-packager"), arguments);
        const bool ok =
            process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        if (output) {
            *output = process.readAllStandardOutput().trimmed();
        }
        return ok;
    };
    const QString key = folder.filePath("release.key");
    QByteArray publicKey;
    // keygen prints the public key on standard output; it goes into the launcher's settings below.
    QVERIFY(packager({"keygen", key}, &publicKey));

    // Files of several chunks, which the installed manifest vouches for, and one
    // small file of one chunk that changes (such a file is always read).
    const QString v1 = folder.filePath("v1"), v2 = folder.filePath("v2"), www = folder.filePath("www");
    // The executable and the library have the same bytes in both versions; only version.txt
    // differs.
    for (const QString& version : {v1, v2}) {
        writeTreeFile(version, EXECUTABLE, mixedBytes(300 * 1024, 11), true);
        writeTreeFile(version, "lib/libkorvanecore.so", mixedBytes(400 * 1024, 12));
    }
    writeTreeFile(v1, "version.txt", "0.26");
    writeTreeFile(v2, "version.txt", "0.28");
    QByteArray versionOneManifest, versionOneSignature;
    for (const QString& version : {v1, v2}) {
        QVERIFY(packager({"publish", version, www + "/launcher", "--version", version == v1 ? "0.0.26" : "0.0.28",
                          "--executable", EXECUTABLE, "--level", "0", "--average", "65536", "--quiet", "--signing-key",
                          key}));
        // Captured before publishing version 2 overwrites the manifest and its signature.
        if (version == v1) {
            versionOneManifest = readFileBytes(www + "/launcher/package.json");
            versionOneSignature = readFileBytes(www + "/launcher/package.json.sig");
        }
    }
    QVERIFY(!versionOneSignature.isEmpty());
    // A signed configuration pins the manifest it names by its digest.
    QJsonObject configuration =
        QJsonDocument::fromJson(
            FixtureConfiguration()
                .launcher(FixturePackage("Launcher")
                              .build(localOperatingSystemName(), localArchitectureName(), "launcher/package.json"))
                .toJson())
            .object();
    QJsonObject launcher = configuration.value("launcher").toObject();
    QJsonArray builds = launcher.value("builds").toArray();
    QJsonObject build = builds.at(0).toObject();
    // www now holds version 2's manifest, so the configuration pins the manifest the update will
    // fetch, as a hex SHA-256 digest.
    build.insert("sha256",
                 QString::fromLatin1(
                     QCryptographicHash::hash(readFileBytes(www + "/launcher/package.json"), QCryptographicHash::Sha256)
                         .toHex()));
    builds.replace(0, build);
    launcher.insert("builds", builds);
    configuration.insert("launcher", launcher);
    writeFile(www + "/hlvmetadata.json", QJsonDocument(configuration).toJson());
    // The configuration is signed after the digest is added, so the signature covers it.
    QVERIFY(packager({"sign", www + "/hlvmetadata.json", "--signing-key", key}));
    TestHttpServer server;
    for (const QString& file : filesBelow(www)) {
        server.setResponse("/" + file, TestHttpResponse::ok(readFileBytes(www + "/" + file)));
    }

    // Version 1 as the launcher installed it: its marker with the signature beside it.
    const QString base = folder.filePath("launcher");
    for (const QString& file : filesBelow(v1)) {
        writeTreeFile(base, file, readFileBytes(v1 + "/" + file), QFileInfo(v1 + "/" + file).isExecutable());
    }
    writeFile(base + "/package.json", versionOneManifest);
    // The signature beside the installed manifest lets the launcher use the manifest's file
    // records for the installed files.
    writeFile(base + "/package.json.sig", versionOneSignature);
    FixtureSettings settings;
    settings.configurationUrl = server.url("/hlvmetadata.json");
    // The public key from keygen lets the launcher check both signatures.
    settings.publicKeys = QStringList{QString::fromLatin1(publicKey)};
    writeFixtureSettings(base, settings);

    QProcess cli;
    cli.start(binaryPath("tools/cli/korvane-launcher-cli"),
              {"self-update", "--launcher", base + "/" + EXECUTABLE, "--root", folder.filePath("data"), "--verbose"});
    QVERIFY(cli.waitForFinished(120000));
    const QString log = QString::fromLocal8Bit(cli.readAllStandardError());
    QVERIFY2(cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0, qPrintable(log));
    QVERIFY(log.contains("installOrUpdatePackage scan: fast"));
    QStringList read;
    // Collects every file path the verbose log shows as hashed from disk; only the changed
    // single-chunk file may appear.
    static const QRegularExpression hashing(QStringLiteral("hashing file on disk\\s+\"([^\"]+)\""));
    for (const QRegularExpressionMatch& match : hashing.globalMatch(log)) {
        read << match.captured(1);
    }
    QCOMPARE(read, QStringList{"version.txt"});
    // Backups of what was replaced wait beside it for the next start.
    QStringList ignored{"package.json", "package.json.sig", "launchersettings.ini"};
    // Top-level backups are ignored, as they remain until the next start.
    ignored << filesBelow(base).filter(QRegularExpression("^[^/]+\\.old$"));
    compareTrees(v2, base, ignored);
}

void TestSelfUpdate::relaunchPassesArgumentsOnInItsOwnFolder()
{
    // The sample client stands in for the new launcher: it reports how it was started.
    QTemporaryDir folder;
    const QString relaunched = folder.filePath("bin/korvane-launcher");
    QVERIFY(QDir().mkpath(folder.filePath("bin")));
    // Copied under the launcher's executable name, so the relaunch starts it as it would the new
    // launcher.
    QVERIFY(QFile::copy(binaryPath("tools/sampleclient/KorvaneOnlineClient"), relaunched));
    const QString report = folder.filePath("report.json");
    // Tells the sample client where to write its report; unset again right after the relaunch so
    // later processes do not inherit it.
    qputenv("KORVANE_SAMPLECLIENT_REPORT", report.toUtf8());

    LogCapture log;
    qint64 pid = 0;
    // The first argument is the old program path, which is not passed on.
    QVERIFY(TLauncherSelfUpdater::relaunch(relaunched,
                                           {"/old/place/korvane-launcher", "--first-launch", "-u", "-s", "--patch",
                                            "/games/client", "--skip-selfupdate", "--restart-after-self-update", "-l",
                                            "--emulate-maintenance", "--Skip-selfupdate"},
                                           &pid));
    qunsetenv("KORVANE_SAMPLECLIENT_REPORT");
    QVERIFY(pid > 0);
    QTRY_VERIFY_WITH_TIMEOUT(QJsonDocument::fromJson(readFileBytes(report)).isObject(), 20000);
    const QJsonObject started = QJsonDocument::fromJson(readFileBytes(report)).object();
    // Expected: -u, --patch with its value, --emulate-maintenance and the differently cased
    // --Skip-selfupdate keep their order; --first-launch, -s and -l are dropped; --skip-selfupdate
    // and --restart-after-self-update appear once, at the end.
    QCOMPARE(started.value("arguments").toArray().toVariantList(),
             QVariantList({"-u", "--patch", "/games/client", "--emulate-maintenance", "--Skip-selfupdate",
                           "--skip-selfupdate", "--restart-after-self-update"}));
    // The relaunched process runs in its own executable's folder.
    QCOMPARE(started.value("workingDirectory").toString(), QFileInfo(relaunched).absolutePath());
    QCOMPARE(log.count("onSelfUpdateFinishedAndRestartRequired: spawning \"" + relaunched + "\" in \"" +
                       QFileInfo(relaunched).absolutePath() + "\" with args"),
             1);
    QCOMPARE(log.count(QStringLiteral("Launcher restart spawned, pid= %1").arg(pid)), 1);
}

void TestSelfUpdate::failedRelaunchShowsBoxAndEndsWithOne()
{
    auto* application = TLauncherApplication::Instance;
    QString boxText;
    // Closes the box as a player would.
    QTimer closer;
    // Polls every 50 ms for a modal message box, records its text and closes it, as a player
    // would.
    connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxText = box->text();
            box->close();
        }
    });
    closer.start(50);
    LogCapture log;
    // A nonexistent path makes the detached start fail, so the application shows the box and exits
    // with 1.
    QTimer::singleShot(0, [&] { application->restartAfterSelfUpdate("/nonexistent/korvane-launcher"); });
    QTimer::singleShot(20000, [&] { application->exit(99); });
    // The 20000 ms guard would exit with 99, so 1 shows that the failure path ended the loop.
    QCOMPARE(application->exec(), 1);
    QVERIFY(!boxText.isEmpty());
    const auto critical = log.matching(
        "Launcher restart failed: QProcess::startDetached returned false for \"/nonexistent/korvane-launcher\"");
    QCOMPARE(critical.size(), 1);
    QCOMPARE(critical.first().type, QtCriticalMsg);
}

int main(int argc, char** argv)
{
    // In driver mode a plain QCoreApplication is enough, and the EOutcome value becomes the
    // process exit code.
    if (qEnvironmentVariableIsSet(DRIVER_VARIABLE)) {
        // One start of the launcher's self-update, as a process a test can kill.
        QCoreApplication application(argc, argv);
        return runSelfUpdate(qEnvironmentVariable(DRIVER_VARIABLE), qEnvironmentVariable(KILL_AT_VARIABLE));
    }
    QTemporaryDir home;
    // Done before the application is built, so its settings stay inside the temporary directory.
    useThrowAwayHome(home.path());
    TLauncherApplication application(argc, argv);
    TestSelfUpdate test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_selfupdate.moc"
