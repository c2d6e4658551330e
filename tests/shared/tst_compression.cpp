/*
 * Tests TCompressionHelper's chunk container, which is read and written here as optional zero
 * bytes, a 'p' marker, a codec byte, the unpacked and packed sizes as LEB128, and then the
 * payload. Vectors listed in vectors.tsv must decode to their digest, throw TDecompressionError,
 * or come back unchanged. Hand-made broken containers and zstd frames must throw with one fixed
 * text. A size passed by the caller must match the header, or TContainerSizeMismatchError is
 * thrown. The encoder must round-trip, and its headers must match the reference vectors. The
 * helpers build containers and zstd frames and parse headers back, so a case can change a single
 * field.
 */
#include "shared/compressionhelper.h"
#include "shared/sha256.h"
#include "testsupport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <zstd.h>

using shared::ECompressionCodec;
using shared::TCompressionHelper;
using shared::TDecompressionError;

Q_DECLARE_METATYPE(ECompressionCodec)

namespace {

// Each malformed input must fail with exactly this message, not just with any TDecompressionError.
const char* const FAILURE_TEXT = "Invalid input data could not be decompressed";

// Reads a vector from the containers test data folder; a missing file aborts the whole run instead
// of failing one row.
QByteArray readVector(const QString& name)
{
    QFile file(korvane::test::testDataPath("containers/" + name));
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("missing test vector %s", qPrintable(name));
    }
    return file.readAll();
}

// Unsigned LEB128: seven bits per byte, lowest first, with the high bit set while more bytes
// follow. Example: 300 gives 0xAC (44 with the continuation bit) and then 0x02; 0 gives one 0x00
// byte.
QByteArray leb128(quint64 value)
{
    QByteArray out;
    do {
        char byte = char(value & 0x7F);
        value >>= 7;
        if (value) {
            byte = char(byte | 0x80);
        }
        out.append(byte);
    } while (value);
    return out;
}

// Writes the marker, the codec byte and the size bytes exactly as given, so cases can pass
// malformed size fields.
QByteArray container(int codec, const QByteArray& sizes, const QByteArray& payload)
{
    return QByteArray("p") + char(codec) + sizes + payload;
}

// The same container with both sizes encoded as proper LEB128.
QByteArray container(int codec, quint64 unpacked, quint64 packed, const QByteArray& payload)
{
    return container(codec, leb128(unpacked) + leb128(packed), payload);
}

// Seed 42 makes the same text on every run, and the repeated words make it compress well; the text
// is cut to exactly size bytes.
QByteArray sampleText(int size)
{
    QByteArray text;
    QRandomGenerator generator(42);
    static const char* const words[] = {"sword ", "shield ", "potion ", "dragon ", "castle ", "quest "};
    while (text.size() < size) {
        text.append(words[generator.bounded(6)]);
    }
    text.truncate(size);
    return text;
}

// A frame as other zstd writers make it: with or without the content size in
// its header, with or without a checksum.
QByteArray zstdFrame(const QByteArray& data, bool withContentSize, bool withChecksum)
{
    // Level 3, with the content-size and checksum flags set as each case asks.
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 3);
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, withContentSize ? 1 : 0);
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, withChecksum ? 1 : 0);
    // ZSTD_compressBound is the largest frame zstd can write for this input, so one call always
    // fits; the array is then cut to the bytes actually written.
    QByteArray frame(qsizetype(ZSTD_compressBound(size_t(data.size()))), Qt::Uninitialized);
    const size_t written =
        ZSTD_compress2(context, frame.data(), size_t(frame.size()), data.constData(), size_t(data.size()));
    ZSTD_freeCCtx(context);
    if (ZSTD_isError(written)) {
        qFatal("zstd fixture: %s", ZSTD_getErrorName(written));
    }
    frame.truncate(qsizetype(written));
    return frame;
}

// Wraps a frame under codec 9, taking the packed size from the frame and the unpacked size from
// the caller, so cases can declare a wrong size.
QByteArray zstdContainer(const QByteArray& frame, quint64 declared)
{
    return container(9, declared, quint64(frame.size()), frame);
}

// start is the index of the 'p' marker, unpackedSize holds the raw LEB128 bytes, and payloadOffset
// is the index of the first payload byte.
struct TParsedContainer
{
    int start = -1;
    int codec = -1;
    QByteArray unpackedSize;
    int payloadOffset = -1;
};

