// The headless command line against a real nginx on 127.0.0.1: installs,
// updates, verifies and removes packages made by the packaging tool, each
// command in its own process, and resumes an install killed half-way.
#include "localmachine.h"
#include "nginxserver.h"
#include "packagepublisher.h"
#include "samplepackage.h"
#include "testsupport.h"
#include "treecompare.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace korvane::test;
using korvane::packaging::TSamplePackage;

namespace {

// Entries the launcher itself keeps inside an installed package folder; a test below checks that
// "default" appears after an install. Tree comparisons and the hard-link copy skip them, so only
// the published files are compared or linked.
const QStringList MARKER_FILES{"package.json", "partial-package.json", "assets.json", "default"};

// Outcome of one command-line process as run() collects it; exitCode stays -1 after a time-out or
// a crash, a value that none of the expected exit codes in these tests can match.
struct TCliResult
{
    int exitCode = -1;
    QString output;
    QString errors;
};

// Builds one catalogue entry with a single build for the machine running the test, so the launcher
// always finds a build that matches. The tests pass manifest paths such as sample/v1.json, which
// lie under the same web root as the configuration documents. Passing automatic as false gives an
// entry that a plain install skips.
QJsonObject package(const QString& name, const QString& manifestUrl, bool automatic = true)
{
    return QJsonObject{
        {"name", name},
        {"directoryname", name},
        {"installautomatically", automatic},
        {"builds",
         QJsonArray{QJsonObject{
             {"os", localOperatingSystemName()}, {"architecture", localArchitectureName()}, {"url", manifestUrl}}}}};
}

// Writes {"packages": [...]} to a path under the web root, keeping the order of the list;
// duplicates are written as given, which is how the 1001-entry catalogue is built.
void writeConfiguration(const QString& path, const QList<QJsonObject>& packages)
{
    QJsonArray array;
    for (const QJsonObject& each : packages) {
        array.append(each);
    }
    writeFile(path, QJsonDocument(QJsonObject{{"packages", array}}).toJson());
}

// Same files with the same bytes as the source tree, the launcher's markers left out.
bool sameTree(const QString& expected, const QString& actual)
{
    // Passes MARKER_FILES as exclusions, so a staged source tree compares equal to an installed
    // folder that also holds the launcher's markers.
    return korvane::test::sameTree(expected, actual, MARKER_FILES);
}

// Returns an empty array when the file cannot be opened, so a before-and-after comparison of a
// missing file still compares equal.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Test data that depends only on size and seed: the same arguments give the same bytes, so later
// versions and repeated publishes get identical content. Each generated 32-bit value fills four
// bytes, lowest byte first, and the inner bound stops early when size is not a multiple of 4.
QByteArray mixedBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; i += 4) {
        const quint32 value = generator.generate();
        // The data alternates in 8 KiB blocks: i from 0 to 8188 gives block 0, which is noisy; i
        // from 8192 to 16380 gives block 1, which holds letters; from i = 16384 the bytes are
        // noisy again.
        const bool noisy = (i / 8192) % 2 == 0;
        for (int k = 0; k < 4 && i + k < size; ++k) {
            // In noisy blocks the cast keeps byte k of value. In letter blocks the low two bits of
            // that byte pick 'a' to 'd'; for example, a byte of 0x37 gives 0x37 % 4 = 3, which is
            // 'd'.
            bytes[i + k] = static_cast<char>(noisy ? (value >> (8 * k)) : 'a' + (value >> (8 * k)) % 4);
        }
    }
    return bytes;
}

} // namespace

// Each test runs the CLI binary as separate processes against documents that the web server serves
// from m_www. initTestCase stages and publishes the sample versions once, and init gives every
// test a fresh root folder and the default settings.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void samplePackage_installUpdateVerifyUninstall();
    void errors_haveTheirExitCodes();
    void unreadableManifest_leavesInstalledPackageAlone();
    void update_leavesHardLinkedBackupAlone();
    void corruptManifest_failsTheRun_data();
    void corruptManifest_failsTheRun();
    void twoPackages_installedAtOnce();
    void killedInstall_isPartiallyInstalledThenCompletes();
    void interruptedInstall_pausesAndSaysHowToResume();
    void secondCommandLine_refusedWhileFirstRuns();
    void specialFiles_endWithClearOutcome_data();
    void specialFiles_endWithClearOutcome();
    void fastUpdate_readsFilesChangedSinceInstalled();
    void localUrls_areNeverFetched_data();
    void localUrls_areNeverFetched();

private:
    // Publishes the large package at most once per version, points config1.json at it and limits
    // downloads to one at a time; returns the source folder to compare against.
    QString publishBigPackage(const QString& version = "1");
    // Starts an install of Big asynchronously and returns true only while it is part-way through;
    // the caller then owns the still-running process.
    bool startAndCatchHalfWay(QProcess& cli, QByteArray* progress = nullptr) const;
    // Runs one command to completion, always adding the per-test root and the shared settings
    // file.
    TCliResult run(const QStringList& arguments, const QString& configuration = QString()) const;
    // Rewrites the shared settings file; an empty configurationUrl means the server's
    // /config1.json.
    void writeSettings(int maxConcurrentDownloads, const QString& configurationUrl = QString());
    // The CLI installs a package under <root>/packages/<name>.app, following packages=packages in
    // the settings and directoryname in the catalogue; the lock file sits beside that folder, with
    // ".lock" appended to its name.
    QString installed(const QString& name) const { return m_root->path() + "/packages/" + name + ".app"; }

    // Lives for the whole run: it holds the staged versions, the web root, the settings file and
    // the big package's source, so anything published once stays served for later tests.
    QTemporaryDir m_folder;
    // Recreated by init before each test; replacing it deletes the previous root, together with
    // its installations, locks and markers.
    std::unique_ptr<QTemporaryDir> m_root;
    TNginxServer m_nginx;
    // Web root, the expected trees of sample versions 1 and 2, and the settings path, all set once
    // in initTestCase.
    QString m_www, m_v1, m_v2, m_settings;
};

