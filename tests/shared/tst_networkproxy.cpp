// The proxy choice: what the setting and --proxy accept, that no password
// reaches a text meant for the log, that every network access manager of the
// process follows the installed choice (and the machine itself is never
// proxied), and that proxy failures are told apart from other failures.
#include "testhttpserver.h"

#include "shared/networkproxychoice.h"
#include "shared/proxyfailurewatch.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <memory>

using korvane::test::TestHttpResponse;
using korvane::test::TestHttpServer;
using shared::TNetworkProxyChoice;
using shared::TProxyFailureWatch;

namespace {

// A host name nobody resolves: only a proxy can reach it.
const QString REMOTE_URL = QStringLiteral("http://content.korvane.test/launcher/hlvmetadata.json");

quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

TNetworkProxyChoice choice(const QString& text)
{
    const std::optional<TNetworkProxyChoice> parsed = TNetworkProxyChoice::parse(text);
    return parsed.value_or(TNetworkProxyChoice());
}

// Fetches url and waits until the manager has reported the reply's end.
QNetworkReply::NetworkError fetch(QNetworkAccessManager& manager, const QUrl& url)
{
    QSignalSpy finished(&manager, &QNetworkAccessManager::finished);
    const std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    if (!finished.wait(20000)) {
        return QNetworkReply::TimeoutError;
    }
    return reply->error();
}

} // namespace

