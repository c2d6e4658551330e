/*
 * Tests the conversion of a survey record to its JSON document by comparing compact output byte
 * for byte. Each data row pairs a survey with the exact text expected for a fixed client id. Keys
 * come out in alphabetical order, as QJsonObject keeps them. The last slot checks that the
 * delegated conversion fills in this machine's identifier.
 */
#include "shared/machineidentifier.h"
#include "systemsurvey/cpuvalueretriever.h"
#include "systemsurvey/systemsurveytojsonconverter.h"

#include <QTest>

using namespace systemsurvey;

namespace {

// A fixed 40-character id, so the expected output does not depend on the machine.
const QString CLIENT_ID = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

TSystemSurvey fullSurvey()
{
    TCPUInformation cpu;
    cpu.manufacturer = "AMD";
    cpu.brandName = "AMD Ryzen 7 5800X 8-Core Processor";
    cpu.is64Bit = true;
    cpu.sse = true;
    cpu.sse2 = true;
    cpu.numaNumber = 1;
    cpu.physicalNumber = 1;
    cpu.coreNumber = 8;
    cpu.logicalCoreNumber = 16;
    cpu.clockSpeed = 3800.5;

    // The three adapters cover both ids plus a driver version, a driver version with a zero device
    // id, and neither ids nor a version.
    TGPUInformation discrete{"Advanced Micro Devices, Inc. [AMD/ATI] Navi 21", 17179869184ull, 0x1002, 0x73bf, "6.1.0"};
    TGPUInformation driverOnly{"Intel Corporation", 0, 0x8086, 0, "1.2.3"};
    TGPUInformation bare{"not found", 0, 0, 0, QString()};

    return TSystemSurvey({{2560, 1440, true, 59}, {1920, 1080, false, 60}},
                         {"Linux", "Debian GNU/Linux 12 (bookworm)", "6.1.0-13-amd64"}, 34359738368ull, cpu,
                         {discrete, driverOnly, bare});
}

} // namespace

// Needed to store a survey in a QTest data column.
Q_DECLARE_METATYPE(systemsurvey::TSystemSurvey)

