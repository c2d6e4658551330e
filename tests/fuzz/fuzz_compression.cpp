// The chunk container decoder: every input either decodes or throws
// TDecompressionError; nothing else may happen.
#include "fuzzsupport.h"

#include "shared/compressionhelper.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    korvane::fuzz::initialize();
    return 0;
}

namespace {

// The unpacked size the header declares, or 0 when there is none to read. The
// decoder reserves that much up front (up to MAX_UNPACKED_SIZE); under the
// sanitizers each gigabyte costs a second, which would leave the fuzzer
// allocating instead of exploring. The decoding paths do not depend on the size.
std::uint64_t declaredUnpackedSize(const std::uint8_t* data, std::size_t size)
{
    std::size_t position = 0;
    while (position < size && data[position] == 0) {
        ++position;
    }
    position += 2; // marker and codec
    std::uint64_t value = 0;
    for (int shift = 0; position < size && shift < 64; shift += 7, ++position) {
        value |= std::uint64_t(data[position] & 0x7F) << shift;
        if ((data[position] & 0x80) == 0) {
            break;
        }
    }
    return value;
}

constexpr std::uint64_t LARGEST_FUZZED_UNPACKED_SIZE = std::uint64_t(1) << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (declaredUnpackedSize(data, size) > LARGEST_FUZZED_UNPACKED_SIZE) {
        return -1; // not worth keeping in the corpus
    }
    const QByteArray input = korvane::fuzz::bytes(data, size);
    try {
        const QByteArray output = shared::TCompressionHelper::DecompressLZMAByteArrayWithExceptionOnError(input);
        if (static_cast<std::uint64_t>(output.size()) > shared::TCompressionHelper::MAX_UNPACKED_SIZE) {
            __builtin_trap();
        }
    } catch (const shared::TDecompressionError&) {
    }
    return 0;
}
