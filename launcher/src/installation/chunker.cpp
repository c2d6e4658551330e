#include "installation/chunker.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

namespace korvane::launcher {

namespace {

constexpr unsigned long AVERAGE_MIN = 256;
constexpr unsigned long AVERAGE_MAX = 268435456;
constexpr unsigned long MINIMUM_MAX = 67108864;
constexpr unsigned long MAXIMUM_MIN = 1024;
// The read buffer holds this many average chunks, so refills are rare and large.
constexpr unsigned long BUFFER_AVERAGES = 18;

// Every value is below 2^31, so (h >> 1) + GEAR[byte] never overflows 32 bits.
constexpr std::array<std::uint32_t, 256> GEAR = {{
    0x5C95C078, 0x22408989, 0x2D48A214, 0x12842087, 0x530F8AFB, 0x474536B9, 0x2963B4F1, 0x44CB738B, 0x4EA7403D,
    0x4D606B6E, 0x074EC5D3, 0x3AF39D18, 0x726003CA, 0x37A62A74, 0x51A2F58E, 0x7506358E, 0x5D4AB128, 0x4D4AE17B,
    0x41E85924, 0x470C36F7, 0x4741CBE1, 0x01BB7F30, 0x617C1DE3, 0x2B0C3A1F, 0x50C48F73, 0x21A82D37, 0x6095ACE0,
    0x419167A0, 0x3CAF49B0, 0x40CEA62D, 0x66BC1C66, 0x545E1DAD, 0x2BFA77CD, 0x6E85DA24, 0x5FB0BDC5, 0x652CFC29,
    0x3A0AE1AB, 0x2837E0F3, 0x6387B70E, 0x13176012, 0x4362C2BB, 0x66D8F4B1, 0x37FCE834, 0x2C9CD386, 0x21144296,
    0x627268A8, 0x650DF537, 0x2805D579, 0x3B21EBBD, 0x7357ED34, 0x3F58B583, 0x7150DDCA, 0x7362225E, 0x620A6070,
    0x2C5EF529, 0x7B522466, 0x768B78C0, 0x4B54E51E, 0x75FA07E5, 0x06A35FC6, 0x30B71024, 0x1C8626E1, 0x296AD578,
    0x28D7BE2E, 0x1490A05A, 0x7CEE43BD, 0x698B56E3, 0x09DC0126, 0x4ED6DF6E, 0x02C1BFC7, 0x2A59AD53, 0x29C0E434,
    0x7D6C5278, 0x507940A7, 0x5EF6BA93, 0x68B6AF1E, 0x46537276, 0x611BC766, 0x155C587D, 0x301BA847, 0x2CC9DDA7,
    0x0A438E2C, 0x0A69D514, 0x744C72D3, 0x4F326B9B, 0x7EF34286, 0x4A0EF8A7, 0x6AE06EBE, 0x669C5372, 0x12402DCB,
    0x5FEAE99D, 0x76C7F4A7, 0x6ABDB79C, 0x0DFAA038, 0x20E2282C, 0x730ED48B, 0x069DAC2F, 0x168ECF3E, 0x2610E61F,
    0x2C512C8E, 0x15FB8C06, 0x5E62BC76, 0x69555135, 0x0ADB864C, 0x4268F914, 0x349AB3AA, 0x20EDFDB2, 0x51727981,
    0x37B4B3D8, 0x5DD17522, 0x6B2CBFE4, 0x5C47CF9F, 0x30FA1CCD, 0x23DEDB56, 0x13D1F50A, 0x64EDDEE7, 0x0820B0F7,
    0x46E07308, 0x1E2D1DFD, 0x17B06C32, 0x250036D8, 0x284DBF34, 0x68292EE0, 0x362EC87C, 0x087CB1EB, 0x76B46720,
    0x104130DB, 0x71966387, 0x482DC43F, 0x2388EF25, 0x524144E1, 0x44BD834E, 0x448E7DA3, 0x3FA6EAF9, 0x3CDA215C,
    0x3A500CF3, 0x395CB432, 0x5195129F, 0x43945F87, 0x51862CA4, 0x56EA8FF1, 0x201034DC, 0x4D328FF5, 0x7D73A909,
    0x6234D379, 0x64CFBF9C, 0x36F6589A, 0x0A2CE98A, 0x5FE4D971, 0x03BC15C5, 0x44021D33, 0x16C1932B, 0x37503614,
    0x1ACAF69D, 0x3F03B779, 0x49E61A03, 0x1F52D7EA, 0x1C6DDD5C, 0x062218CE, 0x07E7A11A, 0x1905757A, 0x7CE00A53,
    0x49F44F29, 0x4BCC70B5, 0x39FEEA55, 0x5242CEE8, 0x3CE56B85, 0x00B81672, 0x46BEECCC, 0x3CA0AD56, 0x2396CEE8,
    0x78547F40, 0x6B08089B, 0x66A56751, 0x781E7E46, 0x1E2CF856, 0x3BC13591, 0x494A4202, 0x520494D7, 0x2D87459A,
    0x757555B6, 0x42284CC1, 0x1F478507, 0x75C95DFF, 0x35FF8DD7, 0x4E4757ED, 0x2E11F88C, 0x5E1B5048, 0x420E6699,
    0x226B0695, 0x4D1679B4, 0x5A22646F, 0x161D1131, 0x125C68D9, 0x1313E32E, 0x4AA85724, 0x21DC7EC1, 0x4FFA29FE,
    0x72968382, 0x1CA8EEF3, 0x3F3B1C28, 0x39C2FB6C, 0x6D76493F, 0x7A22A62E, 0x789B1C2A, 0x16E0CB53, 0x7DECEEEB,
    0x0DC7E1C6, 0x5C75BF3D, 0x52218333, 0x106DE4D6, 0x7DC64422, 0x65590FF4, 0x2C02EC30, 0x64A9AC67, 0x59CAB2E9,
    0x4A21D2F3, 0x0F616E57, 0x23B54EE8, 0x02730AAA, 0x2F3C634D, 0x7117FC6C, 0x01AC6F05, 0x5A9ED20C, 0x158C4E2A,
    0x42B699F0, 0x0C7C14B3, 0x02BD9641, 0x15AD56FC, 0x1C722F60, 0x7DA1AF91, 0x23E0DBCB, 0x0E93E12B, 0x64B2791D,
    0x440D2476, 0x588EA8DD, 0x4665A658, 0x7446C418, 0x1877A774, 0x5626407E, 0x7F63BD46, 0x32D2DBD8, 0x3C790F4A,
    0x772B7239, 0x6F8B2826, 0x677FF609, 0x0DC82C11, 0x23FFE354, 0x2EAC53A6, 0x16139E09, 0x0AFD0DBC, 0x2A4D4237,
    0x56A368C7, 0x234325E4, 0x2DCE9187, 0x32E8EA7E,
}};

// Reads a file through a POSIX descriptor: no stdio buffer between the page
// cache and the chunk buffer.
class TFileReader
{
public:
    // Only a regular file itself is read, and only as far as it reached when
    // opened: a link is not followed, and a FIFO or device where a file belongs
    // reads as empty rather than blocking or never ending.
    explicit TFileReader(const std::string& path)
        : m_descriptor(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC))
    {
        struct stat info = {};
        if (m_descriptor >= 0 && (::fstat(m_descriptor, &info) != 0 || !S_ISREG(info.st_mode))) {
            ::close(m_descriptor);
            m_descriptor = -1;
        }
        if (m_descriptor < 0) {
            return;
        }
        m_remaining = info.st_size > 0 ? static_cast<unsigned long>(info.st_size) : 0;
        ::fcntl(m_descriptor, F_SETFL, ::fcntl(m_descriptor, F_GETFL) & ~O_NONBLOCK);
#ifdef POSIX_FADV_SEQUENTIAL
        ::posix_fadvise(m_descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    }
    ~TFileReader()
    {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
    }
    TFileReader(const TFileReader&) = delete;
    TFileReader& operator=(const TFileReader&) = delete;

    bool isOpen() const
    {
        return m_descriptor >= 0;
    }

    // Bytes read; 0 at the end of the file. A read error ends the file as well.
    unsigned long read(unsigned char* target, unsigned long size)
    {
        size = size < m_remaining ? size : m_remaining;
        if (size == 0) {
            return 0;
        }
        for (;;) {
            const ssize_t result = ::read(m_descriptor, target, size);
            if (result >= 0) {
                m_remaining -= static_cast<unsigned long>(result);
                return static_cast<unsigned long>(result);
            }
            if (errno != EINTR) {
                return 0;
            }
        }
    }

private:
    int m_descriptor;
    unsigned long m_remaining = 0;
};

// The read buffer. Mapped directly rather than taken from the heap so that, on
// systems that offer it, it is backed by huge pages: for a buffer of many MiB the
// page faults of first touch otherwise cost about as much as the chunking.
class TChunkBuffer
{
public:
    explicit TChunkBuffer(unsigned long size) : m_size(size)
    {
        void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            throw std::bad_alloc();
        }
#ifdef MADV_HUGEPAGE
        ::madvise(mapped, size, MADV_HUGEPAGE);
#endif
        m_data = static_cast<unsigned char*>(mapped);
    }
    ~TChunkBuffer()
    {
        ::munmap(m_data, m_size);
    }
    TChunkBuffer(const TChunkBuffer&) = delete;
    TChunkBuffer& operator=(const TChunkBuffer&) = delete;