void TestCli::initTestCase()
{
    // Without the web server the whole test case is skipped, not failed.
    if (!TNginxServer::available()) {
        QSKIP("nginx is not installed (scripts/setup.sh installs it)");
    }
    m_www = m_folder.path() + "/www";
    m_v1 = m_folder.path() + "/v1";
    m_v2 = m_folder.path() + "/v2";
    const QString client = binaryPath("tools/sampleclient/KorvaneOnlineClient");
    // The staged trees are what an installed Sample must equal for each version.
    TSamplePackage::stage(client, m_v1, "1");
    TSamplePackage::stage(client, m_v2, "2");
    TSamplePackage::publish(client, m_www + "/sample", "1", 1);
    // The second publish writes package.json again, so the version 1 manifest has to be copied
    // aside between the two publishes; from then on sample/v1.json and sample/package.json serve
    // the two versions.
    QVERIFY(QFile::copy(m_www + "/sample/package.json", m_www + "/sample/v1.json"));
    TSamplePackage::publish(client, m_www + "/sample", "2", 1);
    // The server starts only after everything is published; if it fails to start, the test case
    // stops here.
    QVERIFY(m_nginx.start(m_www));
    m_settings = m_folder.path() + "/settings/launchersettings.ini";
}

void TestCli::init()
{
    // The old temporary root is deleted as the pointer is replaced, so no test sees another test's
    // installation.
    m_root = std::make_unique<QTemporaryDir>();
    // Four concurrent downloads and config1.json by default; tests that need other values call
    // writeSettings again.
    writeSettings(4);
}

// INI read by the CLI through --settings. With retries=0 a failed download fails at once, and with
// skipVerification=true nothing is checked after download, so only a verify command re-reads the
// files. The first argument fills %1 (the configuration URL) and the second fills %2.
void TestCli::writeSettings(int maxConcurrentDownloads, const QString& configurationUrl)
{
    writeFile(m_settings,
              QStringLiteral("[URLS]\nlauncherConfiguration=%1\n"
                             "[DIRECTORIES]\npackages=packages\nsettingsTarget=Client_Data/Settings\n"
                             "[FILES]\npackageFile=package.json\npartialPackageFile=partial-package.json\n"
                             "assetFile=assets.json\naccountGroupFile=accountgroup.json\n"
                             "[OPTIONS]\nmaxConcurrentDownloads=%2\nskipVerification=true\nfastScan=true\n"
                             "ipV4Mode=false\nretries=0\nconfigurationTransportTimeOut=5000\n"
                             "chunkTransportTimeOut=20000\n")
                  .arg(configurationUrl.isEmpty() ? m_nginx.url("/config1.json").toString() : configurationUrl)
                  .arg(maxConcurrentDownloads)
                  .toUtf8());
}

// configuration names a document under the web root and becomes --config, which takes the place of
// the URL in the settings; an empty value leaves the settings URL in force.
TCliResult TestCli::run(const QStringList& arguments, const QString& configuration) const
{
    QStringList all = arguments;
    all << "--root" << m_root->path() << "--settings" << m_settings;
    if (!configuration.isEmpty()) {
        all << "--config" << m_nginx.url("/" + configuration).toString();
    }
    QProcess cli;
    cli.start(binaryPath("tools/cli/korvane-launcher-cli"), all);
    TCliResult result;
    // Waits at most 120 s; a hung command is killed and reported with exitCode -1 and empty
    // output, so the test fails rather than hangs.
    if (!cli.waitForFinished(120000)) {
        cli.kill();
        cli.waitForFinished();
        return result;
    }
    // A crash also yields -1, never a real exit code.
    result.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    result.output = QString::fromLocal8Bit(cli.readAllStandardOutput());
    result.errors = QString::fromLocal8Bit(cli.readAllStandardError());
    // Any non-zero outcome is printed with its command line and both streams, including failures
    // the test expects, so a failing comparison can be traced.
    if (result.exitCode != 0) {
        qInfo().noquote() << arguments.join(' ') << "->" << result.exitCode << result.output << result.errors;
    }
    return result;
}

void TestCli::samplePackage_installUpdateVerifyUninstall()
{
    // Plain run() uses config1 (the version 1 manifest) through the settings; passing
    // "config2.json" offers version 2 as an update.
    writeConfiguration(m_www + "/config1.json", {package("Sample", "sample/v1.json")});
    writeConfiguration(m_www + "/config2.json", {package("Sample", "sample/package.json")});

    TCliResult result = run({"status"});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.output, QStringLiteral("Sample: NotInstalled\n"));

    result = run({"install"});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.output, QStringLiteral("Sample: UpToDate\n"));
    // The progress lines go to standard error, and standard output holds only the final state
    // lines compared here.
    QVERIFY(result.errors.contains("Sample: downloading"));
    QVERIFY(sameTree(m_v1, installed("Sample")));
    QVERIFY(QFileInfo(installed("Sample") + "/" + TSamplePackage::EXECUTABLE_PATH).isExecutable());
    QCOMPARE(run({"install"}).output, QStringLiteral("Sample: UpToDate\n")); // nothing to do

    // The installed version 1 compared with the version 2 manifest is reported as an update,
    // without changing anything.
    QCOMPARE(run({"status"}, "config2.json").output, QStringLiteral("Sample: UpdateAvailable\n"));
    result = run({"update"}, "config2.json");
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.output, QStringLiteral("Sample: UpToDate\n"));
    QVERIFY(sameTree(m_v2, installed("Sample")));

    // A damaged file fails the verification until an install repairs it.
    const QString executable = installed("Sample") + "/" + TSamplePackage::EXECUTABLE_PATH;
    // Overwrites four bytes at offset 100 in place, so the file keeps its size and only a check of
    // its content can notice.
    QFile damage(executable);
    QVERIFY(damage.open(QIODevice::ReadWrite));
    damage.seek(100);
    damage.write("XXXX");
    damage.close();
    result = run({"verify"}, "config2.json");
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.output, QStringLiteral("Sample: PartiallyInstalled (verification failed)\n"));
    QCOMPARE(run({"install"}, "config2.json").exitCode, 0);
    QVERIFY(sameTree(m_v2, installed("Sample")));
    result = run({"verify"}, "config2.json");
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.output, QStringLiteral("Sample: UpToDate\n"));

    // Removing the package deletes its folder but keeps the packages directory under the root.
    result = run({"uninstall", "--package", "Sample"}, "config2.json");
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.output, QStringLiteral("Sample: NotInstalled\n"));
    QVERIFY(!QFileInfo::exists(installed("Sample")));
    QVERIFY(QFileInfo(m_root->path() + "/packages").isDir());
}

