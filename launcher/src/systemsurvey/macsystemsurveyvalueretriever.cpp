/*
 * Surveys macOS with sysctl for memory, cores and clock, and runs system_profiler as a child
 * process for graphics adapters, whose XML output TMacDisplaysReader parses. The child runs
 * synchronously under one deadline; a failure to start or finish in time gives empty output, which
 * the reader turns into one adapter that is not found. Every sysctl result that fails or has an
 * unexpected size leaves its value unknown.
 */
#include "macsystemsurveyvalueretriever.h"

#include "systemsurvey/macdisplaysreader.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QSysInfo>

#include <sys/sysctl.h>
#include <sys/types.h>

namespace systemsurvey {

namespace {

// The result is written only when the call succeeds and returns exactly sizeof(T) bytes; otherwise
// value keeps what it held.
template <typename T> bool sysctlValue(const char* name, T& value)
{
    T result = 0;
    size_t size = sizeof(result);
    if (::sysctlbyname(name, &result, &size, nullptr, 0) != 0 || size != sizeof(result)) {
        return false;
    }
    value = result;
    return true;
}

QByteArray runSystemProfiler()
{
    QProcess process;
    // One deadline covers both start and finish.
    const QDeadlineTimer deadline(TMacSystemSurveyValueRetriever::SYSTEM_PROFILER_TIMEOUT_MS);
    process.start(QStringLiteral("system_profiler"), {QStringLiteral("SPDisplaysDataType"), QStringLiteral("-xml")},
                  QIODevice::ReadWrite);
    if (!process.waitForStarted(static_cast<int>(deadline.remainingTime()))) {
        return {};
    }
    // Closing stdin keeps the child from waiting for input.
    process.closeWriteChannel();
    if (!process.waitForFinished(static_cast<int>(qMax<qint64>(0, deadline.remainingTime())))) {
        // Killed, then waited on briefly so it has ended before QProcess goes away.
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    return process.readAllStandardOutput();
}

} // namespace

const QString TMacSystemSurveyValueRetriever::BASE_SYSTEM = QStringLiteral("Mac");

TOperatingSystemInformation TMacSystemSurveyValueRetriever::getOperatingSystemInformation() const
{
    // No kernel version is given on this platform.
    return {BASE_SYSTEM, QSysInfo::prettyProductName(), QString()};
}

quint64 TMacSystemSurveyValueRetriever::getMainMemorySize() const
{
    // HW_MEMSIZE is read into a 64-bit value.
    int name[2] = {CTL_HW, HW_MEMSIZE};
    quint64 memory = 0;
    size_t size = sizeof(memory);
    if (::sysctl(name, 2, &memory, &size, nullptr, 0) != 0) {
        return 0;
    }
    return memory;
}

void TMacSystemSurveyValueRetriever::getCPUArchitecture(quint64& numaNumber, quint64& physicalNumber,
                                                        quint64& coreNumber, quint64& logicalCoreNumber) const
{
    // Whatever is not found below stays unknown.
    TSystemSurveyValueRetriever::getCPUArchitecture(numaNumber, physicalNumber, coreNumber, logicalCoreNumber);
    qint32 value = 0;
    // A value of 0 or less leaves the count unknown.
    if (sysctlValue("hw.physicalcpu", value) && value > 0) {
        coreNumber = static_cast<quint64>(value);
    }
    value = 0;
    if (sysctlValue("hw.logicalcpu", value) && value > 0) {
        logicalCoreNumber = static_cast<quint64>(value);
    }
}

double TMacSystemSurveyValueRetriever::getCPUClockSpeed() const
{
    quint64 hertz = 0;
    if (!sysctlValue("hw.cpufrequency", hertz)) {
        return 0.0;
    }
    // Hz to MHz: 2400000000 gives 2400.0.
    return static_cast<double>(hertz) / 1000000.0;
}

TGPUInformationVector TMacSystemSurveyValueRetriever::getAllGPUInformation() const
{
    return TMacDisplaysReader::readAdapters(runSystemProfiler());
}

} // namespace systemsurvey
