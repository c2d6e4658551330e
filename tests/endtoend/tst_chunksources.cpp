// Chunks taken from elsewhere than the network, through the command line against
// a real nginx on 127.0.0.1 whose access log tells what was fetched: from the
// files of another installed package, and from the cache of an upcoming release
// pre-loaded while the version before it is installed.
#include "localmachine.h"
#include "nginxserver.h"
#include "packagepublisher.h"
#include "programrun.h"
#include "testsupport.h"
#include "treecompare.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace korvane::test;

namespace {

const QStringList MARKER_FILES{"package.json", "partial-package.json", "assets.json", "default"};
constexpr int CHUNK_AVERAGE = 64 * 1024;

using TCliResult = TRun;

// 2027-01-01 12:00 UTC.
constexpr qint64 RELEASE_TIME = 1798804800;

QJsonObject package(const QString& name, const QString& manifestUrl, const QString& preloadUrl = QString())
{
    QJsonObject build{
        {"os", localOperatingSystemName()}, {"architecture", localArchitectureName()}, {"url", manifestUrl}};
    if (!preloadUrl.isEmpty()) {
        build.insert("preloadurl", preloadUrl);
        build.insert("preloadtime", double(RELEASE_TIME));
    }
    return QJsonObject{
        {"name", name}, {"directoryname", name}, {"installautomatically", false}, {"builds", QJsonArray{build}}};
}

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
    return korvane::test::sameTree(expected, actual, MARKER_FILES);
}

QByteArray mixedBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; i += 4) {
        const quint32 value = generator.generate();
        for (int k = 0; k < 4 && i + k < size; ++k) {
            bytes[i + k] = static_cast<char>(value >> (8 * k));
        }
    }
    return bytes;
}

// A published manifest: chunk URL by digest (hex), and the digests of each file's chunks in order.
struct TManifest
{
    QHash<QString, QString> urlByDigest;
    QHash<QString, QStringList> chunksOfFile;
    QHash<QString, QList<qint64>> chunkSizesOfFile;
};

TManifest readManifest(const QString& path)
{
    TManifest manifest;
    const QJsonObject root = QJsonDocument::fromJson(readFile(path)).object();
    const QJsonArray chunks = root.value("chunks").toArray();
    for (const QJsonValue& chunk : chunks) {
        manifest.urlByDigest.insert(chunk["unpackedhash"].toString(), chunk["url"].toString());
    }
    for (const QJsonValue& file : root.value("files").toArray()) {
        for (const QJsonValue& position : file["chunks"].toArray()) {
            const QJsonObject chunk = chunks.at(position.toInt()).toObject();
            manifest.chunksOfFile[file["localfile"].toString()].append(chunk["unpackedhash"].toString());
            manifest.chunkSizesOfFile[file["localfile"].toString()].append(
                static_cast<qint64>(chunk["unpackedsize"].toDouble()));
        }
    }
    return manifest;
}

void publish(const QString& source, const QString& output, const QString& manifestName, const QString& version)
{
    korvane::packaging::TPublishOptions options;
    options.sourceDirectory = source;
    options.outputDirectory = output;
    options.packageManifestName = manifestName;
    options.version = version;
    options.compressionLevel = 0;
    options.chunkAverage = CHUNK_AVERAGE;
    korvane::packaging::TPackagePublisher(options).publish();
}

// Chunk files requested below prefix from the from-th request on (the
// manifests left out), by path below prefix.
QSet<QString> requestedChunks(const TNginxServer& nginx, const QString& prefix, qint64 from)
{
    QSet<QString> requested;
    const QList<TNginxServer::TLoggedRequest> all = nginx.requests(prefix);
    for (qint64 i = from; i < all.size(); ++i) {
        if (!all[i].uri.endsWith(".json")) {
            requested.insert(all[i].uri.mid(prefix.size()));
        }
    }
    return requested;
}

} // namespace

class TestChunkSources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void secondPackage_takesSharedChunksFromTheFirst_data();
    void secondPackage_takesSharedChunksFromTheFirst();
    void preloadedRelease_isInstalledFromTheCache();
    void preloadCache_isCleaned_data();
    void preloadCache_isCleaned();
    void preload_refusesAManifestItsPinDoesNotName();

private:
    TCliResult run(const QStringList& arguments, const QString& configuration) const;
    void writeSettings(int maxPreloadCacheMiB);
    // Chunk URLs (below /game/) of the chunk files in the pre-load cache.
    QSet<QString> cachedChunks(const TManifest& upcoming) const;
    QString cache() const { return m_root->path() + "/packages/Game.app.preload"; }
    QString installed(const QString& name) const { return m_root->path() + "/packages/" + name + ".app"; }

    QTemporaryDir m_folder;
    std::unique_ptr<QTemporaryDir> m_root;
    TNginxServer m_nginx;
    QString m_www, m_settings, m_live, m_test, m_v1, m_v2;
};

