#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

namespace shared {

class TJsonDocumentHttpPostSender;

// Uploads a JSON document and judges the server's JSON answer: accepted when
// its "errorCode" is 0 or absent. Error code and message describe the upload
// that finished last (-100: the answer was not JSON; 0 with a message: the
// transfer failed).
class TJsonDocumentUploaderBase : public QObject
{
    Q_OBJECT
public:
    static constexpr int ANSWER_NOT_JSON = -100;

    explicit TJsonDocumentUploaderBase(std::shared_ptr<TJsonDocumentHttpPostSender> sender, QObject* parent = nullptr);

    virtual void post(const QUrl& url, const QJsonDocument& document);

    QString getErrorMessage() const { return m_errorMessage; }
    int getErrorCode() const { return m_errorCode; }

signals:
    void finished(bool success, QJsonDocument answer);

public slots:
    void onFinished(QNetworkReply::NetworkError error, const QString& errorString, const QByteArray& body);

private:
    std::shared_ptr<TJsonDocumentHttpPostSender> m_pSender;
    QString m_errorMessage;
    int m_errorCode = 0;
};

} // namespace shared