void TestCli::errors_haveTheirExitCodes()
{
    writeConfiguration(m_www + "/config1.json", {package("Sample", "sample/v1.json")});
    // Exit code 2 is a usage error: here there is no command, then an unknown command, a malformed
    // rate, a negative rate and a package missing from the catalogue.
    QCOMPARE(run({}).exitCode, 2);
    QCOMPARE(run({"reinstall"}).exitCode, 2);
    QCOMPARE(run({"status", "--limit-rate", "5X"}).exitCode, 2);
    QCOMPARE(run({"status", "--limit-rate", "-1"}).exitCode, 2);
    QCOMPARE(run({"status", "--package", "Nonesuch"}).exitCode, 2);
    // The maintenance command updates the launcher beside its executable, with
    // that launcher's own settings, and nothing else.
    const QString launcher = binaryPath("tools/cli/korvane-launcher-cli");
    // Unlike run(), this passes no --settings, because combining self-update with --settings is
    // itself one of the refused cases; a time-out or crash gives -1.
    const auto exitCodeOf = [&](const QStringList& arguments) {
        QProcess cli;
        cli.start(launcher, arguments + QStringList{"--root", m_root->path()});
        return cli.waitForFinished(60000) && cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    };
    // self-update needs --launcher naming an existing launcher, and --launcher is accepted only
    // with self-update, not with --package or --settings.
    QCOMPARE(exitCodeOf({"self-update"}), 2);
    QCOMPARE(exitCodeOf({"self-update", "--launcher", m_root->path() + "/missing"}), 2);
    QCOMPARE(exitCodeOf({"status", "--launcher", launcher}), 2);
    QCOMPARE(exitCodeOf({"self-update", "--launcher", launcher, "--package", "Sample"}), 2);
    QCOMPARE(exitCodeOf({"self-update", "--launcher", launcher, "--settings", m_settings}), 2);
    // A configuration document the server does not have is a failed run (1), not a usage error.
    QCOMPARE(run({"status"}, "missing.json").exitCode, 1);

    // A data folder that cannot be created is a disk-access failure.
    writeFile(m_root->path() + "/file", "x");
    // A regular file at root/file means root/file/data can never be created as a folder, which
    // gives exit code 3.
    QProcess cli;
    cli.start(binaryPath("tools/cli/korvane-launcher-cli"),
              {"install", "--root", m_root->path() + "/file/data", "--settings", m_settings});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 3);

    // A package whose chunks are gone fails its run.
    writeFile(m_www + "/broken/package.json",
              QJsonDocument(QJsonObject{{"version", "1"},
                                        {"chunks",
                                         QJsonArray{QJsonObject{{"url", "chunks/missing"},
                                                                {"unpackedsize", 3},
                                                                {"unpackedhash",
                                                                 "ba7816bf8f01cfea414140de5dae2223b00361a39617"
                                                                 "7a9cb410ff61f20015ad"},
                                                                {"unpack", false}}}},
                                        {"files",
                                         QJsonArray{QJsonObject{{"localfile", "abc.txt"},
                                                                {"unpackedsize", 3},
                                                                {"unpackedhash",
                                                                 "ba7816bf8f01cfea414140de5dae2223b00361a3"
                                                                 "96177a9cb410ff61f20015ad"},
                                                                {"chunks", QJsonArray{0}}}}}})
                  .toJson());
    // The manifest is valid, but its one chunk URL is absent from the server, so the download
    // fails and the package stays partly installed.
    writeConfiguration(m_www + "/broken.json", {package("Broken", "broken/package.json")});
    const TCliResult result = run({"install"}, "broken.json");
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.output, QStringLiteral("Broken: PartiallyInstalled (download failed)\n"));

    // A chunk declaring 1 GiB is corrupt as it stands: refused, not fetched
    // (the server has it) and nothing reserved for it.
    const QString gibibyte = QString::number(qint64(1) << 30);
    // Sixty-four hex digits, the length of a hex SHA-256 digest, so the entry is well formed and
    // only its declared size is refused.
    const QString hash = QString(64, QLatin1Char('a'));
    // The server does hold a chunk at that URL, so zero bytes sent proves the launcher refused it
    // rather than failed on a missing URL.
    writeFile(m_www + "/huge/chunks/huge", "x");
    writeFile(m_www + "/huge/package.json",
              QStringLiteral(R"({"version": "1", "chunks": [{"url": "chunks/huge", "unpackedsize": %1,
                                 "unpackedhash": "%2", "unpack": true}],
                                 "files": [{"localfile": "huge.bin", "unpackedsize": %1, "unpackedhash": "%2",
                                            "chunks": [0]}]})")
                  .arg(gibibyte, hash)
                  .toUtf8());
    writeConfiguration(m_www + "/huge.json", {package("Huge", "huge/package.json")});
    const TCliResult huge = run({"install"}, "huge.json");
    QCOMPARE(huge.exitCode, 1);
    QCOMPARE(huge.output, QStringLiteral("Huge: PartiallyInstalled (download failed)\n"));
    QVERIFY2(huge.errors.contains(QStringLiteral("chunks/huge as corrupt: it declares %1 bytes").arg(gibibyte)),
             qPrintable(huge.errors));
    // bytesSent counts what the server sent under that path prefix; zero means the chunk was never
    // fetched.
    QCOMPARE(m_nginx.bytesSent("/huge/chunks/"), qint64(0));

    // A catalogue of more packages than any real one is refused whole, before
    // a single manifest is asked for.
    writeConfiguration(m_www + "/many.json", QList<QJsonObject>(1001, package("Sample", "sample/v1.json")));
    const TCliResult many = run({"status"}, "many.json");
    QCOMPARE(many.exitCode, 1);
    QVERIFY2(many.errors.contains(QStringLiteral("because it lists 1001 packages, more than the 1000 allowed")),
             qPrintable(many.errors));
}

