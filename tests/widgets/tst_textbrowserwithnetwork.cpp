/*
 * Exercises QTextBrowserWithNetwork against a local TestHttpServer, through a TDownloadPool
 * subclass that records what the browser submits. init gives each test a fresh server, manager and
 * pool. Each test drives the browser through loadResource and, where a download is involved, waits
 * on the pool's success or failed signal. Together the tests pin down the placeholder returned
 * before bytes arrive, one download per URL at the browser's retry and timeout terms, and the
 * re-layout once an image arrives. They also check that file, qrc, ftp and relative names are
 * never downloaded, and that the browser ignores pool results it never asked for.
 */
#include "shared/downloadpool.h"
#include "shared/qnetworkaccessmanagerwrapper.h"
#include "testhttpserver.h"
#include "widgets/qtextbrowserwithnetwork.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

using korvane::test::TestHttpResponse;
using korvane::test::TestHttpServer;
using shared::QTextBrowserWithNetwork;

namespace {

// Writes a solid red image of the given size into an in-memory buffer as PNG, so the server and
// the temporary file serve real, decodable image data.
QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Appends every submitted URL and overwrites the retry count and timeout with those of the latest
// submission. It then forwards to the real pool, so the download still reaches the test server.
class TCountingPool : public shared::TDownloadPool
{
public:
    using TDownloadPool::TDownloadPool;
    void Submit(const QUrl& url, int retries, shared::TMilliseconds timeout,
                const shared::TTransferLimits& limits = {}) override
    {
        submitted << url;
        lastRetries = retries;
        lastTimeout = timeout;
        TDownloadPool::Submit(url, retries, timeout, limits);
    }
    QList<QUrl> submitted;
    // Stay at -1 and 0 until the first Submit, so a test can tell that nothing was submitted.
    int lastRetries = -1;
    shared::TMilliseconds lastTimeout{0};
};

} // namespace

class TestTextBrowserWithNetwork : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void imageFetchedOnceAndLaidOutOnArrival();
    void otherResourceTypesGetTheirTypeAsPlaceholder();
    void localResourcesAreNotFetched_data();
    void localResourcesAreNotFetched();
    void failedDownloadKeepsPlaceholder();
    void resultsOfOthersAreNotTaken();

private:
    std::unique_ptr<TestHttpServer> m_pServer;
    std::shared_ptr<QNetworkAccessManager> m_pManager;
    std::shared_ptr<TCountingPool> m_pPool;
};

void TestTextBrowserWithNetwork::init()
{
    m_pServer = std::make_unique<TestHttpServer>();
    m_pManager = std::make_shared<QNetworkAccessManager>();
    // The pool reaches m_pManager through a wrapper that shares ownership of it.
    m_pPool = std::make_shared<TCountingPool>(6, std::make_shared<shared::QNetworkAccessManagerWrapper>(m_pManager),
                                              nullptr, true);
}

void TestTextBrowserWithNetwork::cleanup()
{
    // Released in reverse order of creation, so the pool and any download it still holds go before
    // the server they talk to.
    m_pPool.reset();
    m_pManager.reset();
    m_pServer.reset();
}

void TestTextBrowserWithNetwork::imageFetchedOnceAndLaidOutOnArrival()
{
    const QByteArray png = pngBytes(120, 60);
    m_pServer->setResponse("/hint.png", TestHttpResponse::ok(png));
    const QUrl url = m_pServer->url("/hint.png");

    // These retry and timeout values are the terms compared with the pool's recorded ones below.
    QTextBrowserWithNetwork browser(m_pPool, 2, shared::TMilliseconds(1500), nullptr);
    // Two img tags name the same URL, so a download per tag would show up as a second submission.
    browser.setHtml(QString("<p>Hint</p><img src=\"%1\"><img src=\"%1\">").arg(url.toString()));
    browser.document()->adjustSize();

    // Both images and a direct request share one download, at the browser's terms.
    const QVariant placeholder = browser.loadResource(QTextDocument::ImageResource, url);
    // One submission for two tags plus the direct call.
    QCOMPARE(m_pPool->submitted, QList<QUrl>{url});
    QCOMPARE(m_pPool->lastRetries, 2);
    QCOMPARE(m_pPool->lastTimeout, shared::TMilliseconds(1500));
    // The placeholder is a 32x32 premultiplied image whose corner pixels have alpha 0, i.e. a
    // blank, transparent square.
    const QImage image = placeholder.value<QImage>();
    QCOMPARE(image.size(), QSize(32, 32));
    QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(31, 31)), 0);
    const qreal heightWithPlaceholder = browser.document()->size().height();

    QSignalSpy arrived(m_pPool.get(), &shared::TDownloadPool::success);
    // Blocks in the event loop until the pool reports the download, which the browser must pick
    // up.
    QVERIFY(arrived.wait());
    QCOMPARE(m_pServer->requestCount("/hint.png"), 1);
    // Once the bytes have arrived, loadResource hands back the raw PNG bytes without a new
    // submission.
    QCOMPARE(browser.loadResource(QTextDocument::ImageResource, url).toByteArray(), png);
    QCOMPARE(m_pPool->submitted.size(), 1);

    // The document was built again with the real image (60 px instead of 32).
    browser.document()->adjustSize();
    // A margin of 20 px accepts the growth from the 32 px placeholder to the 60 px image while
    // allowing for layout rounding.
    QVERIFY2(browser.document()->size().height() > heightWithPlaceholder + 20,
             qPrintable(QString::number(browser.document()->size().height())));
    // heightForWidth ignores its argument: a width of 1 and a width of 5000 both give the rounded
    // document height, and sizeHint is the rounded document size.
    QCOMPARE(browser.heightForWidth(1), qRound(browser.document()->size().height()));
    QCOMPARE(browser.heightForWidth(5000), qRound(browser.document()->size().height()));
    QCOMPARE(browser.sizeHint(),
             QSize(qRound(browser.document()->size().width()), qRound(browser.document()->size().height())));
}