// Skips leading zeros, reads the codec after the marker, then walks each size field up to its byte
// with the high bit clear. Example: "p", codec, 0x03, 0x03 with the marker at 0 gives unpackedSize
// {0x03} and payloadOffset 4.
TParsedContainer parse(const QByteArray& data)
{
    TParsedContainer parsed;
    int position = 0;
    while (position < data.size() && data[position] == 0) {
        ++position;
    }
    parsed.start = position;
    parsed.codec = data[position + 1];
    position += 2;
    const int unpackedStart = position;
    while (data[position] & 0x80) {
        ++position;
    }
    // ++position steps past the last size byte before the field's length is taken.
    parsed.unpackedSize = data.mid(unpackedStart, ++position - unpackedStart);
    while (data[position] & 0x80) {
        ++position;
    }
    parsed.payloadOffset = position + 1;
    return parsed;
}

} // namespace

class TestCompression : public QObject
{
    Q_OBJECT

private slots:
    void publicVectors_data();
    void publicVectors();
    void malformedContainersFail_data();
    void malformedContainersFail();
    void malformedZstdV03FramesFail_data();
    void malformedZstdV03FramesFail();
    void headerVariants_data();
    void headerVariants();
    void lzmaStreamAndDeclaredSizeDiffer();
    void zstdFramesOfOtherWritersDecode_data();
    void zstdFramesOfOtherWritersDecode();
    void expectedSizeBoundsTheOutput_data();
    void expectedSizeBoundsTheOutput();
    void encoderRoundTrips_data();
    void encoderRoundTrips();
    void encoderHeaderMatchesEstablishedPacker_data();
    void encoderHeaderMatchesEstablishedPacker();
};

// Every vector made by the public container library: decodable codecs must give
// the listed digest, all others and the broken ones must fail cleanly, and what
// is not a container comes back untouched.
void TestCompression::publicVectors_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<qint64>("unpackedSize");
    QTest::addColumn<QByteArray>("sha256");
    KORVANE_REQUIRE_TEST_DATA();

    // The header line is skipped; the columns used are 0 file, 1 codec, 3 unpacked size, 4 hex
    // digest and 6 expected outcome.
    QFile table(korvane::test::testDataPath("containers/vectors.tsv"));
    QVERIFY(table.open(QIODevice::ReadOnly | QIODevice::Text));
    table.readLine();
    while (!table.atEnd()) {
        const QList<QByteArray> columns = table.readLine().trimmed().split('\t');
        QVERIFY(columns.size() >= 7);
        const QString file = QString::fromUtf8(columns[0]);
        QTest::newRow(qPrintable(file)) << file << QString::fromUtf8(columns[1]) << QString::fromUtf8(columns[6])
                                        << columns[3].toLongLong() << QByteArray::fromHex(columns[4]);
    }
}

void TestCompression::publicVectors()
{
    QFETCH(QString, file);
    QFETCH(QString, codec);
    QFETCH(QString, expected);
    QFETCH(qint64, unpackedSize);
    QFETCH(QByteArray, sha256);

    const QByteArray input = readVector(file);
    // The kit's ZSTD vectors hold frames of zstd v0.3 (magic 0xFD2FB523), from
    // before zstd 1.0.
    static const QStringList decodedCodecs = {"0", "3", "5", "9", "10"};
    if (expected == "passthrough") {
        const QByteArray output = TCompressionHelper::DecompressLZMAByteArrayWithExceptionOnError(input);
        // Input that is no container comes back as the same shared buffer, or empty; the digest
        // then ties it to the listed content.
        QVERIFY(output.isSharedWith(input) || output.isEmpty());
        QVERIFY(shared::TSha256Helper::digestsEqual(shared::TSha256Helper::hash(output), sha256));
    } else if (expected == "decode" && decodedCodecs.contains(codec)) {
        const QByteArray output = TCompressionHelper::DecompressLZMAByteArrayWithExceptionOnError(input);
        QCOMPARE(output.size(), unpackedSize);
        QCOMPARE(shared::TSha256Helper::hash(output).toHex(), sha256.toHex());
    } else {
        QVERIFY_THROWS_EXCEPTION(TDecompressionError,
                                 TCompressionHelper::DecompressLZMAByteArrayWithExceptionOnError(input));
    }
}

