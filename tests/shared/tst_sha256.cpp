#include "shared/sha256.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using shared::TSha256Helper;

class TestSha256 : public QObject
{
    Q_OBJECT

private slots:
    void knownDigests_data();
    void knownDigests();
    void allFormsAgreeWithQt_data();
    void allFormsAgreeWithQt();
    void unreadableSourcesGiveEmptyDigest();
    void digestEquality_data();
    void digestEquality();
};

void TestSha256::knownDigests_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("hexDigest");
    QTest::newRow("empty") << QByteArray()
                           << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    QTest::newRow("abc") << QByteArray("abc")
                         << QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    QTest::newRow("million a") << QByteArray(1000000, 'a')
                               << QByteArray("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

void TestSha256::knownDigests()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, hexDigest);
    const QByteArray digest = TSha256Helper::hash(input);
    QCOMPARE(digest.size(), TSha256Helper::DIGEST_SIZE);
    QCOMPARE(digest.toHex(), hexDigest);
}

// One-shot, incremental (split at odd places), device and file forms must all give
// QCryptographicHash's bytes, also across block boundaries of the device reader.
void TestSha256::allFormsAgreeWithQt_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<qint64>("blockSize");
    QTest::newRow("one byte") << 1 << qint64(7);
    QTest::newRow("block boundary") << 4096 << qint64(4096);
    QTest::newRow("block plus one") << 4097 << qint64(4096);
    QTest::newRow("several blocks, odd block size") << 300001 << qint64(65537);
    QTest::newRow("default blocks") << (3 << 20) + 5 << TSha256Helper::DEFAULT_BLOCK_SIZE;
}

void TestSha256::allFormsAgreeWithQt()
{
    QFETCH(int, size);
    QFETCH(qint64, blockSize);
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(size);
    for (char& byte : data) {
        byte = char(generator.bounded(256));
    }
    const QByteArray expected = QCryptographicHash::hash(data, QCryptographicHash::Sha256);

    QCOMPARE(TSha256Helper::hash(data), expected);

    TSha256Helper incremental;
    for (int offset = 0, step = 1; offset < size; offset += step, step = step * 3 + 1) {
        incremental.addData(data.constData() + offset, qMin<qint64>(step, size - offset));
    }
    QCOMPARE(incremental.result(), expected);
    // result() starts over: the same object hashes the next input from scratch.
    incremental.addData(data);
    QCOMPARE(incremental.result(), expected);

    QBuffer buffer(&data);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    qint64 reported = 0;
    TSha256Helper fromDevice;
    QVERIFY(fromDevice.addData(buffer, blockSize, [&](qint64 length) {
        QVERIFY(length <= blockSize);
        reported += length;
    }));
    QCOMPARE(fromDevice.result(), expected);
    QCOMPARE(reported, qint64(size));

    QTemporaryDir directory;
    const QString path = directory.filePath("data.bin");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), qint64(size));
    file.close();
    QCOMPARE(TSha256Helper::hashFile(path, blockSize), expected);
}

void TestSha256::unreadableSourcesGiveEmptyDigest()
{
    QTemporaryDir directory;
    QVERIFY(TSha256Helper::hashFile(directory.filePath("missing.bin")).isEmpty());
    // A directory opens on some platforms but cannot be read as a file.
    QVERIFY(TSha256Helper::hashFile(directory.path()).isEmpty());

    QBuffer closed;
    QVERIFY(TSha256Helper::hash(closed).isEmpty());
}

void TestSha256::digestEquality_data()
{
    const QByteArray digest = TSha256Helper::hash(QByteArray("chunk"));
    QByteArray lastByteChanged = digest;
    lastByteChanged[31] = char(lastByteChanged[31] ^ 1);

    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<QByteArray>("right");
    QTest::addColumn<bool>("equal");
    QTest::newRow("same bytes") << digest << QByteArray(digest.constData(), digest.size()) << true;
    QTest::newRow("last byte differs") << digest << lastByteChanged << false;
    QTest::newRow("prefix is not equal") << digest << digest.left(31) << false;
    QTest::newRow("empty against digest") << QByteArray() << digest << false;
    QTest::newRow("empty against empty") << QByteArray() << QByteArray("") << true;
    QTest::newRow("embedded zero bytes") << QByteArray(32, '\0') << QByteArray(32, '\0') << true;
}

void TestSha256::digestEquality()
{
    QFETCH(QByteArray, left);
    QFETCH(QByteArray, right);
    QFETCH(bool, equal);
    QCOMPARE(TSha256Helper::digestsEqual(left, right), equal);
    QCOMPARE(TSha256Helper::digestsEqual(right, left), equal);
}

QTEST_GUILESS_MAIN(TestSha256)
#include "tst_sha256.moc"
