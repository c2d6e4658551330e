#include "configuration/chunkedfileinpackage.h"
#include "configuration/packageconfigurationreader.h"

#include <QtTest>

#include <stdexcept>

using namespace korvane::launcher;

namespace {

const QByteArray SHA_HEX = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// Collects the critical messages logged while it lives.
class TCriticalMessageRecorder
{
public:
    TCriticalMessageRecorder()
    {
        messages().clear();
        m_previousHandler = qInstallMessageHandler(&TCriticalMessageRecorder::handle);
    }
    ~TCriticalMessageRecorder() { qInstallMessageHandler(m_previousHandler); }

    static QStringList& messages()
    {
        static QStringList recorded;
        return recorded;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtCriticalMsg) {
            messages().append(message);
        }
    }

    QtMessageHandler m_previousHandler = nullptr;
};

TPackageConfigurationReader readerFor(const QByteArray& package, const QByteArray& assets = {},
                                      const QUrl& packageBase = QUrl("https://cdn.test/client/1/"),
                                      const QUrl& assetBase = QUrl("https://cdn.test/assets/7/"))
{
    return TPackageConfigurationReader(package, assets, packageBase, assetBase);
}

TChunkInPackage chunkNamed(const QString& name)
{
    return TChunkInPackage(QUrl(QStringLiteral("https://cdn.test/") + name), {}, {});
}

TFileInPackage fileNamed(const QString& path, std::vector<int> positions = {})
{
    return TFileInPackage(path, {}, false, {}, std::move(positions), {});
}

} // namespace

class TestPackageManifest : public QObject
{
    Q_OBJECT

private slots:
    void versionsAndClientCodes_data();
    void versionsAndClientCodes();
    void chunkFields_data();
    void chunkFields();
    void chunkAverage_data();
    void chunkAverage();
    void filesAndChunksFromBothManifests();
    void executableParametersAndPatches();
    void streamedReadingAcceptsWhatJsonAllows();
    void rejectedManifests_data();
    void rejectedManifests();
    void consistentChunkMaps_areAccepted();
    void chunkedFileExpansion();
    void sortedFileSearch_data();
    void sortedFileSearch();
    void fileMetadataEquality_data();
    void fileMetadataEquality();
};

void TestPackageManifest::versionsAndClientCodes_data()
{
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<QByteArray>("assets");
    QTest::addColumn<QString>("combined");
    QTest::addColumn<int>("generation");
    QTest::addColumn<int>("variant");

    QTest::newRow("package only") << QByteArray(R"({"version":"12"})") << QByteArray() << "P12 A?" << 0 << 0;
    QTest::newRow("asset version as number")
        << QByteArray(R"({"version":"12"})") << QByteArray(R"({"version":7})") << "P12 A7" << 0 << 0;
    QTest::newRow("asset version as text")
        << QByteArray(R"({"version":"12"})") << QByteArray(R"({"version":"7b"})") << "P12 A7b" << 0 << 0;
    QTest::newRow("asset version fraction")
        << QByteArray(R"({"version":"12"})") << QByteArray(R"({"version":7.5})") << "P12 A0" << 0 << 0;
    QTest::newRow("asset version beyond int")
        << QByteArray(R"({"version":"12"})") << QByteArray(R"({"version":3000000000})") << "P12 A0" << 0 << 0;
    QTest::newRow("asset manifest without version")
        << QByteArray(R"({"version":"12"})") << QByteArray("{}") << "P12 A?" << 0 << 0;
    QTest::newRow("numeric package version") << QByteArray(R"({"version":12})") << QByteArray() << "P? A?" << 0 << 0;
    QTest::newRow("root is an array") << QByteArray("[1,2]") << QByteArray("[]") << "P? A?" << 0 << 0;
    QTest::newRow("first regular") << QByteArray(R"({"generation":"first","variant":"regular"})") << QByteArray()
                                   << "P? A?" << 1 << 1;
    QTest::newRow("second test") << QByteArray(R"({"generation":"second","variant":"test"})") << QByteArray() << "P? A?"
                                 << 2 << 4;
    QTest::newRow("codes are case-sensitive")
        << QByteArray(R"({"generation":"First","variant":"Beta"})") << QByteArray() << "P? A?" << 0 << 0;
    QTest::newRow("preview and beta") << QByteArray(R"({"variant":"preview"})") << QByteArray(R"({"variant":"beta"})")
                                      << "P? A?" << 0 << 2;
}

