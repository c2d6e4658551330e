/*
 * Turns a TSystemSurvey into the JSON document the survey server reads. convertSystemSurvey builds
 * the root object: a fixed data type, the client id, then a part from one helper each for
 * monitors, operating system, memory, CPU and adapters. Optional fields (OS release, adapter ids,
 * driver version) are left out instead of being sent as 0 or empty. The static helpers can be
 * called on their own. The virtual convertSystemSurveyDelegated is the instance entry point that
 * the document creator calls, and a subclass can override it.
 */
#include "systemsurveytojsonconverter.h"

#include "shared/machineidentifier.h"

namespace systemsurvey {

namespace {

// The server reads these as 32-bit numbers: keep the low 32 bits.
int lowBits(quint64 value)
{
    // Going through quint32 first drops the high bits. Example: 4294969216 (2^32 + 1920) becomes
    // 1920.
    return static_cast<int>(static_cast<quint32>(value));
}

qint64 asInt64(quint64 value)
{
    // Sizes are stored as qint64 because QJsonValue has no unsigned 64-bit type.
    return static_cast<qint64>(value);
}

} // namespace

// These are the key names the server reads; changing one changes the document format.
const QString TSystemSurveyToJsonConverter::FIELD_DATA_TYPE = QStringLiteral("dataType");
const QString TSystemSurveyToJsonConverter::FIELD_CLIENT_ID = QStringLiteral("clientID");
const QString TSystemSurveyToJsonConverter::FIELD_MONITORS = QStringLiteral("monitors");
const QString TSystemSurveyToJsonConverter::FIELD_MONITOR_WIDTH = QStringLiteral("width");
const QString TSystemSurveyToJsonConverter::FIELD_MONITOR_HEIGHT = QStringLiteral("height");
const QString TSystemSurveyToJsonConverter::FIELD_MONITOR_PRIMARY = QStringLiteral("primary");
const QString TSystemSurveyToJsonConverter::FIELD_MONITOR_REFRESH_RATE = QStringLiteral("refreshRate");
const QString TSystemSurveyToJsonConverter::FIELD_OS = QStringLiteral("operatingSystem");
const QString TSystemSurveyToJsonConverter::FIELD_OS_BASE_NAME = QStringLiteral("baseSystem");
const QString TSystemSurveyToJsonConverter::FIELD_OS_NAME = QStringLiteral("name");
const QString TSystemSurveyToJsonConverter::FIELD_OS_RELEASE = QStringLiteral("release");
const QString TSystemSurveyToJsonConverter::FIELD_MAIN_MEMORY_SIZE = QStringLiteral("mainMemorySize");
const QString TSystemSurveyToJsonConverter::FIELD_CPU = QStringLiteral("cpu");
const QString TSystemSurveyToJsonConverter::FIELD_CPU_MANUFACTURER = QStringLiteral("manufacturer");
const QString TSystemSurveyToJsonConverter::FIELD_CPU_BRAND_NAME = QStringLiteral("brandName");
// The key starts with a digit, which JSON keys may do.
const QString TSystemSurveyToJsonConverter::FIELD_CPU_64_BIT = QStringLiteral("64Bit");
const QString TSystemSurveyToJsonConverter::FIELD_CPU_SSE = QStringLiteral("sse");
const QString TSystemSurveyToJsonConverter::FIELD_CPU_SSE2 = QStringLiteral("sse2");
const QString TSystemSurveyToJsonConverter::FIELD_CPU_NUMA_NUMBER = QStringLiteral("NUMANumber");
const QString TSystemSurveyToJsonConverter::FIELD_CPU_PHYSICAL_NUMBER = QStringLiteral("physicalNumber");
const QString TSystemSurveyToJsonConverter::FIELD_CPU_CORE_NUMBER = QStringLiteral("coreNumber");
const QString TSystemSurveyToJsonConverter::FIELD_CPU_LOGICAL_CORE_NUMBER = QStringLiteral("logicalCoreNumber");
const QString TSystemSurveyToJsonConverter::FIELD_CPU_CLOCK_SPEED = QStringLiteral("clockSpeed");
const QString TSystemSurveyToJsonConverter::FIELD_GPU = QStringLiteral("gpu");
const QString TSystemSurveyToJsonConverter::FIELD_GPU_MEMORY_SIZE = QStringLiteral("videoMemorySize");
const QString TSystemSurveyToJsonConverter::FIELD_GPU_DEVICE_STRING = QStringLiteral("deviceString");
const QString TSystemSurveyToJsonConverter::FIELD_GPU_VENDOR_ID = QStringLiteral("vendorId");
const QString TSystemSurveyToJsonConverter::FIELD_GPU_DEVICE_ID = QStringLiteral("deviceId");
const QString TSystemSurveyToJsonConverter::FIELD_GPU_DRIVER_VERSION = QStringLiteral("driverVersion");

QJsonDocument TSystemSurveyToJsonConverter::convertSystemSurvey(const TSystemSurvey& survey)
{
    // Uses this machine's identifier as the client id; the overload below lets callers give a
    // fixed id.
    return convertSystemSurvey(survey, shared::TMachineIdentifier::getUniqueIdentifier());
}

QJsonDocument TSystemSurveyToJsonConverter::convertSystemSurvey(const TSystemSurvey& survey, const QString& clientId)
{
    QJsonObject root;
    // Every document carries the data type 0.
    root.insert(FIELD_DATA_TYPE, 0);
    root.insert(FIELD_CLIENT_ID, clientId);
    // An empty monitor list still produces the key, with an empty array.
    root.insert(FIELD_MONITORS, convertMonitorInformationVector(survey.monitors));
    root.insert(FIELD_OS, convertOperatingSystemInformation(survey.operatingSystem));
    // Memory goes in whole as a 64-bit number. Example: 17179869184 bytes (16 GiB) stays exact,
    // while lowBits would give 0.
    root.insert(FIELD_MAIN_MEMORY_SIZE, asInt64(survey.mainMemorySize));
    root.insert(FIELD_CPU, convertCPUInformation(survey.cpu));
    // The survey creator has already made sure this array has at least one entry.
    root.insert(FIELD_GPU, convertGPUInformationVector(survey.gpus));
    return QJsonDocument(root);
}

QJsonObject TSystemSurveyToJsonConverter::convertMonitorInformation(const TMonitorInformation& monitor)
{
    return QJsonObject{
        {FIELD_MONITOR_WIDTH, lowBits(monitor.width)},
        {FIELD_MONITOR_HEIGHT, lowBits(monitor.height)},
        {FIELD_MONITOR_PRIMARY, monitor.primary},
        {FIELD_MONITOR_REFRESH_RATE, lowBits(monitor.refreshRate)},
    };
}

// Keeps the order of the survey's monitor list.
QJsonArray TSystemSurveyToJsonConverter::convertMonitorInformationVector(const TMonitorInformationVector& monitors)
{
    QJsonArray array;
    for (const TMonitorInformation& monitor : monitors) {
        array.append(convertMonitorInformation(monitor));
    }
    return array;
}

QJsonObject TSystemSurveyToJsonConverter::convertOperatingSystemInformation(
    const TOperatingSystemInformation& operatingSystem)
{
    QJsonObject object{
        {FIELD_OS_BASE_NAME, operatingSystem.baseSystem},
        {FIELD_OS_NAME, operatingSystem.name},
    };
    // Leaves the key out rather than sending an empty string, so the server sees "not reported" as
    // a missing field.
    if (!operatingSystem.release.isEmpty()) {
        object.insert(FIELD_OS_RELEASE, operatingSystem.release);
    }
    return object;
}

QJsonObject TSystemSurveyToJsonConverter::convertCPUInformation(const TCPUInformation& cpu)
{
    return QJsonObject{
        {FIELD_CPU_MANUFACTURER, cpu.manufacturer},
        {FIELD_CPU_BRAND_NAME, cpu.brandName},
        {FIELD_CPU_64_BIT, cpu.is64Bit},
        {FIELD_CPU_SSE, cpu.sse},
        {FIELD_CPU_SSE2, cpu.sse2},
        {FIELD_CPU_NUMA_NUMBER, lowBits(cpu.numaNumber)},
        {FIELD_CPU_PHYSICAL_NUMBER, lowBits(cpu.physicalNumber)},
        {FIELD_CPU_CORE_NUMBER, lowBits(cpu.coreNumber)},
        {FIELD_CPU_LOGICAL_CORE_NUMBER, lowBits(cpu.logicalCoreNumber)},
        {FIELD_CPU_CLOCK_SPEED, cpu.clockSpeed},
    };
}

QJsonObject TSystemSurveyToJsonConverter::convertGPUInformation(const TGPUInformation& gpu)
{
    QJsonObject object{
        {FIELD_GPU_DEVICE_STRING, gpu.deviceString},
        {FIELD_GPU_MEMORY_SIZE, asInt64(gpu.videoMemorySize)},
    };
    // A vendor id of 0 means not reported, so the key is left out. The same holds for the device
    // id below.
    if (gpu.vendorId != 0) {
        object.insert(FIELD_GPU_VENDOR_ID, lowBits(gpu.vendorId));
    }
    if (gpu.deviceId != 0) {
        object.insert(FIELD_GPU_DEVICE_ID, lowBits(gpu.deviceId));
    }
    // An empty driver version is also left out.
    if (!gpu.driverVersion.isEmpty()) {
        object.insert(FIELD_GPU_DRIVER_VERSION, gpu.driverVersion);
    }
    return object;
}

// One object per adapter, in survey order.
QJsonArray TSystemSurveyToJsonConverter::convertGPUInformationVector(const TGPUInformationVector& gpus)
{
    QJsonArray array;
    for (const TGPUInformation& gpu : gpus) {
        array.append(convertGPUInformation(gpu));
    }
    return array;
}

// Virtual so that a subclass can put another conversion in place of the static one for every
// caller that holds the converter object.
QJsonDocument TSystemSurveyToJsonConverter::convertSystemSurveyDelegated(const TSystemSurvey& survey) const
{
    return convertSystemSurvey(survey);
}

} // namespace systemsurvey