    unsigned char* data() const
    {
        return m_data;
    }
    unsigned long size() const
    {
        return m_size;
    }

    // Hands the pages back to the system lazily: until memory runs short they
    // keep their place, and the next file chunked on this thread reuses them
    // without the kernel clearing them first.
    void release()
    {
#ifdef MADV_FREE
        ::madvise(m_data, m_size, MADV_FREE);
#endif
    }

private:
    unsigned long m_size;
    unsigned char* m_data = nullptr;
};

// One buffer per thread, kept between files: a scan worker chunks one file after
// another, and clearing fresh pages for each would cost as much as reading them.
// The buffer is taken out while in use, so a nested call simply maps its own.
class TBufferLease
{
public:
    explicit TBufferLease(unsigned long size) : m_pBuffer(std::move(cached()))
    {
        if (!m_pBuffer || m_pBuffer->size() != size) {
            m_pBuffer.reset();
            m_pBuffer = std::make_unique<TChunkBuffer>(size);
        }
    }
    ~TBufferLease()
    {
        m_pBuffer->release();
        cached() = std::move(m_pBuffer);
    }
    TBufferLease(const TBufferLease&) = delete;
    TBufferLease& operator=(const TBufferLease&) = delete;

    unsigned char* data() const { return m_pBuffer->data(); }

private:
    static std::unique_ptr<TChunkBuffer>& cached()
    {
        thread_local std::unique_ptr<TChunkBuffer> buffer;
        return buffer;
    }