void TestPackageManifest::versionsAndClientCodes()
{
    QFETCH(QByteArray, package);
    QFETCH(QByteArray, assets);
    QFETCH(QString, combined);
    QFETCH(int, generation);
    QFETCH(int, variant);

    const TPackageConfigurationReader reader = readerFor(package, assets);
    QVERIFY(reader.initializedSuccessfully());
    QCOMPARE(reader.combinedPackageAndAssetVersion(), combined);
    QCOMPARE(reader.clientGeneration(), generation);
    QCOMPARE(reader.clientVariant(), variant);
}

void TestPackageManifest::chunkFields_data()
{
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QUrl>("packageBase");
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<quint64>("packedSize");
    QTest::addColumn<quint64>("unpackedSize");
    QTest::addColumn<bool>("unpack");

    const QUrl base("https://cdn.test/client/1/");
    QTest::newRow("sizes as numbers, unpack absent")
        << QByteArray(R"({"url":"c/0.bin","packedsize":10,"unpackedsize":20})") << base
        << QUrl("https://cdn.test/client/1/c/0.bin") << quint64(10) << quint64(20) << true;
    QTest::newRow("packed size as digit text, unpack false")
        << QByteArray(R"({"url":"c/0.bin","packedsize":"1024","unpack":false})") << base
        << QUrl("https://cdn.test/client/1/c/0.bin") << quint64(1024) << quint64(0) << false;
    QTest::newRow("size text beyond 2^53") << QByteArray(R"({"unpackedsize":"18446744073709551615"})") << base << QUrl()
                                           << quint64(0) << quint64(18446744073709551615ULL) << true;
    QTest::newRow("sizes that are no sizes") << QByteArray(R"({"packedsize":"12a","unpackedsize":-5,"unpack":"false"})")
                                             << base << QUrl() << quint64(0) << quint64(0) << true;
    QTest::newRow("relative keeps its query, not the base's nocache")
        << QByteArray(R"({"url":"c/0.bin?v=3"})") << QUrl("https://cdn.test/client/1/?nocache=42")
        << QUrl("https://cdn.test/client/1/c/0.bin?v=3") << quint64(0) << quint64(0) << true;
    QTest::newRow("relative with an encoded query")
        << QByteArray(R"({"url":"get?id=a%26b&t=%2F"})") << base << QUrl("https://cdn.test/client/1/get?id=a%26b&t=%2F")
        << quint64(0) << quint64(0) << true;
    QTest::newRow("leading slash keeps the base path")
        << QByteArray(R"({"url":"/c/0.bin"})") << base << QUrl("https://cdn.test/client/1//c/0.bin") << quint64(0)
        << quint64(0) << true;
    QTest::newRow("base without trailing slash")
        << QByteArray(R"({"url":"c/0.bin"})") << QUrl("https://cdn.test/client/1")
        << QUrl("https://cdn.test/client/1/c/0.bin") << quint64(0) << quint64(0) << true;
    QTest::newRow("absolute keeps its query")
        << QByteArray(R"({"url":"https://other.test/c/0.bin?token=a"})") << base
        << QUrl("https://other.test/c/0.bin?token=a") << quint64(0) << quint64(0) << true;
    QTest::newRow("local installation directory")
        << QByteArray(R"({"url":"c/0.bin"})") << QUrl::fromLocalFile("/opt/packages/client.app/")
        << QUrl::fromLocalFile("/opt/packages/client.app/c/0.bin") << quint64(0) << quint64(0) << true;
    QTest::newRow("absolute local URL in a manifest read from disk")
        << QByteArray(R"({"url":"file:///opt/c/0.bin"})") << QUrl::fromLocalFile("/opt/packages/client.app/")
        << QUrl("file:///opt/c/0.bin") << quint64(0) << quint64(0) << true;
    QTest::newRow("url of another type") << QByteArray(R"({"url":5})") << base << QUrl() << quint64(0) << quint64(0)
                                         << true;
    QTest::newRow("chunk that is no object") << QByteArray("17") << base << QUrl() << quint64(0) << quint64(0) << true;
}

void TestPackageManifest::chunkFields()
{
    QFETCH(QByteArray, chunk);
    QFETCH(QUrl, packageBase);
    QFETCH(QUrl, url);
    QFETCH(quint64, packedSize);
    QFETCH(quint64, unpackedSize);
    QFETCH(bool, unpack);

    const TPackageConfigurationReader reader = readerFor("{\"chunks\":[" + chunk + "]}", {}, packageBase);
    QVERIFY(reader.initializedSuccessfully());
    QCOMPARE(reader.containedChunks().size(), std::size_t(1));
    const TChunkInPackage& read = reader.containedChunks().front();
    QCOMPARE(read.fileUrl(), url);
    QCOMPARE(read.packedFileMetadata().fileSize(), packedSize);
    QCOMPARE(read.unpackedFileMetadata().fileSize(), unpackedSize);
    QCOMPARE(read.unpackAfterDownload(), unpack);
}

// The average the package was cut with; anything the scan cannot use counts as
// absent, so the package still installs, cut at the default.
void TestPackageManifest::chunkAverage_data()
{
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<QByteArray>("assets");
    QTest::addColumn<quint64>("average");
    const quint64 defaultAverage = TPackageConfigurationReader::DEFAULT_CHUNK_AVERAGE;
    QTest::newRow("absent") << QByteArray(R"({"version":"1"})") << QByteArray() << defaultAverage;
    QTest::newRow("1 MiB") << QByteArray(R"({"chunkaverage":1048576})") << QByteArray() << quint64(1048576);
    QTest::newRow("digit text") << QByteArray(R"({"chunkaverage":"524288"})") << QByteArray() << quint64(524288);
    QTest::newRow("smallest usable") << QByteArray(R"({"chunkaverage":65536})") << QByteArray() << quint64(65536);
    QTest::newRow("below the usable range")
        << QByteArray(R"({"chunkaverage":65535})") << QByteArray() << defaultAverage;
    QTest::newRow("above the usable range")
        << QByteArray(R"({"chunkaverage":8388609})") << QByteArray() << defaultAverage;
    QTest::newRow("fraction") << QByteArray(R"({"chunkaverage":1048576.5})") << QByteArray() << defaultAverage;
    QTest::newRow("negative") << QByteArray(R"({"chunkaverage":-1048576})") << QByteArray() << defaultAverage;
    QTest::newRow("other type") << QByteArray(R"({"chunkaverage":[1048576]})") << QByteArray() << defaultAverage;
    QTest::newRow("in the asset manifest only")
        << QByteArray(R"({"version":"1"})") << QByteArray(R"({"chunkaverage":1048576})") << defaultAverage;
}

void TestPackageManifest::chunkAverage()
{
    QFETCH(QByteArray, package);
    QFETCH(QByteArray, assets);
    QFETCH(quint64, average);
    const TPackageConfigurationReader reader = readerFor(package, assets);
    QVERIFY(reader.initializedSuccessfully());
    QCOMPARE(reader.chunkAverage(), average);
}

void TestPackageManifest::filesAndChunksFromBothManifests()
{
    // Hash texts are decoded once to raw bytes, skipping separators.
    const QByteArray spacedHash = SHA_HEX.left(8) + " : " + SHA_HEX.mid(8);
    const QByteArray package = R"({"version":"12","chunks":[{"url":"c/p0.bin","unpackedsize":10,"unpackedhash":")" +
        spacedHash + R"("},{"url":"c/p1.bin","unpackedsize":20}],"files":[
        {"localfile":"shared.dat","unpackedsize":20,"chunks":[1]},
        {"localfile":"bin/client","executable":true,"unpackedsize":"30","unpackedhash":")" +
        SHA_HEX + R"(","chunks":[0,1],"url":"full/client.lz","packedsize":12,"packedhash":"00ff"}]})";
    const QByteArray assets = R"({"version":7,"chunks":[{"url":"a/0.bin","unpack":false}],"files":[
        {"localfile":"shared.dat","chunks":[2]},
        {"localfile":"Data/map.pak","unpackedsize":10,"chunks":[2,0]}]})";

    const TPackageConfigurationReader reader(package, assets, QUrl("https://cdn.test/client/1/?nocache=9"),
                                             QUrl("https://cdn.test/assets/7/"));
    QVERIFY(reader.initializedSuccessfully());
    QCOMPARE(reader.combinedPackageAndAssetVersion(), QStringLiteral("P12 A7"));
    QCOMPARE(reader.rawPackageJsonData(), package);
    QCOMPARE(reader.rawAssetJsonData(), assets);

    const TChunkInPackageVector& chunks = reader.containedChunks();
    QCOMPARE(chunks.size(), std::size_t(3));
    QCOMPARE(chunks[0].unpackedFileMetadata().fileHash(), QByteArray::fromHex(SHA_HEX));
    QCOMPARE(chunks[0].unpackedFileMetadata().fileHash().size(), 32);
    QCOMPARE(chunks[1].fileUrl(), QUrl("https://cdn.test/client/1/c/p1.bin"));
    QCOMPARE(chunks[2].fileUrl(), QUrl("https://cdn.test/assets/7/a/0.bin"));
    QVERIFY(!chunks[2].unpackAfterDownload());

    // Sorted by UTF-16 code units: upper case before lower case.
    QStringList paths;
    for (const TFileInPackage& file : reader.containedFiles()) {
        paths << file.relativeLocalPath();
    }
    QCOMPARE(paths, QStringList({"Data/map.pak", "bin/client", "shared.dat", "shared.dat"}));

    const auto shared = reader.findFileByRelativePath(QStringLiteral("shared.dat"));
    QVERIFY(shared != reader.containedFiles().end());
    QCOMPARE(shared->relativeLocalPath(), QStringLiteral("shared.dat"));
    QCOMPARE(reader.findFileByRelativePath(QStringLiteral("Shared.dat")), reader.containedFiles().end());

    const auto client = reader.findFileByRelativePath(QStringLiteral("bin/client"));
    QVERIFY(client != reader.containedFiles().end());
    QVERIFY(client->isExecutable());
    QCOMPARE(client->chunks(), std::vector<int>({0, 1}));
    QCOMPARE(client->unpackedFileMetadata(), TFileMetadata(30, QByteArray::fromHex(SHA_HEX)));
    // The full chunk is the whole file: the file's own size and hash.
    const TChunkInPackage& full = client->fullChunk();
    QCOMPARE(full.fileUrl(), QUrl("https://cdn.test/client/1/full/client.lz"));
    QCOMPARE(full.packedFileMetadata(), TFileMetadata(12, QByteArray::fromHex("00ff")));
    QCOMPARE(full.unpackedFileMetadata(), client->unpackedFileMetadata());

    // Asset positions index the combined list.
    const auto map = reader.findFileByRelativePath(QStringLiteral("Data/map.pak"));
    QVERIFY(map != reader.containedFiles().end());
    const TChunkedFileInPackage expanded(*map, chunks);
    QCOMPARE(expanded.chunks().size(), std::size_t(2));
    QCOMPARE(expanded.chunks()[0], chunks[2]);
    QCOMPARE(expanded.chunks()[1], chunks[0]);
}