void TestCompression::malformedContainersFail_data()
{
    QTest::addColumn<QByteArray>("input");
    const QByteArray text = sampleText(1000);
    // A real LZMA payload that the rows below place under headers with wrong sizes.
    const QByteArray lzma = TCompressionHelper::compressByteArray(text, ECompressionCodec::Lzma20);
    const QByteArray lzmaPayload = lzma.mid(parse(lzma).payloadOffset);

    QTest::newRow("header only") << QByteArray("p\x05", 2);
    // Two leading zeros, then an unpacked size whose continuation bits run until the data ends.
    QTest::newRow("unpacked size never ends") << QByteArray("\0\0p\x05\x80\x80\x80", 7);
    QTest::newRow("packed size missing") << QByteArray("p\x05\x10", 3);
    // Ten continuation bytes plus 0x01 make an eleven-byte size, one more than a 64-bit value can
    // need.
    QTest::newRow("size of eleven LEB128 bytes")
        << container(0, QByteArray(10, char(0x80)) + QByteArray("\x01\x01x", 3), QByteArray());
    // Nine 0xFF bytes carry 63 bits, so the 0x02 in the tenth byte sets bit 64.
    QTest::newRow("size beyond 64 bits") << container(0, QByteArray(9, char(0xFF)) + QByteArray("\x02\x01", 2), "x");
    // The packed size is 100, but only 99 bytes follow.
    QTest::newRow("payload runs past the end") << container(0, 100, 100, QByteArray(99, 'x'));
    QTest::newRow("LZMA payload runs past the end") << container(5, text.size(), lzmaPayload.size() + 1, lzmaPayload);
    QTest::newRow("unpacked size 0") << container(0, 0, 1, "x");
    QTest::newRow("packed size 0") << container(0, 1, 0, QByteArray());
    // No chunk is larger; nothing is reserved for what the header claims beyond.
    QTest::newRow("unpacked size just above the largest chunk")
        << container(0, TCompressionHelper::MAX_UNPACKED_SIZE + 1, 1, "x");
    // A well-formed LZMA payload under a header that claims 1 GiB must be refused by its header
    // size alone.
    QTest::newRow("LZMA unpacked size 1 GiB") << container(5, quint64(1) << 30, lzmaPayload.size(), lzmaPayload);
    QTest::newRow("unpacked size 2^63") << container(5, quint64(1) << 63, lzmaPayload.size(), lzmaPayload);
    // Under codec 0 the packed size may not exceed the unpacked size, while a shorter payload is
    // accepted (see headerVariants).
    QTest::newRow("stored payload longer than declared") << container(0, 3, 4, "abcd");
    QTest::newRow("codec SHOCO is not decoded") << container(1, 3, 3, "abc");
    QTest::newRow("codec BZIP2 is not decoded") << container(23, 3, 3, "abc");
    // Codec 10 with 12 bytes, fewer than the 13 bytes of properties and length field that the
    // encoder's LZMA payloads begin with.
    QTest::newRow("LZMA payload shorter than its header") << container(10, 3, 12, QByteArray(12, '\x5d'));
    QTest::newRow("LZMA stream cut short")
        << container(5, text.size(), lzmaPayload.size() - 20, lzmaPayload.left(lzmaPayload.size() - 20));
    QTest::newRow("DEFLATE garbage") << container(3, 3, 3, "\xff\xff\xff");

    const QByteArray frame = zstdFrame(text, true, false);
    const QByteArray unsized = zstdFrame(text, false, false);
    QByteArray badChecksum = zstdFrame(text, true, true);
    // XOR with 0x55 changes the last byte of the checksum only, so the frame stays whole and only
    // the checksum fails.
    badChecksum[badChecksum.size() - 1] = char(badChecksum.at(badChecksum.size() - 1) ^ 0x55);
    const QByteArray skippable("\x50\x2a\x4d\x18\x04\x00\x00\x00"
                               "abcd",
                               12);
    QTest::newRow("ZSTD frame cut short") << zstdContainer(frame.left(frame.size() - 20), text.size());
    QTest::newRow("ZSTD payload runs past the end") << container(9, text.size(), frame.size() + 1, frame);
    // The frame's own content size must equal the container's unpacked size, whether it is larger
    // or smaller.
    QTest::newRow("ZSTD frame names a larger size than declared") << zstdContainer(frame, text.size() - 1);
    QTest::newRow("ZSTD frame names a smaller size than declared") << zstdContainer(frame, text.size() + 1);
    // When the frame carries no size, the decoded length itself is compared with the declared one,
    // in both directions.
    QTest::newRow("ZSTD frame without size fills less than declared") << zstdContainer(unsized, text.size() + 1);
    QTest::newRow("ZSTD frame without size holds more than declared") << zstdContainer(unsized, text.size() - 1);
    // The packed size includes the extra byte, so it sits inside the payload and must be rejected,
    // unlike bytes after the payload.
    QTest::newRow("ZSTD bytes after the frame") << zstdContainer(frame + "x", text.size());
    // A payload must hold exactly one frame, even when the declared size covers both.
    QTest::newRow("ZSTD two frames") << zstdContainer(frame + frame, 2 * text.size());
    QTest::newRow("ZSTD checksum does not match") << zstdContainer(badChecksum, text.size());
    QTest::newRow("ZSTD skippable frame only") << zstdContainer(skippable, 4);
    QTest::newRow("ZSTD garbage") << container(9, 3, 3, "\xff\xff\xff");
}

