#include "logcapture.h"
#include "testhttpserver.h"

#include "shared/downloadpool.h"
#include "shared/launcherutils.h"
#include "shared/networkproxychoice.h"
#include "shared/qnetworkaccessmanagerwrapper.h"

#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <memory>

using korvane::test::LogCapture;
using korvane::test::TestHttpResponse;
using korvane::test::TestHttpServer;
using korvane::test::TestTlsIdentity;
using shared::TLauncherUtils;

namespace {

// A loopback port that answers the probe, and counts how often it was asked.
class ProbeListener
{
public:
    ProbeListener() { m_server.listen(QHostAddress::LocalHost); }
    quint16 port() const { return m_server.serverPort(); }
    int accepted()
    {
        QTest::qWait(20);
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            ++m_accepted;
            delete socket;
        }
        return m_accepted;
    }

private:
    QTcpServer m_server;
    int m_accepted = 0;
};

quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

const QHostAddress MACHINE_ADDRESS(QStringLiteral("192.0.2.10"));

} // namespace

class LauncherUtilsTest : public QObject
{
    Q_OBJECT

private:
    void useProbe(const QList<TLauncherUtils::TProbeTarget>& targets)
    {
        TLauncherUtils::setProbeTargets(targets);
        TLauncherUtils::resetProbeCache();
    }

private slots:
    void init()
    {
        TLauncherUtils::setIpV4Mode(true);
        TLauncherUtils::setInterfaceAddressSource([] { return QList<QHostAddress>{MACHINE_ADDRESS}; });
        useProbe({});
    }

    void cleanupTestCase()
    {
        TLauncherUtils::setIpV4Mode(false);
        TLauncherUtils::setInterfaceAddressSource({});
        useProbe(TLauncherUtils::defaultProbeTargets());
    }

    void productProbesPublicServers()
    {
        const auto targets = TLauncherUtils::defaultProbeTargets();
        QCOMPARE(targets.size(), 2);
        QCOMPARE(targets.at(0).host, QStringLiteral("8.8.8.8"));
        QCOMPARE(targets.at(0).port, 53);
        QCOMPARE(targets.at(1).host, QStringLiteral("1.1.1.1"));
        QCOMPARE(targets.at(1).port, 80);
    }

    void createRequest_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("ipv4Mode");
        QTest::addColumn<bool>("allowOverride");
        QTest::addColumn<bool>("ipv4Usable");
        QTest::addColumn<QString>("sentToHost");
        QTest::addColumn<QByteArray>("hostHeader");
        QTest::addColumn<QVariant>("http2Allowed");
        QTest::addColumn<int>("probes");

