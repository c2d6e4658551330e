/*
 * Passes posts on to a shared sender and judges each answer in onFinished. A transfer error keeps
 * Qt's text with code 0. A body that does not parse sets ANSWER_NOT_JSON. A JSON answer with a
 * nonzero integral errorCode copies that code and its errorMessage. Anything else counts as
 * success. Without a sender, post does nothing and finished never comes.
 */
#include "jsondocumentuploaderbase.h"

#include "shared/jsondocumenthttppostsender.h"

#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace shared {

namespace {

// An integral JSON number within the int range, else 0.
int readErrorCode(const QJsonValue& value)
{
    // A string such as "7" counts as no error code.
    if (!value.isDouble()) {
        return 0;
    }
    const double number = value.toDouble();
    // Examples: 3.5 and 1e12 both read as 0, so such answers count as accepted.
    if (std::trunc(number) != number || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max()) {
        return 0;
    }
    return static_cast<int>(number);
}

} // namespace

TJsonDocumentUploaderBase::TJsonDocumentUploaderBase(std::shared_ptr<TJsonDocumentHttpPostSender> sender,
                                                     QObject* parent)
    : QObject(parent),
      m_pSender(std::move(sender))
{
    if (m_pSender) {
        connect(m_pSender.get(), &TJsonDocumentHttpPostSender::finished, this, &TJsonDocumentUploaderBase::onFinished);
    }
}

void TJsonDocumentUploaderBase::post(const QUrl& url, const QJsonDocument& document)
{
    if (m_pSender) {
        m_pSender->post(url, document);
    }
}

void TJsonDocumentUploaderBase::onFinished(QNetworkReply::NetworkError error, const QString& errorString,
                                           const QByteArray& body)
{
    // Both fields are reset at each answer, so they always describe the upload that finished last.
    m_errorMessage.clear();
    m_errorCode = 0;
    QJsonDocument answer;
    bool success = false;

    if (error != QNetworkReply::NoError) {
        m_errorMessage = errorString;
    } else {
        QJsonParseError parseError;
        const QJsonDocument parsed = QJsonDocument::fromJson(body, &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            m_errorMessage = parseError.errorString();
            m_errorCode = ANSWER_NOT_JSON;
        } else {
            answer = parsed;
            // A JSON array gives an empty object here, so it counts as accepted.
            const int code = readErrorCode(parsed.object().value(QStringLiteral("errorCode")));
            if (code == 0) {
                success = true;
            } else {
                m_errorMessage = parsed.object().value(QStringLiteral("errorMessage")).toString();
                m_errorCode = code;
            }
        }
    }
    // answer stays an empty document unless the body parsed as JSON.
    emit finished(success, answer);
}

} // namespace shared