    std::unique_ptr<TChunkBuffer> m_pBuffer;
};

inline std::uint32_t gearStep(std::uint32_t h, unsigned char byte)
{
    return (h >> 1) + GEAR[byte];
}

// Scans data[from, to) with the gear hash; returns the position after the first
// byte at which (h & mask) is zero, or 0 when there is none. h carries over.
//
// The scan is the hot loop of the package scan, so it takes four bytes per round
// without changing a single cut. Because h + 2g never needs more than 33 bits,
// (((h >> 1) + g1) >> 1) + g2 == (h + 2 g1 + 4 g2) >> 2, and so on: the hash after
// k steps is (h + s_k) >> k with s_k = sum of g_j * 2^j for j = 1..k, and it has
// no bit under the mask exactly when (h + s_k) has none under (mask << k). The
// sums s_k do not depend on h, which leaves one add and one shift per four bytes
// on the dependency chain instead of four of each.
inline unsigned long scanForCutSequential(const unsigned char* data, unsigned long from, unsigned long to,
                                          std::uint32_t mask, std::uint32_t& hash)
{
    const std::uint64_t mask1 = std::uint64_t(mask) << 1;
    const std::uint64_t mask2 = std::uint64_t(mask) << 2;
    const std::uint64_t mask3 = std::uint64_t(mask) << 3;
    const std::uint64_t mask4 = std::uint64_t(mask) << 4;
    std::uint64_t h = hash;
    unsigned long i = from;
    for (; i + 4 <= to; i += 4) {
        const std::uint64_t s1 = std::uint64_t(GEAR[data[i]]) << 1;
        const std::uint64_t s2 = s1 + (std::uint64_t(GEAR[data[i + 1]]) << 2);
        const std::uint64_t s3 = s2 + (std::uint64_t(GEAR[data[i + 2]]) << 3);
        const std::uint64_t s4 = s3 + (std::uint64_t(GEAR[data[i + 3]]) << 4);
        if (((h + s1) & mask1) == 0 || ((h + s2) & mask2) == 0 || ((h + s3) & mask3) == 0 || ((h + s4) & mask4) == 0) {
            break; // the cut lies in these four bytes: find it one step at a time
        }
        h = (h + s4) >> 4;
    }
    hash = std::uint32_t(h);
    for (; i < to; ++i) {
        hash = gearStep(hash, data[i]);
        if ((hash & mask) == 0) {
            return i + 1;
        }
    }
    return 0;
}

// Long stretches are scanned in blocks of LANES segments, each followed by its own
// hash chain, so that the processor works on four independent chains at once
// instead of waiting on one. A chain needs the hash left by the bytes before its
// segment, which only the previous chain knows; but the hash after k steps is
// (h + s_k) >> k, so two chains that started from different values below 2^32
// agree after k steps unless a multiple of 2^k falls between their sums, which
// for k = 64 happens with a chance of 2^-32. Each chain after the first therefore
// starts WARM_UP bytes early from 0, and the block counts only when every chain
// reached its segment's start with exactly the hash its predecessor ended with;
// from there on both follow the same bytes, so their hashes are the true ones. A
// block with a cut candidate or a disagreement is scanned again one byte at a
// time, which keeps every cut exactly where the sequential scan puts it.
constexpr unsigned long LANES = 4;
constexpr unsigned long LANE_LENGTH = 16 * 1024;
constexpr unsigned long WARM_UP = 64;
constexpr unsigned long LANE_BLOCK = LANES * LANE_LENGTH;
static_assert(LANES == 4, "the block scan spells out four chains");

// True when block[0, LANE_BLOCK) holds no cut; hash then carries the hash after
// the block. False leaves hash as it was.
inline bool scanBlockWithoutCut(const unsigned char* block, std::uint32_t mask, std::uint32_t& hash)
{
    std::uint32_t start[LANES] = {hash, 0, 0, 0};
    for (unsigned long lane = 1; lane < LANES; ++lane) {
        const unsigned char* warmUp = block + lane * LANE_LENGTH - WARM_UP;
        for (unsigned long i = 0; i < WARM_UP; ++i) {
            start[lane] = gearStep(start[lane], warmUp[i]);
        }
    }
    const unsigned char* const b0 = block;
    const unsigned char* const b1 = block + LANE_LENGTH;
    const unsigned char* const b2 = block + 2 * LANE_LENGTH;
    const unsigned char* const b3 = block + 3 * LANE_LENGTH;
    std::uint32_t h0 = start[0];
    std::uint32_t h1 = start[1];
    std::uint32_t h2 = start[2];
    std::uint32_t h3 = start[3];
    for (unsigned long i = 0; i < LANE_LENGTH; ++i) {
        h0 = gearStep(h0, b0[i]);
        h1 = gearStep(h1, b1[i]);
        h2 = gearStep(h2, b2[i]);
        h3 = gearStep(h3, b3[i]);
        if ((h0 & mask) == 0 || (h1 & mask) == 0 || (h2 & mask) == 0 || (h3 & mask) == 0) {
            return false;
        }
    }
    if (h0 != start[1] || h1 != start[2] || h2 != start[3]) {
        return false;
    }
    hash = h3;
    return true;
}

inline unsigned long scanForCut(const unsigned char* data, unsigned long from, unsigned long to, std::uint32_t mask,
                                std::uint32_t& hash)
{
    unsigned long i = from;
    for (; to - i >= LANE_BLOCK; i += LANE_BLOCK) {
        if (!scanBlockWithoutCut(data + i, mask, hash)) {
            if (const unsigned long cut = scanForCutSequential(data, i, i + LANE_BLOCK, mask, hash)) {
                return cut;
            }
        }
    }
    return scanForCutSequential(data, i, to, mask, hash);
}

} // namespace

