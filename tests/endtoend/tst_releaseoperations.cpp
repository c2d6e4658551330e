// Running releases through the shipped programs: a published folder goes up
// to a WebDAV origin (nginx on 127.0.0.1) in an order in which a player never
// sees a document before what it names, also when the upload is cut off and
// resumed; a rollback, a staged rollout and a prune of old chunks, each
// followed by players installing through the headless command line.
#include "configuration/packagebuild.h"
#include "contentfixture.h"
#include "localmachine.h"
#include "nginxserver.h"
#include "programrun.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace korvane::test;

namespace {

const QString CONFIGURATION = "launcher/hlvmetadata.json";
const QString PACKAGE_FOLDER = "launcher/client";

using TTree = QMap<QString, QByteArray>;

// Every file below folder by relative path, leaving out hidden ones.
TTree treeOf(const QString& folder)
{
    TTree tree;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir(folder).relativeFilePath(it.next());
        if (!path.startsWith('.') && !path.contains("/.")) {
            tree.insert(path, readFile(folder + "/" + path));
        }
    }
    return tree;
}

// The paths on which two trees differ, for a failure's message.
QString difference(const TTree& actual, const TTree& expected)
{
    QStringList paths;
    for (auto it = actual.constBegin(); it != actual.constEnd(); ++it) {
        if (expected.value(it.key()) != it.value() || !expected.contains(it.key())) {
            paths << it.key();
        }
    }
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        if (!actual.contains(it.key())) {
            paths << "missing " + it.key();
        }
    }
    return paths.join(", ");
}

#define COMPARE_TREES(actual, expected)                                                                                \
    do {                                                                                                               \
        const TTree actualTree = (actual);                                                                             \
        const TTree expectedTree = (expected);                                                                         \
        QVERIFY2(actualTree == expectedTree, qPrintable(difference(actualTree, expectedTree)));                        \
    } while (false)

QByteArray noise(quint32 seed, int size)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// A version of the game: most of it shared with every other version, one
// level of its own.
TTree gameVersion(int version, int ownBytes)
{
    return TTree{{"bin/game", QByteArray(30000, 'g') + QByteArray::number(version)},
                 {"data/version.txt", "Client " + QByteArray::number(version)},
                 {"data/shared.bin", noise(7, 600000)},
                 {QString("data/level-%1.bin").arg(version), noise(100 + version, ownBytes)}};
}

} // namespace

class TestReleaseOperations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void upload_cutOffAnywhere_playersSeeOldOrWholeNew_thenResumes_data();
    void upload_cutOffAnywhere_playersSeeOldOrWholeNew_thenResumes();
    void upload_missingChunk_keepsDocumentsBack();
    void rollback_playersUpdateBackReusingTheirFiles();
    void rollout_thisMachineFollowsItsPosition();
    void prune_duringPlayerUpdates_failsNoRunAndKeepsReleasesWhole();
    void prune_withOrigin_deletesThereToo();
    void channels_switchIsAnOrdinaryUpdateAndIsRemembered();

private:
    void publish(const QString& www, int version, int ownBytes = 200000, const QString& key = QString());
    // A configuration whose one package's build names the manifest at url, offered to a
    // share of machines (rollout) with the others keeping previousUrl.
    void configure(const QString& www, const QString& url, const QString& key = QString(),
                   std::optional<double> rollout = std::nullopt, const QString& previousUrl = QString(),
                   const QString& document = CONFIGURATION);
    QString settingsFor(const QUrl& configuration, bool signedRelease = false);
    TRun player(const QString& command, const QString& root, const QString& settings);
    // The game's files as installed, without the launcher's own records beside them.
    static TTree installedTree(const QString& root)
    {
        TTree tree = treeOf(root + "/packages/Client.app");
        for (const QString& record :
             QStringList{"default", "package.json", "package.json.sig", "partial-package.json"}) {
            tree.remove(record);
        }
        return tree;
    }

    QTemporaryDir m_folder;
    QTemporaryDir m_home;
    QString m_key, m_publicKey;
    int m_settingsCount = 0;
    int m_rootCount = 0;
    QString newRoot() { return m_folder.filePath(QString("root-%1").arg(++m_rootCount)); }
};

