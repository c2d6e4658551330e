#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QObject>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkRequest;

namespace shared {

// Posts JSON documents on its own network access manager and reports each
// transfer's outcome with the whole answer body, in the order they finish.
class TJsonDocumentHttpPostSender : public QObject
{
    Q_OBJECT
public:
    explicit TJsonDocumentHttpPostSender(QObject* parent = nullptr);

    virtual void post(const QUrl& url, const QJsonDocument& document);
    QNetworkReply* postWrapper(const QNetworkRequest& request, const QByteArray& data);

signals:
    void finished(QNetworkReply::NetworkError error, QString errorString, QByteArray body);

public slots:
    void onFinished(QNetworkReply* reply);

private:
    std::shared_ptr<QNetworkAccessManager> m_pNetworkAccessManager;
};

} // namespace shared
