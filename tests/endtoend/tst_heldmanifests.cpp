// Launcher starts whose manifests did not change, through the shipped command
// line: a manifest comes gzip-compressed the first time, is kept with the
// server's validators, and at the next start only a 304 crosses the wire. A
// server that answers 304 for a copy the launcher does not hold, or for a copy
// changed on disk, never makes the launcher use bytes it did not check; a
// compressed manifest that unpacks without end is refused with bounded memory.
#include "contentfixture.h"
#include "localmachine.h"
#include "nginxserver.h"
#include "programrun.h"
#include "testhttpserver.h"
#include "testsupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

using namespace korvane::test;

namespace {

const QString CONFIGURATION = "launcher/hlvmetadata.json";
const QString MANIFEST = "launcher/client/package.json";
const QString VERSION_FILE = "data/version.txt";

// Every file below folder, by relative path.
QMap<QString, QByteArray> treeOf(const QString& folder)
{
    QMap<QString, QByteArray> tree;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        tree.insert(QDir(folder).relativeFilePath(path), readFile(path));
    }
    return tree;
}

// gzip of `size` zero bytes, made piecewise: a few hundred kilobytes that
// unpack to far more than a manifest may be.
QByteArray gzipBomb(qint64 size)
{
    z_stream stream{};
    if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    QByteArray buffer(1 << 16, '\0');
    for (qint64 left = size; left >= 0; left -= zeros.size()) {
        const bool last = left <= zeros.size();
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        stream.avail_in = uInt(std::min<qint64>(left, zeros.size()));
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer.constData(), buffer.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
        if (last) {
            break;
        }
    }
    deflateEnd(&stream);
    return out;
}

// An unsigned configuration with one package whose manifest is client/package.json.
TestHttpResponse configurationResponse()
{
    const QJsonObject build{
        {"os", localOperatingSystemName()}, {"architecture", localArchitectureName()}, {"url", "client/package.json"}};
    const QJsonObject package{
        {"name", "Client"}, {"directoryname", "Client"}, {"installautomatically", true}, {"builds", QJsonArray{build}}};
    return TestHttpResponse::ok(QJsonDocument(QJsonObject{{"packages", QJsonArray{package}}}).toJson());
}

} // namespace

class TestHeldManifests : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void unchangedManifest_costsOnlyA304_data();
    void unchangedManifest_costsOnlyA304();
    void notModifiedWithoutUsableCopy_isNeverTaken_data();
    void notModifiedWithoutUsableCopy_isNeverTaken();
    void compressionBomb_isRefusedWithBoundedMemory();

private:
    bool publishClient(const QString& version, const QString& key);
    bool publishConfiguration(const QString& key);
    QString writeSettings(const QString& name, const QUrl& configurationUrl, const QString& publicKey);
    TRun cli(const QString& command, const QString& root, const QString& settings);

    QTemporaryDir m_folder;
    QTemporaryDir m_home;
    QString m_www, m_key, m_publicKey;
};

bool TestHeldManifests::publishClient(const QString& version, const QString& key)
{
    const QString source = m_folder.filePath("source-" + version);
    QDir(source).removeRecursively();
    writeFile(source + "/bin/game", QByteArray(30000, 'g') + version.toUtf8());
    writeFile(source + "/" + VERSION_FILE, ("Client " + version).toUtf8());
    QStringList arguments{
        "publish", source,   m_www + "/launcher/client", "--version", version, "--level", "0", "--average",
        "65536",   "--quiet"};
    if (!key.isEmpty()) {
        arguments << "--signing-key" << key;
    }
    return packager(arguments);
}

bool TestHeldManifests::publishConfiguration(const QString& key)
{
    const QString description = m_folder.filePath("description.json");
    writeFile(description,
              QJsonDocument(
                  QJsonObject{{"packages",
                               QJsonArray{QJsonObject{{"name", "Client"},
                                                      {"directoryname", "Client"},
                                                      {"installautomatically", true},
                                                      {"builds",
                                                       QJsonArray{QJsonObject{{"os", localOperatingSystemName()},
                                                                              {"architecture", localArchitectureName()},
                                                                              {"url", "client/package.json"}}}}}}}})
                  .toJson());
    QStringList arguments{"configuration", description, m_www + "/" + CONFIGURATION};
    if (!key.isEmpty()) {
        arguments << "--signing-key" << key;
    }
    return packager(arguments);
}

QString TestHeldManifests::writeSettings(const QString& name, const QUrl& configurationUrl, const QString& publicKey)
{
    FixtureSettings settings;
    settings.configurationUrl = configurationUrl;
    settings.configurationTransportTimeOutMs = 5000;
    // The random query item changes every start; what is held is found all the same.
    settings.appendNocache = true;
    if (!publicKey.isEmpty()) {
        settings.publicKeys = QStringList{publicKey};
    }
    const QString folder = m_folder.filePath("settings-" + name);
    writeFixtureSettings(folder, settings);
    return folder + "/launchersettings.ini";
}