        const QUrl named(QStringLiteral("http://localhost:8080/chunks/a.bin?x=1"));
        QTest::newRow("no host") << QUrl(QStringLiteral("chunks/a.bin")) << true << true << true << QString()
                                 << QByteArray() << QVariant() << 0;
        QTest::newRow("mode off") << named << false << true << true << "localhost" << QByteArray() << QVariant(true)
                                  << 0;
        QTest::newRow("override not allowed")
            << named << true << false << true << "localhost" << QByteArray() << QVariant(true) << 0;
        QTest::newRow("override on") << named << true << true << true << "127.0.0.1" << QByteArray("localhost")
                                     << QVariant(false) << 1;
        QTest::newRow("only IPv6 addresses") << QUrl(QStringLiteral("http://[::1]:8080/a")) << true << true << true
                                             << "::1" << QByteArray() << QVariant(true) << 1;
        QTest::newRow("no usable IPv4") << named << true << true << false << "localhost" << QByteArray()
                                        << QVariant(true) << 0;
    }

    void createRequest()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, ipv4Mode);
        QFETCH(bool, allowOverride);
        QFETCH(bool, ipv4Usable);
        QFETCH(QString, sentToHost);
        QFETCH(QByteArray, hostHeader);
        QFETCH(QVariant, http2Allowed);
        QFETCH(int, probes);
        ProbeListener listener;
        useProbe({{QStringLiteral("127.0.0.1"), ipv4Usable ? listener.port() : closedPort()}});
        TLauncherUtils::setIpV4Mode(ipv4Mode);

        const QNetworkRequest request = TLauncherUtils::CreateRequest(url, 1234, allowOverride);

        QCOMPARE(request.transferTimeout(), 1234);
        QCOMPARE(request.url().host(), sentToHost);
        QCOMPARE(request.url().path(), url.path());
        QCOMPARE(request.url().query(), url.query());
        QCOMPARE(request.url().port(), url.port());
        QCOMPARE(request.rawHeader("Host"), hostHeader);
        QCOMPARE(request.peerVerifyName(), QString::fromUtf8(hostHeader));
        QCOMPARE(request.attribute(QNetworkRequest::Http2AllowedAttribute), http2Allowed);
        QCOMPARE(listener.accepted(), probes);
    }

    void overriddenRequestReachesTheServerByAddress()
    {
        TestHttpServer server;
        server.setResponse("/doc", TestHttpResponse::ok("by address"));
        ProbeListener listener;
        useProbe({{QStringLiteral("127.0.0.1"), listener.port()}});

        const QUrl url(QStringLiteral("http://localhost:%1/doc").arg(server.port()));
        const QNetworkRequest request = TLauncherUtils::CreateRequest(url, 5000, true);
        QCOMPARE(request.url(), server.url("/doc"));
        QCOMPARE(request.peerVerifyName(), QStringLiteral("localhost"));

        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(5000));
        QCOMPARE(reply->readAll(), QByteArray("by address"));
        QCOMPARE(server.requests("/doc").size(), 1);
        QCOMPARE(server.requests("/doc").first().header("Host"), QByteArray("localhost"));
    }

    // Through a proxy the override never applies: the proxy gets the host name
    // (it resolves names itself, and may be the only one that can), never an
    // address chosen here, and the probe does not even run.
    void proxiedRequestReachesTheProxyByName()
    {
        const QString name = QHostInfo::localHostName().toLower();
        const QList<QHostAddress> addresses = QHostInfo::fromName(name).addresses();
        const bool resolves = std::any_of(addresses.begin(), addresses.end(), [](const QHostAddress& address) {
            return address.protocol() == QAbstractSocket::IPv4Protocol;
        });
        if (name.isEmpty() || name == QLatin1String("localhost") || !resolves) {
            QSKIP("this machine's name does not resolve to an IPv4 address");
        }
        TestHttpServer server;
        server.setResponse("/doc", TestHttpResponse::ok("direct"));
        TestHttpServer proxy;
        const QString target = QStringLiteral("http://%1:%2/doc").arg(name).arg(server.port());
        proxy.setResponse(target, TestHttpResponse::ok("through the proxy"));
        ProbeListener listener;
        useProbe({{QStringLiteral("127.0.0.1"), listener.port()}});
        shared::TNetworkProxyChoice::parse(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()))->install();
        const auto restore = qScopeGuard([] { shared::TNetworkProxyChoice().install(); });

        const QNetworkRequest request = TLauncherUtils::CreateRequest(QUrl(target), 5000, true);
        QCOMPARE(request.url().host(), name);
        QVERIFY(!request.hasRawHeader("Host"));
        QCOMPARE(listener.accepted(), 0);

        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(5000));
        QCOMPARE(reply->readAll(), QByteArray("through the proxy"));
        QCOMPARE(proxy.requestCount(target), 1);
        QCOMPARE(server.requestCount("/doc"), 0);
    }

    void redirectUnderOverride_data()
    {
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<bool>("followed");
        QTest::newRow("to another host") << QByteArray("https://127.0.0.1:%1/target") << false;
        QTest::newRow("on the same host") << QByteArray("/target") << true;
        QTest::newRow("to the same host by name") << QByteArray("https://localhost:%1/target") << true;
    }

    // A request sent to a fixed address carries the host name for the
    // certificate check; a redirect to another host must be checked against
    // that host. The certificate is valid for "localhost" only, so the redirect
    // to 127.0.0.1 is refused on the override attempt and fails the check on
    // the plain one: the target is never asked for.
    void redirectUnderOverride()
    {
        QFETCH(QByteArray, location);
        QFETCH(bool, followed);
        const TestTlsIdentity identity = TestTlsIdentity::selfSigned(QStringLiteral("localhost"));
        QVERIFY2(!identity.isNull(), "openssl could not make a test certificate");
        const QSslConfiguration previous = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = previous;
        trusting.addCaCertificate(identity.certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
        const auto restore = qScopeGuard([&previous] { QSslConfiguration::setDefaultConfiguration(previous); });

        TestHttpServer server(identity);
        server.setResponse("/start",
                           TestHttpResponse::withStatus(302).withHeader(
                               "Location", QByteArray(location).replace("%1", QByteArray::number(server.port()))));
        server.setResponse("/target", TestHttpResponse::ok("target"));
        ProbeListener listener;
        useProbe({{QStringLiteral("127.0.0.1"), listener.port()}});
        LogCapture log;

        shared::TDownloadPool pool(
            6, std::make_shared<shared::QNetworkAccessManagerWrapper>(std::make_shared<QNetworkAccessManager>()));
        QSignalSpy succeeded(&pool, &shared::TDownloadPool::success);
        QSignalSpy failed(&pool, &shared::TDownloadPool::failed);
        // One retry: the first attempt goes by address, the second by name.
        pool.Submit(QUrl(QStringLiteral("https://localhost:%1/start").arg(server.port())), 1,
                    shared::TMilliseconds(5000));
        QTRY_COMPARE_WITH_TIMEOUT(succeeded.count() + failed.count(), 1, 15000);

        if (followed) {
            QVERIFY2(succeeded.count() == 1,
                     qPrintable(failed.isEmpty() ? QString() : failed.first().at(2).toString()));
            QCOMPARE(succeeded.first().at(1).toByteArray(), QByteArray("target"));
            QCOMPARE(server.requests("/start").size(), 1);
            QCOMPARE(server.requests("/target").first().header("Host"), QByteArray("localhost"));
            QCOMPARE(log.count(QStringLiteral("redirect refused")), 0);
        } else {
            QCOMPARE(failed.count(), 1);
            QCOMPARE(server.requestCount("/start"), 2);
            QCOMPARE(server.requestCount("/target"), 0);
            QCOMPARE(log.count(QStringLiteral("redirect refused")), 1);
        }
    }

    void probe_data()
    {
        QTest::addColumn<bool>("interfaceFound");
        QTest::addColumn<bool>("firstAnswers");
        QTest::addColumn<bool>("secondAnswers");
        QTest::addColumn<bool>("usable");
        QTest::newRow("first target answers") << true << true << false << true;
        QTest::newRow("only the second target answers") << true << false << true << true;
        QTest::newRow("no target answers") << true << false << false << false;
        QTest::newRow("only loopback and IPv6 interfaces") << false << true << true << false;
    }

    void probe()
    {
        QFETCH(bool, interfaceFound);
        QFETCH(bool, firstAnswers);
        QFETCH(bool, secondAnswers);
        QFETCH(bool, usable);
        ProbeListener first;
        ProbeListener second;
        useProbe({{QStringLiteral("127.0.0.1"), firstAnswers ? first.port() : closedPort()},
                  {QStringLiteral("127.0.0.1"), secondAnswers ? second.port() : closedPort()}});
        if (!interfaceFound) {
            TLauncherUtils::setInterfaceAddressSource([] {
                return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost),
                                           QHostAddress(QHostAddress::LocalHostIPv6)};
            });
        }
        LogCapture log;

        QCOMPARE(TLauncherUtils::hasLocalIPv4(), usable);
        QCOMPARE(TLauncherUtils::hasLocalIPv4(), usable);

        QCOMPARE(log.count(QStringLiteral("ipv4 interface found")), interfaceFound ? 1 : 0);
        QCOMPARE(log.count(QStringLiteral("ipv4 connection succeeded")), usable ? 1 : 0);
        const auto decision = log.matching(QStringLiteral("use ipv4: "));
        QCOMPARE(decision.size(), 1);
        QVERIFY(decision.first().message.contains(usable ? QStringLiteral("true") : QStringLiteral("false")));
        QCOMPARE(decision.first().file, QStringLiteral("launcher/src/shared/launcherutils"));
        QCOMPARE(decision.first().type, QtInfoMsg);
        QCOMPARE(first.accepted() + second.accepted(), usable ? 1 : 0);
    }

    void tryConnectIPv4()
    {
        ProbeListener listener;
        QVERIFY(TLauncherUtils::tryConnectIPv4(QStringLiteral("127.0.0.1"), listener.port(), 750));
        QVERIFY(!TLauncherUtils::tryConnectIPv4(QStringLiteral("127.0.0.1"), closedPort(), 750));
    }
};

QTEST_GUILESS_MAIN(LauncherUtilsTest)
#include "tst_launcherutils.moc"
