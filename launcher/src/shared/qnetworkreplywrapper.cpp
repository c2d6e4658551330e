#include "qnetworkreplywrapper.h"

#include <limits>

namespace shared {

QNetworkReplyWrapper::QNetworkReplyWrapper(QNetworkReply* reply) : QObject(reply), m_pReply(reply)
{
    if (reply != nullptr) {
        connect(reply, &QNetworkReply::errorOccurred, this,
                qOverload<QNetworkReply::NetworkError>(&QNetworkReplyWrapper::error));
        connect(reply, &QNetworkReply::finished, this, &QNetworkReplyWrapper::finished);
        connect(reply, &QNetworkReply::downloadProgress, this,
                [this](qint64 bytesReceived, qint64) { emit progress(bytesReceived); });
    }
}

QNetworkReply::NetworkError QNetworkReplyWrapper::error() const
{
    return m_pReply != nullptr ? m_pReply->error() : QNetworkReply::NoError;
}

QString QNetworkReplyWrapper::errorString() const
{
    return m_pReply != nullptr ? m_pReply->errorString() : QString();
}

QByteArray QNetworkReplyWrapper::readAll()
{
    return m_pReply != nullptr ? m_pReply->readAll() : QByteArray();
}

QUrl QNetworkReplyWrapper::urlOfRequest() const
{
    if (!m_urlOfRequest.isEmpty() || m_pReply == nullptr) {
        return m_urlOfRequest;
    }
    return m_pReply->request().url();
}

int QNetworkReplyWrapper::transportTimeout() const
{
    if (m_pReply == nullptr) {
        return 0;
    }
    const qint64 timeout = m_pReply->request().transferTimeout();
    return static_cast<int>(std::clamp<qint64>(timeout, std::numeric_limits<int>::min(),
                                               std::numeric_limits<int>::max()));
}

QVariant QNetworkReplyWrapper::attribute(QNetworkRequest::Attribute code) const
{
    return m_pReply != nullptr ? m_pReply->attribute(code) : QVariant();
}

bool QNetworkReplyWrapper::hasRawHeader(const QByteArray& headerName) const
{
    return m_pReply != nullptr && m_pReply->hasRawHeader(headerName);
}

QByteArray QNetworkReplyWrapper::rawHeader(const QByteArray& headerName) const
{
    return m_pReply != nullptr ? m_pReply->rawHeader(headerName) : QByteArray();
}

void QNetworkReplyWrapper::deleteReplyLater()
{
    if (m_pReply != nullptr) {
        m_pReply->deleteLater();
    } else {
        deleteLater();
    }
}

} // namespace shared