// A manifest cut off in transit describes no files: taken as the target, an
// update would remove the whole installation and report it up to date. The
// installed package has no usable build then, and says so.
void TestCli::unreadableManifest_leavesInstalledPackageAlone()
{
    writeConfiguration(m_www + "/config1.json", {package("Sample", "sample/v1.json")});
    QCOMPARE(run({"install"}).exitCode, 0);
    QFile full(m_www + "/sample/package.json");
    QVERIFY(full.open(QIODevice::ReadOnly));
    // The first half of the real manifest, which cannot be parsed as a complete document.
    writeFile(m_www + "/sample/cut.json", full.read(full.size() / 2));
    writeConfiguration(m_www + "/cut.json", {package("Sample", "sample/cut.json")});

    // Each command reports that no build is usable: status and verify still exit 0, install and
    // update exit 1, and after every command the version 1 tree is unchanged.
    for (const QString& command : QStringList{"status", "update", "install", "verify"}) {
        const TCliResult result = run({command}, "cut.json");
        QCOMPARE(result.exitCode, command == "update" || command == "install" ? 1 : 0);
        QVERIFY2(result.output.startsWith("Sample: Unknown (no usable build for this machine"),
                 qPrintable(result.output));
        QVERIFY(sameTree(m_v1, installed("Sample")));
    }
}

// A player keeps a copy of the installation made of hard links ("cp -al"), or
// another installation shares the files' bytes: updating must give the
// package its own copies of the files it changes, never write through.
void TestCli::update_leavesHardLinkedBackupAlone()
{
    const QString v1 = m_folder.path() + "/linked1", v2 = m_folder.path() + "/linked2";
    // A 1 MiB file and a 600 KiB file from distinct seeds, so their contents do not repeat each
    // other.
    const QByteArray world = mixedBytes(1024 * 1024, 11), table = mixedBytes(600 * 1024, 12);
    writeFile(v1 + "/data/world.pak", world);
    writeFile(v1 + "/data/table.pak", table);
    // Version 2: something inserted at the start (the rest moves inside the
    // file), and a stretch in the middle changed (written into the file).
    writeFile(v2 + "/data/world.pak", mixedBytes(70 * 1024, 13) + world);
    // Version 2 of table keeps the first 200 KiB, replaces the next 100 KiB and keeps everything
    // from 300 KiB on, so its length stays 600 KiB; version 2 of world is 70 KiB longer (1094
    // KiB).
    writeFile(v2 + "/data/table.pak", table.left(200 * 1024) + mixedBytes(100 * 1024, 14) + table.mid(300 * 1024));
    // Both versions go into the same output folder under different manifest names, uncompressed
    // and cut into chunks of about 64 KiB.
    for (const QString& version : {QStringLiteral("1"), QStringLiteral("2")}) {
        korvane::packaging::TPublishOptions options;
        options.sourceDirectory = version == "1" ? v1 : v2;
        options.outputDirectory = m_www + "/linked";
        options.packageManifestName = "v" + version + ".json";
        options.version = version;
        options.compressionLevel = 0;
        options.chunkAverage = 64 * 1024;
        korvane::packaging::TPackagePublisher(options).publish();
    }
    writeConfiguration(m_www + "/linked1.json", {package("Linked", "linked/v1.json")});
    writeConfiguration(m_www + "/linked2.json", {package("Linked", "linked/v2.json")});
    QCOMPARE(run({"install"}, "linked1.json").exitCode, 0);
    const QString backup = m_root->path() + "/backup";
    // Hard-links every installed package file, markers excluded, into backup, so both names share
    // one inode; ::link returns 0 on success.
    for (const QString& path : packageFilesBelow(installed("Linked"), MARKER_FILES)) {
        QVERIFY(QDir().mkpath(QFileInfo(backup + "/" + path).absolutePath()));
        QCOMPARE(::link(QFile::encodeName(installed("Linked") + "/" + path).constData(),
                        QFile::encodeName(backup + "/" + path).constData()),
                 0);
    }

    const TCliResult result = run({"update"}, "linked2.json");
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.output, QStringLiteral("Linked: UpToDate\n"));
    QVERIFY(sameTree(v2, installed("Linked")));
    // The backup still holding version 1 shows the update replaced the changed files instead of
    // writing into the shared inodes.
    QVERIFY(sameTree(v1, backup));
}

