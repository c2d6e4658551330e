// Pruning a published folder: which chunks go, and when.
#include "chunkprune.h"
#include "manifestchunks.h"
#include "packagepublisher.h"
#include "packagingerror.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

using namespace korvane::packaging;
using korvane::test::writeFile;

namespace {

// One day in seconds, 86400, used as the grace period.
constexpr qint64 DAY = 24 * 3600;
// A fixed "now" passed to every prune call, so the grace arithmetic does not depend on the wall
// clock.
constexpr qint64 T0 = 1800000000;

// Deterministic pseudo-random bytes: the same seed gives the same bytes. shared.bin (seed 1) is
// identical in every version, while level.bin (seed 10 + version) differs. fillRange writes size /
// 4 words; both sizes used are multiples of 4, so every byte is filled.
QByteArray noise(quint32 seed, int size)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestChunkPrune : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void unreferencedChunks_goOnlyAfterTheGracePeriod();
    void chunksAConfigurationNames_stay_data();
    void chunksAConfigurationNames_stay();
    void chunkNamedAgain_startsItsGraceAfresh();
    void badInput_deletesNothing_data();
    void badInput_deletesNothing();

private:
    // Publishes version n into the folder's package "client": a shared file
    // and a level of its own.
    void publish(int version);
    // The chunk paths (below the folder) a manifest of the package names.
    QSet<QString> chunksOf(const QString& manifest) const;
    TPruneResult prune(int keep, qint64 grace, qint64 now, bool dryRun = false);
    void writeConfiguration(const QString& key, const QString& url);

    // init replaces this before each test function. Every test therefore starts from a new empty
    // temporary folder, and the previous folder is removed when its QTemporaryDir is destroyed.
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_www;
};

void TestChunkPrune::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    m_www = m_folder->filePath("www");
}

void TestChunkPrune::publish(int version)
{
    const QString source = m_folder->filePath(QString("source-%1").arg(version));
    writeFile(source + "/shared.bin", noise(1, 200000));
    writeFile(source + "/level.bin", noise(10 + version, 150000));
    TPublishOptions options;
    options.sourceDirectory = source;
    options.outputDirectory = m_www + "/client";
    options.version = QString::number(version);
    options.compressionLevel = 0;
    // With no compression and a 64 KiB chunk average, each file is split into several chunks. The
    // identical shared.bin then yields chunks common to all versions.
    options.chunkAverage = 65536;
    options.threadCount = 1;
    TPackagePublisher(options).publish();
}

QSet<QString> TestChunkPrune::chunksOf(const QString& manifest) const
{
    QSet<QString> paths;
    for (const TChunkReference& chunk : chunksNamedBy(readAll(m_www + "/client/" + manifest), manifest)) {
        // Each chunk URL is resolved relative to its manifest into a path below the www folder,
        // the same form prune reports.
        paths.insert(localChunkPath(m_www, "client/" + manifest, chunk.url));
    }
    return paths;
}

TPruneResult TestChunkPrune::prune(int keep, qint64 grace, qint64 now, bool dryRun)
{
    TPruneOptions options;
    options.folder = m_www;
    options.keep = keep;
    options.graceSeconds = grace;
    options.now = now;
    options.dryRun = dryRun;
    return TChunkPrune(options).prune();
}

void TestChunkPrune::writeConfiguration(const QString& key, const QString& url)
{
    // The build always points at the current manifest. The inserted key either replaces that URL
    // ("url") or adds a previous build, which also gets a rollout value.
    QJsonObject build{{"os", "linux"}, {"architecture", "x86_64"}, {"url", "client/package.json"}};
    build.insert(key, url);
    if (key == "previousurl") {
        build.insert("rollout", 10);
    }
    writeFile(m_www + "/hlvmetadata.json",
              QJsonDocument(
                  QJsonObject{{"packages", QJsonArray{QJsonObject{{"name", "Client"}, {"builds", QJsonArray{build}}}}}})
                  .toJson());
}

