/*
 * Publishes source trees in process with TPackagePublisher, then reads the manifests back with the
 * launcher's own reader and checks every file against its source. fetchChunk and assemble play the
 * player's part: each chunk is read from its URL, checked for size and SHA-256, unpacked when the
 * manifest says so and checked again. noise and text make repeatable incompressible and
 * compressible data, and makeTree builds a tree full of edge cases. Other tests cover incremental
 * publishing into an existing chunk store, store repair, refused input, asset path patterns,
 * encoder independence from earlier work and the rule for when a chunk is worth packing.
 */
#include "chunkencoder.h"
#include "chunkpipeline.h"
#include "packagepublisher.h"
#include "packagingerror.h"
#include "patchcost.h"
#include "pathpattern.h"
#include "precompressedcopy.h"
#include "releasesigning.h"
#include "samplepackage.h"

#include "configuration/chunkedfileinpackage.h"
#include "configuration/launcherfilesystemhelper.h"
#include "configuration/packageconfigurationreader.h"
#include "installation/packagescanner.h"
#include "shared/compressionhelper.h"
#include "shared/sha256.h"
#include "testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace korvane::packaging;
using korvane::launcher::TChunkedFileInPackage;
using korvane::launcher::TChunkInPackage;
using korvane::launcher::TFileInPackage;
using korvane::launcher::TPackageConfigurationReader;
using korvane::test::writeFile;

namespace {

// Small chunks and a fast level keep every test quick while still cutting
// files into many chunks.
constexpr unsigned long TEST_AVERAGE = 1024;
constexpr int TEST_LEVEL = 1;

// A shift-and-xor generator that yields the top byte of its state for each output byte; the same
// seed gives the same bytes, and the output barely compresses. The seed is mixed with a multiplier
// and 1, so seed 0 starts from state 1; a state of 0 would stay 0 under the shifts.
QByteArray noise(quint32 seed, int size)
{
    QByteArray data(size, Qt::Uninitialized);
    quint32 state = seed * 2654435761u + 1;
    for (int index = 0; index < size; ++index) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        data[index] = char(state >> 24);
    }
    return data;
}

// Lines cycle through the numbers 0 to 96, so the content repeats every 97 lines and compresses
// well. Two calls with the same size return identical bytes, which is how two tree files get the
// same content.
QByteArray text(int size)
{
    QByteArray data;
    for (int line = 0; data.size() < size; ++line) {
        data += "record;" + QByteArray::number(line % 97) + ";castle;forest\n";
    }
    return data.left(size);
}

// A file that cannot be opened yields an empty array, just as an empty file does, so callers that
// must tell the two apart check existence separately.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return file.readAll();
}

// A disk on which one file cannot be opened, as without read permission (which
// root, who runs the tests in CI, always has).
class TUnreadableFileTree : public TSourceTree
{
public:
    // Holds the one full path that should fail to read; it is compared by exact string equality,
    // so it must be written in the form the publisher passes.
    explicit TUnreadableFileTree(QString unreadable) : m_unreadable(std::move(unreadable)) { }

protected:
    // Reports "Permission denied" for exactly that path and defers to the base tree for every
    // other path, so the publisher meets a read failure without any permission being changed.
    QString readFailure(const QString& fullPath) const override
    {
        return fullPath == m_unreadable ? QStringLiteral("Permission denied") : TSourceTree::readFailure(fullPath);
    }

private:
    QString m_unreadable;
};

// Adds the owner's execute bit and keeps the other permission bits as they were.
void makeExecutable(const QString& path)
{
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
}

