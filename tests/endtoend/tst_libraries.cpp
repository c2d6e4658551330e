// Library folders through the headless command line against a real nginx on
// 127.0.0.1: a package installed into a second library is found there by every
// command, moves between libraries (renamed on one file system, copied and
// checked across two, with a tmpfs where this machine lets us mount one), and a
// library whose folder is gone reads as not available without anything being
// installed elsewhere.
#include "localmachine.h"
#include "nginxserver.h"
#include "programrun.h"
#include "samplepackage.h"
#include "testsupport.h"
#include "treecompare.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace korvane::test;
using korvane::packaging::TSamplePackage;

namespace {

// Runs the launcher's command line as a child process against an nginx that initTestCase starts
// once per case. That server holds two configurations: config1 names the version 1 manifest and
// config2 the version 2 one. init gives each test function a fresh root, home and library folder,
// so secondLibrary must be called only after init. A tmpfs mounted for one test stays in m_tmpfs
// until the next init resets it. Tree comparisons ignore the launcher's marker files listed here,
// because the staged source trees never contain them.
const QStringList MARKER_FILES{"package.json", "partial-package.json", "assets.json", "default"};

using TCliResult = TRun;

// Describes a single package, Sample, with one build for this machine's OS and architecture. The
// manifest URL is written exactly as given; callers pass a path relative to the configuration,
// such as "sample/v1.json".
void writeConfiguration(const QString& path, const QString& manifestUrl)
{
    const QJsonObject sample{
        {"name", "Sample"},
        {"directoryname", "Sample"},
        {"installautomatically", true},
        {"builds",
         QJsonArray{QJsonObject{
             {"os", localOperatingSystemName()}, {"architecture", localArchitectureName()}, {"url", manifestUrl}}}}};
    writeFile(path, QJsonDocument(QJsonObject{{"packages", QJsonArray{sample}}}).toJson());
}

// Same files with the same bytes as the source tree, the launcher's markers left out.
bool sameTree(const QString& expected, const QString& actual)
{
    return korvane::test::sameTree(expected, actual, MARKER_FILES);
}

// What a library holds besides lock files: its package folders and anything left over.
QStringList entriesOf(const QString& library)
{
    // The negative lookahead keeps every name that does not end in ".lock". For example,
    // "Sample.app" is kept and "Sample.app.lock" is dropped. Hidden and system entries are listed
    // too, so a stray dot-file left behind by a move still counts as a leftover.
    return QDir(library)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .filter(QRegularExpression("^(?!.*\\.lock$)"));
}

// A tmpfs mounted on a temporary folder, unmounted again at the end; not
// mounted where the system does not allow it (not root, no mount permission).
class TTmpfs
{
public:
    // m_folder is a member, so it is already created before this body runs and the mount has a
    // real target. The mount counts as done only on a normal exit with code 0 within 20 s;
    // otherwise the folder stays an ordinary temporary directory.
    explicit TTmpfs(const QString& size)
    {
        QProcess mount;
        mount.start("mount", {"-t", "tmpfs", "-o", "size=" + size, "tmpfs", m_folder.path()});
        m_mounted = mount.waitForFinished(20000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
    }
    ~TTmpfs()
    {
        if (m_mounted) {
            // This is a lazy unmount, so it goes through even while something still holds a file
            // open. It runs in the destructor body, before m_folder's own destructor removes the
            // folder.
            QProcess::execute("umount", {"-l", m_folder.path()});
        }
    }
    bool mounted() const { return m_mounted; }
    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    bool m_mounted = false;
};

} // namespace

class TestLibraries : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void secondLibrary_isWhereEveryCommandFindsThePackage_data();
    void secondLibrary_isWhereEveryCommandFindsThePackage();
    void move_endsWithOneInstallationInTheTarget_data();
    void move_endsWithOneInstallationInTheTarget();
    void move_refusedLeavesEverythingAsItWas_data();
    void move_refusedLeavesEverythingAsItWas();
    void missingLibrary_readsNotAvailableAndNothingIsInstalledElsewhere();

private:
    TCliResult run(const QStringList& arguments, const QString& configuration = "config1.json") const;
    // A second library: a folder beside the data folder, or a tmpfs.
    QString secondLibrary(bool tmpfs, const QString& size = "64m");
    // "packages" matches the packages=packages entry in the settings file, resolved under --root.
    QString defaultLibrary() const { return m_root->path() + "/packages"; }

