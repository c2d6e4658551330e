/*
 * Drives the configuration handler through its harness to test the periodic maintenance refresh
 * and the hints feed. Each test calls createHandler, loads a held configuration served by the
 * content fixture, then triggers a refresh or a hints load. It waits on the test server's request
 * counter and calls settle() so queued signals reach m_signals before they are compared. The
 * maintenance cases expect one download through the pool with one retry and a 3000 ms timeout, and
 * expect only per-package maintenance state to be copied into the held configuration. The hints
 * cases check which signals a downloaded feed produces, and in what order.
 */
#include "configurationhandlerharness.h"

using namespace korvane::launcher;
using namespace korvane::test;

// The periodic re-read of the configuration document, which only follows the
// maintenance windows, and the hints feed.
class TestConfigurationRefresh : public QObject, protected THandlerHarness
{
    Q_OBJECT
private slots:
    // QtTest runs initTestCase once for the class, and runs init and cleanup around every test
    // function and every data row, so each row gets its own setUp and tearDown.
    void initTestCase() { setUpHome(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void maintenanceRefresh_data();
    void maintenanceRefresh();
    void unparsableRefreshOnlyWarns();
    void failedRefreshIsSilentAndRetried();
    void refreshTimerUsesOneRetry();
    void hints_data();
    void hints();
};

void TestConfigurationRefresh::maintenanceRefresh_data()
{
    // heldActive and refreshedActive give one maintenance flag per package in the loaded and the
    // served document. emitted is the number of maintenanceStateChanged signals expected, and
    // activeAfter gives the held packages' flags after the refresh.
    QTest::addColumn<QList<bool>>("heldActive");
    QTest::addColumn<QList<bool>>("refreshedActive");
    QTest::addColumn<qint64>("refreshedEnd"); // seconds; 0: none
    QTest::addColumn<int>("emitted");
    QTest::addColumn<QList<bool>>("activeAfter");

    // Used only by the row where the estimated end alone differs; the other rows pass 0, which
    // leaves the served end as a null JSON value.
    const qint64 end = 1900000000;
    QTest::newRow("identical") << QList<bool>{false, true} << QList<bool>{false, true} << qint64(0) << 0
                               << QList<bool>{false, true};
    // Two packages start maintenance in one refresh, yet only one signal is expected, so the
    // handler reports a change per refresh and not per package.
    QTest::newRow("two packages start, one signal")
        << QList<bool>{false, false, false} << QList<bool>{true, false, true} << qint64(0) << 1
        << QList<bool>{true, false, true};
    QTest::newRow("maintenance ends") << QList<bool>{true} << QList<bool>{false} << qint64(0) << 1
                                      << QList<bool>{false};
    QTest::newRow("only the estimated end changes")
        << QList<bool>{true} << QList<bool>{true} << end << 1 << QList<bool>{true};
    // Packages are matched by position, since held and served names differ. Held P1 has no
    // counterpart in the one-package document, so it keeps true and nothing is emitted.
    QTest::newRow("shorter document leaves the rest alone")
        << QList<bool>{false, true} << QList<bool>{false} << qint64(0) << 0 << QList<bool>{false, true};
    QTest::newRow("shorter document, first changes")
        << QList<bool>{false, false} << QList<bool>{true} << qint64(0) << 1 << QList<bool>{true, false};
    // The extra served package R1 has no held package to update; the held list stays one long and
    // takes only R0's flag.
    QTest::newRow("longer document") << QList<bool>{false} << QList<bool>{true, true} << qint64(0) << 1
                                     << QList<bool>{true};
}

void TestConfigurationRefresh::maintenanceRefresh()
{
    QFETCH(QList<bool>, heldActive);
    QFETCH(QList<bool>, refreshedActive);
    QFETCH(qint64, refreshedEnd);
    QFETCH(int, emitted);
    QFETCH(QList<bool>, activeAfter);

    createHandler();
    FixtureConfiguration held;
    for (int i = 0; i < heldActive.size(); ++i) {
        // Held packages are named P0, P1 and so on, and served ones R0, R1, so the later name
        // checks show the held package objects were kept.
        held.package(localPackage(QString("P%1").arg(i), "p/package.json").maintenance(heldActive.at(i)));
    }
    held.hints(m_pContent->url("/hints.json"));
    loadConfiguration(held);
    // Snapshot of the saved configuration file, compared at the end to show that the refresh never
    // rewrites it.
    const QByteArray backup = m_pFilesystem->loadBinaryFileIfExisting(m_pFilesystem->getMainConfigurationPath());
    const auto configuration = m_pHandler->getMainConfiguration();

    FixtureConfiguration refreshed;
    for (int i = 0; i < refreshedActive.size(); ++i) {
        refreshed.package(
            localPackage(QString("R%1").arg(i), "r/package.json")
                .maintenance(refreshedActive.at(i), refreshedEnd > 0 ? QJsonValue(refreshedEnd) : QJsonValue()));
    }
    // The served document names a different hints URL; the held URL must survive, which shows
    // hints are not taken over by a refresh.
    refreshed.hints(m_pContent->url("/other-hints.json"));
    m_pContent->serveConfiguration(refreshed);

    // Drops the submits recorded by the initial load, so the size check below sees only the
    // refresh's single download.
    m_pPool->submits.clear();
    m_pHandler->onMaintenanceRefreshTimerExpired();
    QCOMPARE(m_pPool->submits.size(), std::size_t(1));
    QCOMPARE(m_pPool->submits.front().retries, 1);
    QCOMPARE(m_pPool->submits.front().timeout, shared::TMilliseconds(3000));
    // Two requests: one from loadConfiguration and one from this refresh.
    QTRY_COMPARE(m_pServer->requestCount(ContentFixture::CONFIGURATION_PATH), 2);
    settle();

    QStringList expected;
    for (int i = 0; i < emitted; ++i) {
        expected << "maintenanceStateChanged";
    }
    QCOMPARE(m_signals, expected);
    // Only maintenance state is taken over; the held document stays.
    QCOMPARE(m_pHandler->getMainConfiguration(), configuration);
    // Reads from the pointer taken before the refresh: the packages keep their P names and get the
    // served flags only at indexes both documents share.
    const TPackageVector& packages = configuration->packages();
    QCOMPARE(int(packages.size()), activeAfter.size());
    for (int i = 0; i < activeAfter.size(); ++i) {
        QCOMPARE(packages.at(i)->packageName(), QString("P%1").arg(i));
        QCOMPARE(packages.at(i)->maintenanceActiveOrUpcoming(), activeAfter.at(i));
    }
    if (refreshedEnd > 0) {
        // Only the first package is checked, because only the single-package estimated-end row
        // sets an end. The seconds are read as UTC.
        QCOMPARE(packages.front()->maintenanceEstimatedEnd(), QDateTime::fromSecsSinceEpoch(refreshedEnd, Qt::UTC));
    }
    QCOMPARE(configuration->hintsUrl(), m_pContent->url("/hints.json"));
    QCOMPARE(m_pFilesystem->loadBinaryFileIfExisting(m_pFilesystem->getMainConfigurationPath()), backup);

    // A second refresh with the same document finds nothing new.
    m_signals.clear();
    m_pHandler->onMaintenanceRefreshTimerExpired();
    // Third request overall. The served document is unchanged and the held state now matches it,
    // so no signal follows.
    QTRY_COMPARE(m_pServer->requestCount(ContentFixture::CONFIGURATION_PATH), 3);
    settle();
    QCOMPARE(m_signals, QStringList());
}

void TestConfigurationRefresh::unparsableRefreshOnlyWarns()
{
    createHandler();
    loadConfiguration(FixtureConfiguration().package(localPackage("P", "p/package.json").maintenance(false)));
    // The configuration path now serves text that is not JSON, so the refresh cannot parse it.
    m_pContent->serve(ContentFixture::CONFIGURATION_PATH, "garbage");
    // ignoreMessage also fails the test if this exact warning is never logged.
    QTest::ignoreMessage(QtWarningMsg, "Failed to parse refreshed configuration for maintenance check");
    m_pHandler->onMaintenanceRefreshTimerExpired();
    QTRY_COMPARE(m_pServer->requestCount(ContentFixture::CONFIGURATION_PATH), 2);
    settle();
    QCOMPARE(m_signals, QStringList());
    // The held configuration survives the failed parse.
    QVERIFY(m_pHandler->getMainConfiguration());

    // The refresh is over: a later first load is a first load again.
    m_pContent->serveConfiguration(FixtureConfiguration().package(localPackage("New", "n/package.json")));
    // A refresh would only copy maintenance state. The mainConfigurationLoaded signal and the new
    // package name show this is a full first load, so the failed refresh left no refresh mode
    // behind.
    m_pHandler->loadMainConfiguration();
    QTRY_COMPARE(m_signals, QStringList{"mainConfigurationLoaded"});
    QCOMPARE(m_pHandler->getMainConfiguration()->packages().front()->packageName(), QString("New"));
}

void TestConfigurationRefresh::failedRefreshIsSilentAndRetried()
{
    createHandler();
    loadConfiguration(FixtureConfiguration().package(localPackage("P", "p/package.json").maintenance(false)));

    // The refresh makes two attempts (1 retry); both fail.
    m_pServer->setResponse(ContentFixture::CONFIGURATION_PATH, TestHttpResponse::withStatus(503));
    m_pHandler->onMaintenanceRefreshTimerExpired();
    QTRY_COMPARE(m_pServer->requestCount(ContentFixture::CONFIGURATION_PATH), 3);
    settle();
    // A failed download emits no signal at all.
    QCOMPARE(m_signals, QStringList());

    m_pContent->serveConfiguration(
        FixtureConfiguration().package(localPackage("P", "p/package.json").maintenance(true)));
    // The next tick downloads again, succeeds, and switches held package P to active maintenance.
    m_pHandler->onMaintenanceRefreshTimerExpired();
    QTRY_COMPARE(m_signals, QStringList{"maintenanceStateChanged"});
    QVERIFY(m_pHandler->getMainConfiguration()->packages().front()->maintenanceActive());
}

void TestConfigurationRefresh::refreshTimerUsesOneRetry()
{
    createHandler();
    loadConfiguration(FixtureConfiguration().package(localPackage("P", "p/package.json").maintenance(false)));
    m_pContent->serveConfiguration(
        FixtureConfiguration().package(localPackage("P", "p/package.json").maintenance(true)));
    m_pPool->submits.clear();
    // A 30 ms interval lets the real timer fire within QTRY_COMPARE's default wait, so the slot is
    // reached through the timer and not called directly.
    m_pHandler->setMaintenanceRefreshInterval(shared::TMilliseconds(30));
    m_pHandler->startMaintenanceRefreshTimer();
    QTRY_COMPARE(m_signals, QStringList{"maintenanceStateChanged"});
    QVERIFY(!m_pPool->submits.empty());
    QCOMPARE(m_pPool->submits.front().url, m_pContent->configurationUrl());
    QCOMPARE(m_pPool->submits.front().retries, 1);
    // The production interval is checked on its own: 120000 ms.
    QCOMPARE(TLauncherConfigurationHandler::MAINTENANCE_REFRESH_INTERVAL, shared::TMilliseconds(120000));
}

void TestConfigurationRefresh::hints_data()
{
    // status is the HTTP status served for /hints.json and feed is its body. expected lists the
    // signals in order, each with the chosen hint's title or the hint count appended.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<QStringList>("expected");

    // The first entry has no richText and is neither picked nor counted; the count of 1 shows it
    // is dropped from the list as well.
    const QByteArray undated =
        fixtureHintsFeed({QJsonObject{{"title", "bodiless"}}, QJsonObject{{"title", "only"}, {"richText", "x"}}});
    QTest::newRow("one displayable hint")
        << 200 << undated << QStringList{"hintAreaDataReceived:only", "hintsAreaDataReceived:1"};
    // The emergency entry e is chosen as the single hint even though a comes first, while all
    // three displayable entries are counted.
    QTest::newRow("emergency and the rest")
        << 200
        << fixtureHintsFeed({QJsonObject{{"title", "a"}, {"richText", "x"}},
                             QJsonObject{{"title", "e"}, {"richText", "x"}, {"emergency", true}},
                             QJsonObject{{"title", "f"}, {"richText", "x"}, {"emergency", false}}})
        << QStringList{"hintAreaDataReceived:e", "hintsAreaDataReceived:3"};
    // A displayUntil in the past makes the only entry undisplayable, so neither signal fires.
    QTest::newRow("nothing displayable now")
        << 200
        << fixtureHintsFeed(
               {QJsonObject{{"title", "old"}, {"richText", "x"}, {"displayUntil", "2000-01-01T00:00:00Z"}}})
        << QStringList{};
    QTest::newRow("empty feed") << 200 << QByteArray() << QStringList{};
    QTest::newRow("unparsable feed") << 200 << QByteArray("[{") << QStringList{};
    // A 404 produces no signals and no warning is expected.
    QTest::newRow("download fails") << 404 << QByteArray() << QStringList{};
}

void TestConfigurationRefresh::hints()
{
    QFETCH(int, status);
    QFETCH(QByteArray, feed);
    QFETCH(QStringList, expected);

    createHandler();
    // Before any configuration is loaded there is no hints URL, so nothing is submitted to the
    // pool.
    m_pHandler->loadHintAreaData(); // nothing to load before a configuration
    QCOMPARE(m_pPool->submits.size(), std::size_t(0));

    loadConfiguration(FixtureConfiguration().package(FixturePackage("Client")).hints(m_pContent->url("/hints.json")));
    m_pServer->setResponse("/hints.json", TestHttpResponse::withStatus(status, feed));
    // Only the truncated feed logs a parse warning; the pattern matches just the start of its
    // message.
    if (feed == "[{") {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not parse hints file at offset"));
    }
    m_pHandler->loadHintAreaData();
    QTRY_COMPARE(m_pServer->requestCount("/hints.json"), 1);
    settle();
    QCOMPARE(m_signals, expected);
    if (!expected.isEmpty()) {
        // The getters must hold the same title and count that the signals carried.
        QCOMPARE("hintAreaDataReceived:" + m_pHandler->getHintAreaData().title(), expected.at(0));
        QCOMPARE("hintsAreaDataReceived:" + QString::number(m_pHandler->getHintsAreaData().size()), expected.at(1));
    } else {
        // With no signals, the hints list must stay empty too.
        QVERIFY(m_pHandler->getHintsAreaData().empty());
    }
}

QTEST_GUILESS_MAIN(TestConfigurationRefresh)
#include "tst_configurationrefresh.moc"
