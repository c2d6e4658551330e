/*
 * Tests the CPUID-based processor queries by feeding them a scripted processor: a function that
 * answers each requested leaf from a table of four registers. This lets vendor, brand and feature
 * decoding be checked without the real hardware. Helpers pack text into register words and lay a
 * brand string across the three extended brand leaves. Data-driven slots pair each register table
 * with the expected manufacturer, brand or flag. A final slot runs the same queries on the real
 * processor when it is x86-64.
 */
#include "systemsurvey/cpuvalueretriever.h"

#include <QMap>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstring>

using systemsurvey::TCpuIdFunction;
using systemsurvey::TCPUValueRetriever;

namespace {

using Registers = std::array<quint32, 4>;

// A processor that answers CPUID from a table; unknown leaves read as zeros.
TCpuIdFunction scripted(const QMap<quint32, Registers>& leaves)
{
    // The table is captured by value, so the returned function stays usable after the caller's map
    // is gone; a leaf missing from it fills all four registers with zero.
    return [leaves](quint32 registers[4], quint32 leaf) {
        const Registers values = leaves.value(leaf, Registers{});
        std::copy(values.begin(), values.end(), registers);
    };
}

// Copies the first four bytes of text in host byte order, so on a little-endian machine the first
// character lands in the low byte, as CPUID packs its strings; the text must have at least four
// bytes.
quint32 word(const char* text)
{
    quint32 value = 0;
    std::memcpy(&value, text, 4);
    return value;
}

// Leaves 0x80000002..4 holding the 48 bytes of `brand` (zero-padded).
QMap<quint32, Registers> brandLeaves(const QByteArray& brand, quint32 highestLeaf = 0x80000004u)
{
    // Truncates to 48 bytes and pads with zeros, so each of the three leaves carries exactly 16
    // bytes; a 48-byte brand therefore has no terminating zero.
    QByteArray padded = brand.left(48);
    padded.append(48 - padded.size(), '\0');
    // Leaf 0x80000000 reports the highest extended leaf in EAX; tests lower it below 0x80000004 to
    // check that the brand leaves are then not read.
    QMap<quint32, Registers> leaves{{0x80000000u, {highestLeaf, 0, 0, 0}}};
    for (int leaf = 0; leaf < 3; ++leaf) {
        Registers registers{};
        std::memcpy(registers.data(), padded.constData() + leaf * 16, 16);
        leaves.insert(0x80000002u + leaf, registers);
    }
    return leaves;
}

} // namespace

class CpuValueRetrieverTest : public QObject
{
    Q_OBJECT

private slots:
    void vendorTable_data()
    {
        QTest::addColumn<QByteArray>("vendor");
        QTest::addColumn<QString>("manufacturer");
        QTest::newRow("AMD early") << QByteArray("AMDisbetter!") << "AMD";
        QTest::newRow("AMD") << QByteArray("AuthenticAMD") << "AMD";
        QTest::newRow("Centaur") << QByteArray("CentaurHauls") << "Centaur";
        QTest::newRow("Cyrix") << QByteArray("CyrixInstead") << "Cyrix";
        QTest::newRow("Intel") << QByteArray("GenuineIntel") << "Intel";
        QTest::newRow("Transmeta") << QByteArray("TransmetaCPU") << "Transmeta";
        QTest::newRow("Transmeta x86") << QByteArray("GenuineTMx86") << "Transmeta";
        QTest::newRow("NSC") << QByteArray("Geode by NSC") << "National Semiconductor";
        QTest::newRow("NexGen") << QByteArray("NexGenDriven") << "NexGen";
        QTest::newRow("Rise") << QByteArray("RiseRiseRise") << "Rise";
        QTest::newRow("SiS") << QByteArray("SiS SiS SiS ") << "SiS";
        QTest::newRow("UMC") << QByteArray("UMC UMC UMC ") << "UMC";
        QTest::newRow("VIA") << QByteArray("VIA VIA VIA ") << "VIA";
        QTest::newRow("Vortex") << QByteArray("Vortex86 SoC") << " Vortex";
        QTest::newRow("KVM") << QByteArray("KVMKVMKVMKVM") << "KVM";
        QTest::newRow("Hyper-V") << QByteArray("Microsoft Hv") << "Microsoft Hyper-V or Windows Virtual PC";
        QTest::newRow("VMware") << QByteArray("VMwareVMware") << "VMware";
        QTest::newRow("Xen") << QByteArray("XenVMMXenVMM") << " Xen HVM";
        QTest::newRow("unknown") << QByteArray("HygonGenuine") << "Unknown Manufacturer";
        // Matching is exact: a lower-case or shortened vendor string falls through to the unknown
        // manufacturer.
        QTest::newRow("case differs") << QByteArray("genuineintel") << "Unknown Manufacturer";
        QTest::newRow("VIA without its space") << QByteArray("VIA VIA VIA") << "Unknown Manufacturer";
        QTest::newRow("empty") << QByteArray("") << "Unknown Manufacturer";
    }

