/*
 * Tests for TJsonDocumentUploaderBase posting a JSON document through TJsonDocumentHttpPostSender
 * to a local TestHttpServer. Each test builds its own fixture, posts, waits for the finished
 * signal, and then checks the success flag, the answer document carried by the signal, and the
 * error code and message the uploader keeps. The rows cover how the HTTP status, the body and a
 * transfer failure map to that outcome.
 */
#include "testhttpserver.h"

#include "shared/jsondocumenthttppostsender.h"
#include "shared/jsondocumentuploaderbase.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

using korvane::test::TestHttpResponse;
using korvane::test::TestHttpServer;
using shared::TJsonDocumentHttpPostSender;
using shared::TJsonDocumentUploaderBase;

namespace {

// The one document every test posts; its compact JSON is what the server must receive.
const QJsonDocument SURVEY(QJsonObject{{"cpu", "x86_64"}, {"cores", 2}});

// Members are built in declaration order, so the sender exists before the uploader takes it, and
// the spy is attached before any post so it records every finished signal.
struct UploadFixture
{
    UploadFixture()
        : sender(std::make_shared<TJsonDocumentHttpPostSender>()),
          uploader(sender),
          finished(&uploader, &TJsonDocumentUploaderBase::finished)
    { }

    TestHttpServer server;
    std::shared_ptr<TJsonDocumentHttpPostSender> sender;
    TJsonDocumentUploaderBase uploader;
    QSignalSpy finished;
};

} // namespace

class JsonUploadTest : public QObject
{
    Q_OBJECT

private slots:
    void outcome_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<QString>("errorMessage");
        QTest::addColumn<bool>("answerKept");

        // Success needs status 200 and an errorCode that is missing, zero or not an integer;
        // errorMessage is ignored when the code is 0.
        QTest::newRow("accepted") << 200 << QByteArray(R"({"errorCode":0,"errorMessage":"ignored"})") << true << 0
                                  << QString() << true;
        QTest::newRow("no error code") << 200 << QByteArray(R"({"id":"a1"})") << true << 0 << QString() << true;
        QTest::newRow("array answer") << 200 << QByteArray("[1,2]") << true << 0 << QString() << true;
        QTest::newRow("error code not an integer")
            << 200 << QByteArray(R"({"errorCode":1.5})") << true << 0 << QString() << true;
        QTest::newRow("rejected") << 200 << QByteArray(R"({"errorCode":17,"errorMessage":"survey refused"})") << false
                                  << 17 << QStringLiteral("survey refused") << true;
        // -100 marks a body that is not JSON; "*" means any non-empty message, and the answer is
        // not kept.
        QTest::newRow("empty body") << 200 << QByteArray() << false << -100 << QStringLiteral("*") << false;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << false << -100 << QStringLiteral("*") << false;
        // A 500 status fails with code 0 and drops the answer even though its body is valid JSON.
        QTest::newRow("server error") << 500 << QByteArray(R"({"errorCode":3})") << false << 0 << QStringLiteral("*")
                                      << false;
    }

    void outcome()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(int, errorCode);
        QFETCH(QString, errorMessage);
        QFETCH(bool, answerKept);
        UploadFixture f;
        f.server.setResponse("/survey", TestHttpResponse::withStatus(status, body));

        f.uploader.post(f.server.url("/survey"), SURVEY);
        // Returns false if no finished signal arrives within 5000 ms.
        QVERIFY(f.finished.wait(5000));

        // The first signal argument is the success flag and the second the answer document.
        QCOMPARE(f.finished.first().at(0).toBool(), success);
        QCOMPARE(f.uploader.getErrorCode(), errorCode);
        if (errorMessage == QStringLiteral("*")) {
            QVERIFY(!f.uploader.getErrorMessage().isEmpty());
        } else {
            QCOMPARE(f.uploader.getErrorMessage(), errorMessage);
        }
        const auto answer = f.finished.first().at(1).value<QJsonDocument>();
        // When the answer is not kept, the signal carries a null QJsonDocument.
        QCOMPARE(answer, answerKept ? QJsonDocument::fromJson(body) : QJsonDocument());
    }

    // The port was briefly used by a listener and then closed, so nothing answers there; the
    // failure gets code 0 and a non-empty message.
    void unreachableServerIsATransferError()
    {
        UploadFixture f;
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        const quint16 port = closed.serverPort();
        closed.close();
        f.uploader.post(QUrl(QStringLiteral("http://127.0.0.1:%1/survey").arg(port)), SURVEY);
        QVERIFY(f.finished.wait(5000));
        QCOMPARE(f.finished.first().at(0).toBool(), false);
        QCOMPARE(f.uploader.getErrorCode(), 0);
        QVERIFY(!f.uploader.getErrorMessage().isEmpty());
    }

    void postsCompactJsonAsFormMetadata()
    {
        UploadFixture f;
        f.server.setResponse("/survey", TestHttpResponse::ok("{}"));
        f.uploader.post(f.server.url("/survey"), SURVEY);
        QVERIFY(f.finished.wait(5000));
        // The server records each request it receives under its path, so the exact bytes and
        // headers can be checked.
        const auto request = f.server.requests("/survey").first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.body, SURVEY.toJson(QJsonDocument::Compact));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("Content-Disposition"), QByteArray("form-data; name=\"metadata\""));
    }

    // The slow answer waits 200 ms before sending headers, so the second post finishes first:
    // signals arrive in finish order, and the error code and message afterwards are those of the
    // last upload to finish.
    void uploadsInFlightAreReportedAsTheyFinish()
    {
        UploadFixture f;
        TestHttpResponse slow = TestHttpResponse::ok(R"({"errorCode":5,"errorMessage":"slow one"})");
        slow.delayBeforeHeadersMs = 200;
        f.server.setResponse("/slow", slow);
        f.server.setResponse("/fast", TestHttpResponse::ok(R"({"errorCode":0})"));
        f.uploader.post(f.server.url("/slow"), SURVEY);
        f.uploader.post(f.server.url("/fast"), SURVEY);
        QTRY_COMPARE_WITH_TIMEOUT(f.finished.size(), 2, 5000);
        QCOMPARE(f.finished.at(0).at(0).toBool(), true);
        QCOMPARE(f.finished.at(1).at(0).toBool(), false);
        QCOMPARE(f.uploader.getErrorCode(), 5);
        QCOMPARE(f.uploader.getErrorMessage(), QStringLiteral("slow one"));
    }
};

QTEST_GUILESS_MAIN(JsonUploadTest)
#include "tst_jsonupload.moc"
