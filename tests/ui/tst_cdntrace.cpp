/*
 * Tests TCloudflareCdnTrace against a local HTTP server. It covers how trace text is parsed into a
 * summary and the fetch life cycle through a shared download pool. TraceFixture builds the server,
 * the pool and the trace, plus a spy on diagnosticsTraceReceived. In these tests that signal's
 * first argument is true on failure and false on success. The tests check which states follow each
 * start call, that repeated starts send only one request, and that the pool's other downloads
 * never reach the trace.
 */
#include "testhttpserver.h"

#include "shared/downloadpool.h"
#include "shared/qnetworkaccessmanagerwrapper.h"
#include "ui/cloudflarecdntrace.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using korvane::launcher::TCloudflareCdnTrace;
using korvane::test::TestHttpResponse;
using korvane::test::TestHttpServer;
using TraceOutput = TCloudflareCdnTrace::TDiagnosticTraceOutput;

namespace {

struct TraceFixture
{
    // An empty path gives the trace an empty QUrl, which emptyUrlFailsAtOnce relies on.
    explicit TraceFixture(const QString& path)
        : pool(std::make_shared<shared::TDownloadPool>(
              6, std::make_shared<shared::QNetworkAccessManagerWrapper>(std::make_shared<QNetworkAccessManager>()))),
          trace(path.isEmpty() ? QUrl() : server.url(path), pool, 0, shared::TMilliseconds(5000)),
          received(&trace, &TCloudflareCdnTrace::diagnosticsTraceReceived)
    { }

    // Members are constructed in declaration order. The server must come before the trace, whose
    // URL is taken from server.url(path) in the initializer list.
    TestHttpServer server;
    std::shared_ptr<shared::TDownloadPool> pool;
    TCloudflareCdnTrace trace;
    QSignalSpy received;
};

// h, visit_scheme and http are extra keys the summary ignores. Only fl, ts, colo and ip appear,
// always in the order FL, TS, COLO, IP.
const QByteArray TRACE = "fl=A\nh=cdn.example\nip=D\nts=B\nvisit_scheme=https\ncolo=C\nhttp=http/2\n";

} // namespace

class CdnTraceTest : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("trace");
        QTest::addColumn<QString>("summary");
        QTest::newRow("all keys among others") << QString::fromUtf8(TRACE) << "FL: A, TS: B, COLO: C, IP: D";
        // " FL =x" does not match because of its spaces. FL therefore comes from the
        // case-insensitive "Fl=y".
        QTest::newRow("key case ignored, spaces not") << " FL =x\nFl=y\nCOLO=z"
                                                      << "FL: y, TS: , COLO: z, IP: ";
        // A line with two equals signs leaves fl empty, while the next line still counts.
        QTest::newRow("two equals signs") << "fl=a=b\nts=1"
                                          << "FL: , TS: 1, COLO: , IP: ";
        QTest::newRow("empty value") << "fl=\nip=2"
                                     << "FL: , TS: , COLO: , IP: 2";
        // Surrounding spaces and the \r of CRLF endings are removed from values.
        QTest::newRow("values trimmed, CRLF lines") << "ip= 10.0.0.1 \r\ncolo=FRA\r\n"
                                                    << "FL: , TS: , COLO: FRA, IP: 10.0.0.1";
        QTest::newRow("later line wins") << "colo=A\ncolo=B"
                                         << "FL: , TS: , COLO: B, IP: ";
        QTest::newRow("no known keys") << "hello\nuag=Mozilla"
                                       << "FL: , TS: , COLO: , IP: ";
        QTest::newRow("empty") << ""
                               << "FL: , TS: , COLO: , IP: ";
    }

    void parse()
    {
        QFETCH(QString, trace);
        QFETCH(QString, summary);
        QCOMPARE(TraceOutput(trace).diagnosticSummary(), summary);
    }

    // The signal arrives inside the start call itself, since no wait comes before the size check.
    // It carries true, and the trace ends up failed, neither running nor finished.
    void emptyUrlFailsAtOnce()
    {
        TraceFixture f({});
        f.trace.startReceivingTraceOutput();
        QCOMPARE(f.received.size(), 1);
        QCOMPARE(f.received.first().first().toBool(), true);
        QVERIFY(f.trace.isFailed());
        QVERIFY(!f.trace.isInProgress());
        QVERIFY(!f.trace.isFinished());
    }

    // The 50 ms delay keeps the request open, so the second start call comes while it is running.
    // The third comes after it finished. Neither adds a request or a signal, as the counts of 1
    // show.
    void fetchedOnceThroughThePool()
    {
        TraceFixture f("/cdn-cgi/trace");
        TestHttpResponse answer = TestHttpResponse::ok(TRACE);
        answer.delayBeforeHeadersMs = 50;
        f.server.setResponse("/cdn-cgi/trace", answer);
        f.trace.startReceivingTraceOutput();
        QVERIFY(f.trace.isInProgress());
        f.trace.startReceivingTraceOutput();
        QVERIFY(f.received.wait(5000));
        QCOMPARE(f.received.first().first().toBool(), false);
        QVERIFY(f.trace.isFinished());
        QVERIFY(!f.trace.isInProgress());
        QCOMPARE(f.trace.traceOutput().colo(), QStringLiteral("C"));

        f.trace.startReceivingTraceOutput();
        QTest::qWait(50);
        QCOMPARE(f.server.requestCount("/cdn-cgi/trace"), 1);
        QCOMPARE(f.received.size(), 1);
    }

    // The first request gets 502 and fails. Starting again clears the failed state at once, and
    // the second queued response supplies the ip.
    void failedTraceMayStartAgain()
    {
        TraceFixture f("/trace");
        f.server.setResponses("/trace", {TestHttpResponse::withStatus(502), TestHttpResponse::ok("ip=1.2.3.4")});
        f.trace.startReceivingTraceOutput();
        QVERIFY(f.received.wait(5000));
        QCOMPARE(f.received.last().first().toBool(), true);
        QVERIFY(f.trace.isFailed());

        f.trace.startReceivingTraceOutput();
        QVERIFY(!f.trace.isFailed());
        QVERIFY(f.received.wait(5000));
        QCOMPARE(f.received.last().first().toBool(), false);
        QCOMPARE(f.trace.traceOutput().ip(), QStringLiteral("1.2.3.4"));
    }

    // The pool is shared, but its other downloads, both successful and failed, leave the trace
    // untouched. QTRY_COMPARE waits until both have reported, so the checks after it are not
    // premature.
    void otherDownloadsOfThePoolAreIgnored()
    {
        TraceFixture f("/trace");
        f.server.setResponse("/other", TestHttpResponse::ok("fl=other"));
        f.server.setResponse("/broken", TestHttpResponse::withStatus(500));
        QSignalSpy poolReports(f.pool.get(), &shared::TDownloadPool::success);
        QSignalSpy poolFailures(f.pool.get(), &shared::TDownloadPool::failed);
        f.pool->Submit(f.server.url("/other"), 0, shared::TMilliseconds(5000));
        f.pool->Submit(f.server.url("/broken"), 0, shared::TMilliseconds(5000));
        QTRY_COMPARE(poolReports.size() + poolFailures.size(), 2);
        QCOMPARE(f.received.size(), 0);
        QVERIFY(!f.trace.isFinished() && !f.trace.isFailed());
        QVERIFY(f.trace.traceOutput().fl().isEmpty());
    }
};

QTEST_GUILESS_MAIN(CdnTraceTest)
#include "tst_cdntrace.moc"