// For a non-image type the placeholder is the type's own enum value as an int. A repeated request
// returns the same value and does not submit again.
void TestTextBrowserWithNetwork::otherResourceTypesGetTheirTypeAsPlaceholder()
{
    QTextBrowserWithNetwork browser(m_pPool, 0, shared::TMilliseconds(1000), nullptr);
    const QUrl url = m_pServer->url("/style.css");
    const QVariant placeholder = browser.loadResource(QTextDocument::StyleSheetResource, url);
    QCOMPARE(placeholder.toInt(), int(QTextDocument::StyleSheetResource));
    QCOMPARE(browser.loadResource(QTextDocument::StyleSheetResource, url), placeholder);
    QCOMPARE(m_pPool->submitted, QList<QUrl>{url});
}

// One row per kind of URL that must not lead to a download.
void TestTextBrowserWithNetwork::localResourcesAreNotFetched_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("file URL") << "file";
    QTest::newRow("missing Qt resource URL") << "qrc";
    QTest::newRow("compiled-in resource") << "resource";
    QTest::newRow("relative name") << "relative";
    QTest::newRow("ftp URL") << "ftp";
}

// Writes a real PNG into a temporary folder that is also the browser's search path. The relative
// name "local.png" would therefore resolve if the browser ever read local files.
void TestTextBrowserWithNetwork::localResourcesAreNotFetched()
{
    QFETCH(QString, kind);

    QTemporaryDir dir;
    const QByteArray png = pngBytes(8, 8);
    QFile file(dir.filePath("local.png"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(png);
    file.close();

    QTextBrowserWithNetwork browser(m_pPool, 0, shared::TMilliseconds(1000), nullptr);
    browser.setSearchPaths({dir.path()});
    QUrl url;
    if (kind == "file") {
        url = QUrl::fromLocalFile(file.fileName());
    } else if (kind == "qrc") {
        url = QUrl("qrc:/images/launcher/does-not-exist.png");
    } else if (kind == "resource") {
        // This row requires non-empty bytes, so the test expects this path to exist among Qt's
        // compiled-in resources.
        url = QUrl("qrc:/qt-project.org/styles/commonstyle/images/up-16.png");
    } else if (kind == "ftp") {
        url = QUrl("ftp://127.0.0.1/local.png");
    } else {
        url = QUrl("local.png");
    }
    const QVariant resource = browser.loadResource(QTextDocument::ImageResource, url);
    QVERIFY(m_pPool->submitted.isEmpty());
    // Besides submitting nothing, the pool must hold no pending download at all.
    QCOMPARE(m_pPool->getNumberOfUnfinishedDownloads(), quint64(0));
    if (kind == "resource") {
        QVERIFY(!resource.toByteArray().isEmpty());
    } else {
        // Text from the server must not read the player's files.
        QVERIFY(!resource.isValid() || resource.toByteArray().isEmpty());
    }
    // Cached: asking again gives the same answer even once the file is gone.
    QFile::remove(file.fileName());
    QCOMPARE(browser.loadResource(QTextDocument::ImageResource, url), resource);
}

void TestTextBrowserWithNetwork::failedDownloadKeepsPlaceholder()
{
    m_pServer->setResponse("/missing.png", TestHttpResponse::withStatus(404));
    const QUrl url = m_pServer->url("/missing.png");
    QTextBrowserWithNetwork browser(m_pPool, 0, shared::TMilliseconds(1000), nullptr);
    const QVariant placeholder = browser.loadResource(QTextDocument::ImageResource, url);

    // The browser is expected to log the failed URL and the network error name as a warning.
    // Declaring it here keeps it from failing the test run.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Download failed: " + QRegularExpression::escape(url.toString()) +
                                            " ContentNotFoundError .+$"));
    QSignalSpy failed(m_pPool.get(), &shared::TDownloadPool::failed);
    QVERIFY(failed.wait());
    // After a 404 the browser still hands out the 32x32 placeholder and does not try again.
    const QImage image = browser.loadResource(QTextDocument::ImageResource, url).value<QImage>();
    QCOMPARE(image.size(), QSize(32, 32));
    QCOMPARE(m_pPool->submitted.size(), 1);
}

void TestTextBrowserWithNetwork::resultsOfOthersAreNotTaken()
{
    // The application pool also carries the configuration and the manifests;
    // a hint view must neither keep those bytes nor log their failures.
    QTextBrowserWithNetwork browser(m_pPool, 0, shared::TMilliseconds(1000), nullptr);
    browser.setHtml("<p>text</p>");
    const QString html = browser.toHtml();
    // Emitted directly, for URLs this browser never requested.
    emit m_pPool->success(m_pServer->url("/launcher/hlvmetadata.json"), QByteArray("{}"));
    emit m_pPool->failed(m_pServer->url("/launcher/package.json"), QNetworkReply::ContentNotFoundError, "gone");
    QCOMPARE(browser.toHtml(), html);
    // Asking for the same URL afterwards still gives the placeholder, so the "{}" bytes were not
    // stored.
    QCOMPARE(
        browser.loadResource(QTextDocument::StyleSheetResource, m_pServer->url("/launcher/hlvmetadata.json")).toInt(),
        int(QTextDocument::StyleSheetResource));
}

QTEST_MAIN(TestTextBrowserWithNetwork)
#include "tst_textbrowserwithnetwork.moc"
