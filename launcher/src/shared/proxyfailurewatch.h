#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QString>

class QNetworkAccessManager;

namespace shared {

// Remembers why the transfers of one network access manager last failed when
// the fault was the proxy's (it asked for credentials, or could not be
// reached), so that an error box or the command line can say so instead of
// blaming the game's servers. A transfer that succeeds clears it.
class TProxyFailureWatch : public QObject
{
    Q_OBJECT

public:
    // Watches manager for as long as it lives (the watch is its child); a
    // second call keeps the first watch.
    static void attach(QNetworkAccessManager& manager);
    // The watch of manager, null when none was attached.
    static TProxyFailureWatch* of(const QNetworkAccessManager& manager);
    static bool isProxyError(QNetworkReply::NetworkError error);

    // NoError while the last outcome was not a proxy failure.
    QNetworkReply::NetworkError lastFailure() const { return m_lastFailure; }
    // host:port of the proxy that failed.
    const QString& failedProxy() const { return m_failedProxy; }
    // For the player, in the chosen language; empty without a proxy failure.
    QString failureText() const;
    // For the command line, in English; empty without a proxy failure.
    QString failureDescription() const;

    // One transfer ended with error through (or towards) the proxy at address.
    void recordOutcome(QNetworkReply::NetworkError error, const QString& address);

private:
    explicit TProxyFailureWatch(QNetworkAccessManager& manager);
    void onFinished(QNetworkReply* reply);

    QNetworkReply::NetworkError m_lastFailure = QNetworkReply::NoError;
    QString m_failedProxy;
};

} // namespace shared
