/*
 * Tests the Linux retriever against a fake root filesystem built in a temporary directory, so
 * /proc, /sys and the PCI name table can be shaped per case. FakeMachine writes the files the
 * retriever reads: a CPU online list with per-CPU topology and optional cpufreq, cpuinfo and
 * meminfo, and DRM cards whose device folders carry PCI ids and a driver symlink. The slots cover
 * the full path with cpufreq and adapters, the fallback to cpuinfo, an empty tree and the CPU list
 * parser. The last slot checks the real machine through the default constructor.
 */
#include "testsupport.h"

#include "systemsurvey/linuxsysfs.h"
#include "systemsurvey/linuxsystemsurveyvalueretriever.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

using korvane::test::writeFile;
using systemsurvey::TGPUInformation;
using systemsurvey::TGPUInformationVector;
using systemsurvey::TLinuxSystemSurveyValueRetriever;

namespace {

// A cut-down pci.ids: vendor lines at column zero, device lines behind one tab, subsystem lines
// behind two, and a class section starting with "C".
const QByteArray PCI_IDS = "# List of PCI IDs\n"
                           "#\tvendor  vendor_name\n"
                           "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
                           "\t73bf  Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]\n"
                           "\t\t1002 0e3a  Radeon RX 6900 XT\n"
                           "10de  NVIDIA Corporation\n"
                           "\t2684  AD102 [GeForce RTX 4090]\n"
                           "C 03  Display controller\n"
                           "\t00  VGA compatible controller\n";

// A made-up machine: four logical processors on two cores.
struct FakeMachine
{
    QTemporaryDir root;

    void write(const QString& relative, const QByteArray& content) { writeFile(root.filePath(relative), content); }

    // QFile::link does not create missing folders, so the link's parent is made first; the link
    // target itself is never created.
    void link(const QString& target, const QString& relative)
    {
        QDir().mkpath(QFileInfo(root.filePath(relative)).absolutePath());
        QVERIFY(QFile::link(target, root.filePath(relative)));
    }

    void addCpus(bool withCpufreq)
    {
        write("sys/devices/system/cpu/online", "0-3\n");
        // CPUs 0 and 1 share core 0 and CPUs 2 and 3 share core 1, giving two cores for four
        // logical processors.
        const int coreOf[] = {0, 0, 1, 1};
        for (int cpu = 0; cpu < 4; ++cpu) {
            const QString folder = QStringLiteral("sys/devices/system/cpu/cpu%1/").arg(cpu);
            write(folder + "topology/physical_package_id", "0\n");
            write(folder + "topology/die_id", "0\n");
            write(folder + "topology/core_id", QByteArray::number(coreOf[cpu]) + "\n");
            if (withCpufreq) {
                // Values are in kHz; CPU 3 has the highest maximum, 4500000 kHz, which the clock
                // check expects as 4500 MHz.
                write(folder + "cpufreq/cpuinfo_max_freq", cpu == 3 ? "4500000\n" : "4200000\n");
            }
        }
        // The cpuinfo speeds differ from the cpufreq maxima, so the clock check can tell which
        // source was used.
        write("proc/cpuinfo", "processor\t: 0\ncpu MHz\t\t: 800.000\n\nprocessor\t: 1\ncpu MHz\t\t: 3600.125\n");
        write("proc/meminfo", "MemTotal:       16318236 kB\nMemFree:         1000000 kB\n");
    }

    void addCard(const QString& card, const QByteArray& vendor, const QByteArray& device, const QString& driver)
    {
        const QString folder = "sys/class/drm/" + card + "/device/";
        write(folder + "vendor", vendor + "\n");
        write(folder + "device", device + "\n");
        // An empty driver name leaves the card without a driver link.
        if (!driver.isEmpty()) {
            link(root.filePath("sys/bus/pci/drivers/" + driver), folder + "driver");
        }
    }
};

} // namespace

class LinuxRetrieverTest : public QObject
{
    Q_OBJECT

private slots:
    void machineWithCpufreqAndAdapters()
    {
        FakeMachine machine;
        machine.addCpus(true);
        machine.write("usr/share/misc/pci.ids", PCI_IDS);
        machine.addCard("card0", "0x1002", "0x73bf", "amdgpu");
        machine.write("sys/class/drm/card0/device/mem_info_vram_total", "17163091968\n");
        // The expected list puts card10 after card2, so cards come in numeric order, not the name
        // order that would put card10 first.
        machine.addCard("card10", "0x1234", "0x1111", QString());
        machine.addCard("card2", "0x10de", "0x2684", "nvidia");
        machine.write("sys/module/nvidia/version", "535.104.05\n");
        // A firmware frame buffer: no PCI ids, only its driver's name.
        machine.write("sys/class/drm/card1/device/modalias", "platform:simple-framebuffer\n");
        machine.link(machine.root.filePath("sys/bus/platform/drivers/simple-framebuffer"),
                     "sys/class/drm/card1/device/driver");
        // Connectors, render nodes and loose files are not adapters.
        machine.write("sys/class/drm/card0-DP-1/status", "connected\n");
        machine.write("sys/class/drm/renderD128/dev", "226:128\n");
        machine.write("sys/class/drm/version", "drm 1.1.0 20060810\n");

        const TLinuxSystemSurveyValueRetriever retriever(machine.root.path());
        // MemTotal is in kB: 16318236 kB times 1024 gives the byte count.
        QCOMPARE(retriever.getMainMemorySize(), 16318236ull * 1024);
        // numa and physical start at 9 so the checks show they were overwritten.
        quint64 numa = 9, physical = 9, cores = 0, logical = 0;
        retriever.getCPUArchitecture(numa, physical, cores, logical);
        QCOMPARE(numa, 0ull);
        QCOMPARE(physical, 0ull);
        QCOMPARE(cores, 2ull);
        QCOMPARE(logical, 4ull);
        QCOMPARE(retriever.getCPUClockSpeed(), 4500.0);

        // Vendor and device names from pci.ids are joined with a space, VRAM comes from
        // mem_info_vram_total and the driver version from the driver module's version file. Ids
        // absent from pci.ids give DEVICE_NOT_FOUND while keeping the raw ids.
        const TGPUInformationVector expected{
            {"Advanced Micro Devices, Inc. [AMD/ATI] Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]", 17163091968ull,
             0x1002, 0x73bf, QString()},
            {"simple-framebuffer", 0, 0, 0, QString()},
            {"NVIDIA Corporation AD102 [GeForce RTX 4090]", 0, 0x10de, 0x2684, "535.104.05"},
            {TGPUInformation::DEVICE_NOT_FOUND, 0, 0x1234, 0x1111, QString()},
        };
        const TGPUInformationVector gpus = retriever.getAllGPUInformation();
        QCOMPARE(gpus.size(), expected.size());
        // The device string is compared on its own first, so a mismatch prints both strings before
        // the overall equality check.
        for (std::size_t index = 0; index < gpus.size(); ++index) {
            QCOMPARE(gpus[index].deviceString, expected[index].deviceString);
            QVERIFY(gpus[index] == expected[index]);
        }
    }