class TestNetworkProxy : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { TNetworkProxyChoice().install(); }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");

        const int system = int(TNetworkProxyChoice::EMode::System);
        const int direct = int(TNetworkProxyChoice::EMode::Direct);
        const int explicitProxy = int(TNetworkProxyChoice::EMode::Explicit);
        const int http = QNetworkProxy::HttpProxy;
        const int socks = QNetworkProxy::Socks5Proxy;
        const int none = QNetworkProxy::DefaultProxy;
        QTest::newRow("empty: the system's") << "  " << true << system << none << "" << 0 << ""
                                             << "";
        QTest::newRow("direct") << "Direct" << true << direct << none << "" << 0 << ""
                                << "";
        QTest::newRow("http") << "http://proxy.example:3128" << true << explicitProxy << http << "proxy.example" << 3128
                              << ""
                              << "";
        QTest::newRow("http with credentials, encoded") << " http://player:s3cret%40x@10.1.2.3:8080/ " << true
                                                        << explicitProxy << http << "10.1.2.3" << 8080 << "player"
                                                        << "s3cret@x";
        QTest::newRow("socks5") << "SOCKS5://player:s3cret@proxy.example:1080" << true << explicitProxy << socks
                                << "proxy.example" << 1080 << "player"
                                << "s3cret";
        QTest::newRow("socks5h") << "socks5h://proxy.example:1080" << true << explicitProxy << socks << "proxy.example"
                                 << 1080 << ""
                                 << "";
        QTest::newRow("no port") << "http://player:s3cret@proxy.example" << false << 0 << 0 << "" << 0 << ""
                                 << "";
        QTest::newRow("tls to the proxy")
            << "https://player:s3cret@proxy.example:3128" << false << 0 << 0 << "" << 0 << ""
            << "";
        QTest::newRow("other scheme") << "ftp://player:s3cret@proxy.example:21" << false << 0 << 0 << "" << 0 << ""
                                      << "";
        QTest::newRow("no scheme") << "proxy.example:3128" << false << 0 << 0 << "" << 0 << ""
                                   << "";
        QTest::newRow("no host") << "http://:3128" << false << 0 << 0 << "" << 0 << ""
                                 << "";
        QTest::newRow("a path") << "http://player:s3cret@proxy.example:3128/pac" << false << 0 << 0 << "" << 0 << ""
                                << "";
        QTest::newRow("not a URL") << "http://pro xy:3128" << false << 0 << 0 << "" << 0 << ""
                                   << "";
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(int, mode);
        QFETCH(int, type);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, user);
        QFETCH(QString, password);

        QString error;
        const std::optional<TNetworkProxyChoice> parsed = TNetworkProxyChoice::parse(text, &error);
        QCOMPARE(parsed.has_value(), accepted);
        if (!accepted) {
            QVERIFY(!error.isEmpty());
            QVERIFY2(!error.contains("s3cret") && !error.contains("player"), qPrintable(error));
            // The setting falls back to the system's configuration and says why.
            QString warning;
            QCOMPARE(TNetworkProxyChoice::fromSetting(text, &warning).mode(), TNetworkProxyChoice::EMode::System);
            QVERIFY(warning.contains(error));
            return;
        }
        QCOMPARE(int(parsed->mode()), mode);
        if (parsed->mode() == TNetworkProxyChoice::EMode::Explicit) {
            QCOMPARE(int(parsed->proxy().type()), type);
            QCOMPARE(parsed->proxy().hostName(), host);
            QCOMPARE(int(parsed->proxy().port()), port);
            QCOMPARE(parsed->proxy().user(), user);
            QCOMPARE(parsed->proxy().password(), password);
            // The proxy resolves names: it gets the host name, never an address we chose.
            QVERIFY(parsed->proxy().capabilities() & QNetworkProxy::HostNameLookupCapability);
        }
        QVERIFY2(!parsed->description().contains("s3cret") && !parsed->description().contains("player"),
                 qPrintable(parsed->description()));
    }

    void description_masksCredentials_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("description");
        QTest::newRow("user and password") << "http://player:s3cret@proxy.example:3128"
                                           << "http://***:***@proxy.example:3128";
        QTest::newRow("user only") << "socks5://player@proxy.example:1080"
                                   << "socks5://***@proxy.example:1080";
        QTest::newRow("none") << "http://proxy.example:3128"
                              << "http://proxy.example:3128";
    }

    void description_masksCredentials()
    {
        QFETCH(QString, text);
        QFETCH(QString, description);
        QCOMPARE(choice(text).description(), description);
    }

    // A manager made after the choice was installed, and without any set-up of
    // its own, goes through the proxy by host name; the machine itself never does.
    void managersFollowTheInstalledChoice()
    {
        TestHttpServer proxy;
        proxy.setResponse(REMOTE_URL, TestHttpResponse::ok("{}"));
        choice(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port())).install();

        QNetworkAccessManager manager;
        QCOMPARE(fetch(manager, QUrl(REMOTE_URL)), QNetworkReply::NoError);
        QCOMPARE(proxy.requestCount(REMOTE_URL), 1);
        QCOMPARE(proxy.requests(REMOTE_URL).first().header("Host"), QByteArray("content.korvane.test"));
        QVERIFY(TNetworkProxyChoice::isProxied(QUrl(REMOTE_URL)));
        QCOMPARE(TNetworkProxyChoice::proxyAddressFor(QUrl(REMOTE_URL)),
                 QStringLiteral("127.0.0.1:%1").arg(proxy.port()));
        QVERIFY(!TNetworkProxyChoice::isProxied(QUrl("http://127.0.0.1:8080/a")));
        QVERIFY(!TNetworkProxyChoice::isProxied(QUrl("http://localhost:8080/a")));

        choice(QStringLiteral("direct")).install();
        QVERIFY(!TNetworkProxyChoice::isProxied(QUrl(REMOTE_URL)));
        QCOMPARE(fetch(manager, QUrl(REMOTE_URL)), QNetworkReply::HostNotFoundError);
        QCOMPARE(proxy.requestCount(REMOTE_URL), 1);
    }

    void watchTellsProxyFailuresApart_data()
    {
        // In the proxy and the address, SERVER is the port of a fake proxy
        // answering status, CLOSED one where nothing listens.
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("said");

        const int authentication = QNetworkReply::ProxyAuthenticationRequiredError;
        const int refused = QNetworkReply::ProxyConnectionRefusedError;
        QTest::newRow("asks for credentials")
            << "http://127.0.0.1:SERVER" << 407 << authentication << "127.0.0.1:SERVER"
            << "407";
        QTest::newRow("refuses the credentials")
            << "http://player:s3cret@127.0.0.1:SERVER" << 407 << authentication << "127.0.0.1:SERVER"
            << "407";
        // Qt reports a plain refused connection when the proxy it speaks HTTP
        // to is not there, as if the game's server were.
        QTest::newRow("nothing listens, http") << "http://127.0.0.1:CLOSED" << 0 << refused << "127.0.0.1:CLOSED"
                                               << "could not be reached (ProxyConnectionRefusedError)";
        // Qt's SOCKS client has no better name for it.
        QTest::newRow("nothing listens, socks5")
            << "socks5://127.0.0.1:CLOSED" << 0 << int(QNetworkReply::UnknownProxyError) << "127.0.0.1:CLOSED"
            << "could not be reached (UnknownProxyError)";
        QTest::newRow("unknown proxy host") << "http://no-such-proxy.invalid:3128" << 0
                                            << int(QNetworkReply::ProxyNotFoundError) << "no-such-proxy.invalid:3128"
                                            << "could not be reached (ProxyNotFoundError)";
        QTest::newRow("the file is missing behind it")
            << "http://127.0.0.1:SERVER" << 404 << int(QNetworkReply::NoError) << ""
            << "";
    }

    void watchTellsProxyFailuresApart()
    {
        QFETCH(QString, proxy);
        QFETCH(int, status);
        QFETCH(int, error);
        QFETCH(QString, address);
        QFETCH(QString, said);

        TestHttpServer server;
        server.setResponse(
            REMOTE_URL,
            TestHttpResponse::withStatus(status).withHeader("Proxy-Authenticate", "Basic realm=\"korvane\""));
        const QString closed = QString::number(closedPort());
        const QString serverPort = QString::number(server.port());
        proxy.replace("SERVER", serverPort).replace("CLOSED", closed);
        address.replace("SERVER", serverPort).replace("CLOSED", closed);
        choice(proxy).install();
        QNetworkAccessManager manager;
        TProxyFailureWatch::attach(manager);
        TProxyFailureWatch::attach(manager); // once per manager
        QCOMPARE(manager.findChildren<TProxyFailureWatch*>().size(), 1);
        TProxyFailureWatch* watch = TProxyFailureWatch::of(manager);
        QVERIFY(watch);

        fetch(manager, QUrl(REMOTE_URL));

        QCOMPARE(int(watch->lastFailure()), error);
        if (said.isEmpty()) {
            QVERIFY(watch->failureDescription().isEmpty());
            QVERIFY(watch->failureText().isEmpty());
            return;
        }
        QCOMPARE(watch->failedProxy(), address);
        QVERIFY2(watch->failureDescription().contains(address) && watch->failureDescription().contains(said),
                 qPrintable(watch->failureDescription()));
        QVERIFY(!watch->failureDescription().contains("s3cret"));
        QVERIFY(!watch->failureText().isEmpty());

        // A transfer that gets through afterwards clears it.
        TestHttpServer good;
        good.setResponse(REMOTE_URL, TestHttpResponse::ok("{}"));
        choice(QStringLiteral("http://127.0.0.1:%1").arg(good.port())).install();
        QCOMPARE(fetch(manager, QUrl(REMOTE_URL)), QNetworkReply::NoError);
        QCOMPARE(watch->lastFailure(), QNetworkReply::NoError);
        QVERIFY(watch->failureText().isEmpty());
    }

    // Without a proxy, a refused connection is the server's, not a proxy's.
    void watchLeavesDirectFailuresAlone()
    {
        choice(QStringLiteral("direct")).install();
        QNetworkAccessManager manager;
        TProxyFailureWatch::attach(manager);
        QCOMPARE(fetch(manager, QUrl(QStringLiteral("http://127.0.0.1:%1/a").arg(closedPort()))),
                 QNetworkReply::ConnectionRefusedError);
        QCOMPARE(TProxyFailureWatch::of(manager)->lastFailure(), QNetworkReply::NoError);
    }
};

QTEST_MAIN(TestNetworkProxy)
#include "tst_networkproxy.moc"