// Every file below root, relative path -> content.
QMap<QString, QByteArray> treeContent(const QString& root)
{
    QMap<QString, QByteArray> content;
    // Hidden is included so that files whose names start with a dot are compared too; keys are
    // paths relative to root.
    QDirIterator iterator(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (iterator.hasNext()) {
        const QString path = iterator.next();
        content.insert(QDir(root).relativeFilePath(path), readAll(path));
    }
    return content;
}

// The files of a small game: a large file of several chunks with repeated
// parts, text, an executable, an empty file, two identical files and a name
// outside ASCII.
void makeTree(const QString& root)
{
    // The 6000-byte block appears twice in world.pak, giving the chunker identical stretches to
    // store only once. The file adds up to 9000 + 6000 + 5000 + 6000 + 4000 = 30000 bytes, which
    // is several dozen chunks at the test average.
    const QByteArray block = noise(7, 6000);
    writeFile(root + "/data/world.pak", noise(1, 9000) + block + text(5000) + block + noise(2, 4000));
    writeFile(root + "/data/textures/stone.dds", text(3000));
    // Same bytes as stone.dds, so the two files share their stored content.
    writeFile(root + "/data/textures/copy.dds", text(3000));
    writeFile(root + "/bin/game", noise(3, 2500));
    // Only bin/game gets the execute bit; roundTrip expects every other file to be reported as not
    // executable.
    makeExecutable(root + "/bin/game");
    writeFile(root + "/logs/empty.log", QByteArray());
    writeFile(root + QString::fromUtf8("/data/sprache/grüße.txt"), "hallo\n");
}

// Version "12" is what the reader later reports as "P12"; the level and average come from the test
// constants so that files split into many small chunks.
TPublishOptions testOptions(const QString& source, const QString& output)
{
    TPublishOptions options;
    options.sourceDirectory = source;
    options.outputDirectory = output;
    options.version = QStringLiteral("12");
    options.compressionLevel = TEST_LEVEL;
    options.chunkAverage = TEST_AVERAGE;
    return options;
}

TPackageConfigurationReader readPublished(const TPublishResult& result)
{
    // Reads both the package manifest and the asset manifest, as a launcher would.
    return TPatchCostCalculator::readManifests(result.packageManifestPath, result.assetManifestPath);
}

// The bytes a player gets for a chunk: downloaded, unpacked when the manifest
// says so, checked against both digests.
QByteArray fetchChunk(const TChunkInPackage& chunk)
{
    // The URL points into the local output directory. Existence is checked on its own because
    // readAll returns empty for a missing file.
    const QByteArray packed = readAll(chunk.fileUrl().toLocalFile());
    const bool exists = QFileInfo(chunk.fileUrl().toLocalFile()).isFile();
    if (!exists || quint64(packed.size()) != chunk.packedFileMetadata().fileSize() ||
        shared::TSha256Helper::hash(packed) != chunk.packedFileMetadata().fileHash()) {
        // Returns a marker instead of failing here, so the caller's comparison of rebuilt content
        // fails and shows which chunk was wrong.
        qWarning() << "packed chunk does not match" << chunk.fileUrl();
        return QByteArray("<bad packed chunk>");
    }
    // Only chunks flagged for unpacking are decompressed; a chunk stored raw is already the
    // content, and both cases must then match the unpacked size and digest.
    const QByteArray content = chunk.unpackAfterDownload()
        ? shared::TCompressionHelper::DecompressLZMAByteArrayWithExceptionOnError(packed)
        : packed;
    if (quint64(content.size()) != chunk.unpackedFileMetadata().fileSize() ||
        shared::TSha256Helper::hash(content) != chunk.unpackedFileMetadata().fileHash()) {
        qWarning() << "unpacked chunk does not match" << chunk.fileUrl();
        return QByteArray("<bad unpacked chunk>");
    }
    return content;
}

// Concatenates the fetched chunks in their listed order; a bad chunk inserts its marker, so the
// rebuilt bytes cannot equal the source.
QByteArray assemble(const TChunkedFileInPackage& file)
{
    QByteArray content;
    for (const TChunkInPackage& chunk : file.chunks()) {
        content += fetchChunk(chunk);
    }
    return content;
}

// Lists every file in the chunk store, relative to the output directory, so each entry starts with
// "chunks/". Set differences between calls show which chunks a later publish added.
QSet<QString> storeFiles(const QString& output)
{
    QSet<QString> files;
    QDirIterator iterator(output + "/chunks", QDir::Files, QDirIterator::Subdirectories);
    while (iterator.hasNext()) {
        files.insert(QDir(output).relativeFilePath(iterator.next()));
    }
    return files;
}

// Sums the on-disk sizes of the given store files, which is the number of bytes a player downloads
// for them.
quint64 sizeOfFiles(const QString& output, const QSet<QString>& files)
{
    quint64 size = 0;
    for (const QString& file : files) {
        size += quint64(QFileInfo(output + '/' + file).size());
    }
    return size;
}

} // namespace

