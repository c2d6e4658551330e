/*
 * Posts funnel events as JSON to a URL taken from a provider, and retries a failed post after a
 * pause. Each event carries a step name, a first-time flag, an installation identifier and an
 * account group key. Settings come fresh from a hook for every event. The hooks also count pending
 * posts: the count is raised before each post and lowered on success, on the last failure, or just
 * before a retry. The installation identifier is a UUID created on first use, stored in the
 * settings, and written to a shared file for the game client.
 */
#include "funneleventsender.h"
#include "application/applicationlog.h"

#include "configuration/gameclientcontract.h"
#include "shared/launcherutils.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTimer>
#include <QUuid>

namespace korvane::launcher {

const QString TFunnelEventSender::FUNNEL_IDENTIFIER_KEY = QStringLiteral("FunnelUuid");

TFunnelEventSender::TFunnelEventSender(std::shared_ptr<QNetworkAccessManager> networkAccessManager, THooks hooks,
                                       QObject* parent)
    : QObject(parent),
      m_pNetworkAccessManager(std::move(networkAccessManager)),
      m_hooks(std::move(hooks))
{ }

void TFunnelEventSender::setFunnelUrlProvider(std::function<QUrl()> provider)
{
    m_funnelUrl = std::move(provider);
}

void TFunnelEventSender::sendFunnelEvent(const QString& step, const QString& firstTimeKey)
{
    qCInfo(lcApplication) << "sendFunnelEvent: " << step;

    // The hook hands out a new settings object per call; this one lives only until the event has
    // been sent.
    const std::unique_ptr<QSettings> settings = m_hooks.settings();
    const QString identifier = installationIdentifier(*settings);
    // An absent key reads as true, so a step stays "first" until a post for it succeeds.
    const bool first = settings->value(firstTimeKey, true).toBool();

    // Without a provider the request goes to an empty URL.
    QNetworkRequest request =
        shared::TLauncherUtils::CreateRequest(m_funnelUrl ? m_funnelUrl() : QUrl(), TRANSFER_TIMEOUT_MS, true);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));

    qCInfo(lcApplication) << "Sending funnel event for step " << step;
    // retriesLeft starts at RETRIES and drops by one per retry, so at most RETRIES + 1 posts are
    // made for one event.
    sendFunnelRequest(request, funnelBody(m_accountGroupKey, first, identifier, step), step, firstTimeKey, first,
                      RETRIES);
}

void TFunnelEventSender::sendFunnelRequest(const QNetworkRequest& request, const QByteArray& body, const QString& step,
                                           const QString& firstTimeKey, bool first, int retriesLeft)
{
    m_hooks.increasePending();
    QNetworkReply* reply = m_pNetworkAccessManager->post(request, body);
    // Everything is captured by value, so a retry can resend the same request and body after this
    // call has returned.
    connect(reply, &QNetworkReply::finished, this, [=] {
        reply->deleteLater();
        if (reply->error() == QNetworkReply::NoError) {
            qCInfo(lcApplication) << "Funnel response received (Step:" << step
                                  << "):" << QString::fromUtf8(reply->readAll());
            // The first-time flag is cleared only after a successful post, through a fresh
            // settings object from the hook.
            if (first) {
                m_hooks.settings()->setValue(firstTimeKey, false);
            }
            m_hooks.decreasePending();
            return;
        }
        qCWarning(lcApplication) << "Error funnel sending (Step:" << step << "):" << reply->errorString();
        // At 0 the event is given up; its pending count was raised once for this attempt and is
        // lowered once here.
        if (retriesLeft < 1) {
            qCCritical(lcApplication) << "All retry attempts failed for Step:" << step;
            m_hooks.decreasePending();
            return;
        }
        qCInfo(lcApplication) << "Retrying in" << RETRY_PAUSE_MS << "ms... Attempts left:" << retriesLeft;
        // The event stays pending through the pause: the lowering and the next
        // attempt's raising happen together.
        QTimer::singleShot(RETRY_PAUSE_MS, this, [=] {
            m_hooks.decreasePending();
            sendFunnelRequest(request, body, step, firstTimeKey, first, retriesLeft - 1);
        });
    });
}

// Builds the event body as indented JSON with the four fields.
QByteArray TFunnelEventSender::funnelBody(const QString& accountGroupKey, bool first, const QString& id,
                                          const QString& step)
{
    // QJsonObject keeps its members ordered by name.
    const QJsonObject body{
        {QStringLiteral("accountgroupkey"), accountGroupKey},
        {QStringLiteral("first"), first},
        {QStringLiteral("id"), id},
        {QStringLiteral("step"), step},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Indented);
}

// Each of the three failures logs its own warning and returns an empty key.
QString TFunnelEventSender::accountGroupKeyFrom(const QJsonObject& accountGroupSettings)
{
    if (accountGroupSettings.isEmpty()) {
        qCWarning(lcApplication) << "AccountGroupSetting Error: Empty";
        return {};
    }
    const QJsonValue key = accountGroupSettings.value(gameclient::ACCOUNT_GROUP_KEY);
    if (key.isUndefined()) {
        qCWarning(lcApplication) << "AccountGroupSetting Error: KeyNotExists";
        return {};
    }
    if (!key.isString()) {
        qCWarning(lcApplication) << "AccountGroupSetting Error: KeyNoString";
        return {};
    }
    return key.toString();
}

QString TFunnelEventSender::installationIdentifier(QSettings& settings) const
{
    // Once stored, the identifier is reused, so a new one is created and written to the shared
    // file only once per settings store.
    if (settings.contains(FUNNEL_IDENTIFIER_KEY)) {
        return settings.value(FUNNEL_IDENTIFIER_KEY).toString();
    }
    const QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
    settings.setValue(FUNNEL_IDENTIFIER_KEY, identifier);
    writeSharedIdentifierFile(identifier);
    return identifier;
}

void TFunnelEventSender::writeSharedIdentifierFile(const QString& identifier)
{
    // The identifier is written only when it is created, which on a new machine
    // happens before any client is installed: without its folder the client
    // would never learn it.
    const QString path = gameclient::sharedIdentifierFilePath();
    // The folder is created first, since on a new machine it may not exist yet. QSaveFile writes
    // to a temporary file and replaces the target only on commit, so a half-written identifier is
    // never left behind. If opening fails, the shared file is skipped silently.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    file.write(QJsonDocument(QJsonObject{{gameclient::DEVICE_IDENTIFIER_KEY, identifier}}).toJson());
    file.commit();
}

} // namespace korvane::launcher