void TestCli::corruptManifest_failsTheRun_data()
{
    QTest::addColumn<QJsonArray>("chunks");
    QTest::addColumn<QJsonArray>("files");
    QTest::addColumn<QString>("output"); // of the install and of a status after it
    QTest::addColumn<QString>("reason"); // on standard error

    // The declared size is separate from the content but the digest is computed from it, so a row
    // can declare fewer bytes than the chunk that is served.
    const auto chunk = [](const QString& url, const QByteArray& content, qint64 declaredSize) {
        return QJsonObject{{"url", url},
                           {"unpackedsize", double(declaredSize)},
                           {"unpackedhash",
                            QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex())},
                           {"unpack", false}};
    };
    // A file entry built from the single chunk at the given index, with no file digest.
    const auto file = [](const QString& path, qint64 size, int position) {
        return QJsonObject{{"localfile", path}, {"unpackedsize", double(size)}, {"chunks", QJsonArray{position}}};
    };
    // Corruption found while loading the manifest is reported as NotInstalled with no usable
    // build.
    const QString refused = "Broken: NotInstalled (no usable build for this machine)\n";
    // Two chunk entries share one URL but differ in digest.
    QTest::newRow("one URL, two digests") << QJsonArray{chunk("chunks/abc", "abc", 3), chunk("chunks/abc", "xyz", 3)}
                                          << QJsonArray{file("a.txt", 3, 0), file("b.txt", 3, 1)} << refused
                                          << "JSON package configuration is corrupt, using default package. Chunk URL";
    // The file declares 5 bytes, but its only chunk covers 3, so the manifest is rejected.
    QTest::newRow("chunks cover part of the file")
        << QJsonArray{chunk("chunks/abc", "abc", 3)} << QJsonArray{file("a.txt", 5, 0)} << refused
        << "JSON package configuration is corrupt, using default package. "
           "File a.txt has 5 bytes, but its chunks cover 3.";
    // Served: "abcdefghijkl", whose digest the manifest names with 3 bytes.
    QTest::newRow("raw chunk longer than declared")
        << QJsonArray{chunk("chunks/long", "abcdefghijkl", 3)} << QJsonArray{file("a.txt", 3, 0)}
        << "Broken: PartiallyInstalled (corrupt manifest)\n"
        << "The manifest is corrupt: chunk";
}

// Manifests that cannot describe their files, with the shipped settings (no
// verification after the download): the run fails and says why, and the
// package is not reported up to date afterwards.
void TestCli::corruptManifest_failsTheRun()
{
    QFETCH(QJsonArray, chunks);
    QFETCH(QJsonArray, files);
    QFETCH(QString, output);
    QFETCH(QString, reason);

    // Both chunk files are written for every row, and each row names the one it uses by URL.
    writeFile(m_www + "/broken/chunks/abc", "abc");
    writeFile(m_www + "/broken/chunks/long", "abcdefghijkl");
    writeFile(m_www + "/broken/package.json",
              QJsonDocument(QJsonObject{{"version", "1"}, {"chunks", chunks}, {"files", files}}).toJson());
    writeConfiguration(m_www + "/broken.json", {package("Broken", "broken/package.json")});

    TCliResult result = run({"install"}, "broken.json");
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.output, output);
    QVERIFY2(result.errors.contains(reason), qPrintable(result.errors));
    result = run({"status"}, "broken.json");
    // The status afterwards drops the install's reason; "Broken: PartiallyInstalled (corrupt
    // manifest)\n" becomes "Broken: PartiallyInstalled\n", while rows reported NotInstalled stay
    // as they are.
    QCOMPARE(result.output, output.replace(" (corrupt manifest)", ""));
}

void TestCli::twoPackages_installedAtOnce()
{
    // First and Second get versions 1 and 2 from the same folder; Manual is not installed
    // automatically.
    writeConfiguration(m_www + "/config1.json",
                       {package("First", "sample/v1.json"), package("Second", "sample/package.json"),
                        package("Manual", "sample/package.json", false)});
    const TCliResult result = run({"install"});
    QCOMPARE(result.exitCode, 0);
    // The two packages are installed together, so the order of their lines is not fixed; sorting
    // makes the comparison stable.
    QStringList lines = result.output.split('\n', Qt::SkipEmptyParts);
    lines.sort();
    QCOMPARE(lines, QStringList({"First: UpToDate", "Second: UpToDate"}));
    QVERIFY(sameTree(m_v1, installed("First")));
    QVERIFY(sameTree(m_v2, installed("Second")));
    // A plain install leaves the non-automatic package out.
    QVERIFY(!QFileInfo::exists(installed("Manual")));
    QVERIFY(QFileInfo::exists(installed("First") + "/default"));
    // Only the packages named with --package are reported, and one never installed is
    // NotInstalled.
    QCOMPARE(run({"status", "--package", "Manual", "--package", "Second"}).output,
             QStringLiteral("Manual: NotInstalled\nSecond: UpToDate\n"));
}

