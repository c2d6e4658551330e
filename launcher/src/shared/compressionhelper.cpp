#include "shared/compressionhelper.h"

#include <QString>

#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_v03.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace shared {

namespace {

const char* const DECOMPRESSION_FAILED = "Invalid input data could not be decompressed";

// 5 property bytes, then the 8-byte length that unpacking never reads: old
// packers filled it with garbage.
constexpr qsizetype LZMA_PROPERTIES_SIZE = 5;
constexpr qsizetype LZMA_HEADER_SIZE = LZMA_PROPERTIES_SIZE + 8;
// A LEB128 number of up to 64 bits takes at most 10 bytes.
constexpr int LEB128_MAX_BYTES = 10;

[[noreturn]] void failDecoding()
{
    throw TDecompressionError(DECOMPRESSION_FAILED);
}

const unsigned char* bytesOf(const QByteArray& data)
{
    return reinterpret_cast<const unsigned char*>(data.constData());
}

// Position of the marker byte, or -1 when the bytes are not a container.
qsizetype containerStart(const QByteArray& data)
{
    const unsigned char* bytes = bytesOf(data);
    const qsizetype size = data.size();
    qsizetype position = 0;
    while (position < size && bytes[position] == 0) {
        ++position;
    }
    if (size - position < 2 || bytes[position] != static_cast<unsigned char>(TCompressionHelper::CONTAINER_MARKER) ||
        bytes[position + 1] >= TCompressionHelper::CODEC_COUNT) {
        return -1;
    }
    return position;
}

// Reads one LEB128 number; fails when it runs past the input or past 64 bits.
std::uint64_t readLeb128(const unsigned char* bytes, qsizetype size, qsizetype& position)
{
    std::uint64_t value = 0;
    for (int index = 0; index < LEB128_MAX_BYTES; ++index) {
        if (position >= size) {
            failDecoding();
        }
        const unsigned char byte = bytes[position++];
        if (index == LEB128_MAX_BYTES - 1 && byte > 1) {
            failDecoding();
        }
        value |= std::uint64_t(byte & 0x7F) << (7 * index);
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
    failDecoding();
}

QByteArray allocateOutput(std::uint64_t size)
{
    try {
        return QByteArray(qsizetype(size), Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        failDecoding();
    }
}

QByteArray decodeRaw(const unsigned char* payload, std::uint64_t packedSize, std::uint64_t unpackedSize)
{
    if (packedSize > unpackedSize) {
        failDecoding();
    }
    QByteArray output = allocateOutput(packedSize);
    std::memcpy(output.data(), payload, packedSize);
    return output;
}

// Raw LZMA1 with the stream's own properties. The decoder stops when the output
// is full or the stream ends; an end marker is allowed but not needed.
QByteArray decodeLzma(const unsigned char* payload, std::uint64_t packedSize, std::uint64_t unpackedSize)
{
    if (packedSize < std::uint64_t(LZMA_HEADER_SIZE)) {
        failDecoding();
    }
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, payload, LZMA_PROPERTIES_SIZE) != LZMA_OK) {
        failDecoding();
    }
    auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
    // No match can reach further back than the output is long, so a dictionary
    // beyond the unpacked size would only reserve memory the header claims.
    options->dict_size =
        std::min<std::uint64_t>(options->dict_size, std::max<std::uint64_t>(unpackedSize, LZMA_DICT_SIZE_MIN));

    lzma_stream stream = LZMA_STREAM_INIT;
    const lzma_ret initResult = lzma_raw_decoder(&stream, filters);
    std::free(options);
    if (initResult != LZMA_OK) {
        failDecoding();
    }
    struct TStreamGuard
    {
        lzma_stream* stream;
        ~TStreamGuard() { lzma_end(stream); }
    } guard{&stream};

    QByteArray output = allocateOutput(unpackedSize);
    stream.next_in = payload + LZMA_HEADER_SIZE;
    stream.avail_in = size_t(packedSize - LZMA_HEADER_SIZE);
    stream.next_out = reinterpret_cast<uint8_t*>(output.data());
    stream.avail_out = size_t(unpackedSize);
    for (;;) {
        const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
        if (result == LZMA_STREAM_END || (result == LZMA_OK && stream.avail_out == 0)) {
            break;
        }
        if (result != LZMA_OK) {
            // Among them: input that ends before the stream does and before the
            // output is full.
            failDecoding();
        }
    }
    output.truncate(qsizetype(stream.total_out));
    return output;
}

ZSTD_DCtx* threadZstdDecoder()
{
    // A decoder's tables are allocated once per thread, not once per chunk.
    thread_local const std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> context(ZSTD_createDCtx(), &ZSTD_freeDCtx);
    return context.get();
}

// A frame of zstd v0.3, which older packers wrote and the system libzstd no
// longer reads. Its header names no content size, so the declared size bounds
// the output and the frame must fill exactly that much. The frame ends at its
// first empty block; the established packer leaves a few bytes after that
// inside the payload, which v0.3 readers never looked at, so they are ignored.
QByteArray decodeZstdV03(const unsigned char* payload, std::uint64_t packedSize, std::uint64_t unpackedSize)
{
    size_t frameSize = 0;
    unsigned long long outputBound = 0;
    ZSTDv03_findFrameSizeInfoLegacy(payload, size_t(packedSize), &frameSize, &outputBound);
    // The bound counts whole blocks: a frame of too few blocks cannot fill the
    // declared size, and nothing is reserved for it.
    if (ZSTDv03_isError(frameSize) || frameSize > packedSize || outputBound < unpackedSize) {
        failDecoding();
    }
    QByteArray output = allocateOutput(unpackedSize);
    // The one-shot call: its context (about 140 KiB, on the stack) knows where
    // the output starts, which keeps every match offset inside it. A context of
    // ZSTDv03_createDCtx does not, and would let a forged offset read before it.
    const size_t written = ZSTDv03_decompress(output.data(), size_t(unpackedSize), payload, frameSize);
    if (ZSTDv03_isError(written) || written != unpackedSize) {
        failDecoding();
    }
    return output;
}

bool isZstdV03Frame(const unsigned char* payload, std::uint64_t packedSize)
{
    if (packedSize < 4) {
        return false;
    }
    const std::uint32_t magic = std::uint32_t(payload[0]) | std::uint32_t(payload[1]) << 8 |
        std::uint32_t(payload[2]) << 16 | std::uint32_t(payload[3]) << 24;
    return magic == ZSTDv03_magicNumber;
}

// Exactly one zstd frame that fills exactly the declared size. Decoding in one
// call into the final buffer needs no window of its own, so a frame header that
// claims a huge window reserves nothing.
QByteArray decodeZstd(const unsigned char* payload, std::uint64_t packedSize, std::uint64_t unpackedSize)
{
    if (isZstdV03Frame(payload, packedSize)) {
        return decodeZstdV03(payload, packedSize, unpackedSize);
    }
    // A frame cut short, bytes after the frame, or a second frame.
    const size_t frameSize = ZSTD_findFrameCompressedSize(payload, size_t(packedSize));
    if (ZSTD_isError(frameSize) || frameSize != packedSize) {
        failDecoding();
    }
    const unsigned long long contentSize = ZSTD_getFrameContentSize(payload, size_t(packedSize));
    if (contentSize == ZSTD_CONTENTSIZE_ERROR ||
        (contentSize != ZSTD_CONTENTSIZE_UNKNOWN && contentSize != unpackedSize)) {
        failDecoding();
    }
    ZSTD_DCtx* decoder = threadZstdDecoder();
    if (decoder == nullptr) {
        failDecoding();
    }
    QByteArray output = allocateOutput(unpackedSize);
    const size_t written =
        ZSTD_decompressDCtx(decoder, output.data(), size_t(unpackedSize), payload, size_t(packedSize));
    if (ZSTD_isError(written) || written != unpackedSize) {
        failDecoding();
    }
    return output;
}

QByteArray decodeDeflate(const unsigned char* payload, std::uint64_t packedSize, std::uint64_t unpackedSize)
{
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        failDecoding();
    }
    struct TStreamGuard
    {
        z_stream* stream;
        ~TStreamGuard() { inflateEnd(stream); }
    } guard{&stream};

