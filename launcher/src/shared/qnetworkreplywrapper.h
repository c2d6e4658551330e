#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>
#include <QVariant>

namespace shared {

// A QNetworkReply seen through virtual functions, so the download pool can be
// driven by fake replies. The wrapper is a child of its reply: deleting the
// reply deletes the wrapper, deleting the wrapper leaves the reply alone.
class QNetworkReplyWrapper : public QObject
{
    Q_OBJECT
public:
    explicit QNetworkReplyWrapper(QNetworkReply* reply);

    virtual QNetworkReply::NetworkError error() const;
    virtual QString errorString() const;
    virtual QByteArray readAll();
    // The URL the client asked for; differs from the reply's URL when the request
    // was sent to a literal IPv4 address.
    virtual QUrl urlOfRequest() const;

    void setUrlOfRequest(const QUrl& url) { m_urlOfRequest = url; }
    void setRetries(int retries) { m_retries = retries; }
    int retries() const { return m_retries; }
    int transportTimeout() const;
    void EmitFinished() { emit finished(); }
    QVariant attribute(QNetworkRequest::Attribute code) const;
    bool hasRawHeader(const QByteArray& headerName) const;
    QByteArray rawHeader(const QByteArray& headerName) const;

    // Releases the reply, and with it this wrapper, once control is back in the
    // event loop; without a reply only the wrapper goes.
    void deleteReplyLater();

signals:
    void error(QNetworkReply::NetworkError code);
    void finished();
    void progress(qint64 bytesReceived);

private:
    QNetworkReply* m_pReply;
    QUrl m_urlOfRequest;
    int m_retries = 0;
};

} // namespace shared