// A package in small chunks fetched one at a time, so that an install from a
// slow server can be caught half-way.
QString TestCli::publishBigPackage(const QString& version)
{
    // The source lives in the per-run folder, so every test and version reuses the same files.
    const QString source = m_folder.path() + "/big";
    // Later versions have the same files under another version and manifest name.
    const QString manifestName = version == "1" ? QStringLiteral("package.json") : "v" + version + ".json";
    // Already-published manifests are not published again, since the web root outlives each test.
    if (!QFileInfo::exists(m_www + "/big/" + manifestName)) {
        if (!QFileInfo::exists(source)) {
            writeFile(source + "/bin/game", mixedBytes(64 * 1024, 1));
            // The game binary is made executable in the source, and options.executable names it.
            QFile::setPermissions(source + "/bin/game", QFile::permissions(source + "/bin/game") | QFile::ExeOwner);
            // About 16 MiB in all (64 KiB + 10 MiB + 6 MiB), which takes roughly eight seconds at
            // the 2 MiB/s rate used below.
            writeFile(source + "/data/one.pak", mixedBytes(10 * 1024 * 1024, 2));
            writeFile(source + "/data/two.pak", mixedBytes(6 * 1024 * 1024, 3));
        }
        korvane::packaging::TPublishOptions options;
        options.sourceDirectory = source;
        options.outputDirectory = m_www + "/big";
        options.packageManifestName = manifestName;
        options.version = version;
        options.executable = "bin/game";
        options.compressionLevel = 0;
        options.chunkAverage = 64 * 1024;
        korvane::packaging::TPackagePublisher(options).publish();
    }
    // The catalogue always names the version 1 manifest; callers that need version 2 write their
    // own catalogue.
    writeConfiguration(m_www + "/config1.json", {package("Big", "big/package.json")});
    // One download at a time, with chunks fetched in turn.
    writeSettings(1);
    return source;
}

// Starts an install of Big and returns once it is between 5% and 70%
// downloaded; false when it ended first. The install's own limit (2 MiB/s for
// all downloads together) makes it take seconds however fast the machine, so
// the interruption always lands; progress collects what the install printed.
bool TestCli::startAndCatchHalfWay(QProcess& cli, QByteArray* progress) const
{
    // Started directly rather than through run(), because the caller must act on the process while
    // it still runs; --limit-rate 2M is what slows the install.
    cli.start(binaryPath("tools/cli/korvane-launcher-cli"),
              {"install", "--root", m_root->path(), "--settings", m_settings, "--progress-interval", "20",
               "--limit-rate", "2M"});
    if (!cli.waitForStarted()) {
        return false;
    }
    // Sets the channel that waitForReadyRead waits on to standard error, where progress is
    // printed.
    cli.setReadChannel(QProcess::StandardError); // where the progress lines go
    const QRegularExpression downloading("Big: downloading +(\\d+)%");
    QByteArray seen;
    // Stops when the process has exited or has printed nothing for 10 s; both cases return false.
    while (cli.state() == QProcess::Running && cli.waitForReadyRead(10000)) {
        // Everything read so far is rescanned, so a line cut across two reads matches once it is
        // complete.
        seen += cli.readAllStandardError();
        if (progress) {
            *progress = seen;
        }
        for (const QString& line : QString::fromLocal8Bit(seen).split('\n')) {
            const QRegularExpressionMatch match = downloading.match(line);
            // For example, "Big: downloading  37%" is accepted, while 4% or 71% is not, which
            // leaves room before the install finishes.
            if (match.hasMatch() && match.captured(1).toInt() >= 5 && match.captured(1).toInt() <= 70) {
                return true;
            }
        }
    }
    return false;
}

void TestCli::killedInstall_isPartiallyInstalledThenCompletes()
{
    const QString source = publishBigPackage();
    QProcess cli;
    QByteArray progress;
    QVERIFY2(startAndCatchHalfWay(cli, &progress), progress.constData());
    // SIGKILL: the process gets no chance to release its lock or write anything.
    cli.kill(); // SIGKILL: no clean-up of any kind
    QVERIFY(cli.waitForFinished());

    // The dead process's lock is left behind and must not block the next run.
    QVERIFY(QFileInfo::exists(installed("Big") + ".lock"));
    // Status reads the interrupted state without needing a clean shutdown.
    QCOMPARE(run({"status"}).output, QStringLiteral("Big: PartiallyInstalled\n"));
    QVERIFY(!sameTree(source, installed("Big")));
    const TCliResult result = run({"install"});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.output, QStringLiteral("Big: UpToDate\n"));
    QVERIFY(sameTree(source, installed("Big")));
}

// Ctrl+C pauses cleanly (lock released, partial marker in place) and prints
// the command that resumes; the limit given on the command line is what makes
// the install slow enough to be caught.
void TestCli::interruptedInstall_pausesAndSaysHowToResume()
{
    const QString source = publishBigPackage();
    // Goes back to four concurrent downloads after publishBigPackage set one, so only the
    // command-line rate limit keeps the install slow.
    writeSettings(4);
    QProcess cli;
    QByteArray progress;
    QVERIFY2(startAndCatchHalfWay(cli, &progress), progress.constData());
    // Sends SIGINT, as Ctrl+C would, instead of the kill used in the previous test.
    QCOMPARE(::kill(pid_t(cli.processId()), SIGINT), 0);
    QVERIFY(cli.waitForFinished(30000));
    const QString output = QString::fromLocal8Bit(cli.readAllStandardOutput());
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    // Exit code 4 means paused; on failure, both streams are shown.
    QVERIFY2(cli.exitCode() == 4, qPrintable(output + cli.readAllStandardError()));
    QVERIFY2(output.contains("Big: PartiallyInstalled (paused)\n"), qPrintable(output));
    // Captures the rest of the line after the prefix, which should be the command that resumes the
    // install.
    const QRegularExpressionMatch hint = QRegularExpression("to resume, run: (.*)\n").match(output);
    QVERIFY2(hint.hasMatch(), qPrintable(output));
    QVERIFY2(hint.captured(1).contains(" update --root " + m_root->path()), qPrintable(hint.captured(1)));
    QVERIFY(hint.captured(1).contains("--limit-rate 2M"));
    // A clean pause removes the lock and leaves the partial marker, and the update below continues
    // from it.
    QVERIFY(!QFileInfo::exists(installed("Big") + ".lock"));
    QVERIFY(QFileInfo::exists(installed("Big") + "/partial-package.json"));
    QVERIFY(!sameTree(source, installed("Big")));

    const TCliResult resumed = run({"update"});
    QCOMPARE(resumed.exitCode, 0);
    QCOMPARE(resumed.output, QStringLiteral("Big: UpToDate\n"));
    QVERIFY(sameTree(source, installed("Big")));
}

