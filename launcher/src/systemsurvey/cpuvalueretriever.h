#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

namespace systemsurvey {

// Executes CPUID with the leaf and sub-leaf 0 and stores EAX, EBX, ECX, EDX.
// On a processor without the instruction every register reads 0.
void CpuID(quint32 registers[4], quint32 leaf);

// What the processor helpers ask; tests hand in a scripted processor.
using TCpuIdFunction = std::function<void(quint32 registers[4], quint32 leaf)>;

// What CPUID tells about the processor: maker, brand string and feature flags.
class TCPUValueRetriever
{
public:
    static const QString MANUFACTURER_UNKNOWN;
    static const QString BRANDNAME_NOT_SUPPORTED;

    static QString GetCPUManufacturer();
    static QString GetCPUBrandName();
    static bool GetCPU64BitFlag();
    static bool GetCPUSseFlag();
    static bool GetCPUSse2Flag();

    static QString GetCPUManufacturer(const TCpuIdFunction& cpuId);
    static QString GetCPUBrandName(const TCpuIdFunction& cpuId);
    static bool GetCPU64BitFlag(const TCpuIdFunction& cpuId);
    static bool GetCPUSseFlag(const TCpuIdFunction& cpuId);
    static bool GetCPUSse2Flag(const TCpuIdFunction& cpuId);

    // The 12-character vendor string of CPUID leaf 0, zero-terminated; exact,
    // case-sensitive comparison.
    static QString ConvertCPUIdentificationStringToManufacturer(const char* identification);
};

} // namespace systemsurvey
