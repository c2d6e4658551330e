/*
 * Plain value types that hold one hardware survey: monitors, operating system, main memory,
 * processor and graphics adapters. A survey is built by the survey creator, then the JSON
 * converter reads its fields. Every type has field-by-field equality, so two whole surveys can be
 * compared. Zero, false or empty fields mean the platform gave no value.
 */
#pragma once

#include <QString>
#include <QtGlobal>

#include <vector>

namespace systemsurvey {

struct TMonitorInformation
{
    TMonitorInformation() = default;
    // Takes the values as given; only isValid decides later whether the monitor is kept.
    TMonitorInformation(quint64 screenWidth, quint64 screenHeight, bool isPrimary, quint64 screenRefreshRate)
        : width(screenWidth),
          height(screenHeight),
          primary(isPrimary),
          refreshRate(screenRefreshRate)
    { }

    // A screen that reports no area is not a monitor worth reporting.
    bool isValid() const { return width != 0 && height != 0; }

    // Compares all four fields, the primary flag included, so the same screen reported as primary
    // and as secondary counts as two different monitors.
    bool operator==(const TMonitorInformation& other) const
    {
        return width == other.width && height == other.height && primary == other.primary &&
            refreshRate == other.refreshRate;
    }
    bool operator!=(const TMonitorInformation& other) const { return !(*this == other); }

    quint64 width = 0; // device-independent pixels
    quint64 height = 0; // device-independent pixels
    bool primary = false;
    quint64 refreshRate = 0; // Hz, fraction cut off
};

struct TOperatingSystemInformation
{
    // An empty release equals only another empty release, even though the converter leaves both
    // out of the document.
    bool operator==(const TOperatingSystemInformation& other) const
    {
        return baseSystem == other.baseSystem && name == other.name && release == other.release;
    }
    bool operator!=(const TOperatingSystemInformation& other) const { return !(*this == other); }

    QString baseSystem;
    QString name;
    QString release; // empty when the platform does not tell it
};

struct TCPUInformation
{
    bool operator==(const TCPUInformation& other) const
    {
        return manufacturer == other.manufacturer && brandName == other.brandName && is64Bit == other.is64Bit &&
            sse == other.sse && sse2 == other.sse2 && numaNumber == other.numaNumber &&
            physicalNumber == other.physicalNumber && coreNumber == other.coreNumber &&
            logicalCoreNumber == other.logicalCoreNumber && clockSpeed == other.clockSpeed;
    }
    bool operator!=(const TCPUInformation& other) const { return !(*this == other); }

    QString manufacturer;
    QString brandName;
    bool is64Bit = false;
    bool sse = false;
    bool sse2 = false;
    // The base retriever sets these four counts to 0; only a platform retriever that overrides
    // getCPUArchitecture fills them in.
    quint64 numaNumber = 0;
    quint64 physicalNumber = 0;
    quint64 coreNumber = 0;
    quint64 logicalCoreNumber = 0;
    // The base retriever returns 0.0 here.
    double clockSpeed = 0.0; // MHz
};

struct TGPUInformation
{
    // What an adapter is called when nothing names it.
    static const QString DEVICE_NOT_FOUND;

    // Compares every field, so an adapter with only a different driver version does not count as
    // equal.
    bool operator==(const TGPUInformation& other) const
    {
        return deviceString == other.deviceString && videoMemorySize == other.videoMemorySize &&
            vendorId == other.vendorId && deviceId == other.deviceId && driverVersion == other.driverVersion;
    }
    bool operator!=(const TGPUInformation& other) const { return !(*this == other); }

    // Set to DEVICE_NOT_FOUND on the one placeholder adapter that the survey creator adds when
    // none could be read.
    QString deviceString;
    // Sent as a 64-bit number, unlike the 32-bit ids.
    quint64 videoMemorySize = 0; // bytes
    quint32 vendorId = 0; // 0: not reported
    quint32 deviceId = 0; // 0: not reported
    QString driverVersion; // empty: not reported
};

using TMonitorInformationVector = std::vector<TMonitorInformation>;
using TGPUInformationVector = std::vector<TGPUInformation>;

struct TSystemSurvey
{
    TSystemSurvey() = default;
    // Takes each part by value and moves it in, so callers that pass temporaries or std::move
    // avoid copies.
    TSystemSurvey(TMonitorInformationVector surveyedMonitors, TOperatingSystemInformation system, quint64 memorySize,
                  TCPUInformation processor, TGPUInformationVector graphicsCards)
        : monitors(std::move(surveyedMonitors)),
          operatingSystem(std::move(system)),
          mainMemorySize(memorySize),
          cpu(std::move(processor)),
          gpus(std::move(graphicsCards))
    { }

    bool operator==(const TSystemSurvey& other) const
    {
        // The vectors compare element by element in order: the same two monitors listed in swapped
        // order make the surveys unequal.
        return monitors == other.monitors && operatingSystem == other.operatingSystem &&
            mainMemorySize == other.mainMemorySize && cpu == other.cpu && gpus == other.gpus;
    }
    bool operator!=(const TSystemSurvey& other) const { return !(*this == other); }

    TMonitorInformationVector monitors;
    TOperatingSystemInformation operatingSystem;
    // Stays 0 when the retriever cannot read it, as the base retriever does.
    quint64 mainMemorySize = 0; // bytes
    TCPUInformation cpu;
    TGPUInformationVector gpus;
};

} // namespace systemsurvey
