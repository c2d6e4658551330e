// The writing side of the chunk container, used by the packaging tool and by
// test fixtures; the launcher itself only unpacks.
#include "shared/compressionhelper.h"

#include <lzma.h>
#include <zstd.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace shared {

namespace {

void appendLeb128(QByteArray& out, std::uint64_t value)
{
    do {
        unsigned char byte = value & 0x7F;
        value >>= 7;
        if (value != 0) {
            byte |= 0x80;
        }
        out.append(char(byte));
    } while (value != 0);
}

void appendLittleEndian64(QByteArray& out, std::uint64_t value)
{
    for (int index = 0; index < 8; ++index) {
        out.append(char((value >> (8 * index)) & 0xFF));
    }
}

// One raw LZMA1 encoder per thread and dictionary size, set up again for every
// container: liblzma keeps the match finder's memory when the settings stay the
// same, while setting up a 2^25-byte dictionary afresh maps and faults in
// hundreds of megabytes, a cost that would be paid per chunk of a publish.
class TThreadEncoder
{
public:
    ~TThreadEncoder() { lzma_end(&stream); }
    lzma_stream stream = LZMA_STREAM_INIT;
};

lzma_stream& threadEncoder(std::uint32_t dictionarySize)
{
    thread_local TThreadEncoder smallDictionary;
    thread_local TThreadEncoder largeDictionary;
    return dictionarySize <= (std::uint32_t(1) << 20) ? smallDictionary.stream : largeDictionary.stream;
}

// Properties, the stream length, then a raw LZMA1 stream with an end marker.
QByteArray encodeLzma(const QByteArray& data, std::uint32_t dictionarySize, int level)
{
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, std::uint32_t(level))) {
        throw std::invalid_argument("unsupported LZMA preset " + std::to_string(level));
    }
    options.dict_size = dictionarySize;
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    const lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

    std::uint8_t properties[5];
    if (lzma_properties_encode(&filters[0], properties) != LZMA_OK) {
        throw std::runtime_error("LZMA properties could not be encoded");
    }
    lzma_stream& encoder = threadEncoder(dictionarySize);
    if (lzma_raw_encoder(&encoder, filters) != LZMA_OK) {
        throw std::runtime_error("LZMA encoder could not be set up");
    }
    // LZMA1 has no stored mode, so incompressible data grows a little; the
    // output buffer grows with it instead of relying on a guessed bound.
    QByteArray stream(data.size() + data.size() / 16 + 4096, Qt::Uninitialized);
    encoder.next_in = reinterpret_cast<const uint8_t*>(data.constData());
    encoder.avail_in = size_t(data.size());
    encoder.next_out = reinterpret_cast<uint8_t*>(stream.data());
    encoder.avail_out = size_t(stream.size());
    lzma_ret result = LZMA_OK;
    while (result == LZMA_OK) {
        if (encoder.avail_out == 0) {
            const qsizetype used = qsizetype(encoder.total_out);
            stream.resize(stream.size() + stream.size() / 2);
            encoder.next_out = reinterpret_cast<uint8_t*>(stream.data()) + used;
            encoder.avail_out = size_t(stream.size() - used);
        }
        result = lzma_code(&encoder, LZMA_FINISH);
    }
    const size_t written = size_t(encoder.total_out);
    if (result != LZMA_STREAM_END) {
        throw std::runtime_error("LZMA encoding failed with code " + std::to_string(int(result)));
    }

    QByteArray payload;
    payload.reserve(qsizetype(13 + written));
    payload.append(reinterpret_cast<const char*>(properties), sizeof(properties));
    appendLittleEndian64(payload, written);
    payload.append(stream.constData(), qsizetype(written));
    return payload;
}

// One frame with its content size in the header, no checksum: the chunk's
// SHA-256 is checked after unpacking anyway.
QByteArray encodeZstd(const QByteArray& data, int level)
{
    if (level < 1 || level > TCompressionHelper::MAX_ZSTD_LEVEL) {
        throw std::invalid_argument("zstd level must be between 1 and " +
                                    std::to_string(TCompressionHelper::MAX_ZSTD_LEVEL));
    }
    thread_local const std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> encoder(ZSTD_createCCtx(), &ZSTD_freeCCtx);
    if (!encoder) {
        throw std::runtime_error("zstd encoder could not be set up");
    }
    QByteArray frame(qsizetype(ZSTD_compressBound(size_t(data.size()))), Qt::Uninitialized);
    const size_t written = ZSTD_compressCCtx(encoder.get(), frame.data(), size_t(frame.size()), data.constData(),
                                             size_t(data.size()), level);
    if (ZSTD_isError(written)) {
        throw std::runtime_error(std::string("zstd encoding failed: ") + ZSTD_getErrorName(written));
    }
    frame.truncate(qsizetype(written));
    return frame;
}

void checkLzmaLevel(int level)
{
    if (level < 0 || level > TCompressionHelper::MAX_LZMA_LEVEL) {
        throw std::invalid_argument("LZMA preset must be between 0 and 9");
    }
}

} // namespace

QByteArray TCompressionHelper::compressByteArray(const QByteArray& data, ECompressionCodec codec, int level)
{
    QByteArray payload;
    switch (codec) {
    case ECompressionCodec::Raw:
        payload = data;
        break;
    case ECompressionCodec::Lzma20:
        checkLzmaLevel(level);
        payload = encodeLzma(data, std::uint32_t(1) << 20, level);
        break;
    case ECompressionCodec::Lzma25:
        checkLzmaLevel(level);
        payload = encodeLzma(data, std::uint32_t(1) << 25, level);
        break;
    case ECompressionCodec::Zstd:
        payload = encodeZstd(data, level);
        break;
    default:
        throw std::invalid_argument("the container writer supports the codecs RAW, LZMA20, LZMA25 and ZSTD only");
    }
    if (data.isEmpty()) {
        return QByteArray();
    }

    QByteArray header;
    header.append(CONTAINER_MARKER);
    header.append(char(codec));
    appendLeb128(header, std::uint64_t(data.size()));
    appendLeb128(header, std::uint64_t(payload.size()));

    QByteArray container(HEADER_BLOCK_SIZE - header.size(), '\0');
    container.reserve(HEADER_BLOCK_SIZE + payload.size());
    container.append(header);
    container.append(payload);
    return container;
}

} // namespace shared