class TestPackaging : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void emptyFileGetsStoredEmptyObject();
    void scanSchedulesMissingEmptyFile();
    void publishingTwiceGivesIdenticalOutput();
    void servedDocumentsChangeTheirDatesExactlyWithTheirContent();
    void incrementalPublishAddsOnlyNewChunks();
    void damagedChunkInStoreIsWrittenAgain();
    void badInputFailsAndKeepsManifest_data();
    void badInputFailsAndKeepsManifest();
    void assetPatterns_data();
    void assetPatterns();
    void samplePackage();
    void encoderWritesTheHelpersContainers();
    void chunksArePackedOnlyWhenItPays_data();
    void chunksArePackedOnlyWhenItPays();
};

// Four rows: a package only, textures moved to the asset manifest, all of data as assets at level
// 0 (stored, not packed), and the zstd codec at level 3.
void TestPackaging::roundTrip_data()
{
    QTest::addColumn<QStringList>("assetPatterns");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("zstd");
    QTest::newRow("package only") << QStringList() << TEST_LEVEL << false;
    QTest::newRow("textures as assets") << QStringList{QStringLiteral("data/textures/*")} << TEST_LEVEL << false;
    QTest::newRow("everything in data as assets, stored") << QStringList{QStringLiteral("data/**")} << 0 << false;
    QTest::newRow("zstd") << QStringList() << 3 << true;
}

// Publish, read back as the launcher does, fetch and unpack every chunk, and
// rebuild every file from its chunk positions and from its full chunk.
void TestPackaging::roundTrip()
{
    QFETCH(QStringList, assetPatterns);
    QFETCH(int, level);
    QFETCH(bool, zstd);
    QTemporaryDir source, output;
    makeTree(source.path());
    TPublishOptions options = testOptions(source.path(), output.path());
    options.executable = QStringLiteral("bin/game");
    options.parameters = QStringList{QStringLiteral("--windowed"), QStringLiteral("-lang=de")};
    options.generation = QStringLiteral("second");
    options.variant = QStringLiteral("beta");
    options.assetPatterns = assetPatterns;
    options.assetVersion = QStringLiteral("7");
    options.compressionLevel = level;
    options.codec = zstd ? EChunkCodec::Zstd : EChunkCodec::Lzma;
    const TPublishResult result = TPackagePublisher(options).publish();
    // The manifest names the average it was cut with.
    QCOMPARE(QJsonDocument::fromJson(readAll(result.packageManifestPath)).object().value("chunkaverage").toInteger(),
             qint64(TEST_AVERAGE));

    const TPackageConfigurationReader reader = readPublished(result);
    QVERIFY(reader.initializedSuccessfully());
    QCOMPARE(reader.combinedPackageAndAssetVersion(),
             assetPatterns.isEmpty() ? QStringLiteral("P12 A?") : QStringLiteral("P12 A7"));
    QCOMPARE(reader.relativeExecutablePath(), QStringLiteral("bin/game"));
    QCOMPARE(reader.executableParameters(), options.parameters);
    QCOMPARE(reader.clientGeneration(), 2);
    QCOMPARE(reader.clientVariant(), 3);

    const QMap<QString, QByteArray> expected = treeContent(source.path());
    QCOMPARE(int(reader.containedFiles().size()), expected.size());
    for (const TFileInPackage& file : reader.containedFiles()) {
        const QString path = file.relativeLocalPath();
        QVERIFY2(expected.contains(path), qPrintable(path));
        const QByteArray content = expected.value(path);
        QCOMPARE(file.unpackedFileMetadata().fileSize(), quint64(content.size()));
        QCOMPARE(file.unpackedFileMetadata().fileHash(), shared::TSha256Helper::hash(content));
        QCOMPARE(file.isExecutable(), path == QLatin1String("bin/game"));
        // Rebuilding from chunk positions resolves each position against the reader's chunk list.
        QCOMPARE(assemble(TChunkedFileInPackage(file, reader.containedChunks())), content);
        // A file of at most one chunk must also carry a full chunk that rebuilds it on its own,
        // while a file of several chunks must have none.
        if (file.chunks().size() <= 1) {
            QVERIFY2(!file.fullChunk().fileUrl().isEmpty(), qPrintable(path));
            QCOMPARE(assemble(TChunkedFileInPackage(file)), content);
        } else {
            QVERIFY(file.fullChunk().fileUrl().isEmpty());
        }
    }
    QVERIFY(reader.containedFiles().size() > 1);
    // Even after deduplication, world.pak alone is expected to give more than six chunks.
    QVERIFY2(reader.containedChunks().size() > 6, "the large file should be cut into several chunks");
    // Each manifest lists a chunk once, and the store holds each content once.
    for (const QString& manifest : {result.packageManifestPath, result.assetManifestPath}) {
        const QJsonArray chunks = QJsonDocument::fromJson(readAll(manifest)).object().value("chunks").toArray();
        QSet<QString> urls;
        for (const QJsonValue& chunk : chunks) {
            urls.insert(chunk.toObject().value("url").toString());
        }
        QCOMPARE(urls.size(), chunks.size());
    }
    // The output starts empty, so every distinct chunk is written exactly once and matches one
    // file in the store.
    QCOMPARE(storeFiles(output.path()).size(), result.distinctChunks);
    QCOMPARE(result.writtenChunks, result.distinctChunks);
}

