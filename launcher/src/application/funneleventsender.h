#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace korvane::launcher {

// Posts the funnel steps of a player's way to a verified client installation to
// the analytics endpoint: one JSON document per step, retried a few times, with
// a first-time flag that only an accepted answer clears. The application object
// owns it and keeps the count of requests in flight, which holds the process
// alive until every event has its final outcome. Main thread only.
class TFunnelEventSender : public QObject
{
    Q_OBJECT
public:
    static constexpr int TRANSFER_TIMEOUT_MS = 5000;
    static constexpr int RETRIES = 5;
    static constexpr int RETRY_PAUSE_MS = 25;
    // Settings key of the installation identifier.
    static const QString FUNNEL_IDENTIFIER_KEY;

    struct THooks
    {
        // The user settings store that keeps the identifier and the first-time flags.
        std::function<std::unique_ptr<QSettings>()> settings;
        // Raised before each post, lowered when an attempt has its outcome.
        std::function<void()> increasePending;
        std::function<void()> decreasePending;
    };

    TFunnelEventSender(std::shared_ptr<QNetworkAccessManager> networkAccessManager, THooks hooks,
                       QObject* parent = nullptr);

    // The endpoint is asked for at each event: it comes with the configuration
    // document, which may arrive or change after the sender exists.
    void setFunnelUrlProvider(std::function<QUrl()> provider);
    void setAccountGroupKey(const QString& key) { m_accountGroupKey = key; }
    const QString& accountGroupKey() const { return m_accountGroupKey; }

    void sendFunnelEvent(const QString& step, const QString& firstTimeKey);
    // One attempt; retriesLeft is how many more attempts may follow a failure.
    void sendFunnelRequest(const QNetworkRequest& request, const QByteArray& body, const QString& step,
                           const QString& firstTimeKey, bool first, int retriesLeft);

    // The body of one event: indented, members in name order.
    static QByteArray funnelBody(const QString& accountGroupKey, bool first, const QString& id, const QString& step);
    // The "Key" text of the account group settings, or empty with a warning.
    static QString accountGroupKeyFrom(const QJsonObject& accountGroupSettings);

private:
    // The stored installation identifier; created, together with the file that
    // shares it with the game client, on first use.
    QString installationIdentifier(QSettings& settings) const;
    static void writeSharedIdentifierFile(const QString& identifier);

    std::shared_ptr<QNetworkAccessManager> m_pNetworkAccessManager;
    THooks m_hooks;
    std::function<QUrl()> m_funnelUrl;
    QString m_accountGroupKey;
};

} // namespace korvane::launcher
