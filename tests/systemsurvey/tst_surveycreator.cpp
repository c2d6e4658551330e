/*
 * Tests how the survey creator gathers data from a retriever and how the JSON document creator
 * runs it, in the foreground and in the background. The fake retriever's call log shows the order
 * of the queries and the thread each ran on. Other slots check the monitor filter and that the
 * base CPU record picks up overridden architecture and clock values. They also cover the
 * placeholder adapter sent when none is found and the monitor query against Qt's screens.
 */
#include "fakevalueretriever.h"

#include "systemsurvey/cpuvalueretriever.h"
#include "systemsurvey/linuxsystemsurveyvalueretriever.h"
#include "systemsurvey/monitorvalueretriever.h"
#include "systemsurvey/systemsurveyasjsondocumentcreator.h"
#include "systemsurvey/systemsurveycreator.h"
#include "systemsurvey/systemsurveytojsonconverter.h"

#include <QFutureWatcher>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace systemsurvey;

// Lets a shared retriever pointer be stored in a QTest data column.
Q_DECLARE_METATYPE(std::shared_ptr<systemsurvey::TSystemSurveyValueRetriever>)

namespace {

// Replaces only the architecture and the clock: the processor record must
// still pick them up.
class ArchitectureOverride : public TSystemSurveyValueRetriever
{
public:
    TMonitorInformationVector getMonitorsInformation() const override { return {}; }
    void getCPUArchitecture(quint64& numa, quint64& physical, quint64& cores, quint64& logical) const override
    {
        numa = 2;
        physical = 2;
        cores = 32;
        logical = 64;
    }
    double getCPUClockSpeed() const override { return 2450.5; }
};

} // namespace

class SurveyCreatorTest : public QObject
{
    Q_OBJECT

private slots:
    void asksInOrderAndDropsInvalidMonitors()
    {
        auto retriever = std::make_shared<FakeValueRetriever>();
        const TSystemSurvey survey = TSystemSurveyCreator(retriever).createSystemSurvey();

        // The order is fixed: monitors first, then operating system, memory and CPU, with the CPU
        // record pulling in architecture and clock, and adapters last.
        QCOMPARE(retriever->operations(),
                 QStringList({"monitors", "os", "memory", "cpu", "architecture", "clock", "gpus"}));
        // The fake's two monitors with a zero width or height are dropped, leaving its first and
        // third.
        const TMonitorInformationVector expectedMonitors{{1920, 1080, true, 60}, {2560, 1440, false, 59}};
        QVERIFY(survey.monitors == expectedMonitors);
        QCOMPARE(survey.operatingSystem.release, QString("6.1.0-test"));
        QCOMPARE(survey.mainMemorySize, 17179869184ull);
        QCOMPARE(survey.cpu.coreNumber, 4ull);
        QCOMPARE(survey.cpu.logicalCoreNumber, 8ull);
        QCOMPARE(survey.cpu.clockSpeed, 3400.0);
        QCOMPARE(survey.gpus.size(), std::size_t(1));
        QCOMPARE(survey.gpus.front().deviceString, QString("Test Adapter"));
    }

    void filterKeepsOrderOfValidMonitors()
    {
        // A monitor is dropped when its width or height is zero; a zero refresh rate still counts
        // as valid, and the kept monitors stay in their order.
        const TMonitorInformationVector monitors{
            {0, 1080, true, 60}, {800, 600, false, 60}, {1920, 0, false, 60}, {640, 480, true, 0}};
        const TMonitorInformationVector expected{{800, 600, false, 60}, {640, 480, true, 0}};
        QVERIFY(TSystemSurveyCreator::filterOutInvalidMonitors(monitors) == expected);
        QVERIFY(TSystemSurveyCreator::filterOutInvalidMonitors({}).empty());
    }

    void subclassReplacesArchitectureAndClock()
    {
        // The base getCPUInformation calls the virtual architecture and clock methods, so the
        // overridden values appear in the record.
        const TCPUInformation cpu = ArchitectureOverride().getCPUInformation();
        QCOMPARE(cpu.numaNumber, 2ull);
        QCOMPARE(cpu.physicalNumber, 2ull);
        QCOMPARE(cpu.coreNumber, 32ull);
        QCOMPARE(cpu.logicalCoreNumber, 64ull);
        QCOMPARE(cpu.clockSpeed, 2450.5);
        // The CPUID part still comes from the processor.
        QCOMPARE(cpu.manufacturer, TCPUValueRetriever::GetCPUManufacturer());
        QCOMPARE(cpu.brandName, TCPUValueRetriever::GetCPUBrandName());
    }