    // Lives for the whole test case and holds the served tree, the two staged versions and the
    // settings file.
    QTemporaryDir m_folder;
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_library;
    // Kept as a member so the mount outlives the test function that asked for it.
    std::unique_ptr<TTmpfs> m_tmpfs;
    TNginxServer m_nginx;
    QString m_www, m_v1, m_v2, m_settings;
};

void TestLibraries::initTestCase()
{
    if (!TNginxServer::available()) {
        QSKIP("nginx is not installed (scripts/setup.sh installs it)");
    }
    m_www = m_folder.path() + "/www";
    m_v1 = m_folder.path() + "/v1";
    m_v2 = m_folder.path() + "/v2";
    const QString client = binaryPath("tools/sampleclient/KorvaneOnlineClient");
    // The staged v1 and v2 trees are the expected contents for every later sameTree check.
    TSamplePackage::stage(client, m_v1, "1");
    TSamplePackage::stage(client, m_v2, "2");
    TSamplePackage::publish(client, m_www + "/sample", "1", 1);
    // v1's manifest is saved under its own name before publishing version 2 into the same folder.
    // package.json then describes v2, which is what config2 points at.
    QVERIFY(QFile::copy(m_www + "/sample/package.json", m_www + "/sample/v1.json"));
    TSamplePackage::publish(client, m_www + "/sample", "2", 1);
    writeConfiguration(m_www + "/config1.json", "sample/v1.json");
    writeConfiguration(m_www + "/config2.json", "sample/package.json");
    QVERIFY(m_nginx.start(m_www));
    m_settings = m_folder.path() + "/settings/launchersettings.ini";
    // The settings point at config1, and run() also passes --config on every call. retries=0 means
    // a failed transfer is not attempted again.
    writeFile(m_settings,
              QStringLiteral("[URLS]\nlauncherConfiguration=%1\n"
                             "[DIRECTORIES]\npackages=packages\nsettingsTarget=Client_Data/Settings\n"
                             "[FILES]\npackageFile=package.json\npartialPackageFile=partial-package.json\n"
                             "assetFile=assets.json\naccountGroupFile=accountgroup.json\n"
                             "[OPTIONS]\nmaxConcurrentDownloads=4\nskipVerification=true\n"
                             "fastScan=true\nipV4Mode=false\nretries=0\n")
                  .arg(m_nginx.url("/config1.json").toString())
                  .toUtf8());
}

void TestLibraries::init()
{
    // The previous test's tmpfs is unmounted before the new folders are created.
    m_tmpfs.reset();
    m_root = std::make_unique<QTemporaryDir>();
    // The user settings, which remember the libraries, are this test's own.
    m_home = std::make_unique<QTemporaryDir>();
    m_library = std::make_unique<QTemporaryDir>();
}

QString TestLibraries::secondLibrary(bool tmpfs, const QString& size)
{
    if (!tmpfs) {
        // The folder is not created here. Tests either let the command line create it or call
        // mkpath themselves.
        return m_library->path() + "/library";
    }
    m_tmpfs = std::make_unique<TTmpfs>(size);
    // An empty path tells the caller to skip the test.
    return m_tmpfs->mounted() ? m_tmpfs->path() + "/library" : QString();
}

TCliResult TestLibraries::run(const QStringList& arguments, const QString& configuration) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both variables point into m_home. A later command without --library therefore still finds
    // the library an earlier run recorded, and nothing leaks between tests or into the real home
    // folder.
    environment.insert("HOME", m_home->path());
    environment.insert("XDG_CONFIG_HOME", m_home->path() + "/config");
    const TCliResult result =
        korvane::test::run("tools/cli/korvane-launcher-cli",
                           arguments +
                               QStringList{"--root", m_root->path(), "--settings", m_settings, "--config",
                                           m_nginx.url("/" + configuration).toString()},
                           environment);
    // Failing runs are logged with both streams so a failed comparison can be diagnosed; the
    // result is returned unchanged.
    if (result.exitCode != 0) {
        qInfo().noquote() << arguments.join(' ') << "->" << result.exitCode << result.output << result.errors;
    }
    return result;
}

void TestLibraries::secondLibrary_isWhereEveryCommandFindsThePackage_data()
{
    QTest::addColumn<bool>("tmpfs");
    QTest::newRow("folder") << false;
    QTest::newRow("tmpfs") << true;
}

