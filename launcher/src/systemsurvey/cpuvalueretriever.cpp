/*
 * Answers questions about the processor by issuing CPUID through a function the caller passes in,
 * so the same logic runs against the real instruction or a scripted one. Each getter without
 * arguments hands the shared realCpuId wrapper to its overload that takes a TCpuIdFunction. Those
 * overloads read leaf 0 for the vendor string, the extended leaves for the brand string and the
 * long-mode flag, and leaf 1 for SSE and SSE2. Extended leaves are read only after
 * highestExtendedLeaf shows the processor reports them. The vendor string becomes a manufacturer
 * name through a fixed table compared exactly.
 */
#include "cpuvalueretriever.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace systemsurvey {

namespace {

// Leaf whose EAX holds the highest extended leaf the processor supports; every extended query is
// gated on it.
constexpr quint32 EXTENDED_LEAVES = 0x80000000u;
constexpr quint32 EXTENDED_FEATURES = 0x80000001u;
// The brand string spans these three leaves, 16 bytes each (four registers), so BRAND_BYTES must
// stay 3 × 16 = 48.
constexpr quint32 FIRST_BRAND_LEAF = 0x80000002u;
constexpr quint32 LAST_BRAND_LEAF = 0x80000004u;
constexpr int BRAND_BYTES = 48;

// EDX bits: SSE and SSE2 are read from leaf 1, long mode from EXTENDED_FEATURES.
constexpr quint32 EDX_SSE = 1u << 25;
constexpr quint32 EDX_SSE2 = 1u << 26;
constexpr quint32 EDX_LONG_MODE = 1u << 29;

// Pairs a 12-character CPUID vendor string with the manufacturer name reported for it.
struct TVendor
{
    const char* identification;
    const char* manufacturer;
};

// Some names carry a leading space and some vendor strings a trailing one; the
// survey server knows them exactly so.
const TVendor VENDORS[] = {
    {"AMDisbetter!", "AMD"},       {"AuthenticAMD", "AMD"},
    {"CentaurHauls", "Centaur"},   {"CyrixInstead", "Cyrix"},
    {"GenuineIntel", "Intel"},     {"TransmetaCPU", "Transmeta"},
    {"GenuineTMx86", "Transmeta"}, {"Geode by NSC", "National Semiconductor"},
    {"NexGenDriven", "NexGen"},    {"RiseRiseRise", "Rise"},
    {"SiS SiS SiS ", "SiS"},       {"UMC UMC UMC ", "UMC"},
    {"VIA VIA VIA ", "VIA"},       {"Vortex86 SoC", " Vortex"},
    {"KVMKVMKVMKVM", "KVM"},       {"Microsoft Hv", "Microsoft Hyper-V or Windows Virtual PC"},
    {"VMwareVMware", "VMware"},    {"XenVMMXenVMM", " Xen HVM"},
};

// A scripted function that writes nothing leaves EAX at 0, so every extended query then counts as
// unsupported.
quint32 highestExtendedLeaf(const TCpuIdFunction& cpuId)
{
    quint32 registers[4] = {};
    cpuId(registers, EXTENDED_LEAVES);
    return registers[0];
}

// Only EDX of the leaf is returned; registers start at 0, so a function that writes nothing reads
// as no features.
quint32 featureEdx(const TCpuIdFunction& cpuId, quint32 leaf)
{
    quint32 registers[4] = {};
    cpuId(registers, leaf);
    return registers[3];
}

// A function-local static, built once, so every getter without arguments shares one std::function
// that wraps CpuID.
const TCpuIdFunction& realCpuId()
{
    static const TCpuIdFunction function = [](quint32 registers[4], quint32 leaf) { CpuID(registers, leaf); };
    return function;
}

} // namespace

void CpuID(quint32 registers[4], quint32 leaf)
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Sub-leaf 0 sets ECX explicitly, so leaves that depend on ECX give a defined answer.
    __cpuid_count(leaf, 0, eax, ebx, ecx, edx);
    registers[0] = eax;
    registers[1] = ebx;
    registers[2] = ecx;
    registers[3] = edx;
#else
    Q_UNUSED(leaf);
    // Here the brand reports not supported (highest extended leaf 0) and every flag is false.
    registers[0] = registers[1] = registers[2] = registers[3] = 0;