// The launcher creates only files it writes a chunk into, so an empty file
// must point at a real, empty download that needs no unpacking.
void TestPackaging::emptyFileGetsStoredEmptyObject()
{
    QTemporaryDir source, output;
    writeFile(source.path() + "/a/empty", QByteArray());
    writeFile(source.path() + "/b/also-empty", QByteArray());
    const TPublishResult result = TPackagePublisher(testOptions(source.path(), output.path())).publish();
    const TPackageConfigurationReader reader = readPublished(result);
    QCOMPARE(int(reader.containedFiles().size()), 2);
    QVERIFY(reader.containedChunks().empty());
    for (const TFileInPackage& file : reader.containedFiles()) {
        QVERIFY(file.chunks().empty());
        // What the installation does with a file that has no usable copy.
        const TChunkedFileInPackage download(file);
        // A file without chunks is downloaded as its full chunk, a single entry that needs no
        // unpacking.
        QCOMPARE(int(download.chunks().size()), 1);
        const TChunkInPackage& chunk = download.chunks().front();
        QVERIFY(!chunk.unpackAfterDownload());
        QCOMPARE(chunk.unpackedFileMetadata(), file.unpackedFileMetadata());
        QCOMPARE(file.unpackedFileMetadata().fileHash(), shared::TSha256Helper::hash(QByteArray()));
        QVERIFY(QFileInfo(chunk.fileUrl().toLocalFile()).isFile());
        QCOMPARE(fetchChunk(chunk), QByteArray());
    }
    QCOMPARE(storeFiles(output.path()).size(), 1);
}

// The launcher's scan of an installation: a missing empty file is fetched as
// its full chunk (a file without chunk and without full chunk would be
// dropped), and an empty file already in place is kept.
void TestPackaging::scanSchedulesMissingEmptyFile()
{
    QTemporaryDir source, output, installation;
    writeFile(source.path() + "/a/empty", QByteArray());
    writeFile(source.path() + "/b/empty", QByteArray());
    writeFile(installation.path() + "/b/empty", QByteArray());
    const TPackageConfigurationReader reader =
        readPublished(TPackagePublisher(testOptions(source.path(), output.path())).publish());
    korvane::launcher::TPackageScanner scanner;
    const auto downloads = scanner.FindFilesInPackageBasedOnHashAndSizeThatNeedUpdate(
        reader.containedFiles(), reader.containedChunks(), {}, {}, false, QDir(installation.path()),
        std::make_shared<korvane::launcher::TLauncherFilesystemHelper>());
    QCOMPARE(int(downloads.size()), 1);
    QCOMPARE(downloads.front().fileData().relativeLocalPath(), QStringLiteral("a/empty"));
    QCOMPARE(downloads.front().chunksToDownload(), std::vector<int>{0});
    const TChunkInPackage& chunk = downloads.front().fileData().chunks().front();
    QVERIFY(!chunk.unpackAfterDownload());
    QCOMPARE(fetchChunk(chunk), QByteArray());
}

// One publish runs on one thread and the other on four. Every output file, manifests and store
// alike, must match byte for byte, so the result may not depend on the order the threads finish
// in.
void TestPackaging::publishingTwiceGivesIdenticalOutput()
{
    QTemporaryDir source, first, second;
    makeTree(source.path());
    TPublishOptions options = testOptions(source.path(), first.path());
    options.assetPatterns = QStringList{QStringLiteral("data/textures/*")};
    options.assetVersion = QStringLiteral("3");
    options.threadCount = 1;
    TPackagePublisher(options).publish();
    options.outputDirectory = second.path();
    options.threadCount = 4;
    TPackagePublisher(options).publish();
    const QMap<QString, QByteArray> firstOutput = treeContent(first.path());
    QVERIFY(firstOutput.contains(QStringLiteral("package.json")));
    QVERIFY(firstOutput.contains(QStringLiteral("assets.json")));
    QCOMPARE(treeContent(second.path()), firstOutput);
}

