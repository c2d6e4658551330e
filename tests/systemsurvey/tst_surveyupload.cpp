/*
 * Checks the hardware survey upload end to end against a local HTTP server. A usable endpoint and
 * a value retriever passed to submit give an uploader; the survey is then posted once as compact
 * JSON, and the server's answer decides both the finished signal and a single log line. Endpoints
 * that cannot be used make submit return nothing. An uploader built by hand with such an endpoint
 * neither queries the retriever nor sends anything. A slow retriever lets the last test drop the
 * uploader while collection is still running. It then waits for the global thread pool to empty
 * and confirms that no request reached the server.
 */
#include "fakevalueretriever.h"
#include "logcapture.h"
#include "testhttpserver.h"

#include "shared/jsondocumenthttppostsender.h"
#include "systemsurvey/systemsurveyasjsondocumentcreator.h"
#include "systemsurvey/systemsurveycreator.h"
#include "systemsurvey/systemsurveytojsonconverter.h"
#include "systemsurvey/systemsurveyuploader.h"

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using korvane::test::LogCapture;
using korvane::test::TestHttpResponse;
using korvane::test::TestHttpServer;
using systemsurvey::TSystemSurveyUploader;

namespace {

// Takes its time over the adapters, as a slow platform query would.
class SlowRetriever : public FakeValueRetriever
{
public:
    systemsurvey::TGPUInformationVector getAllGPUInformation() const override
    {
        // The sleep widens the window in which the test can reset the uploader before collection
        // ends. The fake adapters are still returned afterwards.
        QThread::msleep(300);
        return FakeValueRetriever::getAllGPUInformation();
    }
};

QByteArray expectedBody(const std::shared_ptr<FakeValueRetriever>& retriever)
{
    // Rebuilds the survey from the same retriever through the creator and the converter, in
    // compact form, so the request body can be compared byte for byte.
    return systemsurvey::TSystemSurveyToJsonConverter::convertSystemSurvey(
               systemsurvey::TSystemSurveyCreator(retriever).createSystemSurvey())
        .toJson(QJsonDocument::Compact);
}

} // namespace

class SurveyUploadTest : public QObject
{
    Q_OBJECT

private slots:
    void answer_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("logged");
        QTest::newRow("accepted") << 200 << QByteArray(R"({"errorCode":0})") << true << "Hardware survey accepted";
        // A 200 status is not enough: a non-zero errorCode means not accepted, and the log line
        // carries both the code and the message.
        QTest::newRow("rejected") << 200 << QByteArray(R"({"errorCode":17,"errorMessage":"survey refused"})") << false
                                  << "Hardware survey not accepted. Error code: 17 Error message: survey refused";
        // A 503 with an empty body has no errorCode to read, so the log reports code 0 and no
        // message.
        QTest::newRow("server error") << 503 << QByteArray() << false << "Hardware survey not accepted. Error code: 0";
    }

    // The document goes out once, as collected, and whatever the server
    // answers is only written to the log.
    void answer()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        QFETCH(QString, logged);
        TestHttpServer server;
        server.setResponse("/survey", TestHttpResponse::withStatus(status, body));
        auto retriever = std::make_shared<FakeValueRetriever>();
        LogCapture log;

        const auto uploader = TSystemSurveyUploader::submit(server.url("/survey"), retriever);
        QVERIFY(uploader);
        // The spies are attached only after submit returns, so the test relies on surveyPosted and
        // finished being emitted later, from the event loop.
        QSignalSpy posted(uploader.get(), &TSystemSurveyUploader::surveyPosted);
        QSignalSpy finished(uploader.get(), &TSystemSurveyUploader::finished);
        QVERIFY(finished.wait(10000));
        // The extra 300 ms after finished lets a second post or finish, if one happened, show up
        // in the counts below.
        QTest::qWait(300);

        QCOMPARE(posted.size(), 1);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).toBool(), accepted);
        QCOMPARE(server.requestCount("/survey"), 1);
        const auto request = server.requests("/survey").first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.body, expectedBody(retriever));
        // The document carried by surveyPosted must match, once serialised compactly, exactly what
        // reached the server.
        QCOMPARE(posted.first().at(0).toJsonDocument().toJson(QJsonDocument::Compact), request.body);
        // Exactly one matching line: the answer is logged once and not repeated.
        QVERIFY2(log.count(logged) == 1, qPrintable(logged));
    }

    void unusableEndpointSendsNothing_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("empty") << "";
        QTest::newRow("relative") << "survey";
        QTest::newRow("no host") << "http://";
        QTest::newRow("other scheme") << "ftp://127.0.0.1/survey";
        // Port 99999 is above 65535, so this URL cannot be valid.
        QTest::newRow("malformed") << "http://127.0.0.1:99999/survey";
    }

    void unusableEndpointSendsNothing()
    {
        QFETCH(QString, url);
        TestHttpServer server;
        auto retriever = std::make_shared<FakeValueRetriever>();
        // submit returns an empty pointer for each of these rows.
        QVERIFY(!TSystemSurveyUploader::submit(QUrl(url), retriever));

        // Built by hand, it refuses as well.
        auto creator = std::make_shared<systemsurvey::TSystemSurveyAsJsonDocumentCreator>(
            std::make_shared<systemsurvey::TSystemSurveyCreator>(retriever),
            std::make_shared<systemsurvey::TSystemSurveyToJsonConverter>());
        TSystemSurveyUploader uploader(QUrl(url), creator, std::make_shared<shared::TJsonDocumentHttpPostSender>());
        QSignalSpy posted(&uploader, &TSystemSurveyUploader::surveyPosted);
        // The empty call list shows the endpoint is refused before any survey value is collected.
        uploader.requestsSystemSurveyAndUploadToServer();
        QTest::qWait(200);
        QCOMPARE(posted.size(), 0);
        QVERIFY(retriever->calls().isEmpty());
        QCOMPARE(server.totalRequestCount(), 0);
    }

    // The launcher may drop the uploader before collection ends: nothing is
    // posted and nothing breaks.
    void uploaderDroppedWhileCollecting()
    {
        TestHttpServer server;
        server.setResponse("/survey", TestHttpResponse::ok(R"({"errorCode":0})"));
        auto retriever = std::make_shared<SlowRetriever>();
        auto uploader = TSystemSurveyUploader::submit(server.url("/survey"), retriever);
        QVERIFY(uploader);
        // This drops the test's only reference to the uploader while SlowRetriever is still
        // sleeping in the adapter query.
        uploader.reset();
        // Waiting for the global pool to empty lets any collection work still running finish
        // before the counts are read.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
        QTest::qWait(200);
        // The retriever's operations are still recorded after the uploader is gone, yet the server
        // receives no request.
        QCOMPARE(retriever->operations().size(), 7);
        QCOMPARE(server.totalRequestCount(), 0);
    }
};

QTEST_MAIN(SurveyUploadTest)
#include "tst_surveyupload.moc"