void TestCli::secondCommandLine_refusedWhileFirstRuns()
{
    const QString source = publishBigPackage();
    QProcess first;
    QByteArray progress;
    QVERIFY2(startAndCatchHalfWay(first, &progress), progress.constData());

    // Whatever the second one is asked to do on that folder, it leaves it alone.
    for (const QStringList& arguments :
         {QStringList{"install"}, QStringList{"verify"}, QStringList{"uninstall", "--package", "Big"}}) {
        const TCliResult result = run(arguments);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.output.startsWith("Big: PartiallyInstalled (another process, korvane-launcher-cli with id "),
                 qPrintable(result.output));
        QVERIFY(result.output.contains("is already working on " + installed("Big")));
    }
    // The refused attempts leave the first install running.
    QCOMPARE(first.state(), QProcess::Running);

    // Up to 120 s for the rate-limited install to finish on its own.
    QVERIFY(first.waitForFinished(120000));
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(first.readAllStandardOutput(), QByteArray("Big: UpToDate\n"));
    QVERIFY(sameTree(source, installed("Big")));
    // A normal finish removes the lock, unlike a killed process.
    QVERIFY(!QFileInfo::exists(installed("Big") + ".lock"));
    QCOMPARE(run({"verify"}).exitCode, 0);
}

void TestCli::specialFiles_endWithClearOutcome_data()
{
    QTest::addColumn<QString>("place"); // below the package folder
    QTest::addColumn<QString>("entry"); // what stands there instead of the file
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("configuration"); // config2.json offers an update
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");

    // A file inside the sample package tree; package.json rows target the launcher's full marker
    // instead.
    const QString world = "KorvaneOnlineClient_Data/Data/Maps/world.pak";
    const QString failed = "Sample: PartiallyInstalled (verification failed)\n";
    // A FIFO, a link to /dev/zero and a link to a correct copy outside the package all fail
    // verification.
    QTest::newRow("verify, game file is a FIFO") << world << "fifo"
                                                 << "verify"
                                                 << "" << 1 << failed;
    QTest::newRow("verify, game file links to /dev/zero") << world << "zero"
                                                          << "verify"
                                                          << "" << 1 << failed;
    QTest::newRow("verify, game file links to a correct copy outside") << world << "outside"
                                                                       << "verify"
                                                                       << "" << 1 << failed;
    // An update replaces the FIFO and finishes up to date.
    QTest::newRow("update, game file is a FIFO") << world << "fifo"
                                                 << "update"
                                                 << "config2.json" << 0 << "Sample: UpToDate\n";
    // A full marker that is not a regular file is ignored, so status no longer takes version 1 as
    // installed and offers an update.
    QTest::newRow("status, full marker is a FIFO") << "package.json"
                                                   << "fifo"
                                                   << "status"
                                                   << "" << 0 << "Sample: UpdateAvailable\n";
    QTest::newRow("status, full marker links to /dev/zero") << "package.json"
                                                            << "zero"
                                                            << "status"
                                                            << "" << 0 << "Sample: UpdateAvailable\n";
    // verify ignores the special marker and checks the files themselves, which are intact.
    QTest::newRow("verify, full marker is a FIFO") << "package.json"
                                                   << "fifo"
                                                   << "verify"
                                                   << "" << 0 << "Sample: UpToDate\n";
}

// Whatever stands where a game file or a marker belongs, each command ends
// (well within the generous wait of run()) with a clear outcome, and an
// install then puts the package right.
void TestCli::specialFiles_endWithClearOutcome()
{
    QFETCH(QString, place);
    QFETCH(QString, entry);
    QFETCH(QString, command);
    QFETCH(QString, configuration);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    writeConfiguration(m_www + "/config1.json", {package("Sample", "sample/v1.json")});
    writeConfiguration(m_www + "/config2.json", {package("Sample", "sample/package.json")});
    QCOMPARE(run({"install"}).exitCode, 0);

    const QString path = installed("Sample") + "/" + place;
    const QString copy = m_root->path() + "/copy";
    // Moves the real file aside to root/copy, so the "outside" row can link back to correct bytes.
    QVERIFY(QFile::rename(path, copy));
    if (entry == "fifo") {
        // A FIFO with no writer would block a plain read, which is why the run() time-out backs
        // this test up.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        // Creates a symbolic link to /dev/zero or to the moved copy.
        QVERIFY(QFile::link(entry == "zero" ? QStringLiteral("/dev/zero") : copy, path));
    }
    // A snapshot of the copy's bytes, compared after the repair.
    const QByteArray copied = readFile(copy);

    const TCliResult result = run({command}, configuration);
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.output, output);
    if (place == "package.json") {
        // A special full marker is reported on standard error with its path.
        QVERIFY2(result.errors.contains("Ignoring " + path + " because it is a"), qPrintable(result.errors));
    }

    // A second install repairs every case, against the configuration the row used.
    const TCliResult repaired = run({"install"}, configuration);
    QCOMPARE(repaired.exitCode, 0);
    QCOMPARE(repaired.output, QStringLiteral("Sample: UpToDate\n"));
    QVERIFY(sameTree(configuration.isEmpty() ? m_v1 : m_v2, installed("Sample")));
    QCOMPARE(readFile(copy), copied); // what a link pointed to is left alone
    QCOMPARE(run({"verify"}, configuration).exitCode, 0);
}

