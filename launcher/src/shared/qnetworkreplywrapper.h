#pragma once

#include "shared/bandwidthlimiter.h"
#include "shared/transferlimits.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>
#include <QVariant>

#include <memory>

class QTimer;

namespace shared {

// A QNetworkReply seen through virtual functions, so the download pool can be
// driven by fake replies. The wrapper is a child of its reply: deleting the
// reply deletes the wrapper, deleting the wrapper leaves the reply alone.
//
// It also guards the transfer: it enforces the transfer limits once they are
// set (see TTransferLimits), and it decides the redirects of a request that
// TLauncherUtils::CreateRequest sent to a fixed IPv4 address. A transfer it
// stops ends with its own error code and text instead of Qt's, and one Qt
// cancels at the request's stall time-out says that it stalled.
//
// With a bandwidth limiter the body is read as the limiter allows (the reply
// keeps only a small read-ahead, so the server is held back by TCP itself), the
// attempt reports its end only once the limiter has let the whole body through,
// and time the body spends waiting for the limiter does not count against the
// server in the rate rule.
class QNetworkReplyWrapper : public QObject, private TBandwidthLimiter::IReader
{
    Q_OBJECT
public:
    // What a limited reply buffers beyond what the limiter let through.
    static constexpr qint64 LIMITED_READ_AHEAD_BYTES = 16 * 1024;
    // What any other reply buffers before the wrapper takes it. Without a
    // bound, Qt's network thread reads a body without a length (or a chunked
    // one) in a loop for as long as the socket has data: from a fast server
    // that never stops, it never returns to its event loop, so no abort, no
    // other request and no other connection of the whole network access
    // manager gets through until the server stops. A bounded buffer makes it
    // stop and come back after at most this much.
    static constexpr qint64 READ_AHEAD_BYTES = 1024 * 1024;

    explicit QNetworkReplyWrapper(QNetworkReply* reply);
    ~QNetworkReplyWrapper() override;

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

    // Starts enforcing the limits on this attempt (its clock started with the
    // wrapper); set them before control returns to the event loop.
    void setTransferLimits(const TTransferLimits& limits);
    const TTransferLimits& transferLimits() const { return m_limits; }

    // From now on the body passes through limiter, whose rate may change at
    // any time (also to no limit); set it before control returns to the event loop.
    void setBandwidthLimiter(const std::shared_ptr<TBandwidthLimiter>& limiter);

    // Gives the attempt up: it ends at once with OperationCanceledError.
    void abortTransfer();

    // Releases the reply, and with it this wrapper, once control is back in the
    // event loop; without a reply only the wrapper goes.
    void deleteReplyLater();

signals:
    void error(QNetworkReply::NetworkError code);
    void finished();
    void progress(qint64 bytesReceived);

private:
    void onReplyError();
    void onMetaDataChanged();
    void onDownloadProgress(qint64 bytesReceived);
    void checkRate();
    void onReadyRead();
    // Adds what arrived to the body, reserving the announced length at first.
    void appendToBody(const QByteArray& part);
    void applyReadAhead(qint64 bytesPerSecond);
    qint64 bytesWaiting() const override;
    qint64 readAllowed(qint64 bytes) override;
    // Milliseconds the body has waited for the limiter so far.
    qint64 heldMilliseconds() const;
    void onRedirected(const QUrl& target);
    // Aborts the reply; the attempt then reports this error.
    void stopTransfer(QNetworkReply::NetworkError error, const QString& errorString);
    // Aborts a body beyond the limits: with errorString, or with the HTTP error
    // status when the body is an error page.
    void stopTooLarge(const QString& errorString);

    QNetworkReply* m_pReply;
    QUrl m_urlOfRequest;
    int m_retries = 0;
    TTransferLimits m_limits;
    bool m_limitsSet = false;
    QElapsedTimer m_started;
    // Since the start or the last bytes received.
    QElapsedTimer m_lastData;
    qint64 m_bytesReceived = 0;
    QTimer* m_pRateCheck = nullptr;
    QNetworkReply::NetworkError m_stopError = QNetworkReply::NoError;
    QString m_stopErrorString;
    std::shared_ptr<TBandwidthLimiter> m_pLimiter;
    // What arrived so far (with a limiter: what it let through so far): in
    // m_body while it fits the announced length, then in parts.
    QByteArray m_body;
    QList<QByteArray> m_bodyParts;
    qint64 m_bodyBytes = 0;
    // Set once the body passed its limit; the stop follows from the event loop.
    bool m_bodyOverLimit = false;
    qint64 m_heldMs = 0;
    // Valid while bytes wait for the limiter.
    QElapsedTimer m_heldSince;
    // The reply has ended; finished() follows once the limiter let the rest through.
    bool m_finishWhenRead = false;
};

} // namespace shared