void TestReleaseOperations::initTestCase()
{
    if (!TNginxServer::available()) {
        QSKIP("nginx is not installed (scripts/setup.sh installs it)");
    }
    if (localOperatingSystemName().isEmpty() || localArchitectureName().isEmpty()) {
        QSKIP("the launcher has no builds for this machine");
    }
    qputenv("HOME", m_home.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    m_key = m_folder.filePath("keys/release.key");
    const TRun keygen = run("tools/packager/korvane-packager", {"keygen", m_key});
    QCOMPARE(keygen.exitCode, 0);
    m_publicKey = keygen.output.trimmed();
}

void TestReleaseOperations::publish(const QString& www, int version, int ownBytes, const QString& key)
{
    const QString source = m_folder.filePath(QString("source-%1-%2").arg(version).arg(ownBytes));
    if (!QFileInfo::exists(source)) {
        const TTree tree = gameVersion(version, ownBytes);
        for (auto it = tree.constBegin(); it != tree.constEnd(); ++it) {
            writeFile(source + "/" + it.key(), it.value());
        }
    }
    QStringList arguments{"publish",
                          source,
                          www + "/" + PACKAGE_FOLDER,
                          "--version",
                          QString::number(version),
                          "--level",
                          "0",
                          "--average",
                          "65536",
                          "--quiet"};
    if (!key.isEmpty()) {
        arguments << "--signing-key" << key;
    }
    QVERIFY(packager(arguments));
}

void TestReleaseOperations::configure(const QString& www, const QString& url, const QString& key,
                                      std::optional<double> rollout, const QString& previousUrl,
                                      const QString& document)
{
    QJsonObject buildObject{
        {"os", localOperatingSystemName()}, {"architecture", localArchitectureName()}, {"url", url}};
    if (rollout) {
        buildObject.insert("rollout", *rollout);
        buildObject.insert("previousurl", previousUrl);
    }
    const QJsonObject description{{"packages",
                                   QJsonArray{QJsonObject{{"name", "Client"},
                                                          {"directoryname", "Client"},
                                                          {"installautomatically", true},
                                                          {"builds", QJsonArray{buildObject}}}}}};
    const QString path = m_folder.filePath("description.json");
    writeFile(path, QJsonDocument(description).toJson());
    QStringList arguments{"configuration", path, www + "/" + document};
    if (!key.isEmpty()) {
        arguments << "--signing-key" << key;
    }
    QVERIFY(packager(arguments));
}

QString TestReleaseOperations::settingsFor(const QUrl& configuration, bool signedRelease)
{
    FixtureSettings settings;
    settings.configurationUrl = configuration;
    settings.configurationTransportTimeOutMs = 10000;
    if (signedRelease) {
        settings.publicKeys = QStringList{m_publicKey};
    }
    const QString folder = m_folder.filePath(QString("settings-%1").arg(++m_settingsCount));
    writeFixtureSettings(folder, settings);
    return folder + "/launchersettings.ini";
}

TRun TestReleaseOperations::player(const QString& command, const QString& root, const QString& settings)
{
    return run("tools/cli/korvane-launcher-cli", {command, "--root", root, "--settings", settings});
}

void TestReleaseOperations::upload_cutOffAnywhere_playersSeeOldOrWholeNew_thenResumes_data()
{
    QTest::addColumn<QString>("cutAfter"); // the upload is killed once it reports this; empty: never
    QTest::newRow("after the first chunk") << "put " + PACKAGE_FOLDER + "/chunks/";
    QTest::newRow("after the manifests") << "put " + PACKAGE_FOLDER + "/releases.json";
    QTest::newRow("not at all, players installing meanwhile") << QString();
}

void TestReleaseOperations::upload_cutOffAnywhere_playersSeeOldOrWholeNew_thenResumes()
{
    QFETCH(QString, cutAfter);
    const QString www = m_folder.filePath(QString("upload-www-%1").arg(QTest::currentDataTag()));
    const QString originRoot = m_folder.filePath(QString("upload-origin-%1").arg(QTest::currentDataTag()));
    QDir().mkpath(originRoot);
    TNginxServer origin;
    origin.setWebDav(true);
    QVERIFY(origin.start(originRoot));
    const QString to = origin.url("/").toString();

    publish(www, 1);
    configure(www, "client/package-1.json");
    TRun upload = run("tools/packager/korvane-packager", {"upload", www, "--to", to});
    QVERIFY2(upload.exitCode == 0, qPrintable(upload.errors));
    const QString settings = settingsFor(origin.url("/" + CONFIGURATION));
    const TTree version1 = gameVersion(1, 200000);
    QString root = newRoot();
    TRun install = player("install", root, settings);
    QVERIFY2(install.exitCode == 0, qPrintable(install.errors));
    COMPARE_TREES(installedTree(root), version1);

    // Version 2 brings some 3 MB of new chunks.
    publish(www, 2, 3000000);
    configure(www, "client/package-2.json");
    const TTree version2 = gameVersion(2, 3000000);

    QProcess uploading;
    uploading.start(binaryPath("tools/packager/korvane-packager"), {"upload", www, "--to", to});
    QVERIFY(uploading.waitForStarted());
    int playerRuns = 0;
    // What a player installs must be one release whole: the one the
    // configuration on the origin names at that moment.
    auto checkPlayer = [&]() {
        const bool announced = readFile(originRoot + "/" + CONFIGURATION).contains("package-2.json");
        const QString fresh = newRoot();
        const TRun result = player("install", fresh, settings);
        QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
        const TTree installed = installedTree(fresh);
        QVERIFY2(installed == version1 || installed == version2, qPrintable(QStringList(installed.keys()).join(' ')));
        if (!announced) {
            // The configuration can only have gone up since.
            QVERIFY(installed == version1 || readFile(originRoot + "/" + CONFIGURATION).contains("package-2.json"));
        }
        playerRuns += 1;
    };
    if (!cutAfter.isEmpty()) {
        QByteArray seen;
        while (!seen.contains(cutAfter.toUtf8()) && uploading.state() == QProcess::Running) {
            uploading.waitForReadyRead(100);
            seen += uploading.readAllStandardOutput();
        }
        uploading.kill();
        uploading.waitForFinished();
        if (cutAfter.contains("/chunks/")) {
            // Cut off among the chunks: no new document is on the origin yet.
            QVERIFY(!QFileInfo::exists(originRoot + "/" + PACKAGE_FOLDER + "/package-2.json"));
            QVERIFY(!readFile(originRoot + "/" + PACKAGE_FOLDER + "/releases.json").contains("\"2\""));
        }
        checkPlayer();
        if (QTest::currentTestFailed()) {
            return;
        }
    } else {
        while (uploading.state() == QProcess::Running || playerRuns == 0) {
            checkPlayer();
            if (QTest::currentTestFailed()) {
                uploading.kill();
                uploading.waitForFinished();
                return;
            }
            uploading.waitForFinished(0);
        }
        QCOMPARE(uploading.exitCode(), 0);
    }
    qInfo() << "player runs during the upload:" << playerRuns;

    // Once more: only what is missing goes up, and players get version 2.
    upload = run("tools/packager/korvane-packager", {"upload", www, "--to", to});
    QVERIFY2(upload.exitCode == 0, qPrintable(upload.errors));
    QVERIFY2(upload.output.contains(QRegularExpression("; [1-9][0-9]* chunks were on the origin already")),
             qPrintable(upload.output));
    if (cutAfter.endsWith("releases.json")) {
        // Every chunk went up before the first manifest did.
        QVERIFY2(!upload.output.contains(QRegularExpression("^put .*/chunks/", QRegularExpression::MultilineOption)),
                 qPrintable(upload.output));
    }
    COMPARE_TREES(treeOf(originRoot), treeOf(www));
    root = newRoot();
    install = player("install", root, settings);
    QVERIFY2(install.exitCode == 0, qPrintable(install.errors));
    COMPARE_TREES(installedTree(root), version2);
}

void TestReleaseOperations::upload_missingChunk_keepsDocumentsBack()
{
    const QString www = m_folder.filePath("missing-www");
    const QString originRoot = m_folder.filePath("missing-origin");
    QDir().mkpath(originRoot);
    TNginxServer origin;
    origin.setWebDav(true);
    QVERIFY(origin.start(originRoot));
    publish(www, 1);
    configure(www, "client/package-1.json");
    // A chunk lost from the published folder: it cannot reach the origin, and
    // neither may the documents that name it.
    QDirIterator chunks(www + "/" + PACKAGE_FOLDER + "/chunks", QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(chunks.hasNext());
    QVERIFY(QFile::remove(chunks.next()));
    const TRun upload = run("tools/packager/korvane-packager", {"upload", www, "--to", origin.url("/").toString()});
    QCOMPARE(upload.exitCode, 1);
    QVERIFY2(upload.errors.contains("which the origin does not hold"), qPrintable(upload.errors));
    for (const QString& document :
         {CONFIGURATION, PACKAGE_FOLDER + "/package.json", PACKAGE_FOLDER + "/package-1.json"}) {
        QVERIFY2(!QFileInfo::exists(originRoot + "/" + document), qPrintable(document));
    }
}

void TestReleaseOperations::rollback_playersUpdateBackReusingTheirFiles()
{
    const QString www = m_folder.filePath("rollback-www");
    publish(www, 1, 200000, m_key);
    publish(www, 2, 200000, m_key);
    configure(www, "client/package.json", m_key);
    TNginxServer nginx;
    QVERIFY(nginx.start(www));
    const QString settings = settingsFor(nginx.url("/" + CONFIGURATION), true);
    const QString root = newRoot();
    TRun result = player("install", root, settings);
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    COMPARE_TREES(installedTree(root), gameVersion(2, 200000));

    // Back to a release that was never published: refused, nothing changes.
    const QString configurationPath = www + "/" + CONFIGURATION;
    const QByteArray before = readFile(configurationPath);
    result = run("tools/packager/korvane-packager",
                 {"rollback", configurationPath, "--package", "Client", "--to", "7", "--signing-key", m_key});
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(readFile(configurationPath), before);

    QVERIFY(packager({"rollback", configurationPath, "--package", "Client", "--to", "1", "--signing-key", m_key}));
    const qint64 serialBefore = QJsonDocument::fromJson(before).object().value("serial").toInteger();
    QVERIFY(QJsonDocument::fromJson(readFile(configurationPath)).object().value("serial").toInteger() > serialBefore);
    const qsizetype chunkRequestsBefore = nginx.requests("/" + PACKAGE_FOLDER + "/chunks/").size();
    result = player("install", root, settings);
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    COMPARE_TREES(installedTree(root), gameVersion(1, 200000));
    // Only version 1's own level and small files came down again; the shared
    // data stayed on the disk.
    const qsizetype chunkRequests = nginx.requests("/" + PACKAGE_FOLDER + "/chunks/").size() - chunkRequestsBefore;
    QVERIFY2(chunkRequests > 0 && chunkRequests < chunkRequestsBefore, qPrintable(QString::number(chunkRequests)));
}

void TestReleaseOperations::rollout_thisMachineFollowsItsPosition()
{
    const QString www = m_folder.filePath("rollout-www");
    publish(www, 1, 200000, m_key);
    publish(www, 2, 200000, m_key);
    TNginxServer nginx;
    QVERIFY(nginx.start(www));
    const QString settings = settingsFor(nginx.url("/" + CONFIGURATION), true);
    const double position =
        korvane::launcher::TPackageBuild::rolloutPosition(shared::TMachineIdentifier::getUniqueIdentifier(), "Client");
    const QString root = newRoot();
    // Below this machine's position it keeps the previous release, at every start.
    configure(www, "client/package-2.json", m_key, std::floor(position), "client/package-1.json");
    for (int start = 0; start < 2; ++start) {
        const TRun result = player("install", root, settings);
        QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
        COMPARE_TREES(installedTree(root), gameVersion(1, 200000));
    }
    // Widened past it, the machine moves to the new release.
    configure(www, "client/package-2.json", m_key, std::min(100.0, position + 0.001), "client/package-1.json");
    const TRun result = player("install", root, settings);
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    COMPARE_TREES(installedTree(root), gameVersion(2, 200000));
}

void TestReleaseOperations::prune_duringPlayerUpdates_failsNoRunAndKeepsReleasesWhole()
{
    const QString www = m_folder.filePath("prune-www");
    // Each release brings some fifteen chunks of its own: more than a player
    // fetches at once, so it asks for some of them after the prune.
    const int ownBytes = 1000000;
    publish(www, 1, ownBytes);
    configure(www, "client/package-1.json");
    TNginxServer nginx;
    // Slow enough that the publisher's switch to the next release and the
    // prune happen while the player still fetches what its configuration named.
    nginx.setRateLimit(20000);
    QVERIFY(nginx.start(www));
    const QString settings = settingsFor(nginx.url("/" + CONFIGURATION));
    const QString root = newRoot();
    for (int version = 2; version <= 4; ++version) {
        publish(www, version, ownBytes);
        const QString named = QString("/%1/package-%2.json").arg(PACKAGE_FOLDER).arg(version - 1);
        const qsizetype manifestRequests = nginx.requests(named).size();
        QProcess updating;
        updating.start(binaryPath("tools/cli/korvane-launcher-cli"),
                       {"install", "--root", root, "--settings", settings});
        QVERIFY(updating.waitForStarted());
        // Once the player holds the manifest of the release its configuration
        // named, that release is replaced and its chunks become unreferenced.
        QTRY_VERIFY_WITH_TIMEOUT(nginx.requests(named).size() > manifestRequests, 30000);
        configure(www, QString("client/package-%1.json").arg(version));
        // About 26 seconds of grace, longer than any update here takes.
        const TRun prune = run("tools/packager/korvane-packager", {"prune", www, "--keep", "1", "--grace", "0.0003"});
        QVERIFY2(prune.exitCode == 0, qPrintable(prune.errors));
        QVERIFY(updating.state() == QProcess::NotRunning || updating.waitForFinished(120000));
        QVERIFY2(updating.exitCode() == 0, updating.readAllStandardError().constData());
        COMPARE_TREES(installedTree(root), gameVersion(version - 1, ownBytes));
    }

    // With the grace over, the last two releases stay and each installs whole.
    const TTree beforePrune = treeOf(www);
    const TRun dryRun =
        run("tools/packager/korvane-packager", {"prune", www, "--keep", "2", "--grace", "0", "--dry-run"});
    QVERIFY2(dryRun.exitCode == 0 && dryRun.output.contains("would delete launcher/client/chunks/"),
             qPrintable(dryRun.output));
    COMPARE_TREES(treeOf(www), beforePrune);
    const TRun prune = run("tools/packager/korvane-packager", {"prune", www, "--keep", "2", "--grace", "0"});
    QVERIFY2(prune.exitCode == 0, qPrintable(prune.errors));
    QVERIFY(treeOf(www).size() < beforePrune.size());
    nginx.stop();
    nginx.setRateLimit(0);
    QVERIFY(nginx.start(www));
    const QString fastSettings = settingsFor(nginx.url("/" + CONFIGURATION));
    for (int version : {3, 4}) {
        QVERIFY(
            packager({"rollback", www + "/" + CONFIGURATION, "--package", "Client", "--to", QString::number(version)}));
        const QString fresh = newRoot();
        const TRun result = player("install", fresh, fastSettings);
        QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
        COMPARE_TREES(installedTree(fresh), gameVersion(version, ownBytes));
    }
    // A pruned release cannot be restored.
    QCOMPARE(run("tools/packager/korvane-packager",
                 {"rollback", www + "/" + CONFIGURATION, "--package", "Client", "--to", "2"})
                 .exitCode,
             1);
}

void TestReleaseOperations::prune_withOrigin_deletesThereToo()
{
    const QString www = m_folder.filePath("prune-origin-www");
    const QString originRoot = m_folder.filePath("prune-origin-root");
    QDir().mkpath(originRoot);
    TNginxServer origin;
    origin.setWebDav(true);
    QVERIFY(origin.start(originRoot));
    const QString to = origin.url("/").toString();
    publish(www, 1);
    publish(www, 2);
    configure(www, "client/package-2.json");
    TRun result = run("tools/packager/korvane-packager", {"upload", www, "--to", to});
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    const qsizetype filesBefore = treeOf(originRoot).size();
    result = run("tools/packager/korvane-packager", {"prune", www, "--keep", "1", "--grace", "0", "--origin", to});
    QVERIFY2(result.exitCode == 0 && result.output.contains("delete launcher/client/chunks/"),
             qPrintable(result.errors));
    COMPARE_TREES(treeOf(originRoot), treeOf(www));
    QVERIFY(treeOf(originRoot).size() < filesBefore);
    const QString fresh = newRoot();
    result = player("install", fresh, settingsFor(origin.url("/" + CONFIGURATION)));
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    COMPARE_TREES(installedTree(fresh), gameVersion(2, 200000));
}

void TestReleaseOperations::channels_switchIsAnOrdinaryUpdateAndIsRemembered()
{
    const QString www = m_folder.filePath("channels-www");
    publish(www, 1, 200000, m_key);
    publish(www, 2, 200000, m_key);
    configure(www, "client/package-1.json", m_key);
    configure(www, "client/package-2.json", m_key, std::nullopt, QString(), "launcher/hlvmetadata.beta.json");
    TNginxServer nginx;
    QVERIFY(nginx.start(www));
    const QString settings = settingsFor(nginx.url("/" + CONFIGURATION), true);
    const QString root = newRoot();
    auto install = [&](const QStringList& extra) {
        return run("tools/cli/korvane-launcher-cli",
                   QStringList{"install", "--root", root, "--settings", settings} + extra);
    };
    TRun result = install({});
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    COMPARE_TREES(installedTree(root), gameVersion(1, 200000));

    // To beta: only what differs comes down.
    const QString chunks = "/" + PACKAGE_FOLDER + "/chunks/";
    const qsizetype chunkRequests = nginx.requests(chunks).size();
    result = install({"--package", "Client", "--channel", "beta"});
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    COMPARE_TREES(installedTree(root), gameVersion(2, 200000));
    const qsizetype switchRequests = nginx.requests(chunks).size() - chunkRequests;
    QVERIFY2(switchRequests > 0 && switchRequests < chunkRequests, qPrintable(QString::number(switchRequests)));
    // Remembered for the next start.
    result = install({});
    QVERIFY2(result.exitCode == 0 && result.output.contains("Client: UpToDate"), qPrintable(result.output));
    COMPARE_TREES(installedTree(root), gameVersion(2, 200000));

    // A channel without a document leaves the package on the main one.
    result = install({"--package", "Client", "--channel", "nightly"});
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    COMPARE_TREES(installedTree(root), gameVersion(1, 200000));
    result = install({"--package", "Client", "--channel", "beta"});
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    COMPARE_TREES(installedTree(root), gameVersion(2, 200000));
    result = install({"--package", "Client", "--channel", "live"});
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    COMPARE_TREES(installedTree(root), gameVersion(1, 200000));
    QCOMPARE(install({"--package", "Client", "--channel", "Beta!"}).exitCode, 2);
}

QTEST_GUILESS_MAIN(TestReleaseOperations)
#include "tst_releaseoperations.moc"
