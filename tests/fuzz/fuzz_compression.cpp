// The chunk container decoder: every input either decodes or throws
// TDecompressionError, never yields more than the header declares, and with
// the caller's expected size never decodes a container that declares another.
#include "fuzzsupport.h"

#include "shared/compressionhelper.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    korvane::fuzz::initialize();
    return 0;
}

namespace {

// The unpacked size the header declares, or 0 when there is none to read.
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

// Without an expected size the decoder reserves what the header declares (up
// to MAX_UNPACKED_SIZE); under the sanitizers each gigabyte costs a second,
// which would leave the fuzzer allocating instead of exploring. Larger
// declarations are decoded against a smaller expected size instead, which must
// fail at once.
constexpr std::uint64_t LARGEST_FUZZED_UNPACKED_SIZE = std::uint64_t(1) << 20;

QByteArray decode(const QByteArray& input, std::uint64_t expectedUnpackedSize)
{
    try {
        return shared::TCompressionHelper::DecompressLZMAByteArrayWithExceptionOnError(input, expectedUnpackedSize);
    } catch (const shared::TDecompressionError&) {
        return QByteArray();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = korvane::fuzz::bytes(data, size);
    if (!shared::TCompressionHelper::isContainer(input)) {
        (void)decode(input, 0);
        return 0;
    }
    const std::uint64_t declared = declaredUnpackedSize(data, size);
    if (declared > LARGEST_FUZZED_UNPACKED_SIZE) {
        // The header claims more than the caller expects: nothing may be decoded.
        try {
            (void)shared::TCompressionHelper::DecompressLZMAByteArrayWithExceptionOnError(input,
                                                                                          LARGEST_FUZZED_UNPACKED_SIZE);
        } catch (const shared::TContainerSizeMismatchError&) {
            return -1; // not worth keeping in the corpus
        } catch (const shared::TDecompressionError&) {
            return -1;
        }
        __builtin_trap();
    }
    const QByteArray unchecked = decode(input, 0);
    const QByteArray checked = decode(input, declared);
    if (static_cast<std::uint64_t>(unchecked.size()) > declared || checked != unchecked) {
        __builtin_trap(); // never more than declared, and the same with or without the check
    }
    return 0;
}