void TestCompression::malformedContainersFail()
{
    QFETCH(QByteArray, input);
    try {
        TCompressionHelper::DecompressLZMAByteArrayWithExceptionOnError(input);
        QFAIL("no error raised");
    } catch (const TDecompressionError& error) {
        QCOMPARE(QByteArray(error.what()), QByteArray(FAILURE_TEXT));
    }
}

// Broken frames of the zstd 0.3 format, made from the kit's ZSTD vector.
void TestCompression::malformedZstdV03FramesFail_data()
{
    QTest::addColumn<QByteArray>("input");
    KORVANE_REQUIRE_TEST_DATA();
    const QByteArray legacyVector = readVector("text1k-ZSTD.bin");
    // Drops the container header to get the bare v0.3 frame.
    const QByteArray legacy = legacyVector.mid(parse(legacyVector).payloadOffset);
    // A v0.3 block header follows the 4 magic bytes: the block type in the top
    // two bits, then a 19-bit size.
    QByteArray legacyBlockTooLong = legacy;
    // Sets all 16 size bits in bytes 5 and 6 of the first block header, so that block claims more
    // bytes than the frame holds.
    legacyBlockTooLong[5] = char(0xff);
    legacyBlockTooLong[6] = char(0xff);
    QByteArray legacyRleBlock = legacy;
    // Keeps the low three size bits of byte 4 and sets the top two type bits to 10.
    legacyRleBlock[4] = char((legacy.at(4) & 0x07) | 0x80);
    QTest::newRow("ZSTD v0.3 frame cut short") << zstdContainer(legacy.left(legacy.size() - 20), 1000);
    // The kit's frames end with an empty block and 4 bytes no reader looks at.
    QTest::newRow("ZSTD v0.3 frame without its end block") << zstdContainer(legacy.left(legacy.size() - 7), 1000);
    QTest::newRow("ZSTD v0.3 magic only") << zstdContainer(legacy.left(4), 1000);
    QTest::newRow("ZSTD v0.3 frame fills less than declared") << zstdContainer(legacy, 1001);
    // Declares 5 MiB for a frame that holds 1000 bytes.
    QTest::newRow("ZSTD v0.3 frame fills far less than declared") << zstdContainer(legacy, 5 << 20);
    QTest::newRow("ZSTD v0.3 frame holds more than declared") << zstdContainer(legacy, 999);
    QTest::newRow("ZSTD v0.3 two frames") << zstdContainer(legacy + legacy, 2000);
    QTest::newRow("ZSTD v0.3 block longer than the frame") << zstdContainer(legacyBlockTooLong, 1000);
    QTest::newRow("ZSTD v0.3 RLE block, which v0.3 never decoded") << zstdContainer(legacyRleBlock, 1000);
}

void TestCompression::malformedZstdV03FramesFail()
{
    // Runs the same check and expects the same failure text; QFETCH inside reads this slot's own
    // data rows.
    malformedContainersFail();
}