void TestPackageManifest::executableParametersAndPatches()
{
    const QByteArray package = R"({"executable":"bin/client","parameters":["-a","--b=1",3],"files":[
        {"localfile":"x","patches":[{"url":"p/x_3_4.patch?k=1","fromversion":3,"toversion":4,"size":99},
                                    {"url":"p/y.patch"}, 5]}]})";
    const TPackageConfigurationReader reader = readerFor(package);
    QVERIFY(reader.initializedSuccessfully());
    QCOMPARE(reader.relativeExecutablePath(), QStringLiteral("bin/client"));
    QCOMPARE(reader.executableParameters(), QStringList({"-a", "--b=1", ""}));

    const std::vector<TPatchFile>& patches = reader.containedFiles().front().patches();
    QCOMPARE(patches.size(), std::size_t(3));
    QCOMPARE(patches[0].patchFileUrl(), QUrl("https://cdn.test/client/1/p/x_3_4.patch?k=1"));
    QCOMPARE(patches[0].relativeLocalPath(), QStringLiteral("x_3_4.patch"));
    QCOMPARE(patches[0].originalFileVersion(), QStringLiteral("3"));
    QCOMPARE(patches[0].patchedFileVersion(), QStringLiteral("4"));
    QCOMPARE(patches[0].patchSize(), 99);
    QVERIFY(patches[0].isValid());
    QCOMPARE(patches[1].originalFileVersion(), QStringLiteral("0"));
    QCOMPARE(patches[1].patchSize(), 0);
    QVERIFY(!TPatchFile().isValid());
}

