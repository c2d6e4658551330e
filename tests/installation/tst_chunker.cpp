#include "installation/chunker.h"
#include "shared/sha256.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <stdexcept>
#include <vector>

using namespace korvane::launcher;

using TLengths = std::vector<unsigned long>;
Q_DECLARE_METATYPE(TLengths)

namespace {

// Deterministic fixture: splitmix64 bytes with runs of zeros and one repeated
// block, so that there are cut points, stretches without any, and chunks that
// come back at another offset.
QByteArray fixture(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    quint64 state = 0x4B6F7276616E65ull;
    for (qsizetype offset = 0; offset < size; ++offset) {
        if (offset % 8 == 0) {
            state += 0x9E3779B97F4A7C15ull;
        }
        quint64 z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        data[offset] = char(z >> (8 * (offset % 8)));
    }
    const qsizetype zeros = qMin<qsizetype>(size / 4, 200000);
    data.replace(size / 3, zeros, QByteArray(zeros, '\0'));
    if (size > 400000) {
        data.replace(size - 150000, 100000, data.mid(1000, 100000));
    }
    return data;
}

// The cut rule written out step by step, independent of the scanner's shortcuts.
TLengths referenceLengths(const QByteArray& content, unsigned long average)
{
    const auto& gear = chunkerGearTable();
    const unsigned long minimum = average / 2;
    const unsigned long maximum = average * 2;
    const long bits = std::lround(std::log2(double(average)));
    const quint32 maskS = (quint32(1) << (bits + 1)) - 1;
    const quint32 maskL = (quint32(1) << (bits - 1)) - 1;
    const long centreSigned = long(average) - long(minimum + (minimum + 1) / 2);
    const unsigned long centre = centreSigned > 0 ? centreSigned : 0;

    TLengths lengths;
    const auto* bytes = reinterpret_cast<const unsigned char*>(content.constData());
    unsigned long offset = 0;
    const unsigned long size = content.size();
    while (offset < size) {
        const unsigned char* b = bytes + offset;
        const unsigned long len = size - offset;
        unsigned long cut = 0;
        if (len <= minimum) {
            cut = len;
        } else {
            const unsigned long n = std::min(len, maximum);
            const unsigned long barrier = std::max(minimum, std::min(centre, n));
            quint32 h = 0;
            unsigned long i = minimum;
            while (cut == 0 && i < barrier) {
                h = (h >> 1) + gear[b[i]];
                ++i;
                if ((h & maskS) == 0) {
                    cut = i;
                }
            }
            while (cut == 0 && i < n) {
                h = (h >> 1) + gear[b[i]];
                ++i;
                if ((h & maskL) == 0) {
                    cut = i;
                }
            }
            if (cut == 0) {
                cut = n;
            }
        }
        lengths.push_back(cut);
        offset += cut;
    }
    return lengths;
}

QString writeFile(const QTemporaryDir& directory, const QByteArray& content)
{
    const QString path = directory.filePath("input.bin");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        qFatal("cannot write the fixture");
    }
    return path;
}

// Chunk lengths from the file, checking that the chunks put together are the file.
TLengths chunkFile(const QString& path, unsigned long average, const QByteArray& expectedContent)
{
    TLengths lengths;
    QByteArray joined;
    splitIntoChunks(average, path.toStdString(), [&](unsigned char* data, unsigned long length) {
        lengths.push_back(length);
        joined.append(reinterpret_cast<const char*>(data), qsizetype(length));
    });
    if (joined != expectedContent) {
        qWarning("the chunks do not reassemble the file");
        return {};
    }
    return lengths;
}

} // namespace

class TestChunker : public QObject
{
    Q_OBJECT

private slots:
    void gearTableIsTheOneManifestsWereCutWith();
    void parameters_data();
    void parameters();
    void outOfRangeAveragesAreRejected_data();
    void outOfRangeAveragesAreRejected();
    void cutPointsFollowTheRule_data();
    void cutPointsFollowTheRule();
    void knownCutPoints();
    void smallEmptyAndMissingFiles_data();
    void smallEmptyAndMissingFiles();
    void nestedCallsKeepTheirOwnBuffer();
    void cutsSurviveBytesThatSplitHashChains();
};

void TestChunker::gearTableIsTheOneManifestsWereCutWith()
{
    const auto& gear = chunkerGearTable();
    QByteArray bytes;
    for (quint32 value : gear) {
        QVERIFY(value < (quint32(1) << 31));
        for (int index = 0; index < 4; ++index) {
            bytes.append(char(value >> (8 * index)));
        }
    }
    QCOMPARE(shared::TSha256Helper::hash(bytes).toHex(),
             QByteArray("d499f6cdb238b999913ce6bc226452991b403b71cb0b144ca82ecf6e2ce2032a"));
}