void TestCompression::headerVariants_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");
    const QByteArray bytes128(128, 'z');
    const QByteArray stored = container(0, 3, 3, "abc");

    QTest::newRow("stored") << stored << QByteArray("abc");
    QTest::newRow("three zero bytes before the marker") << QByteArray(3, '\0') + stored << QByteArray("abc");
    QTest::newRow("bytes after the payload are ignored") << stored + "trailing" << QByteArray("abc");
    // 0x80 0x01 encodes 128 in two bytes, used for both sizes.
    QTest::newRow("sizes of two LEB128 bytes") << container(0, QByteArray("\x80\x01\x80\x01", 4), bytes128) << bytes128;
    // 0x83 is 3 with the continuation bit, the eight 0x80 bytes add zeros and 0x00 ends the field:
    // ten bytes must be accepted, unlike eleven.
    QTest::newRow("non-minimal LEB128 of ten bytes")
        << container(0, QByteArray("\x83\x80\x80\x80\x80\x80\x80\x80\x80\x00", 10) + "\x03", "abc")
        << QByteArray("abc");
    QTest::newRow("stored payload shorter than declared") << container(0, 10, 3, "abc") << QByteArray("abc");
    // A codec byte of 24 makes this no container, so the bytes come back unchanged.
    QTest::newRow("marker then codec 24 is no container") << QByteArray("p\x18\x03\x03"
                                                                        "abc",
                                                                        7)
                                                          << QByteArray("p\x18\x03\x03"
                                                                        "abc",
                                                                        7);
    QTest::newRow("only zero bytes") << QByteArray(5, '\0') << QByteArray(5, '\0');
    // A marker with no codec byte after it is no container either.
    QTest::newRow("marker alone") << QByteArray("\0p", 2) << QByteArray("\0p", 2);
}

void TestCompression::headerVariants()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    QCOMPARE(TCompressionHelper::DecompressLZMAByteArrayWithExceptionOnError(input), output);
    // isContainer must agree with the decoder: only inputs that the decoder changes count as
    // containers.
    QCOMPARE(TCompressionHelper::isContainer(input), input != output);
}

// The header's unpacked size only bounds the output: a stream that ends early
// gives the shorter result, a longer one is cut at the declared size. The length
// field after the properties and an oversized dictionary claim are not trusted.
void TestCompression::lzmaStreamAndDeclaredSizeDiffer()
{
    const QByteArray text = sampleText(5000);
    const QByteArray packed = TCompressionHelper::compressByteArray(text, ECompressionCodec::Lzma25);
    QByteArray payload = packed.mid(parse(packed).payloadOffset);
    // Fills the 8-byte stream length after the properties, and bytes 1 to 4 of the properties,
    // with 0xFF, so the decoder can rely on neither.
    payload.replace(5, 8, QByteArray(8, char(0xFF)));
    payload.replace(1, 4, QByteArray(4, char(0xFF)));

    auto decode = [&](quint64 declared) {
        return TCompressionHelper::DecompressLZMAByteArrayWithExceptionOnError(
            container(10, declared, payload.size(), payload));
    };
    QCOMPARE(decode(text.size()), text);
    QCOMPARE(decode(text.size() + 4096), text);
    // A declared 100 of 5000 bytes cuts the output to its first 100 bytes.
    QCOMPARE(decode(100), text.left(100));
}

// Frames as any zstd 1.x writer may make them decode to the content the kit's
// ZSTD vectors were made from: the listed digests prove it.
void TestCompression::zstdFramesOfOtherWritersDecode_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("zstdVector");
    QTest::addColumn<bool>("withContentSize");
    QTest::addColumn<bool>("withChecksum");
    KORVANE_REQUIRE_TEST_DATA();
    // Each LZMA vector gives the original content that is re-packed with zstd; the table row of
    // the paired ZSTD vector gives the size and digest to check against.
    const QList<QPair<QString, QString>> inputs = {{"text1k-LZMA20.bin", "text1k-ZSTD.bin"},
                                                   {"mixed300k-LZMA25.bin", "mixed300k-ZSTD.bin"},
                                                   {"compressible5m-LZMA25.bin", "compressible5m-ZSTD.bin"}};
    for (const auto& [source, zstdVector] : inputs) {
        // Two header forms: a content size without a checksum, or no size but a checksum.
        QTest::newRow(qPrintable(zstdVector + " sized")) << source << zstdVector << true << false;
        QTest::newRow(qPrintable(zstdVector + " unsized, with checksum")) << source << zstdVector << false << true;
    }
}

