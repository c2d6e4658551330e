#pragma once

#include "systemsurvey/systemsurvey.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace systemsurvey {

// Turns a survey into the document the survey server reads. Counts and sizes
// that the server takes as 32-bit numbers are cut to their low 32 bits; memory
// sizes are sent as 64-bit numbers. Qt keeps object keys sorted.
class TSystemSurveyToJsonConverter
{
public:
    static const QString FIELD_DATA_TYPE;
    static const QString FIELD_CLIENT_ID;
    static const QString FIELD_MONITORS;
    static const QString FIELD_MONITOR_WIDTH;
    static const QString FIELD_MONITOR_HEIGHT;
    static const QString FIELD_MONITOR_PRIMARY;
    static const QString FIELD_MONITOR_REFRESH_RATE;
    static const QString FIELD_OS;
    static const QString FIELD_OS_BASE_NAME;
    static const QString FIELD_OS_NAME;
    static const QString FIELD_OS_RELEASE;
    static const QString FIELD_MAIN_MEMORY_SIZE;
    static const QString FIELD_CPU;
    static const QString FIELD_CPU_MANUFACTURER;
    static const QString FIELD_CPU_BRAND_NAME;
    static const QString FIELD_CPU_64_BIT;
    static const QString FIELD_CPU_SSE;
    static const QString FIELD_CPU_SSE2;
    static const QString FIELD_CPU_NUMA_NUMBER;
    static const QString FIELD_CPU_PHYSICAL_NUMBER;
    static const QString FIELD_CPU_CORE_NUMBER;
    static const QString FIELD_CPU_LOGICAL_CORE_NUMBER;
    static const QString FIELD_CPU_CLOCK_SPEED;
    static const QString FIELD_GPU;
    static const QString FIELD_GPU_MEMORY_SIZE;
    static const QString FIELD_GPU_DEVICE_STRING;
    static const QString FIELD_GPU_VENDOR_ID;
    static const QString FIELD_GPU_DEVICE_ID;
    static const QString FIELD_GPU_DRIVER_VERSION;

    virtual ~TSystemSurveyToJsonConverter() = default;

    // The client identifier is this machine's anonymous identifier.
    static QJsonDocument convertSystemSurvey(const TSystemSurvey& survey);
    static QJsonDocument convertSystemSurvey(const TSystemSurvey& survey, const QString& clientId);
    static QJsonObject convertMonitorInformation(const TMonitorInformation& monitor);
    static QJsonArray convertMonitorInformationVector(const TMonitorInformationVector& monitors);
    static QJsonObject convertOperatingSystemInformation(const TOperatingSystemInformation& operatingSystem);
    static QJsonObject convertCPUInformation(const TCPUInformation& cpu);
    static QJsonObject convertGPUInformation(const TGPUInformation& gpu);
    static QJsonArray convertGPUInformationVector(const TGPUInformationVector& gpus);

    virtual QJsonDocument convertSystemSurveyDelegated(const TSystemSurvey& survey) const;
};

} // namespace systemsurvey
