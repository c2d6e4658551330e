/*
 * Tests the launcher application's funnel events: each test points the application's funnel URL
 * provider at a local test HTTP server, a refused loopback port or an empty URL, then sends events
 * through sendFunnelEvent. It then polls pendingFunnelRequests until it reaches zero before
 * checking the recorded requests, captured log lines and the application settings store. init
 * clears the settings store, the shared identifier file and the URL provider before every test
 * function and data row, so identifier creation and the per-step first flags always start fresh.
 * All tests share the single TLauncherApplication built in main and reach it through
 * TLauncherApplication::Instance.
 */
#include "application/funneleventsender.h"
#include "application/launcherapplication.h"
#include "applicationfixture.h"
#include "configuration/gameclientcontract.h"
#include "configuration/launcherfilesystemhelper.h"
#include "logcapture.h"
#include "testhttpserver.h"
#include "testsupport.h"

#include <QtTest>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>

using korvane::launcher::TFunnelEventSender;
using korvane::launcher::TLauncherApplication;
using korvane::launcher::TLauncherFilesystemHelper;
using korvane::test::LogCapture;
using korvane::test::TestHttpResponse;
using korvane::test::TestHttpServer;
using korvane::test::useThrowAwayHome;

namespace gameclient = korvane::launcher::gameclient;

namespace {

// Returns an empty object when the file cannot be opened, and also when its content is not a JSON
// object, so a missing identifier file fails the comparison instead of aborting the test.
QJsonObject readJsonObject(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A loopback port with nobody listening.
QUrl refusingUrl()
{
    QTcpServer server;
    // Port 0 lets the system pick a free port; closing the server right after leaves that port
    // without a listener, so a connection to it is refused at once rather than left waiting.
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1/funnel").arg(port));
}

} // namespace

class TestFunnelEvents : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void firstEventCreatesIdentifierAndLaterEventsReuseIt();
    void failingEndpointGetsSixAttemptsAndKeepsFlag_data();
    void failingEndpointGetsSixAttemptsAndKeepsFlag();
    void eventsInFlightKeepOwnRetriesAndHoldExit();
    void accountGroupKey_data();
    void accountGroupKey();

private:
    TLauncherApplication* application() const { return TLauncherApplication::Instance; }
    void waitUntilNothingPending() const
    {
        // QTRY_ processes events while polling, which lets network replies and retry timers run;
        // 20000 ms leaves room for six attempts against a slow or refusing endpoint.
        QTRY_COMPARE_WITH_TIMEOUT(application()->pendingFunnelRequests(), 0, 20000);
    }
};

void TestFunnelEvents::init()
{
    // Removes FunnelUuid and every first flag, so the next event creates a new identifier and
    // counts as first.
    TLauncherApplication::applicationSettings()->clear();
    QFile::remove(gameclient::sharedIdentifierFilePath());
    // An empty provider resets whatever lambda the previous test installed; those lambdas capture
    // locals that no longer exist.
    application()->setFunnelUrlProvider({});
}