// Web servers make a document's validators from its modification time in whole
// seconds and its size; launchers holding a copy are told "not modified" while
// they match. A rewrite with the same bytes keeps them (no download for
// anyone), a new version of the same size within the same second must not.
void TestPackaging::servedDocumentsChangeTheirDatesExactlyWithTheirContent()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("package.json"));
    const QStringList served{path, precompressedCopyPath(path)};
    // Sets the same modification time on the document and on its precompressed gzip copy, since
    // both are served.
    const auto setDates = [&served](const QDateTime& time) {
        for (const QString& file : served) {
            QFile handle(file);
            QVERIFY(handle.open(QIODevice::ReadWrite) && handle.setFileTime(time, QFileDevice::FileModificationTime));
        }
    };
    // Compares whole seconds, the resolution servers build validators from.
    const auto seconds = [](const QString& file) { return QFileInfo(file).lastModified().toSecsSinceEpoch(); };

    writeReleaseDocument(path, "{\"version\": \"1\"}", QByteArray());
    const QDateTime earlier = QDateTime::currentDateTime().addSecs(-60);
    setDates(earlier);
    // Rewriting identical content must leave the earlier date on both files.
    writeReleaseDocument(path, "{\"version\": \"1\"}", QByteArray());
    for (const QString& file : served) {
        QCOMPARE(seconds(file), earlier.toSecsSinceEpoch());
    }

    // The previous version dated ahead of the clock stands for one written
    // earlier within the same second.
    const QDateTime ahead = QDateTime::currentDateTime().addSecs(30);
    // The next version has the same size as the one before ({"version": "2"} against "1"), so only
    // a later date can tell launchers that it changed.
    setDates(ahead);
    writeReleaseDocument(path, "{\"version\": \"2\"}", QByteArray());
    QCOMPARE(readAll(path), QByteArray("{\"version\": \"2\"}"));
    for (const QString& file : served) {
        // Both files must end up dated after the future time they held, even though the real clock
        // has not reached it.
        QVERIFY2(seconds(file) > ahead.toSecsSinceEpoch(), qPrintable(file));
    }
    // No name and no time in the gzip header: the same bytes give the same copy.
    const QByteArray copy = readAll(precompressedCopyPath(path));
    QCOMPARE(copy.left(8), QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8));
    // Compressing the same bytes again must reproduce the stored copy exactly.
    QCOMPARE(gzipCompressed("{\"version\": \"2\"}"), copy);
}

// Version 2 into version 1's store: only the chunks version 1 lacks are
// written, and a player of version 1 downloads exactly those.
void TestPackaging::incrementalPublishAddsOnlyNewChunks()
{
    QTemporaryDir v1, v2, output, previous;
    makeTree(v1.path());
    const TPublishResult first = TPackagePublisher(testOptions(v1.path(), output.path())).publish();
    // Nothing had been published before, so there is no replaced manifest to compute a patch cost
    // from.
    QVERIFY(!first.patchCostFromReplaced);
    // Version 1's manifest is copied away first because the second publish overwrites
    // package.json.
    QVERIFY(QFile::copy(first.packageManifestPath, previous.path() + "/package.json"));
    const QSet<QString> storeAfterV1 = storeFiles(output.path());

    makeTree(v2.path());
    const QByteArray world = readAll(v2.path() + "/data/world.pak");
    writeFile(v2.path() + "/data/world.pak", world.left(7000) + noise(11, 900) + world.mid(7000));
    writeFile(v2.path() + "/data/textures/stone.dds", noise(12, 1500));
    writeFile(v2.path() + "/data/new/map.bin", noise(13, 3000));
    QVERIFY(QFile::remove(v2.path() + "/data/textures/copy.dds"));
    TPublishOptions options = testOptions(v2.path(), output.path());
    options.version = QStringLiteral("13");
    const TPublishResult second = TPackagePublisher(options).publish();

    const QSet<QString> added = storeFiles(output.path()) - storeAfterV1;
    QVERIFY(!added.isEmpty());
    // Every chunk from version 1 must still be in the store after version 2 is published.
    QVERIFY(storeFiles(output.path()).contains(storeAfterV1));
    QCOMPARE(second.writtenChunks, int(added.size()));
    QCOMPARE(second.writtenPackedBytes, sizeOfFiles(output.path(), added));
    QVERIFY2(second.writtenChunks < second.distinctChunks, "the unchanged chunks must be reused");

    const TPatchCost cost = TPatchCostCalculator::update(
        TPatchCostCalculator::readManifests(previous.path() + "/package.json"), readPublished(second));
    QCOMPARE(cost.packedBytes, sizeOfFiles(output.path(), added));
    QCOMPARE(cost.chunkCount, int(added.size()));
    // The three changed files are world.pak, stone.dds and map.bin; the removed copy.dds is not
    // counted, and its chunks are shared with stone.dds in version 1.
    QCOMPARE(cost.changedFiles, 3);
    QVERIFY(second.patchCostFromReplaced);
    QCOMPARE(second.patchCostFromReplaced->packedBytes, cost.packedBytes);
    // A fresh install downloads every distinct chunk, so its cost equals the distinct packed
    // bytes.
    QCOMPARE(second.freshInstall.packedBytes, second.distinctPackedBytes);
}