const std::array<std::uint32_t, 256>& chunkerGearTable()
{
    return GEAR;
}

TChunkerParameters TChunkerParameters::forAverage(unsigned long average)
{
    TChunkerParameters parameters;
    parameters.minimum = average / 2;
    parameters.maximum = average * 2;
    if (average < AVERAGE_MIN) {
        throw std::invalid_argument("average < AVERAGE_MIN");
    }
    if (average > AVERAGE_MAX) {
        throw std::invalid_argument("average > AVERAGE_MAX");
    }
    if (parameters.minimum > MINIMUM_MAX) {
        throw std::invalid_argument("minimum > MINIMUM_MAX");
    }
    if (parameters.maximum < MAXIMUM_MIN) {
        throw std::invalid_argument("maximum < MAXIMUM_MIN");
    }
    if (parameters.maximum - parameters.minimum < average) {
        throw std::invalid_argument("maximum - minimum < average");
    }
    // log2 rounded half away from zero (no integer has a log2 ending in .5).
    const long bits = std::lround(std::log2(static_cast<double>(average)));
    if (bits < 8) {
        throw std::invalid_argument("average must be at least 8 bits");
    }
    if (bits > 28) {
        throw std::invalid_argument("average must be at most 28 bits");
    }
    parameters.maskS = (std::uint32_t(1) << (bits + 1)) - 1;
    parameters.maskL = (std::uint32_t(1) << (bits - 1)) - 1;
    const unsigned long belowCentre = parameters.minimum + (parameters.minimum + 1) / 2;
    parameters.centre = average > belowCentre ? average - belowCentre : 0;
    return parameters;
}