void TestChunkPrune::unreferencedChunks_goOnlyAfterTheGracePeriod()
{
    for (int version = 1; version <= 3; ++version) {
        publish(version);
    }
    const QSet<QString> kept = chunksOf("package-2.json") + chunksOf("package-3.json");
    const QSet<QString> onlyInFirst = chunksOf("package-1.json") - kept;
    QVERIFY(!onlyInFirst.isEmpty());
    // The first version shares shared.bin's chunks with the kept versions, so prune has to tell
    // shared chunks from unique ones.
    QVERIFY(!(chunksOf("package-1.json") & kept).isEmpty()); // the shared file's chunks

    // Seen unreferenced now: they wait.
    TPruneResult result = prune(2, DAY, T0);
    QVERIFY(result.deleted.isEmpty());
    QCOMPARE(QSet<QString>(result.waiting.begin(), result.waiting.end()), onlyInFirst);

    // Not yet a day later; then a dry run lists them and deletes nothing.
    result = prune(2, DAY, T0 + DAY - 1);
    QVERIFY(result.deleted.isEmpty());
    // Once the grace period is reached, a dry run reports the chunks as deleted but leaves every
    // file on disk.
    result = prune(2, DAY, T0 + DAY, true);
    QCOMPARE(QSet<QString>(result.deleted.begin(), result.deleted.end()), onlyInFirst);
    for (const QString& path : onlyInFirst) {
        QVERIFY(QFileInfo::exists(m_www + "/" + path));
    }

    // At exactly T0 + DAY the grace period counts as elapsed, so the real run deletes them.
    result = prune(2, DAY, T0 + DAY);
    QCOMPARE(QSet<QString>(result.deleted.begin(), result.deleted.end()), onlyInFirst);
    for (const QString& path : onlyInFirst) {
        QVERIFY(!QFileInfo::exists(m_www + "/" + path));
    }
    for (const QString& path : kept) {
        QVERIFY2(QFileInfo::exists(m_www + "/" + path), qPrintable(path));
    }
}

void TestChunkPrune::chunksAConfigurationNames_stay_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("rolled back to") << "url";
    QTest::newRow("previous build of a rollout") << "previousurl";
}

void TestChunkPrune::chunksAConfigurationNames_stay()
{
    QFETCH(QString, key);
    publish(1);
    publish(2);
    writeConfiguration(key, "client/package-1.json");
    // Keep 1 with zero grace would delete version 1's unique chunks at once, unless the
    // configuration names its manifest.
    const TPruneResult result = prune(1, 0, T0);
    QVERIFY(result.deleted.isEmpty());
    for (const QString& path : chunksOf("package-1.json")) {
        QVERIFY(QFileInfo::exists(m_www + "/" + path));
    }
}

void TestChunkPrune::chunkNamedAgain_startsItsGraceAfresh()
{
    publish(1);
    publish(2);
    const QSet<QString> onlyInFirst = chunksOf("package-1.json") - chunksOf("package-2.json");
    // Timeline: at T0 version 1's unique chunks start waiting. At T0 + DAY/2 the configuration
    // names version 1 again, so nothing waits.
    QCOMPARE(prune(1, DAY, T0).waiting.size(), onlyInFirst.size());
    // Rolled back to version 1 for a while, then forward again.
    writeConfiguration("url", "client/package-1.json");
    QVERIFY(prune(1, DAY, T0 + DAY / 2).waiting.isEmpty());
    QFile::remove(m_www + "/hlvmetadata.json");
    // At T0 + DAY + 1, past the first grace period, the configuration is gone. Nothing is deleted
    // because the waiting restarted at this run, not at T0.
    TPruneResult result = prune(1, DAY, T0 + DAY + 1);
    QVERIFY(result.deleted.isEmpty());
    QCOMPARE(result.waiting.size(), onlyInFirst.size());
    // T0 + 2 * DAY + 1 is exactly one day after the restart, so every one of those chunks is
    // deleted.
    result = prune(1, DAY, T0 + 2 * DAY + 1);
    QCOMPARE(result.deleted.size(), onlyInFirst.size());
}

void TestChunkPrune::badInput_deletesNothing_data()
{
    QTest::addColumn<int>("keep");
    QTest::addColumn<QString>("file"); // below the package folder
    QTest::addColumn<QByteArray>("content"); // written there when not empty
    // Keeping zero releases is itself refused, with no file written.
    QTest::newRow("keep nothing") << 0 << QString() << QByteArray();
    QTest::newRow("damaged current manifest") << 1 << "package.json" << QByteArray("{\"files\": [");
    QTest::newRow("unreadable history") << 1 << "releases.json" << QByteArray("{\"releases\": 5}");
    // A history entry whose package path climbs out of the package folder must be refused.
    QTest::newRow("history pointing outside its folder")
        << 1 << "releases.json"
        << QByteArray(R"({"releases": [{"version": "1", "package": "../../etc/package.json"}]})");
}

void TestChunkPrune::badInput_deletesNothing()
{
    QFETCH(int, keep);
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    publish(1);
    publish(2);
    if (!content.isEmpty()) {
        writeFile(m_www + "/client/" + file, content);
    }
    const QSet<QString> all = chunksOf("package-1.json") + chunksOf("package-2.json");
    // Each bad input must make prune throw before any chunk of either version is removed.
    QVERIFY_THROWS_EXCEPTION(TPackagingError, prune(keep, 0, T0));
    for (const QString& path : all) {
        QVERIFY(QFileInfo::exists(m_www + "/" + path));
    }
}

QTEST_GUILESS_MAIN(TestChunkPrune)
#include "tst_chunkprune.moc"
