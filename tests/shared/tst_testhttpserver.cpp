#include "testhttpserver.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

using korvane::test::TestHttpResponse;
using korvane::test::TestHttpServer;

// The server every network test leans on: checked against Qt's own client.
class TestHttpServerTest : public QObject
{
    Q_OBJECT

private:
    QNetworkReply* finishedReply(QNetworkReply* reply, int timeoutMs = 5000)
    {
        if (!reply->isFinished()) {
            QSignalSpy finished(reply, &QNetworkReply::finished);
            finished.wait(timeoutMs);
        }
        return reply;
    }

private slots:
    void scriptedAnswersAndRecords()
    {
        TestHttpServer server;
        TestHttpResponse answer = TestHttpResponse::ok("hello");
        answer.withHeader("X-Test", "yes");
        server.setResponses("/a", {TestHttpResponse::withStatus(503), answer});
        QNetworkAccessManager manager;

        std::unique_ptr<QNetworkReply> first(finishedReply(manager.get(QNetworkRequest(server.url("/a?x=1")))));
        QCOMPARE(first->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 503);
        std::unique_ptr<QNetworkReply> second(finishedReply(manager.get(QNetworkRequest(server.url("/a")))));
        QCOMPARE(second->error(), QNetworkReply::NoError);
        QCOMPARE(second->readAll(), QByteArray("hello"));
        QCOMPARE(second->rawHeader("X-Test"), QByteArray("yes"));
        std::unique_ptr<QNetworkReply> third(finishedReply(manager.get(QNetworkRequest(server.url("/a")))));
        QCOMPARE(third->readAll(), QByteArray("hello"));

        QNetworkRequest post(server.url("/upload"));
        post.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        std::unique_ptr<QNetworkReply> posted(finishedReply(manager.post(post, QByteArray("{\"k\":1}"))));
        QCOMPARE(posted->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);

        QCOMPARE(server.requestCount("/a"), 3);
        QCOMPARE(server.requests("/a").first().target, QByteArray("/a?x=1"));
        QCOMPARE(server.requests("/upload").first().method, QByteArray("POST"));
        QCOMPARE(server.requests("/upload").first().body, QByteArray("{\"k\":1}"));
        QCOMPARE(server.requests("/upload").first().header("content-type"), QByteArray("application/json"));
        QCOMPARE(server.connectionCount(), 1); // keep-alive
    }

    void largeBodiesOverParallelConnections()
    {
        TestHttpServer server;
        QByteArray body(4 * 1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < body.size(); ++i) {
            body[i] = static_cast<char>(i * 7 + i / 4096);
        }
        server.setResponse("/big", TestHttpResponse::ok(body));
        QNetworkAccessManager manager;
        std::vector<std::unique_ptr<QNetworkReply>> replies;
        for (int i = 0; i < 12; ++i) {
            replies.emplace_back(manager.get(QNetworkRequest(server.url(QStringLiteral("/big?n=%1").arg(i)))));
        }
        for (auto& reply : replies) {
            finishedReply(reply.get(), 20000);
            QCOMPARE(reply->error(), QNetworkReply::NoError);
            QCOMPARE(reply->readAll(), body);
        }
        QCOMPARE(server.requestCount("/big"), 12);
        QVERIFY(server.connectionCount() > 1);
    }

    void delayStallAndCut()
    {
        TestHttpServer server;
        TestHttpResponse delayed = TestHttpResponse::ok("late");
        delayed.delayBeforeHeadersMs = 150;
        TestHttpResponse stalled = TestHttpResponse::ok(QByteArray(200000, 's'));
        stalled.stallAfterBytes = 100000;
        stalled.stallMs = 150;
        TestHttpResponse cut = TestHttpResponse::ok(QByteArray(1000, 'c'));
        cut.closeAfterBytes = 10;
        server.setResponse("/delayed", delayed);
        server.setResponse("/stalled", stalled);
        server.setResponse("/cut", cut);
        QNetworkAccessManager manager;

        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<QNetworkReply> late(finishedReply(manager.get(QNetworkRequest(server.url("/delayed")))));
        QVERIFY(timer.elapsed() >= 140);
        QCOMPARE(late->readAll(), QByteArray("late"));

        QTcpSocket raw;
        raw.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(raw.waitForConnected(2000));
        raw.write("GET /stalled HTTP/1.1\r\nHost: x\r\n\r\n");
        QByteArray received;
        timer.restart();
        while (!received.endsWith(QByteArray(100000, 's')) && raw.waitForReadyRead(1000)) {
            received += raw.readAll();
        }
        QVERIFY(!raw.waitForReadyRead(100));
        received += raw.readAll();
        QVERIFY(received.endsWith("\r\n\r\n" + QByteArray(100000, 's')));
        while (!received.endsWith(QByteArray(200000, 's')) && raw.waitForReadyRead(1000)) {
            received += raw.readAll();
        }
        QVERIFY(timer.elapsed() >= 140);
        QVERIFY(received.endsWith("\r\n\r\n" + QByteArray(200000, 's')));

        QNetworkRequest timingOut(server.url("/stalled"));
        timingOut.setTransferTimeout(50);
        std::unique_ptr<QNetworkReply> aborted(finishedReply(manager.get(timingOut)));
        QVERIFY(aborted->error() != QNetworkReply::NoError);

        std::unique_ptr<QNetworkReply> broken(finishedReply(manager.get(QNetworkRequest(server.url("/cut")))));
        QVERIFY(broken->error() != QNetworkReply::NoError);
    }

    // A reset, unlike a close, makes the peer's read fail (Qt reports both as
    // the remote host closing, so this reads from a plain socket).
    void resetAfterPartOfTheBody_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::newRow("close") << false;
        QTest::newRow("reset") << true;
    }

    void resetAfterPartOfTheBody()
    {
        QFETCH(bool, reset);
        TestHttpServer server;
        TestHttpResponse answer = TestHttpResponse::ok(QByteArray(1000, 'r'));
        answer.closeAfterBytes = 10;
        answer.reset = reset;
        server.setResponse("/cut", answer);

        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(socket >= 0);
        const timeval patience{5, 0};
        ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(server.port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const QByteArray request = "GET /cut HTTP/1.1\r\nHost: x\r\n\r\n";
        QCOMPARE(::send(socket, request.constData(), size_t(request.size()), 0), ssize_t(request.size()));
        char buffer[4096];
        ssize_t received = 0;
        do {
            received = ::recv(socket, buffer, sizeof buffer, 0);
        } while (received > 0);
        const int error = errno;
        ::close(socket);
        if (reset) {
            QCOMPARE(received, ssize_t(-1));
            QCOMPARE(error, ECONNRESET);
        } else {
            QCOMPARE(received, ssize_t(0));
        }
    }
};

QTEST_GUILESS_MAIN(TestHttpServerTest)
#include "tst_testhttpserver.moc"