unsigned long findChunkLength(const TChunkerParameters& parameters, const unsigned char* data, unsigned long length)
{
    if (length <= parameters.minimum) {
        return length;
    }
    const unsigned long end = length < parameters.maximum ? length : parameters.maximum;
    const unsigned long centre = parameters.centre < end ? parameters.centre : end;
    const unsigned long barrier = parameters.minimum > centre ? parameters.minimum : centre;
    std::uint32_t h = 0;
    if (const unsigned long cut = scanForCut(data, parameters.minimum, barrier, parameters.maskS, h)) {
        return cut;
    }
    if (const unsigned long cut = scanForCut(data, barrier, end, parameters.maskL, h)) {
        return cut;
    }
    return end;
}

void splitIntoChunks(unsigned long average, const std::string& path,
                     std::function<void(unsigned char*, unsigned long)> onChunk)
{
    const TChunkerParameters parameters = TChunkerParameters::forAverage(average);
    TFileReader file(path);
    if (!file.isOpen()) {
        return;
    }
    const unsigned long capacity = BUFFER_AVERAGES * average;
    // Pages the file never fills are never touched.
    const TBufferLease buffer(capacity);
    unsigned char* const data = buffer.data();
    unsigned long start = 0;
    unsigned long end = 0;
    bool endOfFile = false;
    for (;;) {
        // A cut needs up to maximum bytes ahead; fewer are only left at the end.
        while (!endOfFile && end - start < parameters.maximum) {
            const unsigned long remaining = end - start;
            const unsigned long moved = parameters.maximum - remaining;
            std::memmove(data + moved, data + start, remaining);
            start = moved;
            end = parameters.maximum;
            const unsigned long bytesRead = file.read(data + end, capacity - end);
            endOfFile = bytesRead == 0;
            end += bytesRead;
        }
        if (start == end) {
            return;
        }
        const unsigned long length = findChunkLength(parameters, data + start, end - start);
        onChunk(data + start, length);
        start += length;
    }
}

} // namespace korvane::launcher