    // Only the screens are read on the GUI thread; the rest runs on a worker and
    // yields the same document as collecting everything in one go.
    void backgroundCollectionLeavesGuiThreadAfterScreens()
    {
        auto retriever = std::make_shared<FakeValueRetriever>();
        const TSystemSurveyAsJsonDocumentCreator creator(std::make_shared<TSystemSurveyCreator>(retriever),
                                                         std::make_shared<TSystemSurveyToJsonConverter>());
        // The watcher's finished signal tells when the background future is done; wait returns
        // false after 5000 ms without it, failing the test.
        QFutureWatcher<QJsonDocument> watcher;
        QSignalSpy finished(&watcher, &QFutureWatcher<QJsonDocument>::finished);
        watcher.setFuture(creator.createInBackground());
        QVERIFY(finished.wait(5000));

        const QList<FakeValueRetriever::Call> calls = retriever->calls();
        QCOMPARE(calls.size(), 7);
        QCOMPARE(calls.first().operation, QString("monitors"));
        // The monitors are read on the calling thread, which is the GUI thread here, before the
        // work moves elsewhere.
        QCOMPARE(calls.first().thread, QThread::currentThread());
        for (int index = 1; index < calls.size(); ++index) {
            // Each later query must run on another thread; a failure prints the operation's name.
            QVERIFY2(calls.at(index).thread != QThread::currentThread(), qPrintable(calls.at(index).operation));
        }
        // The background document must equal the one built synchronously from the same fake.
        QCOMPARE(watcher.result(), creator.create());
    }

    // Servers reject a survey without adapters: where none can be read, the
    // document still carries one, named as unknown.
    void noReadableAdapterIsSentAsOneUnknownAdapter_data()
    {
        QTest::addColumn<std::shared_ptr<TSystemSurveyValueRetriever>>("retriever");
        // Static so the directory outlives this data function: the rows are used later by the test
        // function, and a local directory would already be removed.
        static QTemporaryDir emptyMachine;
        QTest::newRow("linux without DRM cards") << std::shared_ptr<TSystemSurveyValueRetriever>(
            std::make_shared<TLinuxSystemSurveyValueRetriever>(emptyMachine.path()));
        QTest::newRow("platform without an adapter query") << std::make_shared<TSystemSurveyValueRetriever>();
        // A null retriever must also give the placeholder adapter.
        QTest::newRow("no retriever") << std::shared_ptr<TSystemSurveyValueRetriever>();
    }

    void noReadableAdapterIsSentAsOneUnknownAdapter()
    {
        QFETCH(std::shared_ptr<TSystemSurveyValueRetriever>, retriever);
        const TSystemSurveyAsJsonDocumentCreator creator(std::make_shared<TSystemSurveyCreator>(retriever),
                                                         std::make_shared<TSystemSurveyToJsonConverter>());
        const QJsonArray adapters = creator.create().object().value("gpu").toArray();
        // The placeholder carries only the name and zero memory; no ids or driver version are
        // sent.
        QCOMPARE(adapters, QJsonArray({QJsonObject{{"deviceString", "not found"}, {"videoMemorySize", 0}}}));
    }

    void monitorsOfQtScreens()
    {
        // The offscreen platform has one primary screen.
        const TMonitorInformationVector monitors = TSystemSurveyValueRetriever().getMonitorsInformation();
        QCOMPARE(monitors.size(), std::size_t(QGuiApplication::screens().size()));
        QVERIFY(!monitors.empty());
        QVERIFY(monitors.front().isValid());
        QVERIFY(monitors.front().primary);

        TMonitorInformation untouched{7, 8, false, 9};
        // An index equal to the screen count is past the last screen, so the call must leave the
        // record as it was.
        TMonitorValueRetriever::getMoniorInformation(static_cast<int>(monitors.size()), untouched);
        QVERIFY(untouched == TMonitorInformation(7, 8, false, 9));
    }
};

QTEST_MAIN(SurveyCreatorTest)
#include "tst_surveycreator.moc"
