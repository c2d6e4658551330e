#pragma once

#include <QList>
#include <QNetworkProxy>
#include <QString>
#include <QUrl>

#include <optional>

namespace shared {

// Which proxy the transfers of a program go through: one named in the
// deployment settings or on the command line, else the system's (on Linux the
// http_proxy, https_proxy and no_proxy variables). Installed once for the
// process, so that every QNetworkAccessManager of it follows the same choice.
// Requests to the machine itself (localhost, loopback addresses) never go
// through a proxy: Qt decides that before any choice is asked.
class TNetworkProxyChoice
{
public:
    enum class EMode
    {
        System,
        Direct,
        Explicit
    };

    // The system's configuration.
    TNetworkProxyChoice() = default;

    // An empty text: the system's configuration; "direct": no proxy at all;
    // else http://[user:password@]host:port or socks5://[user:password@]host:port
    // (socks5h the same: the proxy always resolves host names). Anything else
    // gives nothing and a reason in error that never repeats the text, which
    // may hold a password.
    static std::optional<TNetworkProxyChoice> parse(const QString& text, QString* error = nullptr);
    // The choice a setting asks for; one that cannot be used falls back to the
    // system's configuration, and warning then says why.
    static TNetworkProxyChoice fromSetting(const QString& text, QString* warning);

    EMode mode() const { return m_mode; }
    // The proxy of an explicit choice.
    const QNetworkProxy& proxy() const { return m_proxy; }
    // The proxies to try for a connection, in order.
    QList<QNetworkProxy> proxiesFor(const QNetworkProxyQuery& query) const;
    // For the log: the proxy without its password.
    QString description() const;

    // Makes this the choice of every network access manager of the process
    // that has no proxy of its own.
    void install() const;
    // Whether a request for url would go through a proxy under the choice in force.
    static bool isProxied(const QUrl& url);
    // host:port of the proxy that a request for url goes through; empty when none.
    static QString proxyAddressFor(const QUrl& url);
    // A proxy as a URL for the log, with "***" for its password.
    static QString maskedProxyText(const QNetworkProxy& proxy);

private:
    EMode m_mode = EMode::System;
    QNetworkProxy m_proxy;
};

} // namespace shared
