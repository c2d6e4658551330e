/*
 * The base value retriever answers the survey questions that need no platform-specific code. It
 * reads screens through the monitor retriever and CPU facts through CPUID, and the product name
 * comes from QSysInfo. Memory, processor counts, clock speed and adapters return 0 or empty;
 * platform subclasses override those.
 */
#include "systemsurveyvalueretriever.h"

#include "systemsurvey/cpuvalueretriever.h"
#include "systemsurvey/monitorvalueretriever.h"

#include <QSysInfo>

namespace systemsurvey {

TMonitorInformationVector TSystemSurveyValueRetriever::getMonitorsInformation() const
{
    return TMonitorValueRetriever::getAllMonitorsInformation();
}

TCPUInformation TSystemSurveyValueRetriever::getCPUInformation() const
{
    TCPUInformation cpu;
    cpu.manufacturer = TCPUValueRetriever::GetCPUManufacturer();
    cpu.brandName = TCPUValueRetriever::GetCPUBrandName();
    cpu.is64Bit = TCPUValueRetriever::GetCPU64BitFlag();
    cpu.sse = TCPUValueRetriever::GetCPUSseFlag();
    cpu.sse2 = TCPUValueRetriever::GetCPUSse2Flag();
    // Called virtually, so a platform override of getCPUArchitecture or getCPUClockSpeed fills
    // these fields while the CPUID fields stay shared.
    getCPUArchitecture(cpu.numaNumber, cpu.physicalNumber, cpu.coreNumber, cpu.logicalCoreNumber);
    cpu.clockSpeed = getCPUClockSpeed();
    return cpu;
}

TOperatingSystemInformation TSystemSurveyValueRetriever::getOperatingSystemInformation() const
{
    // baseSystem and release stay empty, so the converter leaves the release out.
    return {QString(), QSysInfo::prettyProductName(), QString()};
}

quint64 TSystemSurveyValueRetriever::getMainMemorySize() const
{
    return 0;
}

void TSystemSurveyValueRetriever::getCPUArchitecture(quint64& numaNumber, quint64& physicalNumber, quint64& coreNumber,
                                                     quint64& logicalCoreNumber) const
{
    numaNumber = 0;
    physicalNumber = 0;
    coreNumber = 0;
    logicalCoreNumber = 0;
}

double TSystemSurveyValueRetriever::getCPUClockSpeed() const
{
    return 0.0;
}

TGPUInformationVector TSystemSurveyValueRetriever::getAllGPUInformation() const
{
    // An empty list here makes the survey creator add its single "not found" adapter.
    return {};
}

} // namespace systemsurvey
