#pragma once

#include "systemsurvey/systemsurvey.h"

#include <memory>

namespace systemsurvey {

// Asks the platform for each value of the survey. This base answers what works
// everywhere (Qt's screens, CPUID, Qt's product name) and leaves the rest at its
// "unknown" value; a platform's retriever replaces the operations it can answer.
// Everything except getMonitorsInformation may run on a worker thread.
class TSystemSurveyValueRetriever
{
public:
    virtual ~TSystemSurveyValueRetriever() = default;

    // Reads the screens: GUI thread only.
    virtual TMonitorInformationVector getMonitorsInformation() const;
    // CPUID facts plus getCPUArchitecture and getCPUClockSpeed of the actual retriever.
    virtual TCPUInformation getCPUInformation() const;
    virtual TOperatingSystemInformation getOperatingSystemInformation() const;
    virtual quint64 getMainMemorySize() const;
    virtual void getCPUArchitecture(quint64& numaNumber, quint64& physicalNumber, quint64& coreNumber,
                                    quint64& logicalCoreNumber) const;
    virtual double getCPUClockSpeed() const;
    virtual TGPUInformationVector getAllGPUInformation() const;
};

// The retriever of the platform the launcher was built for.
std::shared_ptr<TSystemSurveyValueRetriever> createPlatformValueRetriever();

} // namespace systemsurvey
