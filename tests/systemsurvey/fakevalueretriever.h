/*
 * Stands in for the platform retriever in survey tests. Each override returns a fixed value and
 * first appends the operation's name and the calling thread to a shared log. One mutex guards the
 * log because the survey may call these overrides from a worker thread while the test reads the
 * log. The log is mutable so the const overrides can write to it. Tests read it through calls() or
 * operations() once the survey has finished.
 */
#pragma once

#include "systemsurvey/systemsurveyvalueretriever.h"

#include <QMutex>
#include <QStringList>
#include <QThread>

// A retriever with fixed answers that records which operation ran on which thread.
class FakeValueRetriever : public systemsurvey::TSystemSurveyValueRetriever
{
public:
    struct Call
    {
        QString operation;
        QThread* thread;
    };

    // Two of the four entries have a zero width or height, so a survey that filters invalid
    // monitors keeps only the first and third.
    systemsurvey::TMonitorInformationVector monitors{
        {1920, 1080, true, 60}, {0, 0, false, 0}, {2560, 1440, false, 59}, {1024, 0, false, 75}};

    systemsurvey::TMonitorInformationVector getMonitorsInformation() const override
    {
        record("monitors");
        return monitors;
    }
    systemsurvey::TCPUInformation getCPUInformation() const override
    {
        record("cpu");
        // Defers to the base class, which asks the virtual architecture and clock methods, so
        // "cpu" is followed by "architecture" and "clock" in the log.
        return TSystemSurveyValueRetriever::getCPUInformation();
    }
    systemsurvey::TOperatingSystemInformation getOperatingSystemInformation() const override
    {
        record("os");
        return {"Linux", "Test Linux 1", "6.1.0-test"};
    }
    quint64 getMainMemorySize() const override
    {
        record("memory");
        return 17179869184ull;
    }
    void getCPUArchitecture(quint64& numa, quint64& physical, quint64& cores, quint64& logical) const override
    {
        record("architecture");
        numa = 1;
        physical = 1;
        cores = 4;
        logical = 8;
    }
    double getCPUClockSpeed() const override
    {
        record("clock");
        return 3400.0;
    }
    systemsurvey::TGPUInformationVector getAllGPUInformation() const override
    {
        record("gpus");
        systemsurvey::TGPUInformation gpu;
        gpu.deviceString = "Test Adapter";
        gpu.videoMemorySize = 4294967296ull;
        gpu.vendorId = 0x1002;
        gpu.deviceId = 0x73bf;
        return {gpu};
    }

    QList<Call> calls() const
    {
        QMutexLocker lock(&m_mutex);
        // Returns a copy taken under the lock, so callers can iterate it while other threads keep
        // recording.
        return m_calls;
    }
    QStringList operations() const
    {
        QStringList names;
        for (const Call& call : calls()) {
            names << call.operation;
        }
        return names;
    }

private:
    void record(const QString& operation) const
    {
        QMutexLocker lock(&m_mutex);
        m_calls.append({operation, QThread::currentThread()});
    }

    mutable QMutex m_mutex;
    mutable QList<Call> m_calls;
};