// Cuts one stored chunk to half its size and publishes again. The publisher must find the damage,
// write exactly one chunk and restore the original bytes, so a chunk file is not accepted merely
// because it exists.
void TestPackaging::damagedChunkInStoreIsWrittenAgain()
{
    QTemporaryDir source, output;
    writeFile(source.path() + "/file.txt", text(800));
    TPackagePublisher(testOptions(source.path(), output.path())).publish();
    const QString chunk = output.path() + '/' + *storeFiles(output.path()).cbegin();
    const QByteArray good = readAll(chunk);
    writeFile(chunk, good.left(good.size() / 2));
    const TPublishResult again = TPackagePublisher(testOptions(source.path(), output.path())).publish();
    QCOMPARE(again.writtenChunks, 1);
    QCOMPARE(readAll(chunk), good);
}

void TestPackaging::badInputFailsAndKeepsManifest_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing source") << "missing source"
                                    << "does not exist";
    QTest::newRow("source is a file") << "source is a file"
                                      << "is not a directory";
    QTest::newRow("executable outside") << "executable outside"
                                        << "is not a file inside the source directory";
    QTest::newRow("executable absolute") << "executable absolute"
                                         << "is not a file inside the source directory";
    QTest::newRow("executable missing") << "executable missing"
                                        << "is not a file inside the source directory";
    QTest::newRow("executable not executable") << "executable not executable"
                                               << "has no execute permission";
    QTest::newRow("name not UTF-8") << "name not UTF-8"
                                    << "cannot be represented";
    QTest::newRow("name with backslash") << "name with backslash"
                                         << "cannot be represented";
    QTest::newRow("name with control character") << "name with control character"
                                                 << "cannot be represented";
    QTest::newRow("pipe") << "pipe"
                          << "is not a regular file";
    QTest::newRow("symbolic link") << "symbolic link"
                                   << "symbolic link";
    QTest::newRow("file named like the launcher's full marker") << "marker name"
                                                                << "has the name of a file the launcher keeps";
    QTest::newRow("file named like the default marker, other case") << "marker name, other case"
                                                                    << "has the name of a file the launcher keeps";
    QTest::newRow("unreadable file") << "unreadable file"
                                     << "cannot be read";
    QTest::newRow("output inside source") << "output inside source"
                                          << "lies inside the source directory";
    QTest::newRow("average too small") << "average too small"
                                       << "average < AVERAGE_MIN";
    QTest::newRow("level out of range") << "level out of range"
                                        << "out of range";
    QTest::newRow("minimum saving out of range") << "minimum saving out of range"
                                                 << "out of range";
    QTest::newRow("no version") << "no version"
                                << "version is needed";
    QTest::newRow("unknown variant") << "unknown variant"
                                     << "Unknown variant";
}