    QByteArray output = allocateOutput(unpackedSize);
    // The unpacked size is capped well below 4 GiB; the input may be fed in parts.
    stream.next_out = reinterpret_cast<Bytef*>(output.data());
    stream.avail_out = uInt(unpackedSize);
    std::uint64_t remaining = packedSize;
    const unsigned char* next = payload;
    for (;;) {
        if (stream.avail_in == 0 && remaining > 0) {
            const uInt part = uInt(std::min<std::uint64_t>(remaining, UINT_MAX));
            stream.next_in = const_cast<Bytef*>(next);
            stream.avail_in = part;
            next += part;
            remaining -= part;
        }
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            break;
        }
        if (result != Z_OK) {
            failDecoding();
        }
    }
    output.truncate(qsizetype(stream.total_out));
    return output;
}

} // namespace

bool TCompressionHelper::isContainer(const QByteArray& data)
{
    return containerStart(data) >= 0;
}

QByteArray TCompressionHelper::DecompressLZMAByteArrayWithExceptionOnError(const QByteArray& input,
                                                                           std::uint64_t expectedUnpackedSize)
{
    const qsizetype start = containerStart(input);
    if (start < 0) {
        return input;
    }
    const unsigned char* bytes = bytesOf(input);
    const qsizetype size = input.size();
    const int codec = bytes[start + 1];
    qsizetype position = start + 2;
    const std::uint64_t unpackedSize = readLeb128(bytes, size, position);
    const std::uint64_t packedSize = readLeb128(bytes, size, position);
    // The header would decide how much memory decoding takes; the caller's
    // size is the one to trust.
    if (expectedUnpackedSize != 0 && unpackedSize != expectedUnpackedSize) {
        throw TContainerSizeMismatchError(QStringLiteral("Chunk container declares %1 bytes instead of the %2 expected")
                                              .arg(unpackedSize)
                                              .arg(expectedUnpackedSize)
                                              .toStdString());
    }
    if (unpackedSize == 0 || packedSize == 0 || unpackedSize > MAX_UNPACKED_SIZE ||
        unpackedSize > std::uint64_t(std::numeric_limits<qsizetype>::max()) ||
        packedSize > std::uint64_t(size - position)) {
        failDecoding();
    }
    const unsigned char* payload = bytes + position;
    switch (static_cast<ECompressionCodec>(codec)) {
    case ECompressionCodec::Raw:
        return decodeRaw(payload, packedSize, unpackedSize);
    case ECompressionCodec::Miniz:
        return decodeDeflate(payload, packedSize, unpackedSize);
    case ECompressionCodec::Lzma20:
    case ECompressionCodec::Lzma25:
        return decodeLzma(payload, packedSize, unpackedSize);
    case ECompressionCodec::Zstd:
        return decodeZstd(payload, packedSize, unpackedSize);
    }
    failDecoding();
}

} // namespace shared