void TestFunnelEvents::firstEventCreatesIdentifierAndLaterEventsReuseIt()
{
    QTemporaryDir launcherFolder;
    // The extra "Other" member must not disturb reading "Key"; the request body below expects
    // exactly "group-7".
    korvane::test::writeFile(launcherFolder.filePath(QStringLiteral("Contents/Resources/accountgroup.json")),
                             R"({"Key": "group-7", "Other": 1})");
    TLauncherFilesystemHelper filesystem(launcherFolder.filePath(QStringLiteral("korvane-launcher")));
    application()->loadAccountGroupKey(filesystem);

    TestHttpServer server;
    server.setResponse(QStringLiteral("/funnel"), TestHttpResponse::ok("{\"accepted\": true}"));
    // Captures the server by reference, so the provider is only valid while this test runs; init
    // replaces it before the next one.
    application()->setFunnelUrlProvider([&] { return server.url(QStringLiteral("/funnel")); });

    LogCapture log;
    application()->sendFunnelEvent(QStringLiteral("launcher_started"), QStringLiteral("FunnelStartedFirst"));
    waitUntilNothingPending();

    const QString identifier = TLauncherApplication::applicationSettings()->value("FunnelUuid").toString();
    // The stored identifier must parse as a UUID and be kept without braces, for example
    // "1b4e...-..." rather than "{1b4e...}".
    QVERIFY(!QUuid::fromString(identifier).isNull());
    QVERIFY(!identifier.startsWith(QLatin1Char('{')));
    QCOMPARE(readJsonObject(gameclient::sharedIdentifierFilePath()),
             QJsonObject({{QStringLiteral("DeviceIdentifier"), identifier}}));
    // After a successful send the step's first flag is stored as false, although the request
    // itself carried "first": true.
    QCOMPARE(TLauncherApplication::applicationSettings()->value("FunnelStartedFirst"), QVariant(false));
    QCOMPARE(log.count(QStringLiteral("Funnel response received (Step: \"launcher_started\" ):")), 1);
    QVERIFY(log.matching(QStringLiteral("Funnel response received")).first().message.contains("accepted"));

    QCOMPARE(server.requestCount(QStringLiteral("/funnel")), 1);
    const auto firstRequest = server.requests(QStringLiteral("/funnel")).first();
    QCOMPARE(firstRequest.method, QByteArray("POST"));
    QCOMPARE(firstRequest.header("Content-Type"), QByteArray("application/json"));
    // Keys in alphabetical order with four-space indentation and a trailing newline, the layout
    // QJsonDocument::toJson gives for an indented QJsonObject.
    QCOMPARE(firstRequest.body,
             QStringLiteral("{\n"
                            "    \"accountgroupkey\": \"group-7\",\n"
                            "    \"first\": true,\n"
                            "    \"id\": \"%1\",\n"
                            "    \"step\": \"launcher_started\"\n"
                            "}\n")
                 .arg(identifier)
                 .toUtf8());

    // The shared file is written when the identifier is made, not at every event.
    QFile::remove(gameclient::sharedIdentifierFilePath());
    // The same step again now goes out with first=false, read from the stored flag;
    // download_started has no flag yet, so it is sent with first=true.
    application()->sendFunnelEvent(QStringLiteral("launcher_started"), QStringLiteral("FunnelStartedFirst"));
    application()->sendFunnelEvent(QStringLiteral("download_started"), QStringLiteral("FunnelDownloadStartedFirst"));
    waitUntilNothingPending();
    const auto requests = server.requests(QStringLiteral("/funnel"));
    // Three in total: the first request from above plus the two new ones.
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests.at(1).body, TFunnelEventSender::funnelBody("group-7", false, identifier, "launcher_started"));
    QCOMPARE(requests.at(2).body, TFunnelEventSender::funnelBody("group-7", true, identifier, "download_started"));
    // The identifier already sits in the settings, so no event recreates the deleted shared file.
    QVERIFY(!QFile::exists(gameclient::sharedIdentifierFilePath()));
}

void TestFunnelEvents::failingEndpointGetsSixAttemptsAndKeepsFlag_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::newRow("server error") << QStringLiteral("server");
    QTest::newRow("connection refused") << QStringLiteral("refused");
    // An empty string yields an empty QUrl, so the sender has no endpoint at all and every attempt
    // fails without a request.
    QTest::newRow("no funnel URL") << QString();
}

void TestFunnelEvents::failingEndpointGetsSixAttemptsAndKeepsFlag()
{
    QFETCH(QString, endpoint);
    TestHttpServer server;
    server.setResponse(QStringLiteral("/funnel"), TestHttpResponse::withStatus(503));
    const QUrl url = endpoint == "server" ? server.url(QStringLiteral("/funnel"))
        : endpoint == "refused"           ? refusingUrl()
                                          : QUrl();
    application()->setFunnelUrlProvider([url] { return url; });

    LogCapture log;
    application()->sendFunnelEvent(QStringLiteral("download_10pct"), QStringLiteral("FunnelDownload10PctFirst"));
    // The counter rises while sendFunnelEvent runs, before any reply has arrived.
    QCOMPARE(application()->pendingFunnelRequests(), 1);
    waitUntilNothingPending();

    if (endpoint == "server") {
        // Only the server row can count requests; the refused and empty-URL rows never reach it.
        QCOMPARE(server.requestCount(QStringLiteral("/funnel")), 6);
    }
    QCOMPARE(log.count(QStringLiteral("Error funnel sending (Step: \"download_10pct\" )")), 6);
    // Six attempts are one send plus five retries: each failure is logged, each of the five
    // retries announces a 25 ms wait, and the last retry reports one attempt left.
    QCOMPARE(log.count(QStringLiteral("Retrying in 25 ms... Attempts left:")), 5);
    QCOMPARE(log.count(QStringLiteral("Retrying in 25 ms... Attempts left: 1")), 1);
    const auto critical = log.matching(QStringLiteral("All retry attempts failed for Step: \"download_10pct\""));
    QCOMPARE(critical.size(), 1);
    QCOMPARE(critical.first().type, QtCriticalMsg);
    // A failed event leaves its flag unset, so the next event of that step is still sent as first.
    QVERIFY(!TLauncherApplication::applicationSettings()->contains(QStringLiteral("FunnelDownload10PctFirst")));
}

