#include "networkproxychoice.h"

#include <QNetworkProxyFactory>

namespace shared {

namespace {

// Asked by Qt, under its own lock, for every connection of every manager that
// has no proxy of its own.
class TChoiceProxyFactory : public QNetworkProxyFactory
{
public:
    explicit TChoiceProxyFactory(const TNetworkProxyChoice& choice) : m_choice(choice) { }

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override { return m_choice.proxiesFor(query); }

private:
    const TNetworkProxyChoice m_choice;
};

bool goesThroughProxy(const QList<QNetworkProxy>& proxies)
{
    // Qt takes the first entry that suits the connection; ours list one.
    return !proxies.isEmpty() && proxies.first().type() != QNetworkProxy::NoProxy &&
        proxies.first().type() != QNetworkProxy::DefaultProxy;
}

} // namespace

std::optional<TNetworkProxyChoice> TNetworkProxyChoice::parse(const QString& text, QString* error)
{
    const auto refuse = [error](const QString& reason) -> std::optional<TNetworkProxyChoice> {
        if (error != nullptr) {
            *error = reason;
        }
        return std::nullopt;
    };
    TNetworkProxyChoice choice;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return choice;
    }
    if (trimmed.compare(QLatin1String("direct"), Qt::CaseInsensitive) == 0) {
        choice.m_mode = EMode::Direct;
        return choice;
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) {
        return refuse(QStringLiteral("not a proxy URL like http://host:port or socks5://host:port"));
    }
    const QString scheme = url.scheme().toLower();
    QNetworkProxy::ProxyType type = QNetworkProxy::HttpProxy;
    if (scheme == QLatin1String("socks5") || scheme == QLatin1String("socks5h")) {
        type = QNetworkProxy::Socks5Proxy;
    } else if (scheme == QLatin1String("https")) {
        return refuse(QStringLiteral("a proxy reached over TLS (https://) is not supported; use http:// or socks5://"));
    } else if (scheme != QLatin1String("http")) {
        return refuse(QStringLiteral("the proxy's scheme must be http or socks5"));
    }
    if (url.host().isEmpty()) {
        return refuse(QStringLiteral("the proxy URL names no host"));
    }
    if (url.port() <= 0) {
        return refuse(QStringLiteral("the proxy URL needs a port, like http://proxy.example:3128"));
    }
    if (!url.path().isEmpty() && url.path() != QLatin1String("/")) {
        return refuse(QStringLiteral("a proxy URL has no path"));
    }
    choice.m_mode = EMode::Explicit;
    // The proxy resolves host names itself (its default capabilities say so):
    // the launcher may not be able to, and must not choose an address for it.
    choice.m_proxy = QNetworkProxy(type, url.host(QUrl::FullyDecoded), static_cast<quint16>(url.port()),
                                   url.userName(QUrl::FullyDecoded), url.password(QUrl::FullyDecoded));
    return choice;
}

TNetworkProxyChoice TNetworkProxyChoice::fromSetting(const QString& text, QString* warning)
{
    QString error;
    const std::optional<TNetworkProxyChoice> choice = parse(text, &error);
    if (choice) {
        return *choice;
    }
    if (warning != nullptr) {
        *warning = QStringLiteral("the proxy setting is not used: ") + error +
            QStringLiteral("; the system's proxy configuration applies");
    }
    return TNetworkProxyChoice();
}

QList<QNetworkProxy> TNetworkProxyChoice::proxiesFor(const QNetworkProxyQuery& query) const
{
    switch (m_mode) {
    case EMode::Explicit:
        return {m_proxy};
    case EMode::Direct:
        break;
    case EMode::System: {
        const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(query);
        if (!proxies.isEmpty()) {
            return proxies;
        }
        break;
    }
    }
    return {QNetworkProxy(QNetworkProxy::NoProxy)};
}

QString TNetworkProxyChoice::description() const
{
    switch (m_mode) {
    case EMode::Explicit:
        return maskedProxyText(m_proxy);
    case EMode::Direct:
        return QStringLiteral("direct (no proxy)");
    case EMode::System:
        break;
    }
    return QStringLiteral("the system's configuration");
}

void TNetworkProxyChoice::install() const
{
    // Qt owns the factory and deletes the one it replaces.
    QNetworkProxyFactory::setApplicationProxyFactory(new TChoiceProxyFactory(*this));
}

bool TNetworkProxyChoice::isProxied(const QUrl& url)
{
    return goesThroughProxy(QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url)));
}

QString TNetworkProxyChoice::proxyAddressFor(const QUrl& url)
{
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    if (!goesThroughProxy(proxies)) {
        return QString();
    }
    return QStringLiteral("%1:%2").arg(proxies.first().hostName()).arg(proxies.first().port());
}

QString TNetworkProxyChoice::maskedProxyText(const QNetworkProxy& proxy)
{
    const QString scheme =
        proxy.type() == QNetworkProxy::Socks5Proxy ? QStringLiteral("socks5") : QStringLiteral("http");
    // The user name is a credential too: neither part is ever written out.
    const QString credentials = proxy.user().isEmpty() && proxy.password().isEmpty()
        ? QString()
        : (proxy.password().isEmpty() ? QStringLiteral("***@") : QStringLiteral("***:***@"));
    return QStringLiteral("%1://%2%3:%4").arg(scheme, credentials, proxy.hostName()).arg(proxy.port());
}

} // namespace shared