void TestChunker::parameters_data()
{
    QTest::addColumn<unsigned long>("average");
    QTest::addColumn<unsigned long>("minimum");
    QTest::addColumn<unsigned long>("maximum");
    QTest::addColumn<unsigned long>("centre");
    QTest::addColumn<quint32>("maskS");
    QTest::addColumn<quint32>("maskL");
    QTest::newRow("scan, 8 MiB") << 8388608ul << 4194304ul << 16777216ul << 2097152ul << quint32(0xFFFFFF)
                                 << quint32(0x3FFFFF);
    QTest::newRow("smallest, 512") << 512ul << 256ul << 1024ul << 128ul << quint32(0x3FF) << quint32(0xFF);
    QTest::newRow("1000 rounds to 10 bits") << 1000ul << 500ul << 2000ul << 250ul << quint32(0x7FF) << quint32(0x1FF);
    QTest::newRow("1448 rounds down to 10 bits")
        << 1448ul << 724ul << 2896ul << 362ul << quint32(0x7FF) << quint32(0x1FF);
    QTest::newRow("1449 rounds up to 11 bits")
        << 1449ul << 724ul << 2898ul << 363ul << quint32(0xFFF) << quint32(0x3FF);
}

void TestChunker::parameters()
{
    QFETCH(unsigned long, average);
    const TChunkerParameters parameters = TChunkerParameters::forAverage(average);
    QTEST(parameters.minimum, "minimum");
    QTEST(parameters.maximum, "maximum");
    QTEST(parameters.centre, "centre");
    QTEST(parameters.maskS, "maskS");
    QTEST(parameters.maskL, "maskL");
}

void TestChunker::outOfRangeAveragesAreRejected_data()
{
    QTest::addColumn<unsigned long>("average");
    QTest::addColumn<QString>("message");
    QTest::newRow("0") << 0ul << "average < AVERAGE_MIN";
    QTest::newRow("255") << 255ul << "average < AVERAGE_MIN";
    QTest::newRow("511") << 511ul << "maximum < MAXIMUM_MIN";
    QTest::newRow("2^28 + 1") << 268435457ul << "average > AVERAGE_MAX";
    QTest::newRow("minimum above 2^26") << 134217730ul << "minimum > MINIMUM_MAX";
}

void TestChunker::outOfRangeAveragesAreRejected()
{
    QFETCH(unsigned long, average);
    QFETCH(QString, message);
    bool called = false;
    try {
        // The arguments are checked before the file is even looked at.
        splitIntoChunks(average, "/nonexistent/file", [&](unsigned char*, unsigned long) { called = true; });
        QFAIL("no exception");
    } catch (const std::invalid_argument& error) {
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }
    QVERIFY(!called);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, TChunkerParameters::forAverage(average));
}

// Small averages make the 18-average read buffer refill hundreds of times, so the
// refill path is exercised along with the cut rule.
void TestChunker::cutPointsFollowTheRule_data()
{
    QTest::addColumn<unsigned long>("average");
    QTest::addColumn<int>("size");
    QTest::newRow("512") << 512ul << 1000003;
    QTest::newRow("723, odd average") << 723ul << 1000003;
    QTest::newRow("1449") << 1449ul << 1000003;
    QTest::newRow("4096") << 4096ul << 3000017;
    QTest::newRow("65536") << 65536ul << 3000017;
    QTest::newRow("1 MiB, file exactly one buffer") << 1048576ul << 18 * 1048576;
}

void TestChunker::cutPointsFollowTheRule()
{
    QFETCH(unsigned long, average);
    QFETCH(int, size);
    const QByteArray content = fixture(size);
    QTemporaryDir directory;
    const TLengths lengths = chunkFile(writeFile(directory, content), average, content);
    QCOMPARE(lengths, referenceLengths(content, average));
    for (size_t index = 0; index + 1 < lengths.size(); ++index) {
        QVERIFY(lengths[index] > average / 2 && lengths[index] <= 2 * average);
    }
}