void TestChunkSources::initTestCase()
{
    if (!TNginxServer::available()) {
        QSKIP("nginx is not installed (scripts/setup.sh installs it)");
    }
    m_www = m_folder.path() + "/www";
    m_settings = m_folder.path() + "/settings/launchersettings.ini";
    // Two packages of one game: the test client shares two of the live
    // client's files, has a third changed in its middle, and one of its own.
    m_live = m_folder.path() + "/live";
    m_test = m_folder.path() + "/test";
    const QByteArray world = mixedBytes(900 * 1024, 1), sounds = mixedBytes(700 * 1024, 2),
                     table = mixedBytes(500 * 1024, 3);
    writeFile(m_live + "/data/world.pak", world);
    writeFile(m_live + "/data/sounds.pak", sounds);
    writeFile(m_live + "/data/table.pak", table);
    writeFile(m_test + "/data/world.pak", world);
    writeFile(m_test + "/data/sounds.pak", sounds);
    writeFile(m_test + "/data/table.pak", table.left(200 * 1024) + mixedBytes(100 * 1024, 4) + table.mid(300 * 1024));
    writeFile(m_test + "/data/new.pak", mixedBytes(150 * 1024, 5));
    publish(m_live, m_www + "/live", "package.json", "1");
    publish(m_test, m_www + "/test", "package.json", "1");
    writeConfiguration(m_www + "/both.json",
                       {package("Live", "live/package.json"), package("Test", "test/package.json")});

    // A game whose version 2 changes a stretch of one file, adds a file and
    // keeps the rest; both versions share one chunk store.
    m_v1 = m_folder.path() + "/v1";
    m_v2 = m_folder.path() + "/v2";
    const QByteArray level = mixedBytes(800 * 1024, 6);
    writeFile(m_v1 + "/level.pak", level);
    writeFile(m_v1 + "/music.pak", mixedBytes(300 * 1024, 7));
    writeFile(m_v2 + "/level.pak", level.left(300 * 1024) + mixedBytes(400 * 1024, 8) + level.mid(500 * 1024));
    writeFile(m_v2 + "/music.pak", readFile(m_v1 + "/music.pak"));
    writeFile(m_v2 + "/patch.pak", mixedBytes(600 * 1024, 9));
    publish(m_v1, m_www + "/game", "v1.json", "1");
    publish(m_v2, m_www + "/game", "v2.json", "2");
    writeConfiguration(m_www + "/upcoming.json", {package("Game", "game/v1.json", "game/v2.json")});
    writeConfiguration(m_www + "/released.json", {package("Game", "game/v2.json")});
    writeConfiguration(m_www + "/withdrawn.json", {package("Game", "game/v1.json")});
    QVERIFY(m_nginx.start(m_www));
}

void TestChunkSources::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    writeSettings(64 * 1024);
}

void TestChunkSources::writeSettings(int maxPreloadCacheMiB)
{
    writeFile(m_settings,
              QStringLiteral("[URLS]\nlauncherConfiguration=%1\n"
                             "[DIRECTORIES]\npackages=packages\nsettingsTarget=Client_Data/Settings\n"
                             "[FILES]\npackageFile=package.json\npartialPackageFile=partial-package.json\n"
                             "assetFile=assets.json\naccountGroupFile=accountgroup.json\n"
                             "[OPTIONS]\nmaxConcurrentDownloads=4\nskipVerification=false\n"
                             "fastScan=true\nipV4Mode=false\nretries=0\n"
                             "configurationTransportTimeOut=5000\nchunkTransportTimeOut=20000\n"
                             "maxPreloadCacheMiB=%2\n")
                  .arg(m_nginx.url("/both.json").toString())
                  .arg(maxPreloadCacheMiB)
                  .toUtf8());
}

TCliResult TestChunkSources::run(const QStringList& arguments, const QString& configuration) const
{
    const TCliResult result =
        korvane::test::run("tools/cli/korvane-launcher-cli",
                           arguments +
                               QStringList{"--root", m_root->path(), "--settings", m_settings, "--config",
                                           m_nginx.url("/" + configuration).toString()});
    if (result.exitCode != 0) {
        qInfo().noquote() << arguments.join(' ') << "->" << result.exitCode << result.output << result.errors;
    }
    return result;
}

void TestChunkSources::secondPackage_takesSharedChunksFromTheFirst_data()
{
    QTest::addColumn<QString>("damage"); // what happens to the live client's world.pak first

    QTest::newRow("intact") << "";
    QTest::newRow("overwritten in its middle") << "overwrite";
    // The same bytes, but behind a link leading out of the package folder.
    QTest::newRow("link to a copy outside") << "link";
    QTest::newRow("manifest naming a path outside") << "escape";
}