void TestFunnelEvents::eventsInFlightKeepOwnRetriesAndHoldExit()
{
    TestHttpServer server;
    // Each event gets its own path, so the server counts each one's attempts.
    // Slow answers keep both in flight past the first launch checks.
    TestHttpResponse slowFailure = TestHttpResponse::withStatus(500);
    slowFailure.delayBeforeHeadersMs = 100;
    server.setResponse(QStringLiteral("/a"), slowFailure);
    server.setResponses(QStringLiteral("/b"), {slowFailure, slowFailure, TestHttpResponse::ok("fine")});
    QStringList paths{QStringLiteral("/a"), QStringLiteral("/b")};
    // Each call to the provider takes the next path, so the first event gets /a and the second /b;
    // the per-path counts below show that retries reuse the URL fetched for the event instead of
    // asking again.
    application()->setFunnelUrlProvider([&] { return server.url(paths.takeFirst()); });

    LogCapture log;
    application()->sendFunnelEvent(QStringLiteral("download_25pct"), QStringLiteral("FunnelDownload25PctFirst"));
    application()->sendFunnelEvent(QStringLiteral("download_50pct"), QStringLiteral("FunnelDownload50PctFirst"));
    QCOMPARE(application()->pendingFunnelRequests(), 2);

    // The client has been started: the process may end only after both events'
    // last attempts.
    QTimer::singleShot(0, [&] { application()->startClientLaunchCheck(); });
    QTimer::singleShot(20000, [&] { application()->exit(99); });
    QCOMPARE(application()->exec(), 0);

    QCOMPARE(application()->pendingFunnelRequests(), 0);
    QCOMPARE(server.requestCount(QStringLiteral("/a")), 6);
    // /b fails twice and succeeds on the third attempt, so it stops after three requests while /a
    // uses all six.
    QCOMPARE(server.requestCount(QStringLiteral("/b")), 3);
    QVERIFY(log.count(QStringLiteral("Delaying exit, pending funnel requests:")) >= 1);
    QCOMPARE(log.count(QStringLiteral("All retry attempts failed for Step: \"download_25pct\"")), 1);
    // Only one event gives up; the /b event succeeded and logs no final failure.
    QCOMPARE(log.count(QStringLiteral("All retry attempts failed")), 1);
    auto settings = TLauncherApplication::applicationSettings();
    QVERIFY(!settings->contains(QStringLiteral("FunnelDownload25PctFirst")));
    // The flag of the event that finally succeeded is recorded as false; the one that never
    // succeeded stays absent.
    QCOMPARE(settings->value(QStringLiteral("FunnelDownload50PctFirst")), QVariant(false));
}

void TestFunnelEvents::accountGroupKey_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("warning");
    // The single successful row expects no warning; every other row expects an empty key and
    // exactly one warning naming its failure.
    QTest::newRow("key") << QByteArray(R"({"Key": "group-1"})") << "group-1" << QString();
    QTest::newRow("empty object") << QByteArray("{}") << QString() << "AccountGroupSetting Error: Empty";
    QTest::newRow("no key") << QByteArray(R"({"blub": "bla"})") << QString()
                            << "AccountGroupSetting Error: KeyNotExists";
    QTest::newRow("number") << QByteArray(R"({"Key": 17})") << QString() << "AccountGroupSetting Error: KeyNoString";
}

void TestFunnelEvents::accountGroupKey()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, key);
    QFETCH(QString, warning);
    LogCapture log;
    // Every error row yields an empty QString, which the QString() in its data row compares equal
    // to.
    QCOMPARE(TFunnelEventSender::accountGroupKeyFrom(QJsonDocument::fromJson(settings).object()), key);
    if (warning.isEmpty()) {
        QCOMPARE(log.count(QStringLiteral("AccountGroupSetting Error")), 0);
    } else {
        QCOMPARE(log.count(warning), 1);
        // The failures are reported as warnings, not at critical level.
        QCOMPARE(log.matching(warning).first().type, QtWarningMsg);
    }
}

int main(int argc, char** argv)
{
    // The settings store and the shared identifier file live in a throw-away home.
    QTemporaryDir home;
    // Done before the application is constructed, so the settings and the identifier file path
    // resolve inside the temporary directory.
    useThrowAwayHome(home.path());
    // Must outlive qExec: every test reaches this object through TLauncherApplication::Instance.
    TLauncherApplication application(argc, argv);
    TestFunnelEvents test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_funnelevents.moc"