void TestLibraries::secondLibrary_isWhereEveryCommandFindsThePackage()
{
    QFETCH(bool, tmpfs);
    const QString library = secondLibrary(tmpfs);
    if (library.isEmpty()) {
        QSKIP("no tmpfs can be mounted here");
    }
    const QString installed = library + "/Sample.app";
    const QString in = QStringLiteral(" (in %1)\n").arg(library);

    // Only the install names the library. Every later command in this test finds it without being
    // told.
    TCliResult result = run({"install", "--library", library});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.output, QStringLiteral("Sample: UpToDate\n"));
    QVERIFY(sameTree(m_v1, installed));
    // Nothing was written to the default library.
    QVERIFY(!QFileInfo::exists(defaultLibrary() + "/Sample.app"));
    QCOMPARE(run({"status"}).output, "Sample: UpToDate" + in);

    // A folder of the same name in the packages folder is not the installation.
    writeFile(defaultLibrary() + "/Sample.app/keep.txt", "not the package");
    // The update goes to v2 in the second library and leaves the decoy folder's keep.txt alone.
    result = run({"update"}, "config2.json");
    QCOMPARE(result.exitCode, 0);
    QVERIFY(sameTree(m_v2, installed));
    // The first four bytes of the executable are overwritten. The file keeps its size, yet verify
    // must still notice, even with skipVerification=true in the settings.
    QFile damage(installed + "/" + TSamplePackage::EXECUTABLE_PATH);
    QVERIFY(damage.open(QIODevice::ReadWrite));
    damage.write("XXXX");
    damage.close();
    QCOMPARE(run({"verify"}, "config2.json").output,
             QStringLiteral("Sample: PartiallyInstalled (verification failed)\n"));
    // A plain install repairs the damaged package in place, in the second library.
    QCOMPARE(run({"install"}, "config2.json").exitCode, 0);
    QVERIFY(sameTree(m_v2, installed));
    QCOMPARE(run({"status"}, "config2.json").output, "Sample: UpToDate" + in);

    result = run({"uninstall", "--package", "Sample"}, "config2.json");
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.output, QStringLiteral("Sample: NotInstalled\n"));
    QVERIFY(!QFileInfo::exists(installed));
    // Uninstalling removes the package folder but keeps the library folder itself.
    QVERIFY(QFileInfo(library).isDir());
    QCOMPARE(QDir(defaultLibrary() + "/Sample.app").entryList(QDir::Files), QStringList{"keep.txt"});
}

void TestLibraries::move_endsWithOneInstallationInTheTarget_data()
{
    QTest::addColumn<bool>("tmpfs");
    QTest::newRow("same file system: renamed") << false;
    // A tmpfs sits on a different file system from the temporary root, so a rename cannot work and
    // the move has to copy.
    QTest::newRow("across file systems: copied") << true;
}

void TestLibraries::move_endsWithOneInstallationInTheTarget()
{
    QFETCH(bool, tmpfs);
    const QString library = secondLibrary(tmpfs);
    if (library.isEmpty()) {
        QSKIP("no tmpfs can be mounted here");
    }
    QCOMPARE(run({"install"}).exitCode, 0);
    const QString executable = defaultLibrary() + "/Sample.app/" + TSamplePackage::EXECUTABLE_PATH;
    // The executable bit is checked here so that the check after the move shows a copy kept the
    // permission.
    QVERIFY(QFileInfo(executable).isExecutable());

    TCliResult result = run({"move", "--package", "Sample", "--to", library});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.output, QStringLiteral("Sample: UpToDate (in %1)\n").arg(library));
    QVERIFY(sameTree(m_v1, library + "/Sample.app"));
    QVERIFY(QFileInfo(library + "/Sample.app/" + TSamplePackage::EXECUTABLE_PATH).isExecutable());
    // Only the package folder is in the target: no temporary or partial folders. Lock files are
    // ignored by entriesOf.
    QCOMPARE(entriesOf(library), QStringList{"Sample.app"});
    QCOMPARE(entriesOf(defaultLibrary()), QStringList());
    QCOMPARE(run({"status"}).output, QStringLiteral("Sample: UpToDate (in %1)\n").arg(library));

    // Back again: the packages folder is a library like any other.
    result = run({"move", "--package", "Sample", "--to", defaultLibrary()});
    QCOMPARE(result.exitCode, 0);
    QVERIFY(sameTree(m_v1, defaultLibrary() + "/Sample.app"));
    QCOMPARE(entriesOf(library), QStringList());
    // The default library prints no "(in …)" suffix.
    QCOMPARE(run({"status"}).output, QStringLiteral("Sample: UpToDate\n"));
}

