#include "proxyfailurewatch.h"
#include "shared/sharedlog.h"

#include "shared/networkerrorname.h"
#include "shared/networkproxychoice.h"

#include <QDebug>
#include <QNetworkAccessManager>

namespace shared {

namespace {
const char* const WATCH_NAME = "proxyFailureWatch";
} // namespace

TProxyFailureWatch::TProxyFailureWatch(QNetworkAccessManager& manager) : QObject(&manager)
{
    setObjectName(QLatin1String(WATCH_NAME));
    connect(&manager, &QNetworkAccessManager::finished, this, &TProxyFailureWatch::onFinished);
}

void TProxyFailureWatch::attach(QNetworkAccessManager& manager)
{
    if (of(manager) == nullptr) {
        new TProxyFailureWatch(manager);
    }
}

TProxyFailureWatch* TProxyFailureWatch::of(const QNetworkAccessManager& manager)
{
    return manager.findChild<TProxyFailureWatch*>(QLatin1String(WATCH_NAME), Qt::FindDirectChildrenOnly);
}

bool TProxyFailureWatch::isProxyError(QNetworkReply::NetworkError error)
{
    return error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::UnknownProxyError;
}

void TProxyFailureWatch::onFinished(QNetworkReply* reply)
{
    QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::NoError) {
        recordOutcome(error, QString());
        return;
    }
    const QString proxy = TNetworkProxyChoice::proxyAddressFor(reply->request().url());
    if (proxy.isEmpty()) {
        recordOutcome(error, proxy);
        return;
    }
    // Qt speaks plain HTTP to an HTTP proxy over an ordinary connection, and
    // reports a proxy that is not there as if the game's server were not: the
    // connection it could not make, or that was dropped, was the proxy's (a
    // proxy answers for the server behind it with an HTTP status).
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        error = QNetworkReply::ProxyConnectionRefusedError;
        break;
    case QNetworkReply::HostNotFoundError:
        error = QNetworkReply::ProxyNotFoundError;
        break;
    case QNetworkReply::RemoteHostClosedError:
        error = QNetworkReply::ProxyConnectionClosedError;
        break;
    case QNetworkReply::UnknownNetworkError: // Qt's SOCKS client, for a proxy that is not there
        error = QNetworkReply::UnknownProxyError;
        break;
    default:
        break;
    }
    recordOutcome(error, proxy);
}

void TProxyFailureWatch::recordOutcome(QNetworkReply::NetworkError error, const QString& address)
{
    if (error == QNetworkReply::NoError) {
        m_lastFailure = QNetworkReply::NoError;
        m_failedProxy.clear();
        return;
    }
    // Other failures (a missing file, a server error behind the proxy) leave
    // what is known about the proxy as it was.
    if (!isProxyError(error)) {
        return;
    }
    if (m_lastFailure != error || m_failedProxy != address) {
        qCWarning(lcShared).noquote() << "Proxy failure:" << networkErrorName(error) << "proxy:" << address;
    }
    m_lastFailure = error;
    m_failedProxy = address;
}

QString TProxyFailureWatch::failureText() const
{
    if (m_lastFailure == QNetworkReply::NoError) {
        return QString();
    }
    if (m_lastFailure == QNetworkReply::ProxyAuthenticationRequiredError) {
        return qtTrId("launcher.error.proxy_auth_text").arg(m_failedProxy);
    }
    //% "The proxy server %1 could not be reached. Please check the proxy settings and your network connection."
    return qtTrId("launcher.error.proxy_unreachable_text").arg(m_failedProxy);
}

QString TProxyFailureWatch::failureDescription() const
{
    if (m_lastFailure == QNetworkReply::NoError) {
        return QString();
    }
    if (m_lastFailure == QNetworkReply::ProxyAuthenticationRequiredError) {
        return QStringLiteral("the proxy %1 asks for a user name and password, or refused the ones given (407 Proxy "
                              "Authentication Required); give them in the proxy URL: "
                              "http://user:password@host:port")
            .arg(m_failedProxy);
    }
    return QStringLiteral("the proxy %1 could not be reached (%2)")
        .arg(m_failedProxy, QString::fromLatin1(networkErrorName(m_lastFailure)));
}

} // namespace shared
