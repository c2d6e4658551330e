#include "chunkencoder.h"

#include "packagingerror.h"

#include "shared/compressionhelper.h"

#include <lzma.h>

#include <cstdint>
#include <algorithm>

namespace korvane::packaging {

namespace {

constexpr std::uint32_t SMALL_DICTIONARY_SIZE = std::uint32_t(1) << 20;
constexpr std::uint32_t LARGE_DICTIONARY_SIZE = std::uint32_t(1) << 25;
constexpr int PROPERTIES_SIZE = 5;
constexpr int STREAM_LENGTH_SIZE = 8;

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

// One raw LZMA1 encoder per thread, set up again for every chunk. liblzma
// keeps the match finder's memory when the settings stay the same.
class TThreadEncoder
{
public:
    ~TThreadEncoder() { lzma_end(&m_stream); }

    QByteArray payload(const QByteArray& content, std::uint32_t dictionarySize, int level)
    {
        lzma_options_lzma options;
        if (lzma_lzma_preset(&options, std::uint32_t(level))) {
            throw TPackagingError(QStringLiteral("Unsupported LZMA level %1.").arg(level));
        }
        options.dict_size = dictionarySize;
        options.lc = 3;
        options.lp = 0;
        options.pb = 2;
        const lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        std::uint8_t properties[PROPERTIES_SIZE];
        if (lzma_properties_encode(&filters[0], properties) != LZMA_OK
            || lzma_raw_encoder(&m_stream, filters) != LZMA_OK) {
            throw TPackagingError(QStringLiteral("The LZMA encoder could not be set up."));
        }
        // Room for the properties, the stream length and a stream that grows
        // a little on incompressible content; grown further if needed.
        const qsizetype reserve = PROPERTIES_SIZE + STREAM_LENGTH_SIZE;
        QByteArray payload(reserve + content.size() + content.size() / 16 + 4096, Qt::Uninitialized);
        m_stream.next_in = reinterpret_cast<const std::uint8_t*>(content.constData());
        m_stream.avail_in = size_t(content.size());
        m_stream.next_out = reinterpret_cast<std::uint8_t*>(payload.data()) + reserve;
        m_stream.avail_out = size_t(payload.size() - reserve);
        lzma_ret result = LZMA_OK;
        while (result == LZMA_OK) {
            if (m_stream.avail_out == 0) {
                const qsizetype used = reserve + qsizetype(m_stream.total_out);
                payload.resize(payload.size() + payload.size() / 2);
                m_stream.next_out = reinterpret_cast<std::uint8_t*>(payload.data()) + used;
                m_stream.avail_out = size_t(payload.size() - used);
            }
            result = lzma_code(&m_stream, LZMA_FINISH);
        }
        if (result != LZMA_STREAM_END) {
            throw TPackagingError(QStringLiteral("LZMA encoding failed (code %1).").arg(int(result)));
        }
        const std::uint64_t streamLength = m_stream.total_out;
        payload.resize(reserve + qsizetype(streamLength));
        std::copy(properties, properties + PROPERTIES_SIZE, payload.data());
        for (int index = 0; index < STREAM_LENGTH_SIZE; ++index) {
            payload[PROPERTIES_SIZE + index] = char((streamLength >> (8 * index)) & 0xFF);
        }
        return payload;
    }

private:
    lzma_stream m_stream = LZMA_STREAM_INIT;
};

} // namespace

QByteArray TChunkEncoder::encode(const QByteArray& content, int level)
{
    // One encoder per dictionary size: switching sizes would make liblzma
    // allocate again.
    thread_local TThreadEncoder smallEncoder;
    thread_local TThreadEncoder largeEncoder;
    const bool small = content.size() <= qsizetype(SMALL_DICTIONARY_SIZE);
    const QByteArray payload = small ? smallEncoder.payload(content, SMALL_DICTIONARY_SIZE, level)
                                     : largeEncoder.payload(content, LARGE_DICTIONARY_SIZE, level);
    const auto codec = small ? shared::ECompressionCodec::Lzma20 : shared::ECompressionCodec::Lzma25;

    QByteArray header;
    header.append(shared::TCompressionHelper::CONTAINER_MARKER);
    header.append(char(codec));
    appendLeb128(header, std::uint64_t(content.size()));
    appendLeb128(header, std::uint64_t(payload.size()));
    // The header is right-aligned in a zero-padded block, as the established
    // packer writes it.
    QByteArray container(shared::TCompressionHelper::HEADER_BLOCK_SIZE - header.size(), '\0');
    container.reserve(shared::TCompressionHelper::HEADER_BLOCK_SIZE + payload.size());
    container.append(header);
    container.append(payload);
    return container;
}

} // namespace korvane::packaging