void TestCompression::zstdFramesOfOtherWritersDecode()
{
    QFETCH(QString, source);
    QFETCH(QString, zstdVector);
    QFETCH(bool, withContentSize);
    QFETCH(bool, withChecksum);
    QByteArray digest;
    qint64 size = -1;
    QFile table(korvane::test::testDataPath("containers/vectors.tsv"));
    QVERIFY(table.open(QIODevice::ReadOnly | QIODevice::Text));
    // Scans the whole table for the ZSTD vector's row; if it is missing, size stays -1 and the
    // check below fails.
    while (!table.atEnd()) {
        const QList<QByteArray> columns = table.readLine().trimmed().split('\t');
        if (columns.size() >= 5 && columns[0] == zstdVector.toUtf8()) {
            size = columns[3].toLongLong();
            digest = columns[4];
        }
    }
    QVERIFY(size > 0);
    const QByteArray original = TCompressionHelper::DecompressLZMAByteArrayWithExceptionOnError(readVector(source));
    const QByteArray packed = zstdContainer(zstdFrame(original, withContentSize, withChecksum), quint64(size));
    const QByteArray output = TCompressionHelper::DecompressLZMAByteArrayWithExceptionOnError(packed);
    QCOMPARE(output.size(), size);
    // Column 4 is already hex text, so it is compared with toHex() directly.
    QCOMPARE(shared::TSha256Helper::hash(output).toHex(), digest);
}

void TestCompression::expectedSizeBoundsTheOutput_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<quint64>("expectedSize");
    QTest::addColumn<bool>("mismatch");
    QTest::addColumn<QByteArray>("output");

    const QByteArray text = sampleText(300);
    // A small container that unpacks to 4 MiB: the header, not the chunk,
    // would decide the memory taken.
    const QByteArray bomb =
        TCompressionHelper::compressByteArray(QByteArray(4 << 20, '\0'), ECompressionCodec::Lzma20, 0);
    const QByteArray lzma = TCompressionHelper::compressByteArray(text, ECompressionCodec::Lzma20);
    const QByteArray lzmaPayload = lzma.mid(parse(lzma).payloadOffset);

    QTest::newRow("declares far more than the manifest") << bomb << quint64(text.size()) << true << QByteArray();
    // One byte more or one byte less than expected is still a mismatch.
    QTest::newRow("declares one byte more") << container(5, text.size() + 1, lzmaPayload.size(), lzmaPayload)
                                            << quint64(text.size()) << true << QByteArray();
    QTest::newRow("declares less") << container(5, text.size() - 1, lzmaPayload.size(), lzmaPayload)
                                   << quint64(text.size()) << true << QByteArray();
    QTest::newRow("declares the manifest's size") << lzma << quint64(text.size()) << false << text;
    QTest::newRow("stored, the manifest's size")
        << container(0, 3, 3, "abc") << quint64(3) << false << QByteArray("abc");
    // An expected size of 0 means none is known, so the header's size is used.
    QTest::newRow("size unknown (0) trusts the header") << lzma << quint64(0) << false << text;
    // Input that is no container is returned as it is, even though its length differs from the
    // expected size.
    QTest::newRow("no container is returned as it is") << text << quint64(text.size() + 5) << false << text;
}

// The manifest's size of a chunk, not the container header, decides how much
// decoding may produce: any other declared size fails before anything is
// decoded or reserved.
void TestCompression::expectedSizeBoundsTheOutput()
{
    QFETCH(QByteArray, input);
    QFETCH(quint64, expectedSize);
    QFETCH(bool, mismatch);
    QFETCH(QByteArray, output);

    if (!mismatch) {
        QCOMPARE(TCompressionHelper::DecompressLZMAByteArrayWithExceptionOnError(input, expectedSize), output);
        return;
    }
    try {
        TCompressionHelper::DecompressLZMAByteArrayWithExceptionOnError(input, expectedSize);
        QFAIL("no error raised");
    } catch (const shared::TContainerSizeMismatchError& error) {
        // The error text must name the size the caller expected.
        QVERIFY(QByteArray(error.what()).contains(QByteArray::number(expectedSize)));
    }
}