// Each row adds one flaw to an otherwise valid tree and options. The publish must throw with the
// expected message, and the old manifest must survive byte for byte.
void TestPackaging::badInputFailsAndKeepsManifest()
{
    QFETCH(QString, problem);
    QFETCH(QString, message);
    QTemporaryDir source, output;
    makeTree(source.path());
    const QByteArray oldManifest = "{\"version\": \"11\"}";
    writeFile(output.path() + "/package.json", oldManifest);
    TPublishOptions options = testOptions(source.path(), output.path());
    options.executable = QStringLiteral("bin/game");
    // Raw bytes that are not valid UTF-8; this name cannot pass through a QString, so it is
    // created and removed with POSIX calls.
    const QByteArray undecodableName = QFile::encodeName(source.path()) + "/data/bad\xff\xfe.bin";
    std::shared_ptr<const TSourceTree> sourceTree = std::make_shared<TSourceTree>();

    if (problem == "missing source") {
        options.sourceDirectory = source.path() + "/nothing";
    } else if (problem == "source is a file") {
        options.sourceDirectory = source.path() + "/bin/game";
    } else if (problem == "executable outside") {
        options.executable = QStringLiteral("../game");
    } else if (problem == "executable absolute") {
        options.executable = source.path() + "/bin/game";
    } else if (problem == "executable missing") {
        options.executable = QStringLiteral("bin/launcher");
    } else if (problem == "executable not executable") {
        options.executable = QStringLiteral("data/world.pak");
    } else if (problem == "name not UTF-8") {
        const int descriptor = ::open(undecodableName.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(descriptor >= 0);
        ::close(descriptor);
    } else if (problem == "name with backslash") {
        writeFile(source.path() + "/data/a\\b.txt", "x");
    } else if (problem == "name with control character") {
        writeFile(source.path() + "/data/line\nbreak.txt", "x");
    } else if (problem == "pipe") {
        // A named pipe is not a regular file, and reading it would block.
        QCOMPARE(::mkfifo(QFile::encodeName(source.path() + "/data/pipe").constData(), 0644), 0);
    } else if (problem == "symbolic link") {
        QVERIFY(QFile::link(QStringLiteral("/etc/hostname"), source.path() + "/data/link"));
    } else if (problem == "marker name") {
        // A package.json at the root of the source would collide with a file the launcher keeps in
        // the installation.
        writeFile(source.path() + "/package.json", "{}");
    } else if (problem == "marker name, other case") {
        // The name differs from the launcher's file only in letter case and must still be refused.
        writeFile(source.path() + "/Default", "");
    } else if (problem == "unreadable file") {
        // Replaces the default source tree so that only world.pak fails to read.
        sourceTree = std::make_shared<TUnreadableFileTree>(source.path() + "/data/world.pak");
    } else if (problem == "output inside source") {
        options.outputDirectory = source.path() + "/published";
    } else if (problem == "average too small") {
        options.chunkAverage = 255;
    } else if (problem == "level out of range") {
        options.compressionLevel = 10;
    } else if (problem == "minimum saving out of range") {
        options.minimumSavingPercent = 101;
    } else if (problem == "no version") {
        options.version.clear();
    } else if (problem == "unknown variant") {
        // "beta" is accepted in roundTrip, so the capitalised name shows that variants are matched
        // case-sensitively.
        options.variant = QStringLiteral("Beta");
    }

    QString error;
    try {
        TPackagePublisher(options, sourceTree).publish();
    } catch (const std::exception& exception) {
        error = QString::fromUtf8(exception.what());
    }
    // Qt cannot name this file, so it cannot clean it up either.
    ::unlink(undecodableName.constData());
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(readAll(output.path() + "/package.json"), oldManifest);
}

void TestPackaging::assetPatterns_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("matches");
    QTest::newRow("star stays in its folder") << "data/a/b.pak"
                                              << "data/*" << false;
    QTest::newRow("star in the folder") << "data/b.pak"
                                        << "data/*" << true;
    QTest::newRow("double star crosses folders") << "data/a/b.pak"
                                                 << "data/**" << true;
    QTest::newRow("double star slash matches no folder") << "b.pak"
                                                         << "**/*.pak" << true;
    QTest::newRow("question mark") << "map1.bin"
                                   << "map?.bin" << true;
    QTest::newRow("dot is literal") << "mapxbin"
                                    << "map.bin" << false;
    QTest::newRow("anchored") << "other/data/b.pak"
                              << "data/*" << false;
}

void TestPackaging::assetPatterns()
{
    QFETCH(QString, path);
    QFETCH(QString, pattern);
    QFETCH(bool, matches);
    QCOMPARE(matchesPathPattern(path, pattern), matches);
}