// Only the chunks the live client lacks are fetched for the test client; a copy
// that does not hash to its digest, or that is not a regular file inside the
// other package's folder, is fetched instead.
void TestChunkSources::secondPackage_takesSharedChunksFromTheFirst()
{
    QFETCH(QString, damage);
    QCOMPARE(run({"install", "--package", "Live"}, "both.json").exitCode, 0);
    const TManifest live = readManifest(m_www + "/live/package.json");
    const TManifest test = readManifest(m_www + "/test/package.json");
    const QString world = installed("Live") + "/data/world.pak";

    // Digests of the live client that may not be taken from its files.
    QSet<QString> unusable;
    if (damage == "overwrite") {
        QFile file(world);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const qint64 first = live.chunkSizesOfFile["data/world.pak"].at(0);
        QVERIFY(file.seek(first + 10)); // inside the second chunk
        file.write("damage");
        unusable.insert(live.chunksOfFile["data/world.pak"].at(1));
    } else if (damage == "link") {
        const QString outside = m_root->path() + "/outside.pak";
        QVERIFY(QFile::rename(world, outside));
        QVERIFY(QFile::link(outside, world));
        for (const QString& digest : live.chunksOfFile["data/world.pak"]) {
            unusable.insert(digest);
        }
    } else if (damage == "escape") {
        // The installed manifest (the full marker) is rewritten to name a
        // copy of world.pak outside the package folder instead.
        const QString outside = m_root->path() + "/packages/world.pak";
        QVERIFY(QFile::rename(world, outside));
        QByteArray marker = readFile(installed("Live") + "/package.json");
        QVERIFY(marker.contains("\"data/world.pak\""));
        marker.replace("\"data/world.pak\"", "\"../world.pak\"");
        writeFile(installed("Live") + "/package.json", marker);
        for (const QString& digest : live.chunksOfFile["data/world.pak"]) {
            unusable.insert(digest);
        }
    }

    QSet<QString> expected;
    for (auto it = test.urlByDigest.cbegin(); it != test.urlByDigest.cend(); ++it) {
        if (!live.urlByDigest.contains(it.key()) || unusable.contains(it.key())) {
            expected.insert(it.value());
        }
    }
    QVERIFY(expected.size() < test.urlByDigest.size()); // some of it is still shared

    const qint64 before = m_nginx.requests("/test/").size();
    const TCliResult result = run({"install", "--package", "Test"}, "both.json");
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.output, QStringLiteral("Test: UpToDate\n"));
    QVERIFY(sameTree(m_test, installed("Test")));

    const QSet<QString> requested = requestedChunks(m_nginx, "/test/", before);
    QCOMPARE(requested, expected);

    const QRegularExpression summary("Test: (\\d+) bytes from the network, 0 from the pre-load cache, (\\d+) from "
                                     "other packages");
    const QRegularExpressionMatch match = summary.match(result.errors);
    QVERIFY2(match.hasMatch(), qPrintable(result.errors));
    QVERIFY(match.captured(1).toLongLong() > 0);
    QVERIFY(match.captured(2).toLongLong() > 1024 * 1024);
}

QSet<QString> TestChunkSources::cachedChunks(const TManifest& upcoming) const
{
    QSet<QString> urls;
    for (const QString& name : QDir(cache()).entryList(QDir::Files)) {
        if (upcoming.urlByDigest.contains(name)) {
            urls.insert(upcoming.urlByDigest.value(name));
        }
    }
    return urls;
}