void TestCompression::encoderRoundTrips_data()
{
    QTest::addColumn<ECompressionCodec>("codec");
    QTest::addColumn<QByteArray>("data");
    // 70000 bytes from a seeded generator hardly compress, so the encoder is also tried on input
    // that does not shrink.
    QByteArray random(70000, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char& byte : random) {
        byte = char(generator.bounded(256));
    }
    const QByteArray text = sampleText(300000);
    for (ECompressionCodec codec :
         {ECompressionCodec::Raw, ECompressionCodec::Lzma20, ECompressionCodec::Lzma25, ECompressionCodec::Zstd}) {
        const QByteArray name = QByteArray::number(int(codec));
        QTest::newRow(name + " one byte") << codec << QByteArray("x");
        QTest::newRow(name + " text") << codec << text;
        QTest::newRow(name + " random") << codec << random;
    }
    // Empty input packs to something that is no container and decodes back to empty.
    QTest::newRow("empty input gives empty output") << ECompressionCodec::Lzma20 << QByteArray();
}

void TestCompression::encoderRoundTrips()
{
    QFETCH(ECompressionCodec, codec);
    QFETCH(QByteArray, data);
    const QByteArray packed = TCompressionHelper::compressByteArray(data, codec, 1);
    QCOMPARE(TCompressionHelper::isContainer(packed), !data.isEmpty());
    QCOMPARE(TCompressionHelper::DecompressLZMAByteArrayWithExceptionOnError(packed), data);
    if ((codec == ECompressionCodec::Lzma20 || codec == ECompressionCodec::Lzma25) && !data.isEmpty()) {
        // The 8 bytes after the properties hold the length of the LZMA stream.
        const QByteArray payload = packed.mid(parse(packed).payloadOffset);
        quint64 streamLength = 0;
        // Reads the 8 bytes as a little-endian value, starting at index 7 and shifting earlier
        // bytes in below it; the 13 subtracted below are these 8 plus the 5 property bytes.
        for (int index = 7; index >= 0; --index) {
            streamLength = (streamLength << 8) | quint8(payload[5 + index]);
        }
        QCOMPARE(streamLength, quint64(payload.size() - 13));
    }
}

void TestCompression::encoderHeaderMatchesEstablishedPacker_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<ECompressionCodec>("codec");
    KORVANE_REQUIRE_TEST_DATA();
    QTest::newRow("stored") << "text1k-RAW.bin" << ECompressionCodec::Raw;
    QTest::newRow("LZMA20") << "text1k-LZMA20.bin" << ECompressionCodec::Lzma20;
    QTest::newRow("LZMA25") << "mixed300k-LZMA25.bin" << ECompressionCodec::Lzma25;
}

void TestCompression::encoderHeaderMatchesEstablishedPacker()
{
    QFETCH(QString, file);
    QFETCH(ECompressionCodec, codec);
    const QByteArray reference = readVector(file);
    const QByteArray original = TCompressionHelper::DecompressLZMAByteArrayWithExceptionOnError(reference);
    const QByteArray ours = TCompressionHelper::compressByteArray(original, codec);

    const TParsedContainer expected = parse(reference);
    const TParsedContainer actual = parse(ours);
    QCOMPARE(actual.codec, expected.codec);
    QCOMPARE(actual.unpackedSize, expected.unpackedSize);
    // Both the encoder and the reference packer must start the payload at the fixed
    // HEADER_BLOCK_SIZE.
    QCOMPARE(actual.payloadOffset, TCompressionHelper::HEADER_BLOCK_SIZE);
    QCOMPARE(actual.payloadOffset, expected.payloadOffset);
    // Stored containers must match byte for byte; for compressed ones only the header and the
    // first 5 payload bytes are compared, since the streams may differ.
    if (codec == ECompressionCodec::Raw) {
        QCOMPARE(ours, reference);
    } else {
        // Properties byte and dictionary size are those of the established packer.
        QCOMPARE(ours.mid(actual.payloadOffset, 5).toHex(), reference.mid(expected.payloadOffset, 5).toHex());
    }
}

QTEST_GUILESS_MAIN(TestCompression)
#include "tst_compression.moc"
