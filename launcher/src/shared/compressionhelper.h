#pragma once

#include "shared/chunklimits.h"

#include <QByteArray>

#include <cstdint>
#include <stdexcept>

namespace shared {

// Raised when bytes that carry the container header cannot be unpacked.
class TDecompressionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Raised when a container declares another unpacked size than the one the
// caller knows the content to have: the chunk is corrupt, and nothing has been
// decoded (nor memory reserved for the size it claims).
class TContainerSizeMismatchError : public TDecompressionError
{
public:
    using TDecompressionError::TDecompressionError;
};

// Codec numbers of the chunk container that this build writes or reads.
enum class ECompressionCodec : std::uint8_t
{
    Raw = 0,
    Miniz = 3,
    Lzma20 = 5,
    Zstd = 9,
    Lzma25 = 10,
};

// The small self-describing container the chunks travel in:
//   [0x00 padding] 0x70 codec LEB128(unpacked size) LEB128(packed size) payload
// The LZMA payload is 5 property bytes, an 8-byte stream length and a raw LZMA1
// stream; the ZSTD payload is exactly one zstd frame. Only the byte layout
// matters: any writer of the same bytes will do.
class TCompressionHelper
{
public:
    static constexpr char CONTAINER_MARKER = 0x70;
    static constexpr int CODEC_COUNT = 24;
    // Bytes before the payload in what compressByteArray writes: the header is
    // right-aligned in a block of this size, as the established packer does.
    static constexpr int HEADER_BLOCK_SIZE = 32;
    // The largest unpacked size accepted, that of the largest chunk; a header
    // claiming more is malformed rather than a reason to reserve that much memory.
    static constexpr std::uint64_t MAX_UNPACKED_SIZE = TChunkLimits::MAX_UNPACKED_BYTES;
    static constexpr int MAX_LZMA_LEVEL = 9;
    static constexpr int MAX_ZSTD_LEVEL = 22;

    // Not a container: the input itself (shared, not copied). A container: its
    // decoded content. A container that does not decode: TDecompressionError
    // "Invalid input data could not be decompressed". Safe on any thread.
    // expectedUnpackedSize, when not 0, is the size the content must have (the
    // manifest's): a container declaring any other size fails at once with
    // TContainerSizeMismatchError, so decoding never produces more than that.
    static QByteArray DecompressLZMAByteArrayWithExceptionOnError(const QByteArray& input,
                                                                  std::uint64_t expectedUnpackedSize = 0);

    // Whether the bytes carry the container header (after any zero padding).
    static bool isContainer(const QByteArray& data);

    // Packs data into a container of codec Raw, Lzma20, Lzma25 (the LZMA codecs
    // with dictionaries of 2^20 and 2^25 bytes, the stream ending in an end
    // marker) or Zstd (one frame that names its content size). level is the LZMA
    // preset, 0 to 9, or the zstd level, 1 to MAX_ZSTD_LEVEL. Empty input gives
    // empty output: a container must declare a non-zero size, and empty bytes
    // unpack to themselves. Throws std::invalid_argument for other codecs or levels.
    static QByteArray compressByteArray(const QByteArray& data, ECompressionCodec codec = ECompressionCodec::Lzma25,
                                        int level = 6);
};

} // namespace shared
