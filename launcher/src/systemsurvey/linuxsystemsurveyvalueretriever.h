#pragma once

#include "systemsurvey/systemsurveyvalueretriever.h"

#include <QString>

namespace systemsurvey {

// Reads the kernel's view of the machine from /proc and /sys, and names
// graphics adapters from the system's PCI id list. Everything is read below
// `rootPath`, so that a test can hand in a made-up tree; only with the real
// root ("/") do the sysconf fall-backs apply. Missing or unreadable entries
// leave their value unknown (0 or empty), nothing fails.
class TLinuxSystemSurveyValueRetriever : public TSystemSurveyValueRetriever
{
public:
    static const QString BASE_SYSTEM;

    explicit TLinuxSystemSurveyValueRetriever(const QString& rootPath = QStringLiteral("/"));

    TOperatingSystemInformation getOperatingSystemInformation() const override;
    quint64 getMainMemorySize() const override;
    void getCPUArchitecture(quint64& numaNumber, quint64& physicalNumber, quint64& coreNumber,
                            quint64& logicalCoreNumber) const override;
    double getCPUClockSpeed() const override;
    TGPUInformationVector getAllGPUInformation() const override;

private:
    QString path(const QString& relative) const;
    bool isLiveSystem() const;
    QList<int> onlineCpus() const;

    QString m_rootPath;
};

} // namespace systemsurvey