TRun TestHeldManifests::cli(const QString& command, const QString& root, const QString& settings)
{
    return run("tools/cli/korvane-launcher-cli", {command, "--root", root, "--settings", settings});
}

void TestHeldManifests::initTestCase()
{
    // The highest accepted serial lives in the player's settings.
    qputenv("HOME", m_home.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    m_www = m_folder.filePath("www");
    m_key = m_folder.filePath("keys/release.key");
    const TRun keygen = run("tools/packager/korvane-packager", {"keygen", m_key});
    QCOMPARE(keygen.exitCode, 0);
    m_publicKey = keygen.output.trimmed();
}

void TestHeldManifests::unchangedManifest_costsOnlyA304_data()
{
    QTest::addColumn<bool>("signedRelease");
    QTest::newRow("unsigned") << false;
    QTest::newRow("signed") << true;
}

void TestHeldManifests::unchangedManifest_costsOnlyA304()
{
    QFETCH(bool, signedRelease);
    if (!TNginxServer::available()) {
        QSKIP("nginx is not installed (scripts/setup.sh installs it)");
    }
    const QString key = signedRelease ? m_key : QString();
    QDir(m_www).removeRecursively();
    QVERIFY(publishClient("1", key));
    QVERIFY(publishConfiguration(key));
    QVERIFY(QFileInfo::exists(m_www + "/" + MANIFEST + ".gz"));
    TNginxServer nginx;
    QVERIFY(nginx.start(m_www));
    const QString settings =
        writeSettings(QTest::currentDataTag(), nginx.url("/" + CONFIGURATION), signedRelease ? m_publicKey : QString());
    const QString root = m_folder.filePath(QString("root-") + QTest::currentDataTag());
    const QString manifestPath = "/" + MANIFEST;

    TRun result = cli("install", root, settings);
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    const QMap<QString, QByteArray> installed = treeOf(root + "/packages/Client.app");
    QCOMPARE(installed.value(VERSION_FILE), QByteArray("Client 1"));
    // The first start gets the manifest gzip-compressed.
    QList<TNginxServer::TLoggedRequest> manifests = nginx.requests(manifestPath + "?");
    QCOMPARE(manifests.size(), 1);
    QCOMPARE(manifests[0].status, 200);
    QCOMPARE(manifests[0].bodyBytes, QFileInfo(m_www + "/" + MANIFEST + ".gz").size());
    QVERIFY(manifests[0].bodyBytes < QFileInfo(m_www + "/" + MANIFEST).size());
    const int signatureRequests = nginx.requests(manifestPath + ".sig").size();
    QCOMPARE(signatureRequests, signedRelease ? 1 : 0);

    // The next starts: only a 304 for the manifest, and no second look at its
    // signature; also after a publish that changed nothing.
    for (int start = 0; start < 2; ++start) {
        if (start == 1) {
            QVERIFY(publishClient("1", key));
            QVERIFY(publishConfiguration(key));
        }
        result = cli("install", root, settings);
        QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
        QVERIFY2(result.output.contains("Client: UpToDate"), qPrintable(result.output));
        manifests = nginx.requests(manifestPath + "?");
        QCOMPARE(manifests.size(), 2 + start);
        QCOMPARE(manifests.last().status, 304);
        QCOMPARE(manifests.last().bodyBytes, 0);
        QCOMPARE(nginx.requests(manifestPath + ".sig").size(), signatureRequests);
        QCOMPARE(treeOf(root + "/packages/Client.app"), installed);
    }

    // A new version: the manifest is sent whole again and used.
    QVERIFY(publishClient("2", key));
    QVERIFY(publishConfiguration(key));
    // Most likely within the second of the last publish, and often of the same
    // size: nginx's validators (time in seconds and size) must change all the same.
    result = cli("install", root, settings);
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    QCOMPARE(readFile(root + "/packages/Client.app/" + VERSION_FILE), QByteArray("Client 2"));
    manifests = nginx.requests(manifestPath + "?");
    QCOMPARE(manifests.last().status, 200);
    QCOMPARE(manifests.last().bodyBytes, QFileInfo(m_www + "/" + MANIFEST + ".gz").size());

    result = cli("install", root, settings);
    QVERIFY2(result.exitCode == 0 && result.output.contains("Client: UpToDate"), qPrintable(result.errors));
    QCOMPARE(nginx.requests(manifestPath + "?").last().status, 304);
}

void TestHeldManifests::notModifiedWithoutUsableCopy_isNeverTaken_data()
{
    QTest::addColumn<bool>("holdCopy");
    QTest::addColumn<QByteArray>("change"); // how the held copy is changed on disk; empty: left alone
    QTest::newRow("nothing held") << false << QByteArray();
    QTest::newRow("held copy changed") << true << QByteArray("\"version\": \"9\"");
    QTest::newRow("held copy cut short") << true << QByteArray("cut");
}

// The configuration and manifest come from a scripted server that answers 304
// where the test says, whatever the request carried.
void TestHeldManifests::notModifiedWithoutUsableCopy_isNeverTaken()
{
    QFETCH(bool, holdCopy);
    QFETCH(QByteArray, change);
    TestHttpServer server;
    const QByteArray manifest = QJsonDocument(QJsonObject{{"version", "1"}, {"files", QJsonArray{}}}).toJson();
    server.setResponse("/hlvmetadata.json", configurationResponse());
    const TestHttpResponse whole = TestHttpResponse::ok(manifest).withHeader("ETag", "\"v1\"");
    const TestHttpResponse notModified = TestHttpResponse::withStatus(304).withHeader("ETag", "\"v1\"");
    const QString settings = writeSettings(QTest::currentDataTag(), server.url("/hlvmetadata.json"), QString());
    const QString root = m_folder.filePath(QString("scripted-") + QTest::currentDataTag());

    if (holdCopy) {
        server.setResponse("/client/package.json", whole);
        QCOMPARE(cli("status", root, settings).exitCode, 0);
        const QStringList held = QDir(root + "/manifests").entryList({"*.json"}, QDir::Files);
        QCOMPARE(held.size(), 1);
        const QString heldPath = root + "/manifests/" + held.first();
        QCOMPARE(readFile(heldPath), manifest);
        QByteArray changed = manifest;
        if (change == "cut") {
            changed.chop(5);
        } else {
            changed.replace("\"version\": \"1\"", change);
        }
        QVERIFY(changed != manifest);
        writeFile(heldPath, changed);
    }

    // 304 to whatever comes first, then the whole manifest to whatever comes next.
    server.clear();
    server.setResponse("/hlvmetadata.json", configurationResponse());
    server.setResponses("/client/package.json", {notModified, whole});
    const TRun result = cli("install", root, settings);
    const QList<TestHttpRequest> requests = server.requests("/client/package.json");
    if (!holdCopy) {
        // The server claims a copy the launcher never had: that manifest failed.
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.errors.contains("304"), qPrintable(result.errors));
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests[0].header("If-None-Match").isEmpty());
        QVERIFY(!QFileInfo::exists(root + "/packages/Client.app/package.json"));
        return;
    }
    // The copy held is not the one recorded: fetched again without validators,
    // and what arrives is kept for the next start.
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].header("If-None-Match"), QByteArray("\"v1\""));
    QVERIFY(requests[1].header("If-None-Match").isEmpty());
    QCOMPARE(readFile(root + "/packages/Client.app/package.json"), manifest);

    server.clear();
    server.setResponse("/hlvmetadata.json", configurationResponse());
    server.setResponses("/client/package.json", {notModified});
    QCOMPARE(cli("status", root, settings).exitCode, 0);
    QCOMPARE(server.requestCount("/client/package.json"), 1);
}