// Fixed cut points guard against any change of table, masks or rule: chunk reuse
// across versions depends on every client cutting exactly like the packager did.
void TestChunker::knownCutPoints()
{
    const QByteArray content = fixture(1000003);
    QTemporaryDir directory;
    const TLengths lengths = chunkFile(writeFile(directory, content), 4096, content);
    // Worked out independently from the rule and the table as written down.
    const TLengths expectedStart = {3768, 3462, 2322, 3334, 2631, 3054, 5932, 3646, 3077, 4350};
    const TLengths expectedEnd = {2396, 6347, 2273};
    QCOMPARE(lengths.size(), size_t(235));
    QCOMPARE(TLengths(lengths.begin(), lengths.begin() + 10), expectedStart);
    QCOMPARE(TLengths(lengths.end() - 3, lengths.end()), expectedEnd);
}

void TestChunker::smallEmptyAndMissingFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<TLengths>("expected");
    const QByteArray random = fixture(5000);
    QTest::newRow("empty file") << QByteArray() << TLengths{};
    QTest::newRow("one byte") << QByteArray("x") << TLengths{1};
    QTest::newRow("exactly the minimum") << random.left(512) << TLengths{512};
    QTest::newRow("minimum plus one") << random.left(513) << referenceLengths(random.left(513), 1024);
    // Zeros never satisfy the mask, so every chunk is cut at the maximum.
    QTest::newRow("no cut point") << QByteArray(3 * 2048 + 5, '\0') << TLengths{2048, 2048, 2048, 5};
}

void TestChunker::smallEmptyAndMissingFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(TLengths, expected);
    QTemporaryDir directory;
    QCOMPARE(chunkFile(writeFile(directory, content), 1024, content), expected);

    if (content.isEmpty()) {
        int calls = 0;
        splitIntoChunks(1024, directory.filePath("missing.bin").toStdString(),
                        [&](unsigned char*, unsigned long) { ++calls; });
        splitIntoChunks(1024, directory.path().toStdString(), [&](unsigned char*, unsigned long) { ++calls; });
        QCOMPARE(calls, 0);
    }
}

// Buffers are reused per thread; a callback that chunks another file must not
// get (and overwrite) the buffer the outer call is still reading from.
void TestChunker::nestedCallsKeepTheirOwnBuffer()
{
    const QByteArray outer = fixture(300007);
    const QByteArray inner = fixture(200003).toBase64();
    QTemporaryDir outerDirectory;
    QTemporaryDir innerDirectory;
    const QString outerPath = writeFile(outerDirectory, outer);
    const QString innerPath = writeFile(innerDirectory, inner);

    TLengths outerLengths;
    QByteArray joined;
    splitIntoChunks(1024, outerPath.toStdString(), [&](unsigned char* data, unsigned long length) {
        QCOMPARE(chunkFile(innerPath, 1024, inner), referenceLengths(inner, 1024));
        outerLengths.push_back(length);
        joined.append(reinterpret_cast<const char*>(data), qsizetype(length));
    });
    QCOMPARE(joined, outer);
    QCOMPARE(outerLengths, referenceLengths(outer, 1024));
}

// 64 bytes after which a hash chain that started from 0 is one below a chain that
// started from any value of at least 2: the sum of their gear values, each
// weighted by 2^position, ends in 63 one bits, so the larger start carries into
// the hash. The scanner follows long stretches in several chains that must agree
// where they meet, every 16 KiB from where a chunk's hashing starts; these bytes
// at each of those places in every chunk make the chains disagree, so every such
// stretch goes the slow way again, and the cuts must still be the rule's.
void TestChunker::cutsSurviveBytesThatSplitHashChains()
{
    const auto& gear = chunkerGearTable();
    QByteArray splitting;
    quint64 sum = 0;
    for (int position = 1; position <= 63; ++position) {
        for (int byte = 0; byte < 256; ++byte) {
            const quint64 next = sum + (quint64(gear[byte]) << position);
            if ((next >> position) & 1) {
                sum = next;
                splitting.append(char(byte));
                break;
            }
        }
    }
    QCOMPARE(sum, ~quint64(1));
    splitting.append('x');

    const unsigned long average = 1048576;
    QByteArray content = fixture(8 * 1048576 + 4099);
    for (qsizetype start = 0; start < content.size();) {
        for (qsizetype offset = start + average / 2 + 16384 - 64;
             offset < start + 2 * qsizetype(average) && offset + 64 <= content.size(); offset += 16384) {
            content.replace(offset, 64, splitting);
        }
        start += qsizetype(referenceLengths(content.mid(start), average).front());
    }
    QTemporaryDir directory;
    const TLengths lengths = chunkFile(writeFile(directory, content), average, content);
    QVERIFY(lengths.size() > 4);
    QCOMPARE(lengths, referenceLengths(content, average));
}

QTEST_GUILESS_MAIN(TestChunker)
#include "tst_chunker.moc"