// Version 2 is pre-loaded while version 1 is installed (and stays untouched,
// also when the pre-load is killed; the next one fetches only what is missing);
// once the configuration makes it current, the update fetches nothing, ends
// with exactly version 2 and leaves no cache behind.
void TestChunkSources::preloadedRelease_isInstalledFromTheCache()
{
    QCOMPARE(run({"install", "--package", "Game"}, "upcoming.json").exitCode, 0);
    QVERIFY(sameTree(m_v1, installed("Game")));
    const TManifest v1 = readManifest(m_www + "/game/v1.json");
    const TManifest v2 = readManifest(m_www + "/game/v2.json");
    QSet<QString> missing; // what version 1 does not have
    for (auto it = v2.urlByDigest.cbegin(); it != v2.urlByDigest.cend(); ++it) {
        if (!v1.urlByDigest.contains(it.key())) {
            missing.insert(it.value());
        }
    }
    QVERIFY(missing.size() > 8);

    // Killed (SIGKILL) once part of it is cached; held to 100 kB/s to catch it.
    qint64 seen = m_nginx.requests("/game/").size();
    QProcess killed;
    killed.start(binaryPath("tools/cli/korvane-launcher-cli"),
                 {"preload", "--package", "Game", "--limit-rate", "100K", "--root", m_root->path(), "--settings",
                  m_settings, "--config", m_nginx.url("/upcoming.json").toString()});
    QVERIFY(killed.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(cachedChunks(v2).size() >= 2, 60000);
    killed.kill();
    QVERIFY(killed.waitForFinished());
    const QSet<QString> cachedBeforeKill = cachedChunks(v2);
    QVERIFY(cachedBeforeKill.size() < missing.size());
    QVERIFY(sameTree(m_v1, installed("Game")));
    QCOMPARE(run({"status", "--package", "Game"}, "upcoming.json").output, QStringLiteral("Game: UpToDate\n"));

    seen = m_nginx.requests("/game/").size();
    TCliResult result = run({"preload", "--package", "Game"}, "upcoming.json");
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.output, QStringLiteral("Game: Ready for 2027-01-01 12:00 UTC\n"));
    QCOMPARE(requestedChunks(m_nginx, "/game/", seen), missing - cachedBeforeKill);
    QCOMPARE(cachedChunks(v2), missing);
    QVERIFY(sameTree(m_v1, installed("Game")));

    // Release day.
    seen = m_nginx.requests("/game/").size();
    result = run({"update", "--package", "Game"}, "released.json");
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.output, QStringLiteral("Game: UpToDate\n"));
    QCOMPARE(requestedChunks(m_nginx, "/game/", seen), QSet<QString>());
    QVERIFY(sameTree(m_v2, installed("Game")));
    QVERIFY(!QFileInfo::exists(cache()));
    const QRegularExpression summary("Game: 0 bytes from the network, (\\d+) from the pre-load cache, 0 from other");
    const QRegularExpressionMatch match = summary.match(result.errors);
    QVERIFY2(match.hasMatch(), qPrintable(result.errors));
    QVERIFY(match.captured(1).toLongLong() >= 400 * 1024);
}

void TestChunkSources::preloadCache_isCleaned_data()
{
    QTest::addColumn<QString>("configuration"); // the next command's
    QTest::addColumn<int>("capMiB"); // the pre-load cache's cap for the next command
    QTest::addColumn<QString>("output");

    QTest::newRow("release withdrawn") << "withdrawn.json" << 64 * 1024
                                       << "Game: UpToDate (no upcoming release to pre-load)\n";
    QTest::newRow("over the cap") << "upcoming.json" << 0
                                  << "Game: Pre-load failed (the release needs more than the pre-load cache may "
                                     "hold)\n";
}

void TestChunkSources::preloadCache_isCleaned()
{
    QFETCH(QString, configuration);
    QFETCH(int, capMiB);
    QFETCH(QString, output);
    QCOMPARE(run({"install", "--package", "Game"}, "upcoming.json").exitCode, 0);
    QCOMPARE(run({"preload", "--package", "Game"}, "upcoming.json").exitCode, 0);
    QVERIFY(QFileInfo(cache()).isDir());

    writeSettings(capMiB);
    const TCliResult result = run({"preload", "--package", "Game"}, configuration);
    QCOMPARE(result.output, output);
    QVERIFY(!QFileInfo::exists(cache()));
    QVERIFY(sameTree(m_v1, installed("Game")));
}

// A configuration that pins the upcoming manifest is obeyed: another manifest
// in its place is refused before a single chunk is fetched.
void TestChunkSources::preload_refusesAManifestItsPinDoesNotName()
{
    QJsonObject game = package("Game", "game/v1.json", "game/v2.json");
    QJsonObject build = game["builds"].toArray()[0].toObject();
    build.insert("preloadsha256",
                 QString::fromLatin1(
                     QCryptographicHash::hash(readFile(m_www + "/game/v1.json"), QCryptographicHash::Sha256).toHex()));
    game["builds"] = QJsonArray{build};
    writeConfiguration(m_www + "/pinned.json", {game});
    QCOMPARE(run({"install", "--package", "Game"}, "pinned.json").exitCode, 0);

    const qint64 seen = m_nginx.requests("/game/").size();
    const TCliResult result = run({"preload", "--package", "Game"}, "pinned.json");
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.output,
             QStringLiteral("Game: Pre-load failed (the upcoming manifest does not match the digest the "
                            "configuration pins)\n"));
    QCOMPARE(requestedChunks(m_nginx, "/game/", seen), QSet<QString>());
    QVERIFY(!QFileInfo::exists(cache()));
}

QTEST_GUILESS_MAIN(TestChunkSources)
#include "tst_chunksources.moc"