// Three bytes changed in place after the installation, then an update whose
// manifest lists that file unchanged: the fast scan reads it rather than trust
// the installed manifest, and the update repairs it.
void TestCli::fastUpdate_readsFilesChangedSinceInstalled()
{
    // Versions 1 and 2 of Big have identical files, so the v2 manifest lists one.pak unchanged.
    const QString source = publishBigPackage();
    publishBigPackage("2");
    writeConfiguration(m_www + "/big2.json", {package("Big", "big/v2.json")});
    QCOMPARE(run({"install"}).exitCode, 0);

    // Three bytes at offset 5 MiB in the 10 MiB file, changed in place without altering its size.
    QFile damage(installed("Big") + "/data/one.pak");
    QVERIFY(damage.open(QIODevice::ReadWrite));
    QVERIFY(damage.seek(5 * 1024 * 1024));
    QCOMPARE(damage.write("XYZ"), 3);
    damage.close();
    QCOMPARE(run({"status"}, "big2.json").output, QStringLiteral("Big: UpdateAvailable\n"));

    // With --verbose the scan mode is logged, which shows the fast scan was used.
    const TCliResult result = run({"update", "--verbose"}, "big2.json");
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.output, QStringLiteral("Big: UpToDate\n"));
    QVERIFY(result.errors.contains("installOrUpdatePackage scan: fast"));
    QVERIFY(sameTree(source, installed("Big")));
    QCOMPARE(run({"verify"}, "big2.json").exitCode, 0);
}

void TestCli::localUrls_areNeverFetched_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("error");

    const QString noBuild = "Local: NotInstalled (no usable build for this machine)\n";
    // The setUp keys choose where a local URL appears: on the command line, in the settings, as
    // the manifest URL, as a chunk URL, or as a whole-file URL.
    QTest::newRow("--config file:") << "option" << 2 << ""
                                    << "--config needs an http or https URL";
    // A local configuration named in the settings is not loaded, and the run fails with code 1.
    QTest::newRow("configuration setting file:") << "setting" << 1 << ""
                                                 << "could not load the configuration document";
    // A local manifest URL leaves the package with no usable build.
    QTest::newRow("manifest URL file:///dev/stdin") << "manifest stdin" << 1 << noBuild << "";
    QTest::newRow("manifest URL of a local FIFO") << "manifest fifo" << 1 << noBuild << "";
    QTest::newRow("chunk URL of a local file") << "chunk file" << 1 << noBuild << "only http and https";
    QTest::newRow("chunk URL file:///dev/stdin") << "chunk stdin" << 1 << noBuild << "only http and https";
    QTest::newRow("whole-file URL of a local file") << "full chunk file" << 1 << noBuild << "only http and https";
}

// A URL that is not http or https, wherever it is named, is refused with a
// clear error: no file of the player's machine goes into a package, and no
// pipe holds the command past its time-outs.
void TestCli::localUrls_areNeverFetched()
{
    QFETCH(QString, setUp);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, error);

    // A file of the player's that a manifest could name, with its real digest.
    const QString secret = m_root->path() + "/secret.txt";
    // A file of the player's with its real SHA-256 digest, so content accepted from it would pass
    // the checks.
    const QByteArray secretBytes = "the player's own file\n";
    writeFile(secret, secretBytes);
    const QString secretHash =
        QString::fromLatin1(QCryptographicHash::hash(secretBytes, QCryptographicHash::Sha256).toHex());
    const QString fifo = m_root->path() + "/pipe";
    // A FIFO that no process writes to; the manifest fifo row names it as a local URL.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString secretUrl = QUrl::fromLocalFile(secret).toString();

    // By default the manifest names a chunk that the server does not have; the rows replace this
    // URL or the file's chunk list.
    QJsonObject chunk{{"url", "chunks/none"},
                      {"unpackedsize", int(secretBytes.size())},
                      {"unpackedhash", secretHash},
                      {"unpack", false}};
    QJsonObject file{{"localfile", "secret.txt"},
                     {"unpackedsize", int(secretBytes.size())},
                     {"unpackedhash", secretHash},
                     {"chunks", QJsonArray{0}}};
    if (setUp == "chunk file") {
        chunk["url"] = secretUrl;
    } else if (setUp == "chunk stdin") {
        chunk["url"] = "file:///dev/stdin";
    } else if (setUp == "full chunk file") {
        // The whole-file row removes the chunk list and gives the file its own URL instead.
        file.remove("chunks");
        file["url"] = secretUrl;
    }
    writeFile(m_www + "/local/package.json",
              QJsonDocument(QJsonObject{{"version", "1"}, {"chunks", QJsonArray{chunk}}, {"files", QJsonArray{file}}})
                  .toJson());
    // The manifest URL stays relative unless the row replaces it with a local one.
    QString manifestUrl = "local/package.json";
    if (setUp == "manifest stdin") {
        manifestUrl = "file:///dev/stdin";
    } else if (setUp == "manifest fifo") {
        manifestUrl = QUrl::fromLocalFile(fifo).toString();
    }
    writeConfiguration(m_www + "/config1.json", {package("Local", manifestUrl)});

    TCliResult result;
    // --config gets a file: URL here; run() adds no second --config, because its configuration
    // argument is empty.
    if (setUp == "option") {
        result = run({"install", "--config", QUrl::fromLocalFile(m_www + "/config1.json").toString()});
    } else if (setUp == "setting") {
        // The settings file itself names the local configuration document.
        writeSettings(4, QUrl::fromLocalFile(m_www + "/config1.json").toString());
        result = run({"install"});
    } else {
        result = run({"install"});
    }
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.output, output);
    QVERIFY2(result.errors.contains(error), qPrintable(result.errors));
    // In every row the player's file never ends up in the package folder.
    QVERIFY(!QFileInfo::exists(installed("Local") + "/secret.txt"));
}

// The tests need no GUI, so the application runs without one.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
