#pragma once

#include "systemsurvey/systemsurveyvalueretriever.h"

namespace systemsurvey {

// macOS: sysctl for memory, cores and clock, "system_profiler" for the
// graphics adapters. Built on Apple platforms only.
class TMacSystemSurveyValueRetriever : public TSystemSurveyValueRetriever
{
public:
    static const QString BASE_SYSTEM;
    // "system_profiler" gets this long to start and finish together; then it is
    // killed and the adapter reported as not found. Collection runs on a worker,
    // but the application waits for that worker when it quits.
    static constexpr int SYSTEM_PROFILER_TIMEOUT_MS = 20000;

    TOperatingSystemInformation getOperatingSystemInformation() const override;
    quint64 getMainMemorySize() const override;
    void getCPUArchitecture(quint64& numaNumber, quint64& physicalNumber, quint64& coreNumber,
                            quint64& logicalCoreNumber) const override;
    double getCPUClockSpeed() const override;
    TGPUInformationVector getAllGPUInformation() const override;
};

} // namespace systemsurvey
