#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <functional>

namespace shared {

// Builds every outgoing GET of the download pool and the funnel sender. In IPv4
// mode a request may go to one of the host's IPv4 addresses directly, keeping
// the host name for the Host header and the certificate check, so that the
// transfer uses IPv4 even where the name also resolves to IPv6. A request that
// goes through a proxy keeps the host name: the proxy resolves it.
class TLauncherUtils
{
public:
    struct TProbeTarget
    {
        QString host;
        quint16 port = 0;
    };

    // A request sent to a fixed IPv4 address carries the host name as peer
    // verify name and "Host" header, and Qt would carry both into a redirect.
    // Such a request therefore asks for QNetworkRequest::UserVerifiedRedirectPolicy,
    // and whoever runs it must decide each redirect with
    // isRedirectOfOverriddenRequestAllowed (QNetworkReplyWrapper does).
    static QNetworkRequest CreateRequest(QUrl url, int transferTimeoutMs, bool allowIpv4Override);
    // Whether the launcher fetches url at all: only http and https. Anything
    // else would read the player's own files (file:), or block on a pipe.
    static bool isFetchableUrl(const QUrl& url);
    // Whether a redirect of such a request stays on the host that was asked
    // for (so the certificate is still checked against the host contacted) and
    // does not go from HTTPS to HTTP. location is the reply's "Location" header,
    // target the URL Qt resolved it to (used when the header is missing).
    static bool isRedirectOfOverriddenRequestAllowed(const QNetworkRequest& request, const QByteArray& location,
                                                     const QUrl& target);
    // Whether this machine has a usable IPv4 connection; probed once per process.
    static bool hasLocalIPv4();
    static void setIpV4Mode(bool enabled);
    static bool tryConnectIPv4(const QString& host, int port, int timeoutMs);

    // Where the IPv4 probe connects, in order, and which addresses count as the
    // machine's own. The defaults are public servers and the real interfaces;
    // tests point them at loopback listeners.
    static QList<TProbeTarget> defaultProbeTargets();
    static void setProbeTargets(const QList<TProbeTarget>& targets);
    static void setInterfaceAddressSource(std::function<QList<QHostAddress>()> source);
    // Forgets the probe result so the next request probes again.
    static void resetProbeCache();

    static inline bool ipv4Mode = false;
    static inline bool cached = false;
    static inline bool hasLocalIPv4Cached = false;

private:
    static QList<TProbeTarget>& probeTargets();
    static std::function<QList<QHostAddress>()>& interfaceAddressSource();
};

} // namespace shared