// The lists are read element by element from the text; whatever JSON allows
// around them must read as a parsed document would.
void TestPackageManifest::streamedReadingAcceptsWhatJsonAllows()
{
    const QByteArray package = "\xEF\xBB\xBF \r\n{ \"ver\\u0073ion\" :\t\"12\" ,\n"
                               R"( "unknown": [{"a": "]}\"[{"}, [[], {}], -1.5e3, null, true],)"
                               R"( "chunks": [{"url": "old.bin"}],)"
                               R"( "files" : [ {"localfile": "a \"quoted\" name}]", "chunks": [ 1 ] } , 7 ] ,)"
                               R"( "chunks" : [ "not an object" , {"url": "x/y.bin", "packedsize": "15"} ] ,)"
                               R"( "parameters": ["-v"] } )"
                               "\n";
    TCriticalMessageRecorder recorder;
    const TPackageConfigurationReader reader = readerFor(package);
    QVERIFY(recorder.messages().isEmpty());
    QVERIFY(reader.initializedSuccessfully());
    QCOMPARE(reader.packageVersion(), QStringLiteral("12"));
    QCOMPARE(reader.executableParameters(), QStringList{"-v"});
    // A repeated key counts once, with its last value.
    QCOMPARE(reader.containedChunks().size(), std::size_t(2));
    QCOMPARE(reader.containedChunks()[0].fileUrl(), QUrl());
    QCOMPARE(reader.containedChunks()[1].fileUrl(), QUrl("https://cdn.test/client/1/x/y.bin"));
    QCOMPARE(reader.containedChunks()[1].packedFileMetadata().fileSize(), quint64(15));
    QCOMPARE(reader.containedFiles().size(), std::size_t(2));
    QVERIFY(reader.findFileByRelativePath(QStringLiteral("a \"quoted\" name}]")) != reader.containedFiles().end());

    // A root that is no object is JSON all the same: nothing in it.
    const TPackageConfigurationReader arrayRoot = readerFor("[1, {\"chunks\": [{}]}]", "[]");
    QVERIFY(arrayRoot.initializedSuccessfully());
    QVERIFY(arrayRoot.containedChunks().empty());
}