class SurveyJsonTest : public QObject
{
    Q_OBJECT

private slots:
    void document_data()
    {
        QTest::addColumn<TSystemSurvey>("survey");
        QTest::addColumn<QByteArray>("json");

        // In the expected text, ids appear in decimal (0x73bf is 29631, 0x1002 is 4098, 0x8086 is
        // 32902), and zero ids and empty driver versions are left out of an adapter.
        QTest::newRow("full") << fullSurvey()
                              << QByteArray(
                                     R"j({"clientID":"0123456789abcdef0123456789abcdef01234567",)j"
                                     R"j("cpu":{"64Bit":true,"NUMANumber":1,)j"
                                     R"j("brandName":"AMD Ryzen 7 5800X 8-Core Processor","clockSpeed":3800.5,)j"
                                     R"j("coreNumber":8,"logicalCoreNumber":16,"manufacturer":"AMD",)j"
                                     R"j("physicalNumber":1,"sse":true,"sse2":true},)j"
                                     R"j("dataType":0,)j"
                                     R"j("gpu":[{"deviceId":29631,)j"
                                     R"j("deviceString":"Advanced Micro Devices, Inc. [AMD/ATI] Navi 21",)j"
                                     R"j("driverVersion":"6.1.0","vendorId":4098,"videoMemorySize":17179869184},)j"
                                     R"j({"deviceString":"Intel Corporation","driverVersion":"1.2.3",)j"
                                     R"j("vendorId":32902,"videoMemorySize":0},)j"
                                     R"j({"deviceString":"not found","videoMemorySize":0}],)j"
                                     R"j("mainMemorySize":34359738368,)j"
                                     R"j("monitors":[{"height":1440,"primary":true,"refreshRate":59,"width":2560},)j"
                                     R"j({"height":1080,"primary":false,"refreshRate":60,"width":1920}],)j"
                                     R"j("operatingSystem":{"baseSystem":"Linux",)j"
                                     R"j("name":"Debian GNU/Linux 12 (bookworm)","release":"6.1.0-13-amd64"}})j");

        // A default survey gives empty monitor and adapter lists and zero counts; an empty release
        // is omitted, while empty baseSystem and name are still written.
        TSystemSurvey unknown;
        unknown.cpu.manufacturer = TCPUValueRetriever::MANUFACTURER_UNKNOWN;
        unknown.cpu.brandName = TCPUValueRetriever::BRANDNAME_NOT_SUPPORTED;
        QTest::newRow("empty lists, unknown values")
            << unknown
            << QByteArray(R"j({"clientID":"0123456789abcdef0123456789abcdef01234567",)j"
                          R"j("cpu":{"64Bit":false,"NUMANumber":0,"brandName":"Acquiring Brand Name not supported",)j"
                          R"j("clockSpeed":0,"coreNumber":0,"logicalCoreNumber":0,)j"
                          R"j("manufacturer":"Unknown Manufacturer","physicalNumber":0,"sse":false,"sse2":false},)j"
                          R"j("dataType":0,"gpu":[],"mainMemorySize":0,"monitors":[],)j"
                          R"j("operatingSystem":{"baseSystem":"","name":""}})j");

        // Counts are sent as 32-bit numbers, sizes as 64-bit ones.
        TSystemSurvey wide;
        // Each monitor field is cut to 32 bits, so (1 << 32) + 1920 is sent as 1920 and (1 << 32)
        // + 75 as 75.
        wide.monitors = {{(1ull << 32) + 1920, (1ull << 33) + 1080, true, (1ull << 32) + 75}};
        // Main memory is a size and keeps all 64 bits: 2^40 + 1 is sent as 1099511627777.
        wide.mainMemorySize = (1ull << 40) + 1;
        // The core count is a count and is cut to 32 bits, so it is sent as 5.
        wide.cpu.coreNumber = (1ull << 32) + 5;
        // Video memory keeps 64 bits, so (1 << 36) + 7 is sent as 68719476743; the ids 0x10de and
        // 0x2684 appear as 4318 and 9860.
        wide.gpus = {{"Big", (1ull << 36) + 7, 0x10de, 0x2684, QString()}};
        QTest::newRow("wide numbers")
            << wide
            << QByteArray(R"j({"clientID":"0123456789abcdef0123456789abcdef01234567",)j"
                          R"j("cpu":{"64Bit":false,"NUMANumber":0,"brandName":"","clockSpeed":0,"coreNumber":5,)j"
                          R"j("logicalCoreNumber":0,"manufacturer":"","physicalNumber":0,"sse":false,"sse2":false},)j"
                          R"j("dataType":0,)j"
                          R"j("gpu":[{"deviceId":9860,"deviceString":"Big","vendorId":4318,)j"
                          R"j("videoMemorySize":68719476743}],)j"
                          R"j("mainMemorySize":1099511627777,)j"
                          R"j("monitors":[{"height":1080,"primary":true,"refreshRate":75,"width":1920}],)j"
                          R"j("operatingSystem":{"baseSystem":"","name":""}})j");
    }

    void document()
    {
        QFETCH(TSystemSurvey, survey);
        QFETCH(QByteArray, json);
        // Compact output has no spaces or newlines, so the expected byte arrays can be matched
        // exactly.
        QCOMPARE(TSystemSurveyToJsonConverter::convertSystemSurvey(survey, CLIENT_ID).toJson(QJsonDocument::Compact),
                 json);
    }

    void clientIdIsThisMachine()
    {
        const QJsonDocument document = TSystemSurveyToJsonConverter().convertSystemSurveyDelegated(fullSurvey());
        // The delegated call takes no client id and uses the machine identifier instead, which is
        // 40 characters long.
        QCOMPARE(document.object().value("clientID").toString(), shared::TMachineIdentifier::getUniqueIdentifier());
        QCOMPARE(document.object().value("clientID").toString().size(), 40);
    }
};

QTEST_MAIN(SurveyJsonTest)
#include "tst_surveyjson.moc"
