/*
 * Exercises TDownloadPool end to end against a local TestHttpServer. Each test builds a
 * PoolFixture, which owns the server, a network manager wrapped for the pool, the pool itself and
 * spies on its success, failed and progress signals. The test sets server answers, submits URLs
 * and spins the event loop until enough outcomes are reported. It then checks signal counts and
 * arguments, how often the server was asked, and log lines captured by LogCapture. The cases cover
 * the concurrency limit, automatic versus client-marked finishing, queue order, retries, body
 * limits, conditional requests, the IPv4 override and the cache-busting helper. TLauncherUtils
 * holds global IPv4 settings, so init switches IPv4 mode off before every test.
 */
#include "logcapture.h"
#include "testhttpserver.h"

#include "shared/downloadpool.h"
#include "shared/launcherutils.h"
#include "shared/qnetworkaccessmanagerwrapper.h"
#include "shared/qnetworkreplywrapper.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

using korvane::test::LogCapture;
using korvane::test::TestHttpResponse;
using korvane::test::TestHttpServer;
using shared::QNetworkAccessManagerWrapper;
using shared::TDownloadPool;
using shared::TLauncherUtils;
using shared::TMilliseconds;

namespace {

// Default per-transfer time-out: 5000 ms, far above the delays the tests put into server answers
// (at most 150 ms where it is used).
constexpr TMilliseconds TIMEOUT{5000};

// Members are built in declaration order, not initializer order: the server first, then the
// manager the pool needs, then the pool, then the spies that connect to it. Destruction runs in
// reverse, so the spies and pool go before the manager and the server.
struct PoolFixture
{
    // With automaticFinishing false, a reported URL keeps its slot until MarkDownloadAsFinished is
    // called for it, as withoutAutomaticFinishingAReportedUrlKeepsItsSlot shows.
    explicit PoolFixture(int limit, bool automaticFinishing = true)
        : manager(std::make_shared<QNetworkAccessManager>()),
          pool(limit, std::make_shared<QNetworkAccessManagerWrapper>(manager), nullptr, automaticFinishing),
          succeeded(&pool, &TDownloadPool::success),
          failed(&pool, &TDownloadPool::failed),
          progress(&pool, &TDownloadPool::progress)
    { }

    QUrl url(const QString& path) const { return server.url(path); }

    // Counts outcomes of both kinds; notModified is not included, so conditionalRequest adds its
    // own spy.
    int reported() const { return static_cast<int>(succeeded.size() + failed.size()); }

    // Polls in 5 ms waits that run the event loop until at least count outcomes exist or the
    // deadline passes. It returns true even if more than count were reported, so callers that need
    // an exact number compare reported() afterwards.
    bool waitReported(int count, int timeoutMs = 10000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (reported() < count && !deadline.hasExpired()) {
            QTest::qWait(5);
        }
        return reported() >= count;
    }

    int liveReplies() const
    {
        // Runs pending deleteLater calls first, so replies already released by the pool are
        // destroyed and not counted as live.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // findChildren searches recursively, so replies and wrappers parented anywhere under the
        // manager are counted; zero means no reply object is left behind.
        return static_cast<int>(manager->findChildren<QNetworkReply*>().size() +
                                manager->findChildren<shared::QNetworkReplyWrapper*>().size());
    }

    TestHttpServer server;
    std::shared_ptr<QNetworkAccessManager> manager;
    TDownloadPool pool;
    QSignalSpy succeeded;
    QSignalSpy failed;
    QSignalSpy progress;
};

// Recovers the start order of downloads from the pool's "StartDownload: " log lines, in the order
// they were logged.
QList<QUrl> startedUrls(const LogCapture& log)
{
    QList<QUrl> urls;
    for (const auto& entry : log.matching(QStringLiteral("StartDownload: "))) {
        // The URL is taken from its QDebug form QUrl("..."): skip the 6 characters of that prefix
        // and read up to the next double quote.
        const qsizetype start = entry.message.indexOf(QStringLiteral("QUrl(\"")) + 6;
        urls.append(QUrl(entry.message.mid(start, entry.message.indexOf(QLatin1Char('"'), start) - start)));
    }
    return urls;
}

} // namespace

class DownloadPoolTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so a test that returns early with IPv4 mode on does not
    // leave it on for the next one.
    void init() { TLauncherUtils::setIpV4Mode(false); }

    void invalidUrlFailsAtOnce_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("relative") << QUrl(QStringLiteral("chunks/file.bin"));
        QTest::newRow("empty") << QUrl();
        // Port 99999 exceeds the 16-bit range, which makes the QUrl invalid
        // (preventCachingLeavesAnInvalidUrl asserts this too).
        QTest::newRow("bad port") << QUrl(QStringLiteral("http://host:99999/file"));
    }

    void invalidUrlFailsAtOnce()
    {
        QFETCH(QUrl, url);
        PoolFixture f(2);
        // Checked right after Submit with no event-loop turn: the failure is emitted
        // synchronously, and the 3 retries are never used. The spy arguments are URL, error code
        // and message.
        f.pool.Submit(url, 3, TIMEOUT);
        QCOMPARE(f.failed.size(), 1);
        QCOMPARE(f.failed.first().at(0).toUrl(), url);
        QCOMPARE(f.failed.first().at(1).value<QNetworkReply::NetworkError>(),
                 QNetworkReply::ProtocolInvalidOperationError);
        QCOMPARE(f.failed.first().at(2).toString(), QStringLiteral("Invalid URL"));
        QCOMPARE(f.pool.getNumberOfUnfinishedDownloads(), 0u);
        QVERIFY(!f.pool.IsSubmitted(url));
    }

    void onlyWebUrlsAreFetched_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("prioritized");
        // The rows cover file, ftp and data schemes, through both Submit and SubmitPrioritized.
        QTest::newRow("local file") << QUrl(QStringLiteral("file:///etc/passwd")) << false;
        QTest::newRow("standard input, prioritized") << QUrl(QStringLiteral("file:///dev/stdin")) << true;
        QTest::newRow("ftp") << QUrl(QStringLiteral("ftp://127.0.0.1/file")) << false;
        QTest::newRow("data") << QUrl(QStringLiteral("data:text/plain,x")) << true;
    }

    // The last guard: whoever submits such a URL gets a failure at once and
    // nothing is read, so a pipe cannot hold a transfer past its time-out.
    void onlyWebUrlsAreFetched()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, prioritized);
        PoolFixture f(2);
        // ignoreMessage hides the expected warning, and the test fails if that warning never
        // appears.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Refusing to fetch .+ only http and https"));
        if (prioritized) {
            f.pool.SubmitPrioritized(url, 3, TIMEOUT);
        } else {
            f.pool.Submit(url, 3, TIMEOUT);
        }
        QCOMPARE(f.failed.size(), 1);
        QCOMPARE(f.failed.first().at(0).toUrl(), url);
        QCOMPARE(f.failed.first().at(1).value<QNetworkReply::NetworkError>(), QNetworkReply::ProtocolUnknownError);
        QCOMPARE(f.failed.first().at(2).toString(), TDownloadPool::UNFETCHABLE_URL_ERROR);
        QCOMPARE(f.pool.getNumberOfUnfinishedDownloads(), 0u);
        // No reply object exists afterwards, so nothing was opened for the refused URL.
        QCOMPARE(f.liveReplies(), 0);
    }

    void resubmittingAQueuedUrlMovesIt_data()
    {
        QTest::addColumn<bool>("prioritized");
        QTest::addColumn<QStringList>("startOrder");
        // Queue a, b, c; submitting /a again moves it behind c, giving b, c, a. Prioritized moves
        // it to the front, giving a, b, c.
        QTest::newRow("submit: to the back") << false << QStringList{"/b", "/c", "/a"};
        QTest::newRow("prioritized: to the front") << true << QStringList{"/a", "/b", "/c"};
    }

    void resubmittingAQueuedUrlMovesIt()
    {
        QFETCH(bool, prioritized);
        QFETCH(QStringList, startOrder);
        // A limit of 0 keeps all three queued so the resubmission can reorder them. Manual
        // finishing makes each start wait until the previous URL is marked finished.
        PoolFixture f(0, false);
        for (const char* path : {"/a", "/b", "/c"}) {
            f.server.setResponse(path, TestHttpResponse::ok(path));
            f.pool.Submit(f.url(path), 0, TIMEOUT);
        }
        if (prioritized) {
            f.pool.SubmitPrioritized(f.url("/a"), 0, TIMEOUT);
        } else {
            f.pool.Submit(f.url("/a"), 0, TIMEOUT);
        }
        // Still three unfinished: the resubmission moved /a and did not add a second entry.
        QCOMPARE(f.pool.getNumberOfUnfinishedDownloads(), 3u);
        QCOMPARE(f.pool.GetActiveDownloads(), 0);

        // Raising the limit starts the head of the queue synchronously, which the first loop pass
        // checks at once.
        f.pool.SetMaxConcurrentDownloads(1);
        for (const QString& path : startOrder) {
            QVERIFY(f.pool.IsInActiveDownloads(f.url(path)));
            QCOMPARE(f.pool.GetActiveDownloads(), 1);
            // The spies accumulate, so after the k-th path in startOrder, k outcomes have been
            // reported.
            QVERIFY(f.waitReported(static_cast<int>(startOrder.indexOf(path)) + 1));
            QCOMPARE(f.succeeded.last().at(0).toUrl(), f.url(path));
            // Freeing the slot starts the next queued URL synchronously, ready for the next
            // iteration's IsInActiveDownloads check.
            f.pool.MarkDownloadAsFinished(f.url(path));
        }
        QCOMPARE(f.pool.getNumberOfUnfinishedDownloads(), 0u);
    }

    void resubmittingAnActiveUrlIsIgnored()
    {
        PoolFixture f(2);
        TestHttpResponse slow = TestHttpResponse::ok("body");
        // The 100 ms header delay keeps /a active while it is submitted twice more.
        slow.delayBeforeHeadersMs = 100;
        f.server.setResponse("/a", slow);
        f.pool.Submit(f.url("/a"), 0, TIMEOUT);
        f.pool.Submit(f.url("/a"), 0, TIMEOUT);
        f.pool.SubmitPrioritized(f.url("/a"), 0, TIMEOUT);
        QCOMPARE(f.pool.getNumberOfUnfinishedDownloads(), 1u);
        QVERIFY(f.waitReported(1));
        // An extra 150 ms after the first report gives any duplicate transfer time to report or
        // reach the server.
        QTest::qWait(150);
        QCOMPARE(f.reported(), 1);
        QCOMPARE(f.server.requestCount("/a"), 1);
    }

    void limitOfTwoStartsInSubmissionOrder_data()
    {
        QTest::addColumn<bool>("automaticFinishing");
        QTest::newRow("automatic finishing") << true;
        QTest::newRow("marked finished by the client") << false;
    }

    void limitOfTwoStartsInSubmissionOrder()
    {
        QFETCH(bool, automaticFinishing);
        LogCapture log;
        PoolFixture f(2, automaticFinishing);
        QList<QUrl> urls;
        for (int i = 0; i < 5; ++i) {
            TestHttpResponse answer = TestHttpResponse::ok(QByteArray::number(i));
            // A 20 ms delay keeps each transfer active long enough for the limit to matter.
            answer.delayBeforeHeadersMs = 20;
            f.server.setResponse(QStringLiteral("/f%1").arg(i), answer);
            urls.append(f.url(QStringLiteral("/f%1").arg(i)));
        }
        int mostActive = 0;
        // At each success, the lambda samples the active count, so mostActive is the highest count
        // seen at report time.
        connect(&f.pool, &TDownloadPool::success, this, [&](const QUrl& url) {
            mostActive = std::max(mostActive, f.pool.GetActiveDownloads());
            if (!automaticFinishing) {
                // In client mode a reported URL must still hold its slot until it is marked
                // finished.
                QVERIFY(f.pool.IsInActiveDownloads(url));
                // The 10 ms delay lets other events run between the report and the release. Using
                // the pool as context drops the timer if the pool is gone.
                QTimer::singleShot(10, &f.pool, [&f, url] {
                    f.pool.MarkDownloadAsFinished(url);
                    // The repeated mark must not free a second slot, which would let a third
                    // transfer run and push mostActive above 2.
                    f.pool.MarkDownloadAsFinished(url);
                });
            }
        });
        for (const QUrl& url : urls) {
            f.pool.Submit(url, 0, TIMEOUT);
        }
        // Right after the five Submit calls, two have started synchronously. The unfinished count
        // covers both active and queued URLs.
        QCOMPARE(f.pool.GetActiveDownloads(), 2);
        QCOMPARE(f.pool.getNumberOfUnfinishedDownloads(), 5u);
        QVERIFY(f.waitReported(5));
        QCOMPARE(f.failed.size(), 0);
        QCOMPARE(startedUrls(log), urls);
        QVERIFY(mostActive <= 2);
        // QTRY because, in client mode, the last URL is marked finished 10 ms after its success.
        QTRY_COMPARE(f.pool.getNumberOfUnfinishedDownloads(), 0u);
        for (const auto& entry : log.matching(QStringLiteral("StartDownload: "))) {
            // Every start line must come from the pool's source, in the default category and at
            // info level.
            QCOMPARE(entry.file, QStringLiteral("launcher/src/shared/downloadpool"));
            QCOMPARE(entry.category, QStringLiteral("default"));
            QCOMPARE(entry.type, QtInfoMsg);
        }
    }

    // Ten slots, one host: Qt sends six requests to a host at once and would
    // hold the other four, their time-out running, until a connection is free.
    // Each answer takes well within the time-out, two in a row do not.
    void transfersBeyondSixPerHostWaitInThePool_data()
    {
        QTest::addColumn<bool>("automaticFinishing");
        QTest::newRow("automatic finishing") << true;
        QTest::newRow("marked finished by the client") << false;
    }

    // Each answer takes 700 ms against a 1200 ms time-out. A request Qt held back behind another
    // would need about 1400 ms and time out, so every success shows that the pool, not Qt, queued
    // the extra four.
    void transfersBeyondSixPerHostWaitInThePool()
    {
        QFETCH(bool, automaticFinishing);
        PoolFixture f(10, automaticFinishing);
        if (!automaticFinishing) {
            // In client mode, each success frees its slot at once so the queued transfers can
            // follow.
            connect(&f.pool, &TDownloadPool::success, &f.pool,
                    [&f](const QUrl& url) { f.pool.MarkDownloadAsFinished(url); });
        }
        for (int i = 0; i < 10; ++i) {
            TestHttpResponse slow = TestHttpResponse::ok(QByteArray::number(i));
            slow.delayBeforeHeadersMs = 700;
            f.server.setResponse(QStringLiteral("/f%1").arg(i), slow);
            f.pool.Submit(f.url(QStringLiteral("/f%1").arg(i)), 0, TMilliseconds(1200));
        }
        // Although the limit is 10, active transfers to one host stop at the pool's per-host cap.
        QCOMPARE(f.pool.GetActiveDownloads(), TDownloadPool::MAX_TRANSFERS_PER_HOST);
        QVERIFY(f.waitReported(10));
        QCOMPARE(f.failed.size(), 0);
        // Exactly one request per URL: no attempt timed out and was retried.
        QCOMPARE(f.server.totalRequestCount(), 10);
    }

    void withoutAutomaticFinishingAReportedUrlKeepsItsSlot()
    {
        // One slot with manual finishing: /b can only start once /a is marked finished.
        PoolFixture f(1, false);
        f.server.setResponse("/a", TestHttpResponse::ok("a"));
        f.server.setResponse("/b", TestHttpResponse::ok("b"));
        f.pool.Submit(f.url("/a"), 0, TIMEOUT);
        f.pool.Submit(f.url("/b"), 0, TIMEOUT);
        QVERIFY(f.waitReported(1));
        // The 50 ms pause shows that the report alone does not free the slot: /b is never
        // requested.
        QTest::qWait(50);
        QCOMPARE(f.reported(), 1);
        QCOMPARE(f.pool.GetActiveDownloads(), 1);
        QVERIFY(f.pool.IsInActiveDownloads(f.url("/a")));
        QCOMPARE(f.server.requestCount("/b"), 0);
        // Marking /a finished starts /b synchronously.
        f.pool.MarkDownloadAsFinished(f.url("/a"));
        QVERIFY(f.pool.IsInActiveDownloads(f.url("/b")));
        // A second mark for /a, already released, must leave /b's slot alone and the active count
        // at 1.
        f.pool.MarkDownloadAsFinished(f.url("/a"));
        QCOMPARE(f.pool.GetActiveDownloads(), 1);
        QVERIFY(f.waitReported(2));
    }

    void limitZeroWaitsUntilRaised()
    {
        PoolFixture f(0);
        for (int i = 0; i < 5; ++i) {
            f.server.setResponse(QStringLiteral("/f%1").arg(i), TestHttpResponse::ok("x"));
            f.pool.Submit(f.url(QStringLiteral("/f%1").arg(i)), 0, TIMEOUT);
        }
        // Setting 0 again starts nothing and keeps all five queued.
        f.pool.SetMaxConcurrentDownloads(0);
        QCOMPARE(f.pool.GetMaxConcurrentDownloads(), 0);
        QCOMPARE(f.pool.GetActiveDownloads(), 0);
        QCOMPARE(f.pool.getNumberOfUnfinishedDownloads(), 5u);
        // Raising the limit to 3 starts three at once. All five still count as unfinished: 3
        // active plus 2 queued.
        f.pool.SetMaxConcurrentDownloads(3);
        QCOMPARE(f.pool.GetActiveDownloads(), 3);
        QCOMPARE(f.pool.getNumberOfUnfinishedDownloads(), 5u);
        QVERIFY(f.waitReported(5));
        QCOMPARE(f.succeeded.size(), 5);
    }

    void failingUrlIsRetriedThenReportedOnce_data()
    {
        QTest::addColumn<int>("retries");
        QTest::addColumn<int>("status");
        QTest::addColumn<QNetworkReply::NetworkError>("error");
        // Each row gives retries, HTTP status and the Qt error expected in the single failed
        // signal.
        QTest::newRow("no retry") << 0 << 500 << QNetworkReply::InternalServerError;
        QTest::newRow("two retries") << 2 << 404 << QNetworkReply::ContentNotFoundError;
        QTest::newRow("unanswered authentication") << 1 << 401 << QNetworkReply::AuthenticationRequiredError;
    }

    // A request count of retries + 1 and a log count of retries show that each retry made exactly
    // one new attempt. For example, 2 retries give 3 requests and 2 "Retry download in" lines.
    void failingUrlIsRetriedThenReportedOnce()
    {
        QFETCH(int, retries);
        QFETCH(int, status);
        QFETCH(QNetworkReply::NetworkError, error);
        LogCapture log;
        PoolFixture f(2);
        f.server.setResponse(
            "/bad", TestHttpResponse::withStatus(status, "no").withHeader("WWW-Authenticate", "Basic realm=\"x\""));
        f.pool.Submit(f.url("/bad"), retries, TIMEOUT);
        QVERIFY(f.waitReported(1));
        // The 50 ms wait after the report catches a second, duplicate failure.
        QTest::qWait(50);
        QCOMPARE(f.failed.size(), 1);
        QCOMPARE(f.succeeded.size(), 0);
        QCOMPARE(f.failed.first().at(1).value<QNetworkReply::NetworkError>(), error);
        QCOMPARE(f.server.requestCount("/bad"), retries + 1);
        QCOMPARE(log.count(QStringLiteral("Retry download in")), retries);
        QCOMPARE(f.pool.getNumberOfUnfinishedDownloads(), 0u);
    }

    void bodyCutShortIsNeverASuccess()
    {
        PoolFixture f(2);
        // The answer declares a 2 MiB body, but the server closes after 1 MiB, so each body
        // arrives cut short.
        TestHttpResponse cut = TestHttpResponse::ok(QByteArray(2 * 1024 * 1024, 'c'));
        cut.closeAfterBytes = 1024 * 1024;
        f.server.setResponse("/cut", cut);
        for (int i = 0; i < 4; ++i) {
            // The query makes four distinct URLs for the pool while the server answers them all
            // with the /cut response. With 0 retries, each fails once.
            f.pool.Submit(f.url(QStringLiteral("/cut?n=%1").arg(i)), 0, TIMEOUT);
        }
        QVERIFY(f.waitReported(4));
        QCOMPARE(f.succeeded.size(), 0);
        QCOMPARE(f.failed.size(), 4);
    }

    void endlessBodiesHoldUpNoOtherTransfer_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::newRow("until the connection closes") << false;
        QTest::newRow("in HTTP chunks") << true;
    }

    // Bodies without a length that never end, from a server as fast as the
    // loopback: each attempt is stopped at the body limit, and neither the
    // streams nor the stopped attempts may hold up the retries or a healthy
    // transfer (Qt's network thread used to read on and on in one go, never
    // returning to its event loop, so nothing else got through). Qt reads
    // chunked bodies in a loop of their own; the healthy one is chunked there too.
    void endlessBodiesHoldUpNoOtherTransfer()
    {
        QFETCH(bool, chunked);
        // A pool limit of 7 equals the six endless transfers plus the healthy one.
        PoolFixture f(7);
        TestHttpResponse endless = TestHttpResponse::ok(QByteArray(64 * 1024, 'e'));
        // 8 << 30 is 8,589,934,592 bytes to stream, far beyond the 1000-byte limit, so only the
        // limit ends an attempt.
        endless.streamBytes = qint64(8) << 30;
        endless.chunked = chunked;
        constexpr int ENDLESS = 6;
        constexpr int RETRIES = 5;
        // Every attempt must reach the server to be counted: on a loaded machine
        // the server (streaming in this process) may take seconds to accept one,
        // which a short transfer timeout would count as a try that never arrived.
        const TMilliseconds patience(10000);
        for (int i = 0; i < ENDLESS; ++i) {
            f.server.setResponse(QStringLiteral("/endless%1").arg(i), endless);
            // Each endless URL gets 5 retries, so 6 attempts: 36 stopped attempts in all must pass
            // before the last failure.
            f.pool.Submit(f.url(QStringLiteral("/endless%1").arg(i)), RETRIES, patience,
                          shared::TTransferLimits::withMaxBodyBytes(1000));
        }
        const QByteArray healthy(256 * 1024, 'h');
        TestHttpResponse healthyAnswer = TestHttpResponse::ok(healthy);
        healthyAnswer.chunked = chunked;
        f.server.setResponse("/healthy", healthyAnswer);
        f.pool.Submit(f.url("/healthy"), 0, patience);

        // Seven outcomes: six failures and the healthy success. The 60 s wait covers all 36
        // endless attempts on a slow machine.
        QVERIFY(f.waitReported(ENDLESS + 1, 60000));
        QCOMPARE(f.succeeded.size(), 1);
        QCOMPARE(f.succeeded.first().at(1).toByteArray(), healthy);
        for (int i = 0; i < ENDLESS; ++i) {
            QCOMPARE(f.server.requestCount(QStringLiteral("/endless%1").arg(i)), RETRIES + 1);
        }
        // Every failure must come from the body limit, with the limit quoted in the message, and
        // not from a time-out.
        for (const auto& failure : std::as_const(f.failed)) {
            QCOMPARE(failure.at(1).value<QNetworkReply::NetworkError>(), QNetworkReply::UnknownContentError);
            QCOMPARE(failure.at(2).toString(), QStringLiteral("Reply body exceeds the 1000 bytes expected"));
        }
    }

    void compressedBodyIsBoundedUnpacked_data()
    {
        QTest::addColumn<int>("unpackedBytes");
        QTest::addColumn<bool>("taken");
        // Both rows are measured against a 200 KiB (204800-byte) limit: 150 KiB unpacked fits and
        // 300 KiB does not.
        QTest::newRow("unpacks within the limit") << 150 * 1024 << true;
        QTest::newRow("unpacks beyond the limit") << 300 * 1024 << false;
    }

    // The limit holds for what the body unpacks to, not for what crossed the
    // wire: hexadecimal text packs to about half, far below the ratio at which
    // Qt itself gives up.
    void compressedBodyIsBoundedUnpacked()
    {
        QFETCH(int, unpackedBytes);
        QFETCH(bool, taken);
        QByteArray text;
        // Each SHA-256 hash adds 64 hex characters. The loop overshoots by at most one hash, then
        // truncation trims the text to the exact size.
        for (int i = 0; text.size() < unpackedBytes; ++i) {
            text += QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha256).toHex();
        }
        text.truncate(unpackedBytes);
        // qCompress gives a zlib stream behind a 4-byte length: the zlib stream is HTTP's "deflate".
        const QByteArray packed = qCompress(text, 9).mid(4);
        // The packed body is under the limit in both rows, so only its unpacked size can decide
        // the outcome.
        QVERIFY(packed.size() < 200 * 1024);
        PoolFixture f(1);
        f.server.setResponse("/packed", TestHttpResponse::ok(packed).withHeader("Content-Encoding", "deflate"));
        f.pool.Submit(f.url("/packed"), 0, TIMEOUT, shared::TTransferLimits::withMaxBodyBytes(200 * 1024));
        QVERIFY(f.waitReported(1));
        if (taken) {
            QCOMPARE(f.succeeded.size(), 1);
            QCOMPARE(f.succeeded.first().at(1).toByteArray(), text);
        } else {
            QCOMPARE(f.failed.size(), 1);
            QCOMPARE(f.failed.first().at(2).toString(), QStringLiteral("Reply body exceeds the 204800 bytes expected"));
        }
    }

    void conditionalRequest_data()
    {
        QTest::addColumn<bool>("withValidators"); // submitted with the validators of a copy held
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("outcome"); // success, notModified or failed
        // Each row gives whether validators are sent, the status the server returns and which of
        // the three signals must fire.
        QTest::newRow("held, unchanged") << true << 304 << "notModified";
        QTest::newRow("held, changed") << true << 200 << "success";
        QTest::newRow("nothing held, 304 anyway") << false << 304 << "failed";
    }

    // A 304 never passes as an empty success: it is news only about a copy the
    // request named.
    void conditionalRequest()
    {
        QFETCH(bool, withValidators);
        QFETCH(int, status);
        QFETCH(QString, outcome);
        PoolFixture f(1);
        // notModified and validatorsReceived are pool signals the fixture does not watch, so this
        // test spies on them itself.
        QSignalSpy notModified(&f.pool, &TDownloadPool::notModified);
        QSignalSpy validators(&f.pool, &TDownloadPool::validatorsReceived);
        f.server.setResponse("/doc",
                             TestHttpResponse::withStatus(status, status == 200 ? "new" : "")
                                 .withHeader("ETag", "\"b\"")
                                 .withHeader("Last-Modified", "Sun, 13 Dec 2026 23:00:00 GMT"));
        shared::THttpValidators held;
        if (withValidators) {
            held = {"\"a\"", "Sun, 13 Dec 2026 22:00:00 GMT"};
        }
        // The empty braces pass default transfer limits. The held entity tag and date must arrive
        // as If-None-Match and If-Modified-Since, as checked below.
        f.pool.submitWithValidators(f.url("/doc"), 0, TIMEOUT, {}, held);
        // QTRY because the single outcome may come through any of three signals.
        QTRY_COMPARE(f.reported() + notModified.size(), 1);
        QCOMPARE(f.server.requests("/doc").first().header("If-None-Match"), held.entityTag);
        QCOMPARE(f.server.requests("/doc").first().header("If-Modified-Since"), held.lastModified);
        QCOMPARE(notModified.size(), outcome == "notModified" ? 1 : 0);
        QCOMPARE(f.succeeded.size(), outcome == "success" ? 1 : 0);
        QCOMPARE(f.failed.size(), outcome == "failed" ? 1 : 0);
        if (outcome == "success") {
            QCOMPARE(validators.size(), 1);
            // A 200 passes on the server's new validators, here ETag "b", alongside the new body.
            QCOMPARE(validators.first().at(1).value<shared::THttpValidators>().entityTag, QByteArray("\"b\""));
            QCOMPARE(f.succeeded.first().at(1).toByteArray(), QByteArray("new"));
        }
        if (outcome == "failed") {
            // A 304 to a request that named no copy is reported as a protocol failure, not as an
            // empty body.
            QCOMPARE(f.failed.first().at(1).value<QNetworkReply::NetworkError>(), QNetworkReply::ProtocolFailure);
        }
    }

    void redirectIsFollowed()
    {
        PoolFixture f(2);
        f.server.setResponse("/moved", TestHttpResponse::withStatus(302).withHeader("Location", "/target"));
        f.server.setResponse("/target", TestHttpResponse::ok("arrived"));
        f.pool.Submit(f.url("/moved"), 0, TIMEOUT);
        QVERIFY(f.waitReported(1));
        QCOMPARE(f.succeeded.size(), 1);
        // The success is reported under the submitted URL, not the redirect target, while the body
        // comes from /target.
        QCOMPARE(f.succeeded.first().at(0).toUrl(), f.url("/moved"));
        QCOMPARE(f.succeeded.first().at(1).toByteArray(), QByteArray("arrived"));
    }

    void markingFinishedDuringThePauseSkipsTheRetry()
    {
        LogCapture log;
        // Manual finishing plus 3 retries on a 503: the client can withdraw the URL while a retry
        // waits.
        PoolFixture f(2, false);
        f.server.setResponse("/bad", TestHttpResponse::withStatus(503));
        f.pool.Submit(f.url("/bad"), 3, TIMEOUT);
        // Waits until the first failure has scheduled a retry, so the mark lands during the pause.
        QTRY_COMPARE(log.count(QStringLiteral("Retry download in")), 1);
        f.pool.MarkDownloadAsFinished(f.url("/bad"));
        // The pending retry must be dropped and logged with the URL, with no failed signal and no
        // second request.
        QTRY_COMPARE(log.count(QStringLiteral("skipped")), 1);
        QVERIFY(log.matching(QStringLiteral("skipped")).first().message.contains(f.url("/bad").toString()));
        QTest::qWait(50);
        QCOMPARE(f.reported(), 0);
        QCOMPARE(f.server.requestCount("/bad"), 1);
        QCOMPARE(f.pool.getNumberOfUnfinishedDownloads(), 0u);
    }

    void progressRestartsAfterARetry()
    {
        PoolFixture f(2);
        const QByteArray body(4 * 1024 * 1024, 'p');
        TestHttpResponse broken = TestHttpResponse::ok(body);
        // First answer: 1 MiB, a 200 ms stall, then the connection closes, so progress rises and
        // the attempt fails.
        broken.stallAfterBytes = 1024 * 1024;
        broken.stallMs = 200;
        broken.closeAfterBytes = 1024 * 1024;
        // Second answer: the full 4 MiB. Its early pauses let low progress counts through before
        // the end.
        TestHttpResponse stalling = TestHttpResponse::ok(body);
        // Qt throttles progress signals; pauses let the early counts through.
        stalling.delayBeforeHeadersMs = 150;
        stalling.stallAfterBytes = 256 * 1024;
        stalling.stallMs = 150;
        // The two answers are served in order, one per request, so retry 1 gets the complete body.
        f.server.setResponses("/p", {broken, stalling});
        f.pool.Submit(f.url("/p"), 1, TIMEOUT);
        QVERIFY(f.waitReported(1));
        QCOMPARE(f.succeeded.size(), 1);
        QCOMPARE(f.succeeded.first().at(1).toByteArray().size(), body.size());
        QList<qint64> received;
        for (const auto& signal : std::as_const(f.progress)) {
            QCOMPARE(signal.at(0).toUrl(), f.url("/p"));
            received.append(signal.at(1).toLongLong());
        }
        QCOMPARE(received.last(), body.size());
        // Looks for a progress count lower than the one before it, for example 1048576 followed by
        // 262144, which shows counting restarted with the retry.
        const auto restart = std::adjacent_find(received.cbegin(), received.cend(),
                                                [](qint64 before, qint64 after) { return after < before; });
        QVERIFY2(restart != received.cend(), "progress never started again from a lower count");
    }

    void ipv4OverrideAlternatesAndKeepsTheSubmittedUrl()
    {
        // A listening local socket is used as the probe target, so the IPv4 probe finds something
        // to connect to.
        QTcpServer probeListener;
        QVERIFY(probeListener.listen(QHostAddress::LocalHost));
        TLauncherUtils::setIpV4Mode(true);
        TLauncherUtils::resetProbeCache();
        TLauncherUtils::setProbeTargets({{QStringLiteral("127.0.0.1"), probeListener.serverPort()}});
        // The interface source reports a single IPv4 address, so the pool sees only IPv4 on this
        // machine.
        TLauncherUtils::setInterfaceAddressSource([] { return QList<QHostAddress>{QHostAddress("192.0.2.10")}; });

        PoolFixture f(2);
        // The 500 with a 4 KiB body forces one retry, so two attempts can be compared.
        f.server.setResponses(
            "/v4", {TestHttpResponse::withStatus(500, QByteArray(4096, 'e')), TestHttpResponse::ok("via host name")});
        QUrl url(QStringLiteral("http://localhost:%1/v4").arg(f.server.port()));
        f.pool.Submit(url, 1, TIMEOUT);
        QVERIFY(f.waitReported(1));
        // Global settings are restored right after the wait and before any check, so a failing
        // comparison below leaves nothing changed; init restores only IPv4 mode.
        TLauncherUtils::setIpV4Mode(false);
        TLauncherUtils::setInterfaceAddressSource({});
        TLauncherUtils::setProbeTargets(TLauncherUtils::defaultProbeTargets());
        TLauncherUtils::resetProbeCache();

        QCOMPARE(f.succeeded.size(), 1);
        QCOMPARE(f.succeeded.first().at(0).toUrl(), url);
        const auto requests = f.server.requests("/v4");
        QCOMPARE(requests.size(), 2);
        // The two attempts carry different Host headers: the first without a port, the retry as
        // the submitted host name with its port.
        QCOMPARE(requests.at(0).header("Host"), QByteArray("localhost"));
        QCOMPARE(requests.at(1).header("Host"), QByteArray("localhost:") + QByteArray::number(f.server.port()));
        QVERIFY(!f.progress.isEmpty());
        for (const auto& signal : std::as_const(f.progress)) {
            // Progress is reported under the submitted URL on every attempt.
            QCOMPARE(signal.at(0).toUrl(), url);
        }
    }

    void noReplyOutlivesItsDownload_data()
    {
        QTest::addColumn<bool>("automaticFinishing");
        QTest::newRow("automatic finishing") << true;
        QTest::newRow("marked finished by the client") << false;
    }

    void noReplyOutlivesItsDownload()
    {
        QFETCH(bool, automaticFinishing);
        // 38 URLs through 4 slots, with one retry each: 30 succeed at once, 4 flaky ones fail once
        // then succeed, and 4 bad ones fail twice.
        PoolFixture f(4, automaticFinishing);
        f.server.setResponse("/ok", TestHttpResponse::ok(QByteArray(64 * 1024, 'o')));
        f.server.setResponses("/flaky", {TestHttpResponse::withStatus(500), TestHttpResponse::ok("late")});
        f.server.setResponse("/bad", TestHttpResponse::withStatus(500));
        if (!automaticFinishing) {
            connect(&f.pool, &TDownloadPool::success, &f.pool, &TDownloadPool::MarkDownloadAsFinished);
            connect(&f.pool, &TDownloadPool::failed, &f.pool,
                    [&f](const QUrl& url) { f.pool.MarkDownloadAsFinished(url); });
        }
        constexpr int COUNT = 30;
        for (int i = 0; i < COUNT; ++i) {
            f.pool.Submit(f.url(QStringLiteral("/ok?n=%1").arg(i)), 1, TIMEOUT);
        }
        for (int i = 0; i < 4; ++i) {
            f.pool.Submit(f.url(QStringLiteral("/flaky?n=%1").arg(i)), 1, TIMEOUT);
            f.pool.Submit(f.url(QStringLiteral("/bad?n=%1").arg(i)), 1, TIMEOUT);
        }
        QVERIFY(f.waitReported(COUNT + 8));
        QCOMPARE(f.succeeded.size(), COUNT + 4);
        // Four bad URLs with one retry each give 8 requests to /bad.
        QCOMPARE(f.server.requestCount("/bad"), 8);
        QCOMPARE(f.pool.getNumberOfUnfinishedDownloads(), 0u);
        // QTRY because released replies may be deleted through deferred deletion only after the
        // last report.
        QTRY_COMPARE(f.liveReplies(), 0);
    }

    void preventCachingAppendsARandomItem_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QStringList>("keysBefore");
        // keysBefore lists the query keys already present, which must stay in place and in order.
        QTest::newRow("no query") << QUrl("https://cdn.example/manifest.json") << QStringList{};
        QTest::newRow("one item") << QUrl("https://cdn.example/manifest.json?build=7") << QStringList{"build"};
    }

    // The helper must append one "nocache" item of 32 letters or digits, keep the existing items
    // and the rest of the URL, and give a different value on each call.
    void preventCachingAppendsARandomItem()
    {
        QFETCH(QUrl, url);
        QFETCH(QStringList, keysBefore);
        const QUrl changed = shared::PreventCachingWithRandomGetParameter(url);
        const auto items = QUrlQuery(changed).queryItems();
        QCOMPARE(items.size(), keysBefore.size() + 1);
        for (qsizetype i = 0; i < keysBefore.size(); ++i) {
            QCOMPARE(items.at(i).first, keysBefore.at(i));
        }
        QCOMPARE(items.last().first, QStringLiteral("nocache"));
        static const QRegularExpression VALUE(QStringLiteral("^[A-Za-z0-9]{32}$"));
        QVERIFY(VALUE.match(items.last().second).hasMatch());
        QVERIFY(shared::PreventCachingWithRandomGetParameter(url) != changed);
        QCOMPARE(changed.adjusted(QUrl::RemoveQuery), url.adjusted(QUrl::RemoveQuery));
    }

    void preventCachingLeavesAnInvalidUrl()
    {
        const QUrl invalid(QStringLiteral("http://host:99999/x"));
        QVERIFY(!invalid.isValid());
        // An invalid URL comes back unchanged, with no query item added.
        QCOMPARE(shared::PreventCachingWithRandomGetParameter(invalid).toString(), invalid.toString());
    }
};

// Runs the tests under a QCoreApplication, which gives the network code and QTest waits an event
// loop without a GUI.
QTEST_GUILESS_MAIN(DownloadPoolTest)
#include "tst_downloadpool.moc"
