/*
 * Surveys a Linux machine by reading files under a root folder through the linuxsysfs helpers.
 * Every path passes through path(), which joins a relative path such as "proc/meminfo" onto
 * m_rootPath. Each getter tries the most specific source first and falls back: meminfo then
 * sysconf for memory; sysfs topology, then /proc/cpuinfo, then sysconf for processors; cpufreq
 * then cpuinfo for the clock. Graphics adapters come from the DRM class folder and are named from
 * the first pci.ids list found, or else from the driver bound to them.
 */
#include "linuxsystemsurveyvalueretriever.h"

#include "systemsurvey/linuxsysfs.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>

#include <algorithm>
#include <map>

#include <unistd.h>

namespace systemsurvey {

namespace {

using namespace linuxsysfs;

// Relative to the root, tried in this order; the first that exists is used.
const char* const PCI_ID_LISTS[] = {"usr/share/misc/pci.ids", "usr/share/hwdata/pci.ids", "usr/share/pci.ids"};

// sysconf gives -1 on failure or when the value is unknown; that becomes 0, the unknown value.
quint64 sysconfValue(int name)
{
    const long value = ::sysconf(name);
    return value > 0 ? static_cast<quint64>(value) : 0;
}

QString cpuFolder(int cpu)
{
    return QStringLiteral("sys/devices/system/cpu/cpu%1/").arg(cpu);
}

// The PCI list's names where it knows the adapter; else the driver's name,
// which is all a non-PCI adapter (a firmware frame buffer, say) has.
QString deviceName(const TPciNames& names, const QString& driver)
{
    // Vendor alone when the device is not listed; with neither vendor nor driver,
    // DEVICE_NOT_FOUND.
    if (!names.vendor.isEmpty()) {
        return names.device.isEmpty() ? names.vendor : names.vendor + QLatin1Char(' ') + names.device;
    }
    return driver.isEmpty() ? TGPUInformation::DEVICE_NOT_FOUND : driver;
}

} // namespace

const QString TLinuxSystemSurveyValueRetriever::BASE_SYSTEM = QStringLiteral("Linux");

// absolutePath lets isLiveSystem compare against QDir::rootPath; a relative root is resolved
// against the working directory.
TLinuxSystemSurveyValueRetriever::TLinuxSystemSurveyValueRetriever(const QString& rootPath)
    : m_rootPath(QDir(rootPath).absolutePath())
{ }

QString TLinuxSystemSurveyValueRetriever::path(const QString& relative) const
{
    return QDir(m_rootPath).filePath(relative);
}

bool TLinuxSystemSurveyValueRetriever::isLiveSystem() const
{
    // sysconf describes the running machine, not the tree, so its fall-backs are used only when
    // the tree is the real root.
    return m_rootPath == QDir::rootPath();
}

QList<int> TLinuxSystemSurveyValueRetriever::onlineCpus() const
{
    return parseCpuList(readText(path(QStringLiteral("sys/devices/system/cpu/online"))));
}

TOperatingSystemInformation TLinuxSystemSurveyValueRetriever::getOperatingSystemInformation() const
{
    // Product name and kernel come from QSysInfo, not from files under the root.
    return {BASE_SYSTEM, QSysInfo::prettyProductName(), QSysInfo::kernelVersion()};
}

quint64 TLinuxSystemSurveyValueRetriever::getMainMemorySize() const
{
    for (const auto& [key, value] : readKeyValueLines(path(QStringLiteral("proc/meminfo")))) {
        // "MemTotal: 16318104 kB" gives 16318104 << 10 bytes; an amount without "kB" is taken as
        // bytes.
        if (key == QLatin1String("MemTotal")) {
            const QStringList parts = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            bool ok = false;
            const quint64 amount = parts.value(0).toULongLong(&ok);
            if (!ok) {
                break;
            }
            const bool kibibytes = parts.value(1).compare(QLatin1String("kB"), Qt::CaseInsensitive) == 0;
            // A shift by 10 would lose high bits here, so the value is dropped and the sysconf
            // fall-back tried instead.
            if (kibibytes && amount > (~quint64(0) >> 10)) {
                break;
            }
            return kibibytes ? amount << 10 : amount;
        }
    }
    if (isLiveSystem()) {
        const quint64 pages = sysconfValue(_SC_PHYS_PAGES);
        const quint64 pageSize = sysconfValue(_SC_PAGESIZE);
        // The product is formed only when it fits in 64 bits.
        if (pageSize != 0 && pages <= ~quint64(0) / pageSize) {
            return pages * pageSize;
        }
    }
    return 0;
}

void TLinuxSystemSurveyValueRetriever::getCPUArchitecture(quint64& numaNumber, quint64& physicalNumber,
                                                          quint64& coreNumber, quint64& logicalCoreNumber) const
{
    // Whatever is not found below stays unknown.
    TSystemSurveyValueRetriever::getCPUArchitecture(numaNumber, physicalNumber, coreNumber, logicalCoreNumber);

    const QList<int> cpus = onlineCpus();
    const auto cpuinfo = readKeyValueLines(path(QStringLiteral("proc/cpuinfo")));

    // A core is one (package, die, core) triple; its hyper-threads share it.
    QSet<QString> cores;
    // The key includes the die_id text, empty where the file is absent, so package 0 core 3 gives
    // "0//3".
    for (int cpu : cpus) {
        const QString topology = path(cpuFolder(cpu) + QLatin1String("topology/"));
        bool packageOk = false;
        bool coreOk = false;
        const quint64 package = readNumber(topology + QLatin1String("physical_package_id"), &packageOk);
        const quint64 core = readNumber(topology + QLatin1String("core_id"), &coreOk);
        if (packageOk && coreOk) {
            cores.insert(
                QStringLiteral("%1/%2/%3").arg(package).arg(readText(topology + QLatin1String("die_id"))).arg(core));
        }
    }
    // Relies on "physical id" preceding "core id" within each processor block; two hyper-threads
    // with physical id 0 and core id 0 both give "0/0", one core.
    if (cores.isEmpty()) {
        QString package;
        for (const auto& [key, value] : cpuinfo) {
            if (key == QLatin1String("physical id")) {
                package = value;
            } else if (key == QLatin1String("core id")) {
                cores.insert(package + QLatin1Char('/') + value);
            }
        }
    }
    coreNumber = static_cast<quint64>(cores.size());

    // numaNumber and physicalNumber keep the values the base call set.
    logicalCoreNumber = static_cast<quint64>(cpus.size());
    // Without a CPU list, each "processor" line of cpuinfo counts as one logical CPU.
    if (logicalCoreNumber == 0) {
        logicalCoreNumber =
            static_cast<quint64>(std::count_if(cpuinfo.begin(), cpuinfo.end(), [](const QPair<QString, QString>& line) {
                return line.first == QLatin1String("processor");
            }));
    }
    if (logicalCoreNumber == 0 && isLiveSystem()) {
        logicalCoreNumber = sysconfValue(_SC_NPROCESSORS_ONLN);
    }
}

double TLinuxSystemSurveyValueRetriever::getCPUClockSpeed() const
{
    // The rated maximum where cpufreq publishes it (kHz); the clock the kernel
    // measured otherwise (MHz).
    quint64 maximumKiloHertz = 0;
    // The highest maximum over all online CPUs, since cores may be rated differently.
    for (int cpu : onlineCpus()) {
        bool ok = false;
        const quint64 value = readNumber(path(cpuFolder(cpu) + QLatin1String("cpufreq/cpuinfo_max_freq")), &ok);
        if (ok) {
            maximumKiloHertz = std::max(maximumKiloHertz, value);
        }
    }
    if (maximumKiloHertz != 0) {
        // kHz to MHz: 3600000 gives 3600.0.
        return static_cast<double>(maximumKiloHertz) / 1000.0;
    }
    double megaHertz = 0.0;
    // The highest "cpu MHz" reading, already in MHz; 0.0 when none parses.
    for (const auto& [key, value] : readKeyValueLines(path(QStringLiteral("proc/cpuinfo")))) {
        if (key == QLatin1String("cpu MHz")) {
            bool ok = false;
            const double reading = value.toDouble(&ok);
            if (ok && reading > megaHertz) {
                megaHertz = reading;
            }
        }
    }
    return megaHertz;
}

TGPUInformationVector TLinuxSystemSurveyValueRetriever::getAllGPUInformation() const
{
    // One "cardN" entry per adapter the kernel drives; the rest of the folder
    // are its connectors and render nodes.
    static const QRegularExpression cardName(QStringLiteral("^card(\\d+)$"));
    const QDir drm(path(QStringLiteral("sys/class/drm")));
    // Keyed by number, so card2 comes before card10, which a sort by name would reverse.
    std::map<int, QString> cards;
    for (const QString& entry : drm.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QRegularExpressionMatch match = cardName.match(entry);
        if (match.hasMatch()) {
            cards.emplace(match.captured(1).toInt(), entry);
        }
    }

    QString pciIds;
    for (const char* candidate : PCI_ID_LISTS) {
        if (QFileInfo::exists(path(QLatin1String(candidate)))) {
            pciIds = path(QLatin1String(candidate));
            break;
        }
    }

    TGPUInformationVector gpus;
    QSet<QString> seenDevices;
    for (const auto& [number, card] : cards) {
        Q_UNUSED(number);
        const QString device = drm.filePath(card + QLatin1String("/device/"));
        // The canonical path of the device link lets two cards on one device count once; an empty
        // canonical path is never skipped.
        const QString canonical = QFileInfo(device).canonicalFilePath();
        if (!canonical.isEmpty() && seenDevices.contains(canonical)) {
            continue;
        }
        seenDevices.insert(canonical);

        TGPUInformation gpu;
        // A missing or unparsable id reads as 0, and lookUpPciNames returns no names for vendor 0.
        gpu.vendorId = static_cast<quint32>(readNumber(device + QLatin1String("vendor")));
        gpu.deviceId = static_cast<quint32>(readNumber(device + QLatin1String("device")));
        // The last part of the driver link's target is the driver's name; without the link it
        // stays empty.
        const QString driverTarget = QFileInfo(device + QLatin1String("driver")).symLinkTarget();
        const QString driver = driverTarget.isEmpty() ? QString() : QFileInfo(driverTarget).fileName();
        // With no list found pciIds is empty, the file cannot open, and the driver's name is used.
        gpu.deviceString = deviceName(lookUpPciNames(pciIds, gpu.vendorId, gpu.deviceId), driver);
        // Only some drivers publish the adapter's own memory, or a version.
        gpu.videoMemorySize = readNumber(device + QLatin1String("mem_info_vram_total"));
        if (!driver.isEmpty()) {
            // The bound module's version file; empty where it does not exist.
            gpu.driverVersion = readText(path(QStringLiteral("sys/module/%1/version").arg(driver)));
        }
        gpus.push_back(gpu);
    }
    return gpus;
}

} // namespace systemsurvey