void TestLibraries::move_refusedLeavesEverythingAsItWas_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("reason");
    // Each row gives a situation and a substring the refusal message must contain.
    QTest::newRow("target lacks the space") << "small tmpfs"
                                            << "MB are free";
    QTest::newRow("a run in progress") << "locked"
                                       << "already working on";
    QTest::newRow("target holds the folder") << "occupied"
                                             << "holds a folder Sample.app already";
    QTest::newRow("not installed") << "not installed"
                                   << "only a completely installed package";
}

void TestLibraries::move_refusedLeavesEverythingAsItWas()
{
    QFETCH(QString, situation);
    QFETCH(QString, reason);
    // Only the "small tmpfs" row mounts anything, and it mounts a 1 MB tmpfs. The other rows get a
    // folder beside the data folder.
    QString library = secondLibrary(situation == "small tmpfs", "1m");
    if (library.isEmpty()) {
        QSKIP("no tmpfs can be mounted here");
    }
    std::unique_ptr<QLockFile> lock;
    // The "not installed" row skips the install, so there is nothing to move.
    if (situation != "not installed") {
        QCOMPARE(run({"install"}).exitCode, 0);
    }
    if (situation == "locked") {
        // Another process installing it holds this lock.
        lock = std::make_unique<QLockFile>(defaultLibrary() + "/Sample.app.lock");
        // tryLock(0) takes the lock at once or fails. It is held until reset below, for the whole
        // move attempt.
        QVERIFY(lock->tryLock(0));
    } else if (situation == "occupied") {
        // writeFile creates Sample.app inside the target with an unrelated file in it.
        writeFile(library + "/Sample.app/other.txt", "someone else's");
    }
    // The target exists before the snapshot, so "before" is a real listing to compare the result
    // against.
    QDir().mkpath(library);
    const QStringList before = entriesOf(library);

    const TCliResult result = run({"move", "--package", "Sample", "--to", library});
    // A refused move exits with 1.
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.output.startsWith("Sample: ") && result.output.contains("not moved: ") &&
                 result.output.contains(reason),
             qPrintable(result.output));
    // The target's contents are exactly what they were before the attempt.
    QCOMPARE(entriesOf(library), before);
    if (situation != "not installed") {
        QVERIFY(sameTree(m_v1, defaultLibrary() + "/Sample.app"));
        // The lock is released before status runs, so the locked row ends with the same check as
        // the others.
        lock.reset();
        QCOMPARE(run({"status"}).output, QStringLiteral("Sample: UpToDate\n"));
    }
}

void TestLibraries::missingLibrary_readsNotAvailableAndNothingIsInstalledElsewhere()
{
    const QString library = secondLibrary(false);
    // The package is installed only in the second library.
    QCOMPARE(run({"install", "--library", library}).exitCode, 0);
    // The drive is unplugged.
    const QString unplugged = m_library->path() + "/unplugged";
    // Renaming the library away leaves the recorded path pointing at nothing.
    QVERIFY(QDir().rename(library, unplugged));

    QCOMPARE(run({"status"}).output,
             QStringLiteral("Sample: Unknown (not available: the library %1 is missing)\n").arg(library));
    // Each command must fail and name the library as not available rather than fall back to
    // another library.
    for (const QString command : {"install", "update", "verify", "uninstall"}) {
        const TCliResult result = run({command, "--package", "Sample"});
        QVERIFY2(result.exitCode != 0, qPrintable(command));
        QVERIFY2(result.output.contains("is not available"), qPrintable(result.output));
    }
    // No command recreated the missing folder, and none installed into the default library.
    QVERIFY(!QFileInfo::exists(library));
    QVERIFY(!QFileInfo::exists(defaultLibrary() + "/Sample.app"));

    // Once the folder is back under its old path, the package reads as up to date there again.
    QVERIFY(QDir().rename(unplugged, library));
    QCOMPARE(run({"status"}).output, QStringLiteral("Sample: UpToDate (in %1)\n").arg(library));
    QVERIFY(sameTree(m_v1, library + "/Sample.app"));
}

QTEST_GUILESS_MAIN(TestLibraries)
#include "tst_libraries.moc"
