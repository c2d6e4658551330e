/*
 * Sends each JSON document as a compact POST body through one network access manager that it owns.
 * The manager's finished signal is turned into this object's finished signal, carrying the error,
 * its text and the whole reply body.
 */
#include "jsondocumenthttppostsender.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace shared {

TJsonDocumentHttpPostSender::TJsonDocumentHttpPostSender(QObject* parent)
    : QObject(parent),
      m_pNetworkAccessManager(std::make_shared<QNetworkAccessManager>())
{
    connect(m_pNetworkAccessManager.get(), &QNetworkAccessManager::finished, this,
            &TJsonDocumentHttpPostSender::onFinished);
}

void TJsonDocumentHttpPostSender::post(const QUrl& url, const QJsonDocument& document)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"metadata\""));
    postWrapper(request, document.toJson(QJsonDocument::Compact));
}

QNetworkReply* TJsonDocumentHttpPostSender::postWrapper(const QNetworkRequest& request, const QByteArray& data)
{
    // post ignores the returned reply; its outcome only arrives through onFinished.
    return m_pNetworkAccessManager->post(request, data);
}

void TJsonDocumentHttpPostSender::onFinished(QNetworkReply* reply)
{
    emit finished(reply->error(), reply->errorString(), reply->readAll());
    // deleteLater lets the reply outlive the emit that is still using it.
    reply->deleteLater();
}

} // namespace shared
