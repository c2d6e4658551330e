#include "launcherutils.h"

#include "shared/networkproxychoice.h"

#include <QAbstractSocket>
#include <QDebug>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QTcpSocket>

namespace shared {

namespace {

constexpr int PROBE_TIMEOUT_MS = 750;

QDebug logInfo(int line)
{
    return QMessageLogger("launcher/src/shared/launcherutils", line, nullptr, "default").info();
}

// Uniform index below count, by rejection within the next power of two.
qsizetype randomIndex(qsizetype count)
{
    quint64 mask = 1;
    while (mask < static_cast<quint64>(count)) {
        mask <<= 1;
    }
    mask -= 1;
    quint64 value = 0;
    do {
        value = QRandomGenerator::global()->generate64() & mask;
    } while (value >= static_cast<quint64>(count));
    return static_cast<qsizetype>(value);
}

} // namespace

QList<TLauncherUtils::TProbeTarget> TLauncherUtils::defaultProbeTargets()
{
    return {{QStringLiteral("8.8.8.8"), 53}, {QStringLiteral("1.1.1.1"), 80}};
}

QList<TLauncherUtils::TProbeTarget>& TLauncherUtils::probeTargets()
{
    static QList<TProbeTarget> targets = defaultProbeTargets();
    return targets;
}

std::function<QList<QHostAddress>()>& TLauncherUtils::interfaceAddressSource()
{
    static std::function<QList<QHostAddress>()> source = [] { return QNetworkInterface::allAddresses(); };
    return source;
}

void TLauncherUtils::setProbeTargets(const QList<TProbeTarget>& targets)
{
    probeTargets() = targets;
}

void TLauncherUtils::setInterfaceAddressSource(std::function<QList<QHostAddress>()> source)
{
    interfaceAddressSource() = source ? std::move(source) : [] { return QNetworkInterface::allAddresses(); };
}

void TLauncherUtils::resetProbeCache()
{
    cached = false;
    hasLocalIPv4Cached = false;
}

void TLauncherUtils::setIpV4Mode(bool enabled)
{
    ipv4Mode = enabled;
}

bool TLauncherUtils::isFetchableUrl(const QUrl& url)
{
    const QString scheme = url.scheme();
    return url.isValid() &&
        (scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
         scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0);
}

QNetworkRequest TLauncherUtils::CreateRequest(QUrl url, int transferTimeoutMs, bool allowIpv4Override)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    const QString host = url.host(QUrl::FullyDecoded);
    if (host.isEmpty()) {
        return request;
    }
    // A proxy resolves the name itself and must get it: an address chosen here
    // would reach the proxy instead of the name (or not be allowed by it).
    if (!(allowIpv4Override && ipv4Mode && !TNetworkProxyChoice::isProxied(url) && hasLocalIPv4())) {
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);
        return request;
    }

    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Blocks the calling thread for the look-up.
    const QHostInfo info = QHostInfo::fromName(host);
    QList<QHostAddress> ipv4Addresses;
    if (info.error() == QHostInfo::NoError) {
        for (const QHostAddress& address : info.addresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                ipv4Addresses.append(address);
            }
        }
    }
    QUrl addressUrl = url;
    if (!ipv4Addresses.isEmpty()) {
        addressUrl.setHost(ipv4Addresses.at(randomIndex(ipv4Addresses.size())).toString());
        // A host the proxy settings exempt by name (no_proxy) may not be exempt
        // by address: the address would then go to the proxy.
        if (TNetworkProxyChoice::isProxied(addressUrl)) {
            ipv4Addresses.clear();
        }
    }
    if (!ipv4Addresses.isEmpty()) {
        request.setUrl(addressUrl);
        request.setPeerVerifyName(host);
        request.setRawHeader("Host", host.toUtf8());
        // Qt would send a redirect to another host with this verify name and
        // "Host": each redirect is decided by isRedirectOfOverriddenRequestAllowed.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    }
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, ipv4Addresses.isEmpty());
    return request;
}

bool TLauncherUtils::isRedirectOfOverriddenRequestAllowed(const QNetworkRequest& request, const QByteArray& location,
                                                          const QUrl& target)
{
    // The URL as it was asked for, before its host became an address.
    QUrl requested = request.url();
    const QString requestedHost = request.peerVerifyName();
    if (!requestedHost.isEmpty()) {
        requested.setHost(requestedHost);
    }
    // A relative Location means the host asked for; resolving it against the
    // address URL would make it look like a different one.
    const QUrl destination = location.isEmpty() ? target : requested.resolved(QUrl::fromEncoded(location.trimmed()));
    const bool sameHost = destination.host().compare(requested.host(), Qt::CaseInsensitive) == 0;
    const bool downgrade = requested.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
        destination.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
    const bool allowed = sameHost && !downgrade;
    if (!allowed) {
        logInfo(__LINE__) << "redirect refused: " << requested << " to " << destination;
    }
    return allowed;
}

bool TLauncherUtils::hasLocalIPv4()
{
    if (cached) {
        return hasLocalIPv4Cached;
    }
    hasLocalIPv4Cached = false;
    const QList<QHostAddress> addresses = interfaceAddressSource()();
    for (const QHostAddress& address : addresses) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol || address == QHostAddress(QHostAddress::LocalHost)) {
            continue;
        }
        logInfo(__LINE__) << "ipv4 interface found";
        bool connected = false;
        for (const TProbeTarget& target : probeTargets()) {
            if (tryConnectIPv4(target.host, target.port, PROBE_TIMEOUT_MS)) {
                connected = true;
                break;
            }
        }
        if (connected) {
            logInfo(__LINE__) << "ipv4 connection succeeded";
            hasLocalIPv4Cached = true;
        }
        // Only the first IPv4 interface address is judged.
        break;
    }
    logInfo(__LINE__) << "use ipv4: " << (hasLocalIPv4Cached ? "true" : "false");
    cached = true;
    return hasLocalIPv4Cached;
}

bool TLauncherUtils::tryConnectIPv4(const QString& host, int port, int timeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(host, static_cast<quint16>(port));
    if (!socket.waitForConnected(timeoutMs)) {
        socket.abort();
        return false;
    }
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState) {
        socket.abort();
    }
    return true;
}

} // namespace shared