#endif
}

const QString TCPUValueRetriever::MANUFACTURER_UNKNOWN = QStringLiteral("Unknown Manufacturer");
const QString TCPUValueRetriever::BRANDNAME_NOT_SUPPORTED = QStringLiteral("Acquiring Brand Name not supported");

QString TCPUValueRetriever::ConvertCPUIdentificationStringToManufacturer(const char* identification)
{
    // A null pointer returns MANUFACTURER_UNKNOWN before any strcmp.
    if (identification == nullptr) {
        return MANUFACTURER_UNKNOWN;
    }
    // Linear scan in table order; the first exact match wins.
    for (const TVendor& vendor : VENDORS) {
        if (std::strcmp(identification, vendor.identification) == 0) {
            return QString::fromLatin1(vendor.manufacturer);
        }
    }
    return MANUFACTURER_UNKNOWN;
}

QString TCPUValueRetriever::GetCPUManufacturer(const TCpuIdFunction& cpuId)
{
    quint32 registers[4] = {};
    cpuId(registers, 0);
    // Twelve bytes from EBX, EDX, ECX and the terminating zero the comparison needs.
    char identification[13] = {};
    // Leaf 0 returns the vendor in EBX, EDX, ECX order, not register order, hence indices 1, 3, 2.
    std::memcpy(identification, &registers[1], 4);
    std::memcpy(identification + 4, &registers[3], 4);
    std::memcpy(identification + 8, &registers[2], 4);
    return ConvertCPUIdentificationStringToManufacturer(identification);
}

QString TCPUValueRetriever::GetCPUBrandName(const TCpuIdFunction& cpuId)
{
    // All three brand leaves are needed; if the highest extended leaf is only EXTENDED_FEATURES,
    // the result is BRANDNAME_NOT_SUPPORTED.
    if (highestExtendedLeaf(cpuId) < LAST_BRAND_LEAF) {
        return BRANDNAME_NOT_SUPPORTED;
    }
    char brand[BRAND_BYTES] = {};
    for (quint32 leaf = FIRST_BRAND_LEAF; leaf <= LAST_BRAND_LEAF; ++leaf) {
        quint32 registers[4] = {};
        cpuId(registers, leaf);
        // Leaf FIRST_BRAND_LEAF + k fills bytes 16k to 16k + 15: the second leaf lands at offset
        // 16, the third at 32.
        std::memcpy(brand + (leaf - FIRST_BRAND_LEAF) * sizeof(registers), registers, sizeof(registers));
    }
    // The processor need not terminate a brand string that fills all 48 bytes.
    const int length = static_cast<int>(qstrnlen(brand, BRAND_BYTES));
    // simplified drops leading and trailing blanks and collapses inner runs of them into one
    // space.
    return QString::fromLatin1(brand, length).simplified();
}

bool TCPUValueRetriever::GetCPU64BitFlag(const TCpuIdFunction& cpuId)
{
    // Without EXTENDED_FEATURES the answer is false and that leaf is never queried.
    if (highestExtendedLeaf(cpuId) < EXTENDED_FEATURES) {
        return false;
    }
    return (featureEdx(cpuId, EXTENDED_FEATURES) & EDX_LONG_MODE) != 0;
}

bool TCPUValueRetriever::GetCPUSseFlag(const TCpuIdFunction& cpuId)
{
    return (featureEdx(cpuId, 1) & EDX_SSE) != 0;
}

bool TCPUValueRetriever::GetCPUSse2Flag(const TCpuIdFunction& cpuId)
{
    return (featureEdx(cpuId, 1) & EDX_SSE2) != 0;
}

QString TCPUValueRetriever::GetCPUManufacturer()
{
    return GetCPUManufacturer(realCpuId());
}

QString TCPUValueRetriever::GetCPUBrandName()
{
    return GetCPUBrandName(realCpuId());
}

bool TCPUValueRetriever::GetCPU64BitFlag()
{
    return GetCPU64BitFlag(realCpuId());
}

bool TCPUValueRetriever::GetCPUSseFlag()
{
    return GetCPUSseFlag(realCpuId());
}

bool TCPUValueRetriever::GetCPUSse2Flag()
{
    return GetCPUSse2Flag(realCpuId());
}

} // namespace systemsurvey