void TestPackageManifest::rejectedManifests_data()
{
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<QByteArray>("assets");
    QTest::addColumn<QString>("critical");

    const QByteArray twoChunks =
        R"({"version":"12","executable":"x","chunks":[{},{}],"files":[{"localfile":"f","chunks":)";
    QTest::newRow("package not JSON") << QByteArray(R"({"version":"12")") << QByteArray()
                                      << "JSON package configuration file could not be parsed, using default package.";
    QTest::newRow("empty package manifest")
        << QByteArray() << QByteArray()
        << "JSON package configuration file could not be parsed, using default package.";
    QTest::newRow("assets not JSON") << QByteArray(R"({"version":"12","files":[{"localfile":"f"}]})")
                                     << QByteArray("{]")
                                     << "JSON asset configuration file could not be parsed, using default package.";
    QTest::newRow("position past the chunks")
        << twoChunks + "[0,2]}]}" << QByteArray() << "JSON package configuration is corrupt";
    QTest::newRow("negative position") << twoChunks + "[-1]}]}" << QByteArray()
                                       << "JSON package configuration is corrupt";
    QTest::newRow("position that is no integer")
        << twoChunks + R"(["1"]}]})" << QByteArray() << "JSON package configuration is corrupt";
    QTest::newRow("fractional position") << twoChunks + "[0.5]}]}" << QByteArray()
                                         << "JSON package configuration is corrupt";
    const QString parseFailure = "JSON package configuration file could not be parsed, using default package.";
    QTest::newRow("trailing comma in the chunks") << QByteArray(R"({"chunks":[{},]})") << QByteArray() << parseFailure;
    QTest::newRow("text after the root") << QByteArray(R"({"chunks":[]} {})") << QByteArray() << parseFailure;
    QTest::newRow("chunk with a broken string")
        << QByteArray("{\"chunks\":[{\"url\":\"a\nb\"}]}") << QByteArray() << parseFailure;
    QTest::newRow("member without colon") << QByteArray(R"({"version" "12"})") << QByteArray() << parseFailure;
    QTest::newRow("unclosed chunk list") << QByteArray(R"({"chunks":[{"url":"a]"})") << QByteArray() << parseFailure;
    QTest::newRow("bad number in a file")
        << QByteArray(R"({"files":[{"unpackedsize":1.2.3}]})") << QByteArray() << parseFailure;

    // The limits that keep reading in proportion to a real package.
    QTest::newRow("manifest beyond the size limit")
        << QByteArray(qsizetype(TPackageConfigurationReader::MAX_MANIFEST_BYTES) + 1, ' ') << QByteArray()
        << "JSON package configuration file is larger than 268435456 bytes, using default package.";
    QByteArray manyChunks = R"({"version":"12","chunks":[)";
    for (std::size_t i = 0; i <= TPackageConfigurationReader::MAX_MANIFEST_ENTRIES; ++i) {
        manyChunks += i == 0 ? "{}" : ",{}";
    }
    manyChunks += "]}";
    QTest::newRow("too many chunks") << manyChunks << QByteArray()
                                     << "JSON package configuration file lists more than 2000000 chunks and files, "
                                        "using default package.";
    QByteArray manyPositions = R"({"chunks":[{}],"files":[)";
    const std::size_t positionsPerFile = 3000000;
    for (std::size_t file = 0; file * positionsPerFile <= TPackageConfigurationReader::MAX_CHUNK_POSITIONS; ++file) {
        manyPositions += file == 0 ? "{\"chunks\":[0" : ",{\"chunks\":[0";
        for (std::size_t i = 1; i < positionsPerFile; ++i) {
            manyPositions += ",0";
        }
        manyPositions += "]}";
    }
    manyPositions += "]}";
    QTest::newRow("too many chunk positions") << manyPositions << QByteArray()
                                              << "JSON package configuration file lists more than 8000000 chunk "
                                                 "positions, using default package.";
    QTest::newRow("one entry beyond the entry limit")
        << QByteArray(R"({"files":[{"localfile":")") + QByteArray(TPackageConfigurationReader::MAX_ENTRY_BYTES, 'a') +
            R"("}]})"
        << QByteArray()
        << "JSON package configuration file has an entry larger than 8388608 bytes, using default package.";
    // A name the system would cut short or that no package may use.
    const QString controlName =
        "JSON package configuration file names the file \"%1\", which holds a control character";
    QTest::newRow("NUL in a name") << QByteArray(R"({"files":[{"localfile":"ok.txt"},{"localfile":"ok\u0000.txt"}]})")
                                   << QByteArray() << controlName.arg("ok\\u0000.txt");
    QTest::newRow("line break in a folder name") << QByteArray(R"({"files":[{"localfile":"data\n/a.bin"}]})")
                                                 << QByteArray() << controlName.arg("data\\u000a/a.bin");
    QTest::newRow("unit separator") << QByteArray(R"({"files":[{"localfile":"a\u001f"}]})") << QByteArray()
                                    << controlName.arg("a\\u001f");
    QTest::newRow("DEL in an asset name")
        << QByteArray(R"({"version":"1"})") << QByteArray(R"({"files":[{"localfile":"a\u007f.pak"}]})")
        << "JSON asset configuration file names the file \"a\\u007f.pak\", which holds a control character";
    QTest::newRow("NUL in the executable")
        << QByteArray(R"({"executable":"bin/client\u0000.sh","files":[]})") << QByteArray()
        << "JSON package configuration file names the executable \"bin/client\\u0000.sh\", which holds a control "
           "character";
    // A manifest from the web names only web URLs: anything else would install
    // the player's own files into the package or block on a pipe.
    const QString onlyWeb = ", but only http and https URLs are fetched, using default package.";
    QTest::newRow("chunk URL of a local file")
        << QByteArray(R"({"chunks":[{"url":"file:///etc/passwd"}]})") << QByteArray()
        << "JSON package configuration file names the URL file:///etc/passwd" + onlyWeb;
    QTest::newRow("whole-file URL of standard input")
        << QByteArray(R"({"files":[{"localfile":"f","url":"file:///dev/stdin"}]})") << QByteArray()
        << "JSON package configuration file names the URL file:///dev/stdin" + onlyWeb;
    QTest::newRow("patch URL over ftp")
        << QByteArray(R"({"files":[{"localfile":"f","patches":[{"url":"ftp://cdn.test/p"}]}]})") << QByteArray()
        << "JSON package configuration file names the URL ftp://cdn.test/p" + onlyWeb;
    QTest::newRow("asset chunk URL of a local file")
        << QByteArray(R"({"version":"12"})") << QByteArray(R"({"chunks":[{"url":"FILE:/etc/passwd"}]})")
        << "JSON asset configuration file names the URL FILE:/etc/passwd" + onlyWeb;
    // The launcher's own files in the package folder would overwrite these.
    QTest::newRow("file named like the full marker")
        << QByteArray(R"({"files":[{"localfile":"package.json"}]})") << QByteArray()
        << "JSON package configuration lists the file 'package.json'";
    QTest::newRow("file named like the default marker, other case")
        << QByteArray(R"({"files":[{"localfile":"./DEFAULT"}]})") << QByteArray()
        << "JSON package configuration lists the file './DEFAULT'";
    QTest::newRow("file named like a marker's signature")
        << QByteArray(R"({"files":[{"localfile":"a/../partial-package.json.sig"}]})") << QByteArray()
        << "JSON package configuration lists the file 'a/../partial-package.json.sig'";
    QTest::newRow("asset file past the combined list")
        << twoChunks + "[1]}]}" << QByteArray(R"({"chunks":[{}],"files":[{"localfile":"g","chunks":[3]}]})")
        << "JSON package configuration is corrupt";

    // Chunk maps that cannot assemble their files: bytes no chunk covers, chunks
    // running past the end, a URL that would bring only one of two contents.
    const QByteArray sizedChunks = R"({"chunks":[{"url":"c/0","unpackedsize":4,"unpackedhash":"aa"},)"
                                   R"({"url":"c/1","unpackedsize":6,"unpackedhash":"bb"}],"files":[)";
    QTest::newRow("chunks cover less than the file")
        << sizedChunks + R"({"localfile":"f","unpackedsize":12,"chunks":[0,1]}]})" << QByteArray()
        << "JSON package configuration is corrupt, using default package. File f has 12 bytes, but its chunks "
           "cover 10.";
    QTest::newRow("chunks run past the file")
        << sizedChunks + R"({"localfile":"f","unpackedsize":8,"chunks":[0,1]}]})" << QByteArray()
        << "JSON package configuration is corrupt, using default package. File f has 8 bytes, but its chunks "
           "cover 10.";
    QTest::newRow("chunk sizes that wrap around to the file's")
        << QByteArray(R"({"chunks":[{"url":"c/0","unpackedsize":"18446744073709551615"},{"url":"c/1",)"
                      R"("unpackedsize":1}],"files":[{"localfile":"f","unpackedsize":0,"chunks":[0,1]}]})")
        << QByteArray() << "JSON package configuration is corrupt, using default package. File f has 0 bytes";
    QTest::newRow("one URL, two digests")
        << QByteArray(R"({"chunks":[{"url":"c/0","unpackedsize":4,"unpackedhash":"aa"},)"
                      R"({"url":"c/0","unpackedsize":4,"unpackedhash":"bb"}],"files":[)"
                      R"({"localfile":"f","unpackedsize":4,"chunks":[0]},)"
                      R"({"localfile":"g","unpackedsize":4,"chunks":[1]}]})")
        << QByteArray()
        << "JSON package configuration is corrupt, using default package. Chunk URL https://cdn.test/client/1/c/0 "
           "is named with two different contents.";
    QTest::newRow("whole-file URL of a chunk with another digest")
        << sizedChunks +
            R"({"localfile":"f","unpackedsize":4,"chunks":[0]},)"
            R"({"localfile":"g","unpackedsize":4,"unpackedhash":"cc","url":"c/0"}]})"
        << QByteArray() << "JSON package configuration is corrupt, using default package. Chunk URL";
    QTest::newRow("asset chunk under a package chunk's URL")
        << sizedChunks + R"({"localfile":"f","unpackedsize":4,"chunks":[0]}]})"
        << QByteArray(R"({"chunks":[{"url":"https://cdn.test/client/1/c/0","unpackedsize":4,"unpackedhash":"dd"}],)"
                      R"("files":[{"localfile":"g","unpackedsize":4,"chunks":[2]}]})")
        << "JSON package configuration is corrupt, using default package. Chunk URL";
}

// What a packager writes for repeated content stays readable: one URL named
// again with the same digest, a one-chunk file downloaded whole from its
// chunk's URL, and entries no file uses.
void TestPackageManifest::consistentChunkMaps_areAccepted()
{
    const QByteArray package = R"({"chunks":[{"url":"c/0","unpackedsize":4,"unpackedhash":"aa"},)"
                               R"({"url":"c/1","unpackedsize":6,"unpackedhash":"bb"},)"
                               R"({"url":"c/0","unpackedsize":4,"unpackedhash":"aa"},)"
                               R"({"url":"c/1","unpackedsize":6,"unpackedhash":"ff"}],"files":[)"
                               R"({"localfile":"f","unpackedsize":14,"chunks":[0,1,2]},)"
                               R"({"localfile":"g","unpackedsize":4,"unpackedhash":"aa","url":"c/0","chunks":[2]},)"
                               R"({"localfile":"empty","unpackedsize":0}]})";
    TCriticalMessageRecorder recorder;
    const TPackageConfigurationReader reader = readerFor(package);
    QVERIFY2(recorder.messages().isEmpty(), qPrintable(recorder.messages().join('\n')));
    QVERIFY(reader.initializedSuccessfully());
    QCOMPARE(reader.containedFiles().size(), std::size_t(3));
}

void TestPackageManifest::rejectedManifests()
{
    QFETCH(QByteArray, package);
    QFETCH(QByteArray, assets);
    QFETCH(QString, critical);

    TCriticalMessageRecorder recorder;
    const TPackageConfigurationReader reader = readerFor(package, assets);
    QVERIFY(!reader.initializedSuccessfully());
    QVERIFY(reader.containedFiles().empty());
    QVERIFY(reader.containedChunks().empty());
    QVERIFY(reader.relativeExecutablePath().isEmpty());
    QCOMPARE(reader.combinedPackageAndAssetVersion(), QStringLiteral("P? A?"));
    // What was received is still kept as received.
    QCOMPARE(reader.rawPackageJsonData(), package);
    QCOMPARE(reader.rawAssetJsonData(), assets);
    QCOMPARE(recorder.messages().size(), 1);
    QVERIFY2(recorder.messages().front().startsWith(critical), qPrintable(recorder.messages().front()));
}

void TestPackageManifest::chunkedFileExpansion()
{
    const TChunkInPackageVector chunks{chunkNamed("0"), chunkNamed("1"), chunkNamed("2")};
    const TChunkInPackage full = chunkNamed("full");
    const TFileInPackage file("f", TFileMetadata(5, "h"), true, {}, {2, 0}, full);

    const TChunkedFileInPackage expanded(file, chunks);
    QCOMPARE(expanded.relativeLocalPath(), QStringLiteral("f"));
    QCOMPARE(expanded.unpackedFileMetadata(), TFileMetadata(5, "h"));
    QVERIFY(expanded.isExecutable());
    QCOMPARE(expanded.chunks(), TChunkInPackageVector({chunks[2], chunks[0]}));

    QCOMPARE(TChunkedFileInPackage(file).chunks(), TChunkInPackageVector({full}));
    QCOMPARE(TChunkedFileInPackage(fileNamed("g"), chunks).chunks(), TChunkInPackageVector());

    QVERIFY_THROWS_EXCEPTION(std::out_of_range, TChunkedFileInPackage(fileNamed("g", {0, 3}), chunks));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, TChunkedFileInPackage(fileNamed("g", {-1}), chunks));
}

void TestPackageManifest::sortedFileSearch_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("wanted");
    QTest::addColumn<bool>("found");

    const QStringList paths{"b/x", "B/x", "a", "b", "ä", "a/b", "Z"};
    QTest::newRow("present") << paths << "b" << true;
    QTest::newRow("upper case present") << paths << "B/x" << true;
    QTest::newRow("non-ASCII") << paths << "ä" << true;
    QTest::newRow("differs in case") << paths << "z" << false;
    QTest::newRow("prefix of a path") << paths << "a/" << false;
    QTest::newRow("after the last") << paths << "zz" << false;
    QTest::newRow("empty vector") << QStringList() << "a" << false;
}