    // Through the CPUID path: the registers EBX, EDX, ECX carry the vendor
    // string without a terminating zero.
    void vendorTable()
    {
        QFETCH(QByteArray, vendor);
        QFETCH(QString, manufacturer);
        QCOMPARE(TCPUValueRetriever::ConvertCPUIdentificationStringToManufacturer(vendor.constData()), manufacturer);

        // Pads or truncates to exactly 12 bytes with zeros, so an 11-byte or empty vendor still
        // fills the three register words.
        const QByteArray twelve = vendor.leftJustified(12, '\0', true);
        // Register order is EAX, EBX, ECX, EDX; the vendor's bytes 0-3 go to EBX, 4-7 to EDX and
        // 8-11 to ECX, so "GenuineIntel" becomes EBX "Genu", EDX "ineI", ECX "ntel".
        const auto cpu = scripted(
            {{0u, {0x16u, word(twelve.constData()), word(twelve.constData() + 8), word(twelve.constData() + 4)}}});
        QCOMPARE(TCPUValueRetriever::GetCPUManufacturer(cpu), manufacturer);
    }

    void brandName_data()
    {
        QTest::addColumn<QByteArray>("brand");
        QTest::addColumn<quint32>("highestLeaf");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QByteArray("AMD Ryzen 7 5800X 8-Core Processor") << 0x80000008u
                               << "AMD Ryzen 7 5800X 8-Core Processor";
        // The leading spaces are trimmed and each run of inner spaces collapses to one.
        QTest::newRow("padded and doubled spaces") << QByteArray("       Intel(R) Core(TM)  i7-8700  CPU @ 3.20GHz")
                                                   << 0x80000008u << "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz";
        QTest::newRow("all 48 bytes, no terminator") << QByteArray(48, 'X') << 0x80000004u << QString(48, 'X');
        // With the highest extended leaf at 0x80000003 the last brand leaf is out of range, so the
        // whole brand is reported as unsupported rather than read in part.
        QTest::newRow("extended leaves end before the brand")
            << QByteArray("Never read") << 0x80000003u << "Acquiring Brand Name not supported";
        QTest::newRow("no extended leaves")
            << QByteArray("Never read") << 0x00000000u << "Acquiring Brand Name not supported";
    }

    void brandName()
    {
        QFETCH(QByteArray, brand);
        QFETCH(quint32, highestLeaf);
        QFETCH(QString, expected);
        QCOMPARE(TCPUValueRetriever::GetCPUBrandName(scripted(brandLeaves(brand, highestLeaf))), expected);
    }

    void featureFlags_data()
    {
        QTest::addColumn<quint32>("highestLeaf");
        QTest::addColumn<quint32>("extendedEdx");
        QTest::addColumn<quint32>("leaf1Edx");
        QTest::addColumn<bool>("is64Bit");
        QTest::addColumn<bool>("sse");
        QTest::addColumn<bool>("sse2");
        // EDX bit 29 of leaf 0x80000001 marks long mode; EDX bits 25 and 26 of leaf 1 mark SSE and
        // SSE2.
        QTest::newRow("all") << 0x80000008u << (1u << 29) << ((1u << 25) | (1u << 26)) << true << true << true;
        QTest::newRow("sse only") << 0x80000008u << 0u << (1u << 25) << false << true << false;
        QTest::newRow("sse2 only") << 0x80000008u << 0u << (1u << 26) << false << false << true;
        // The long mode bit is set, but leaf 0x80000001 lies above the reported highest extended
        // leaf, so the bit must be ignored.
        QTest::newRow("long mode bit without its leaf") << 0x80000000u << (1u << 29) << 0u << false << false << false;
    }

    void featureFlags()
    {
        QFETCH(quint32, highestLeaf);
        QFETCH(quint32, extendedEdx);
        QFETCH(quint32, leaf1Edx);
        QFETCH(bool, is64Bit);
        QFETCH(bool, sse);
        QFETCH(bool, sse2);
        const auto cpu = scripted(
            {{1u, {0, 0, 0, leaf1Edx}}, {0x80000000u, {highestLeaf, 0, 0, 0}}, {0x80000001u, {0, 0, 0, extendedEdx}}});
        QCOMPARE(TCPUValueRetriever::GetCPU64BitFlag(cpu), is64Bit);
        QCOMPARE(TCPUValueRetriever::GetCPUSseFlag(cpu), sse);
        QCOMPARE(TCPUValueRetriever::GetCPUSse2Flag(cpu), sse2);
    }

    // Every x86-64 processor has long mode, SSE and SSE2 and a brand string.
    void thisProcessor()
    {
#if !defined(__x86_64__)
        // QSKIP returns from the slot, so the checks below run only on x86-64 builds.
        QSKIP("The processor checks need an x86-64 machine");
#endif
        QVERIFY(TCPUValueRetriever::GetCPU64BitFlag());
        QVERIFY(TCPUValueRetriever::GetCPUSseFlag());
        QVERIFY(TCPUValueRetriever::GetCPUSse2Flag());
        const QString brand = TCPUValueRetriever::GetCPUBrandName();
        QVERIFY(!brand.isEmpty());
        // The real brand must already be simplified and fit in the 48 bytes the three leaves hold.
        QCOMPARE(brand, brand.simplified());
        QVERIFY(brand.size() <= 48);
        quint32 registers[4] = {};
        systemsurvey::CpuID(registers, 0);
        QVERIFY(registers[0] >= 1); // the highest standard leaf
        qInfo().noquote() << "This processor:" << TCPUValueRetriever::GetCPUManufacturer() << "/" << brand;
    }
};

QTEST_MAIN(CpuValueRetrieverTest)
#include "tst_cpuvalueretriever.moc"