// Skipped when the sample client binary is missing. Otherwise the published executable must
// rebuild to the client's exact bytes, and the empty file's full chunk must need no unpacking.
void TestPackaging::samplePackage()
{
    const QString client = korvane::test::binaryPath(QStringLiteral("tools/sampleclient/KorvaneOnlineClient"));
    if (!QFileInfo(client).isFile()) {
        QSKIP("the sample client is not built");
    }
    QTemporaryDir output;
    const TPublishResult result = TSamplePackage::publish(client, output.path(), QStringLiteral("4"), TEST_LEVEL);
    const TPackageConfigurationReader reader = readPublished(result);
    QCOMPARE(reader.relativeExecutablePath(), TSamplePackage::EXECUTABLE_PATH);
    const auto executable = reader.findFileByRelativePath(TSamplePackage::EXECUTABLE_PATH);
    QVERIFY(executable != reader.containedFiles().end());
    QVERIFY(executable->isExecutable());
    QCOMPARE(assemble(TChunkedFileInPackage(*executable, reader.containedChunks())), readAll(client));
    const auto empty = reader.findFileByRelativePath(TSamplePackage::EMPTY_FILE_PATH);
    QVERIFY(empty != reader.containedFiles().end());
    QVERIFY(!empty->fullChunk().unpackAfterDownload());
    QVERIFY(reader.findFileByRelativePath(QStringLiteral("KorvaneOnlineClient_Data/Data/Settings/settings.json")) !=
            reader.containedFiles().end());
}

// Encoders are reused per thread, so a container must not depend on what the
// thread encoded before: each is compared with one written on a fresh thread.
void TestPackaging::encoderWritesTheHelpersContainers()
{
    // The list alternates the two sizes, so each call follows an encoding of the other size on the
    // same thread.
    const QByteArray small = text(40000);
    const QByteArray large = text(600000) + noise(5, 600000);
    for (const QByteArray& content : {small, large, small, large}) {
        // The codec is chosen by size: 40000 bytes is at most 1 MiB and uses Lzma20, while 1200000
        // bytes is over the 1048576-byte limit and uses Lzma25.
        const auto codec =
            content.size() <= (1 << 20) ? shared::ECompressionCodec::Lzma20 : shared::ECompressionCodec::Lzma25;
        QByteArray fresh;
        // The reference is compressed on a newly started thread and joined at once, so it comes
        // from an encoder that has done no earlier work.
        std::thread([&] { fresh = shared::TCompressionHelper::compressByteArray(content, codec, TEST_LEVEL); }).join();
        QCOMPARE(TChunkEncoder::encode(content, TEST_LEVEL), fresh);
    }
}

void TestPackaging::chunksArePackedOnlyWhenItPays_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("minimumSaving");
    QTest::addColumn<bool>("packed");
    // Text packs to about a quarter, noise not at all: this mix saves some 11 %.
    const QByteArray mostlyNoise = noise(8, 170000) + text(30000);
    // Text passes the default rule, while noise never shrinks and stays raw even with a minimum
    // saving of 0.
    QTest::newRow("text") << text(200000) << DEFAULT_MINIMUM_SAVING_PERCENT << true;
    QTest::newRow("noise, whatever the rule") << noise(9, 200000) << 0 << false;
    // The mix saves about 11 %, which is below the default rule but enough for 0 % and for 5 %.
    QTest::newRow("mostly noise, release rule") << mostlyNoise << DEFAULT_MINIMUM_SAVING_PERCENT << false;
    QTest::newRow("mostly noise, any saving") << mostlyNoise << 0 << true;
    QTest::newRow("mostly noise, 5 %") << mostlyNoise << 5 << true;
    // A 100 % saving would need a packed size of zero bytes, so no content can be packed under
    // that rule.
    QTest::newRow("text, 100 %") << text(200000) << 100 << false;
}

// What a player downloads must unpack (or be) the content either way.
void TestPackaging::chunksArePackedOnlyWhenItPays()
{
    QFETCH(QByteArray, content);
    QFETCH(int, minimumSaving);
    QFETCH(bool, packed);
    QTemporaryDir output;
    const TChunkStore store(output.path());
    const QByteArray digest = shared::TSha256Helper::hash(content);
    const TStoredChunk stored =
        TChunkPipeline::packAndStore(store, digest, content, TPackingRule{TEST_LEVEL, minimumSaving});
    QCOMPARE(stored.unpack, packed);
    const QByteArray bytes = readAll(store.fullPathFor(digest));
    QCOMPARE(quint64(bytes.size()), stored.packedSize);
    QCOMPARE(packed ? shared::TCompressionHelper::DecompressLZMAByteArrayWithExceptionOnError(bytes) : bytes, content);
    if (packed) {
        QVERIFY(bytes.size() * 100 <= content.size() * (100 - minimumSaving));
    }
}

// The GUI-less main runs the tests without a window system.
QTEST_GUILESS_MAIN(TestPackaging)
#include "tst_packaging.moc"