    // Without cpufreq, topology, an online list or DRM cards the kernel's
    // cpuinfo answers what it can and the adapter list is empty.
    void machineWithoutCpufreqAndWithoutCards()
    {
        FakeMachine machine;
        machine.write("proc/cpuinfo",
                      "processor\t: 0\nphysical id\t: 0\ncore id\t\t: 0\ncpu MHz\t\t: 2096.023\n\n"
                      "processor\t: 1\nphysical id\t: 0\ncore id\t\t: 1\ncpu MHz\t\t: 2100.500\n\n"
                      "processor\t: 2\nphysical id\t: 0\ncore id\t\t: 1\ncpu MHz\t\t: 1999.000\n");
        machine.write("sys/class/drm/version", "drm 1.1.0 20060810\n");

        const TLinuxSystemSurveyValueRetriever retriever(machine.root.path());
        quint64 numa = 0, physical = 0, cores = 0, logical = 0;
        retriever.getCPUArchitecture(numa, physical, cores, logical);
        // Without topology files the cores come from distinct core ids in cpuinfo: ids 0, 1, 1
        // give two cores, and the three processor entries give three logical ones.
        QCOMPARE(cores, 2ull);
        QCOMPARE(logical, 3ull);
        // The clock is the highest "cpu MHz" line: 2100.5 out of 2096.023, 2100.5 and 1999.0.
        QCOMPARE(retriever.getCPUClockSpeed(), 2100.5);
        QVERIFY(retriever.getAllGPUInformation().empty());
        // No meminfo file means an unknown memory size, reported as zero.
        QCOMPARE(retriever.getMainMemorySize(), 0ull);
    }

    void emptyTreeLeavesEverythingUnknown()
    {
        QTemporaryDir root;
        const TLinuxSystemSurveyValueRetriever retriever(root.path());
        // Every output starts at 1, so the zero sum shows each one was written.
        quint64 numa = 1, physical = 1, cores = 1, logical = 1;
        retriever.getCPUArchitecture(numa, physical, cores, logical);
        QCOMPARE(cores + logical + numa + physical, 0ull);
        QCOMPARE(retriever.getCPUClockSpeed(), 0.0);
        QCOMPARE(retriever.getMainMemorySize(), 0ull);
        QVERIFY(retriever.getAllGPUInformation().empty());
    }

    void cpuList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("cpus");
        QTest::newRow("single") << "0" << QList<int>{0};
        QTest::newRow("ranges") << "0-2,8,10-11\n" << QList<int>{0, 1, 2, 8, 10, 11};
        QTest::newRow("empty") << "" << QList<int>{};
        // A reversed, malformed or oversized range empties the whole result rather than keeping a
        // valid part.
        QTest::newRow("reversed") << "3-1" << QList<int>{};
        QTest::newRow("garbage") << "0-a" << QList<int>{};
        QTest::newRow("absurd") << "0-2000000000" << QList<int>{};
    }

    void cpuList()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, cpus);
        QCOMPARE(systemsurvey::linuxsysfs::parseCpuList(text), cpus);
    }

    void operatingSystemAndThisMachine()
    {
        // The default constructor reads the real machine, so only loose bounds are checked here.
        const TLinuxSystemSurveyValueRetriever retriever;
        const auto operatingSystem = retriever.getOperatingSystemInformation();
        QCOMPARE(operatingSystem.baseSystem, QString("Linux"));
        QCOMPARE(operatingSystem.name, QSysInfo::prettyProductName());
        QCOMPARE(operatingSystem.release, QSysInfo::kernelVersion());
        QVERIFY(retriever.getMainMemorySize() > 0);
        quint64 numa = 0, physical = 0, cores = 0, logical = 0;
        retriever.getCPUArchitecture(numa, physical, cores, logical);
        QVERIFY(logical >= 1);
        QVERIFY(cores >= 1 && cores <= logical);
    }
};

QTEST_MAIN(LinuxRetrieverTest)
#include "tst_linuxretriever.moc"