void TestHeldManifests::compressionBomb_isRefusedWithBoundedMemory()
{
    // 1 GiB of zeros in about a megabyte: far beyond the 256 MiB a manifest may have.
    const qint64 unpacked = qint64(1) << 30;
    const QByteArray bomb = gzipBomb(unpacked);
    QVERIFY(!bomb.isEmpty() && bomb.size() < (4 << 20));
    TestHttpServer server;
    server.setResponse("/hlvmetadata.json", configurationResponse());
    server.setResponse("/client/package.json",
                       TestHttpResponse::ok(bomb).withHeader("Content-Encoding", "gzip").withHeader("ETag", "\"b\""));
    const QString settings = writeSettings("bomb", server.url("/hlvmetadata.json"), QString());
    const QString root = m_folder.filePath("bomb");

    // The command line's peak memory, read while it runs (the kernel keeps the
    // high-water mark until the process ends).
    QProcess process;
    process.start(binaryPath("tools/cli/korvane-launcher-cli"), {"install", "--root", root, "--settings", settings});
    QVERIFY(process.waitForStarted());
    const QString status = QString("/proc/%1/status").arg(process.processId());
    qint64 peakBytes = 0;
    QDeadlineTimer deadline(120000);
    while (!process.waitForFinished(20) && !deadline.hasExpired()) {
        for (const QByteArray& line : readFile(status).split('\n')) {
            if (line.startsWith("VmHWM:")) {
                peakBytes = std::max(peakBytes, line.mid(6).trimmed().split(' ').first().toLongLong() * 1024);
            }
        }
    }
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(errors.contains("client/package.json") && errors.contains("compression bomb"), qPrintable(errors));
    QVERIFY(!QDir(root + "/manifests").exists() || QDir(root + "/manifests").isEmpty());
    QVERIFY(peakBytes > 0);
    QVERIFY2(peakBytes < unpacked / 2, qPrintable(QString("peak memory %1 MiB").arg(peakBytes >> 20)));
}

QTEST_GUILESS_MAIN(TestHeldManifests)
#include "tst_heldmanifests.moc"