void TestPackageManifest::sortedFileSearch()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, wanted);
    QFETCH(bool, found);

    TFileInPackageVector files;
    for (const QString& path : paths) {
        files.push_back(fileNamed(path));
    }
    files.sortByLocalFilename();
    QVERIFY(std::is_sorted(files.begin(), files.end(), FileInPackageComparisonByLocalFilename));
    for (std::size_t i = 1; i < files.size(); ++i) {
        // Ordinal UTF-16 order, not locale order.
        QVERIFY(QString::compare(files[i - 1].relativeLocalPath(), files[i].relativeLocalPath(), Qt::CaseSensitive) <
                0);
    }

    const auto result = std::as_const(files).findByFilenameWhenSortedByFilename(wanted);
    QCOMPARE(result != files.cend(), found);
    if (found) {
        QCOMPARE(result->relativeLocalPath(), wanted);
    }
}

void TestPackageManifest::fileMetadataEquality_data()
{
    QTest::addColumn<TFileMetadata>("left");
    QTest::addColumn<TFileMetadata>("right");
    QTest::addColumn<bool>("equal");

    QTest::newRow("both empty") << TFileMetadata() << TFileMetadata(0, QByteArray()) << true;
    QTest::newRow("same") << TFileMetadata(3, "abc") << TFileMetadata(3, "abc") << true;
    QTest::newRow("size differs") << TFileMetadata(3, "abc") << TFileMetadata(4, "abc") << false;
    QTest::newRow("hash differs") << TFileMetadata(3, "abc") << TFileMetadata(3, "abd") << false;
    QTest::newRow("one hash empty") << TFileMetadata(3, "abc") << TFileMetadata(3, QByteArray()) << false;
}

void TestPackageManifest::fileMetadataEquality()
{
    QFETCH(TFileMetadata, left);
    QFETCH(TFileMetadata, right);
    QFETCH(bool, equal);
    QCOMPARE(left == right, equal);
    QCOMPARE(left != right, !equal);
}

QTEST_GUILESS_MAIN(TestPackageManifest)
#include "tst_packagemanifest.moc"
