/*
 * Tests parsing of the displays listing in plist XML form into adapter records, capturing log
 * output to check whether a warning is written. One slot reads a fixture listing with several
 * adapters. Another checks short, empty and malformed inputs. The last checks the conversion of
 * video memory text to bytes.
 */
#include "logcapture.h"
#include "testsupport.h"

#include "systemsurvey/macdisplaysreader.h"

#include <QFile>
#include <QTest>

using korvane::test::LogCapture;
using systemsurvey::TGPUInformation;
using systemsurvey::TGPUInformationVector;
using systemsurvey::TMacDisplaysReader;

namespace {

const QString WARNING = QStringLiteral("Problem while reading GPU information:");

} // namespace

class MacDisplaysReaderTest : public QObject
{
    Q_OBJECT

private slots:
    // Each adapter keeps its own model and memory, although the listing puts the
    // memory before the model and the last adapter names no memory.
    void adaptersOfTheListing()
    {
        QFile fixture(korvane::test::fixturePath("systemsurvey/data/system_profiler_displays.xml"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        LogCapture log;

        const TGPUInformationVector adapters = TMacDisplaysReader::readAdapters(fixture.readAll());

        // 8ull << 30 is 8 GB and 1536ull << 20 is 1536 MB; the last adapter names no memory, so it
        // gets zero.
        const TGPUInformationVector expected{
            {"AMD Radeon Pro 5500M", 8ull << 30, 0, 0, QString()},
            {"Intel UHD Graphics 630", 1536ull << 20, 0, 0, QString()},
            {"Blackmagic eGPU", 0, 0, 0, QString()},
        };
        QCOMPARE(adapters.size(), expected.size());
        for (std::size_t index = 0; index < adapters.size(); ++index) {
            QCOMPARE(adapters[index].deviceString, expected[index].deviceString);
            QCOMPARE(adapters[index].videoMemorySize, expected[index].videoMemorySize);
            QVERIFY(adapters[index] == expected[index]);
        }
        QCOMPARE(log.count(WARNING), 0);
    }

    void output_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("deviceString");
        QTest::addColumn<quint64>("videoMemorySize");
        QTest::addColumn<bool>("warned");
        // Every case yields exactly one adapter: when none can be read, a placeholder named "not
        // found" with zero memory stands in.
        QTest::newRow("no output") << QByteArray() << "not found" << 0ull << false;
        // Input that simply ends early gives no adapter and no warning.
        QTest::newRow("cut short") << QByteArray("<plist><array><dict><key>sppci_model</key>") << "not found" << 0ull
                                   << false;
        QTest::newRow("no adapters") << QByteArray("<plist><array/></plist>") << "not found" << 0ull << false;
        // The adapter's keys come before the stray closing tag, so the adapter is kept and one
        // warning is logged for the rest.
        QTest::newRow("malformed after an adapter")
            << QByteArray("<plist><array><dict><key>spdisplays_vram</key><string>2 GB</string>"
                          "<key>sppci_model</key><string>Radeon</string></dict></dict></plist>")
            << "Radeon" << (2ull << 30) << true;
        // An integer in place of the model leaves the name unset, but the memory of the same entry
        // is still read.
        QTest::newRow("model as a non-string is ignored")
            << QByteArray("<plist><array><dict><key>sppci_model</key><integer>7</integer>"
                          "<key>spdisplays_vram</key><string>512 KB</string></dict></array></plist>")
            << "not found" << 524288ull << false;
    }

    void output()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, deviceString);
        QFETCH(quint64, videoMemorySize);
        QFETCH(bool, warned);
        LogCapture log;
        const TGPUInformationVector adapters = TMacDisplaysReader::readAdapters(xml);
        QCOMPARE(adapters.size(), std::size_t(1));
        QCOMPARE(adapters.front().deviceString, deviceString);
        QCOMPARE(adapters.front().videoMemorySize, videoMemorySize);
        QCOMPARE(log.count(WARNING), warned ? 1 : 0);
    }

    void videoMemory_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint64>("bytes");
        // Units are binary: 1536 MB is 1536 × 2^20 = 1610612736 bytes.
        QTest::newRow("MB") << "1536 MB" << 1610612736ull;
        QTest::newRow("GB beyond 32 bits") << "2 GB" << 2147483648ull;
        QTest::newRow("KB") << "512 KB" << 524288ull;
        QTest::newRow("lower case, extra spaces") << "  8   gb " << 8589934592ull;
        QTest::newRow("no unit") << "1536" << 1536ull;
        // An unknown unit is ignored and the number is taken as bytes.
        QTest::newRow("unknown unit") << "3 TB" << 3ull;
        QTest::newRow("empty") << "" << 0ull;
        QTest::newRow("only spaces") << "   " << 0ull;
        QTest::newRow("not a number") << "Dynamic, Max" << 0ull;
        // 17179869184 is 2^34, and 2^34 GB is 2^64 bytes, one past the largest 64-bit value, so
        // the result is zero.
        QTest::newRow("does not fit 64 bits") << "17179869184 GB" << 0ull;
    }

    void videoMemory()
    {
        QFETCH(QString, text);
        QFETCH(quint64, bytes);
        QCOMPARE(TMacDisplaysReader::parseVideoMemorySize(text), bytes);
    }
};

QTEST_MAIN(MacDisplaysReaderTest)
#include "tst_macdisplaysreader.moc"
