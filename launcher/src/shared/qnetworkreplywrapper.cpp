#include "qnetworkreplywrapper.h"

#include "shared/launcherutils.h"

#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

namespace shared {

namespace {

// How often a running attempt's average rate is looked at.
constexpr int RATE_CHECK_INTERVAL_MS = 250;

// The error Qt itself gives an HTTP error status.
QNetworkReply::NetworkError errorOfHttpStatus(int status)
{
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        return status < 500 ? QNetworkReply::UnknownContentError : QNetworkReply::UnknownServerError;
    }
}

} // namespace

QNetworkReplyWrapper::QNetworkReplyWrapper(QNetworkReply* reply) : QObject(reply), m_pReply(reply)
{
    m_started.start();
    m_lastData.start();
    if (reply != nullptr) {
        // Set before the request reaches Qt's network thread, which is when the
        // reply is created and control has not yet returned to the event loop.
        reply->setReadBufferSize(READ_AHEAD_BYTES);
        connect(reply, &QIODevice::readyRead, this, &QNetworkReplyWrapper::onReadyRead);
        connect(reply, &QNetworkReply::errorOccurred, this, &QNetworkReplyWrapper::onReplyError);
        connect(reply, &QNetworkReply::finished, this, [this] {
            if (m_pRateCheck != nullptr) {
                m_pRateCheck->stop();
            }
            // A small body arrives whole before the limiter could hold it back
            // through TCP: the attempt ends only once the limiter has let it
            // through, so its download slot stays taken meanwhile.
            if (m_pLimiter && error() == QNetworkReply::NoError && bytesWaiting() > 0) {
                m_finishWhenRead = true;
                m_pLimiter->wake(this);
                return;
            }
            emit finished();
        });
        connect(reply, &QNetworkReply::downloadProgress, this,
                [this](qint64 bytesReceived, qint64) { onDownloadProgress(bytesReceived); });
        connect(reply, &QNetworkReply::metaDataChanged, this, &QNetworkReplyWrapper::onMetaDataChanged);
        connect(reply, &QNetworkReply::redirected, this, &QNetworkReplyWrapper::onRedirected);
    }
}

QNetworkReplyWrapper::~QNetworkReplyWrapper()
{
    if (m_pLimiter) {
        m_pLimiter->forget(this);
    }
}

QNetworkReply::NetworkError QNetworkReplyWrapper::error() const
{
    if (m_stopError != QNetworkReply::NoError) {
        return m_stopError;
    }
    return m_pReply != nullptr ? m_pReply->error() : QNetworkReply::NoError;
}

QString QNetworkReplyWrapper::errorString() const
{
    if (m_stopError != QNetworkReply::NoError) {
        return m_stopErrorString;
    }
    return m_pReply != nullptr ? m_pReply->errorString() : QString();
}

QByteArray QNetworkReplyWrapper::readAll()
{
    if (m_pReply == nullptr) {
        return QByteArray();
    }
    const QByteArray rest = m_pReply->readAll();
    if (m_pLimiter) {
        // The read-ahead left at the end is taken at once and paid for by later shares.
        m_pLimiter->charge(rest.size());
        m_pLimiter->forget(this);
    }
    appendToBody(rest);
    if (m_bodyParts.isEmpty()) {
        return std::exchange(m_body, QByteArray());
    }
    qint64 size = 0;
    for (const QByteArray& part : std::as_const(m_bodyParts)) {
        size += part.size();
    }
    QByteArray body;
    body.reserve(size);
    for (const QByteArray& part : std::as_const(m_bodyParts)) {
        body.append(part);
    }
    m_bodyParts.clear();
    return body;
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
    return static_cast<int>(
        std::clamp<qint64>(timeout, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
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

void QNetworkReplyWrapper::setTransferLimits(const TTransferLimits& limits)
{
    m_limits = limits;
    m_limitsSet = true;
    if (m_pReply == nullptr || m_pReply->isFinished()) {
        return;
    }
    if (m_limits.minBytesPerSecond > 0 && m_pRateCheck == nullptr) {
        m_pRateCheck = new QTimer(this);
        m_pRateCheck->setInterval(RATE_CHECK_INTERVAL_MS);
        connect(m_pRateCheck, &QTimer::timeout, this, &QNetworkReplyWrapper::checkRate);
        m_pRateCheck->start();
    }
}

void QNetworkReplyWrapper::setBandwidthLimiter(const std::shared_ptr<TBandwidthLimiter>& limiter)
{
    if (!limiter || m_pLimiter || m_pReply == nullptr || m_pReply->isFinished()) {
        return;
    }
    m_pLimiter = limiter;
    applyReadAhead(limiter->bytesPerSecond());
    connect(limiter.get(), &TBandwidthLimiter::bytesPerSecondChanged, this, &QNetworkReplyWrapper::applyReadAhead);
    if (m_pReply->bytesAvailable() > 0) {
        onReadyRead();
    }
}

void QNetworkReplyWrapper::applyReadAhead(qint64 bytesPerSecond)
{
    m_pReply->setReadBufferSize(bytesPerSecond > 0 ? LIMITED_READ_AHEAD_BYTES : READ_AHEAD_BYTES);
}

void QNetworkReplyWrapper::onReadyRead()
{
    if (m_stopError != QNetworkReply::NoError || m_pReply->bytesAvailable() <= 0) {
        return;
    }
    if (!m_pLimiter) {
        // Taken at once, so that Qt reads on as fast as the network delivers.
        appendToBody(m_pReply->readAll());
        return;
    }
    if (!m_heldSince.isValid()) {
        m_heldSince.start();
    }
    m_pLimiter->wake(this);
}

qint64 QNetworkReplyWrapper::bytesWaiting() const
{
    // Past its limit a body is only waiting for its stop: nothing more is taken.
    if (m_stopError != QNetworkReply::NoError || m_bodyOverLimit || m_pReply == nullptr) {
        return 0;
    }
    return m_pReply->bytesAvailable();
}

void QNetworkReplyWrapper::appendToBody(const QByteArray& part)
{
    if (part.isEmpty() || m_stopError != QNetworkReply::NoError || m_bodyOverLimit) {
        return;
    }
    // Qt counts a compressed body's progress as it decodes, but the bytes held
    // here are what memory pays for: a body that unpacks beyond the limit (a
    // compression bomb) stops here whatever the progress said.
    m_bodyBytes += part.size();
    if (m_limitsSet && m_bodyBytes > m_limits.maxBodyBytes) {
        m_body.clear();
        m_bodyParts.clear();
        m_bodyOverLimit = true;
        // Not from inside the read: that may be the bandwidth limiter's round, and
        // stopping aborts the reply, whose end starts the next transfer.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_stopError == QNetworkReply::NoError) {
                    stopTooLarge(QStringLiteral("Reply body exceeds the %1 bytes expected").arg(m_limits.maxBodyBytes));
                }
            },
            Qt::QueuedConnection);
        return;
    }
    if (m_body.isEmpty() && m_bodyParts.isEmpty() && m_limitsSet && m_pReply->hasRawHeader("Content-Length") &&
        !m_pReply->hasRawHeader("Content-Encoding")) {
        const qint64 announced = m_pReply->rawHeader("Content-Length").trimmed().toLongLong();
        if (announced > 0 && announced <= m_limits.maxBodyBytes) {
            m_body.reserve(announced);
        }
    }
    if (m_body.capacity() - m_body.size() >= part.size()) {
        m_body.append(part);
        return;
    }
    // Beyond what was announced, or nothing was: kept in parts and joined once
    // at the end, as one growing block would take up to twice its size.
    if (!m_body.isEmpty()) {
        m_bodyParts.append(std::exchange(m_body, QByteArray()));
    }
    m_bodyParts.append(part);
}

qint64 QNetworkReplyWrapper::readAllowed(qint64 bytes)
{
    const QByteArray part = m_pReply->read(bytes);
    appendToBody(part);
    if (m_pReply->bytesAvailable() <= 0) {
        if (m_heldSince.isValid()) {
            m_heldMs += m_heldSince.elapsed();
            m_heldSince.invalidate();
        }
        if (m_finishWhenRead) {
            m_finishWhenRead = false;
            // Not from inside the limiter's round: the end starts the next transfer.
            QMetaObject::invokeMethod(this, &QNetworkReplyWrapper::finished, Qt::QueuedConnection);
        }
    }
    return part.size();
}

qint64 QNetworkReplyWrapper::heldMilliseconds() const
{
    return m_heldMs + (m_heldSince.isValid() ? m_heldSince.elapsed() : 0);
}

void QNetworkReplyWrapper::abortTransfer()
{
    if (m_pReply == nullptr) {
        return;
    }
    if (m_finishWhenRead) {
        // Arrived, but still waiting for the limiter: it ends here instead.
        m_finishWhenRead = false;
        m_stopError = QNetworkReply::OperationCanceledError;
        m_stopErrorString = QStringLiteral("Transfer abandoned");
        m_pLimiter->forget(this);
        emit finished();
        return;
    }
    if (m_pReply->isFinished()) {
        return;
    }
    stopTransfer(QNetworkReply::OperationCanceledError, QStringLiteral("Transfer abandoned"));
}

void QNetworkReplyWrapper::onReplyError()
{
    // Qt ends a transfer that received nothing for the request's transfer
    // time-out by cancelling it, and says only "Operation canceled". The wrapper
    // cancels only through stopTransfer, so a cancel it did not ask for, once
    // that much time has passed without data, is the stall time-out.
    const qint64 stallMs = m_pReply->request().transferTimeout();
    if (m_stopError == QNetworkReply::NoError && m_pReply->error() == QNetworkReply::OperationCanceledError &&
        stallMs > 0 && m_lastData.elapsed() >= stallMs * 9 / 10) {
        m_stopError = QNetworkReply::OperationCanceledError;
        m_stopErrorString = QStringLiteral("Transfer stalled: no data received for %1 ms").arg(stallMs);
    }
    // Qt gives up on a compressed body that unpacks out of all proportion to its
    // size (beyond 10 MiB at more than 40 times, for gzip), but says only
    // "Decompression failed".
    if (m_stopError == QNetworkReply::NoError && m_pReply->hasRawHeader("Content-Encoding") &&
        m_pReply->errorString().startsWith(QStringLiteral("Decompression failed"))) {
        m_stopError = m_pReply->error();
        m_stopErrorString = QStringLiteral("Compressed body (%1) refused: it does not unpack, or it unpacks out of all "
                                           "proportion to its size, as a compression bomb does")
                                .arg(QString::fromLatin1(m_pReply->rawHeader("Content-Encoding")));
    }
    // Repeats the code this attempt will end with, which is the wrapper's own
    // when it stopped the transfer.
    emit error(error());
}

void QNetworkReplyWrapper::onMetaDataChanged()
{
    if (!m_limitsSet || m_stopError != QNetworkReply::NoError) {
        return;
    }
    // A compressed body announces its compressed length, which says nothing
    // about the bytes it unpacks to; the received count still bounds it.
    if (!m_pReply->hasRawHeader("Content-Length") || m_pReply->hasRawHeader("Content-Encoding")) {
        return;
    }
    bool valid = false;
    const qint64 announced = m_pReply->rawHeader("Content-Length").trimmed().toLongLong(&valid);
    if (valid && announced > m_limits.maxBodyBytes) {
        stopTooLarge(QStringLiteral("Reply announces %1 bytes, more than the %2 expected")
                         .arg(announced)
                         .arg(m_limits.maxBodyBytes));
    }
}

void QNetworkReplyWrapper::onDownloadProgress(qint64 bytesReceived)
{
    if (m_stopError != QNetworkReply::NoError) {
        return; // what still trickles in after the stop is dropped with the reply
    }
    if (bytesReceived != m_bytesReceived) {
        m_lastData.start();
    }
    m_bytesReceived = bytesReceived;
    if (m_limitsSet && bytesReceived > m_limits.maxBodyBytes) {
        stopTooLarge(QStringLiteral("Reply body exceeds the %1 bytes expected").arg(m_limits.maxBodyBytes));
        return;
    }
    emit progress(bytesReceived);
}

void QNetworkReplyWrapper::checkRate()
{
    if (m_stopError != QNetworkReply::NoError || m_pReply->isFinished()) {
        m_pRateCheck->stop();
        return;
    }
    // Without a stall time-out the request asked for no time limit at all.
    const qint64 graceMs = m_pReply->request().transferTimeout();
    // Time the body waited for our own bandwidth limiter is not the server's.
    const qint64 elapsedMs = m_started.elapsed() - heldMilliseconds();
    if (graceMs <= 0 || elapsedMs <= graceMs) {
        return;
    }
    const double required = double(elapsedMs - graceMs) * double(m_limits.minBytesPerSecond) / 1000.0;
    if (double(m_bytesReceived) < required) {
        stopTransfer(QNetworkReply::TimeoutError,
                     QStringLiteral("Transfer too slow: %1 bytes in %2 ms, less than %3 bytes per second after "
                                    "the first %4 ms")
                         .arg(m_bytesReceived)
                         .arg(elapsedMs)
                         .arg(m_limits.minBytesPerSecond)
                         .arg(graceMs));
    }
}

void QNetworkReplyWrapper::onRedirected(const QUrl& target)
{
    const QNetworkRequest& request = m_pReply->request();
    if (request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt() !=
        QNetworkRequest::UserVerifiedRedirectPolicy) {
        return; // Qt follows it by the manager's policy
    }
    if (TLauncherUtils::isRedirectOfOverriddenRequestAllowed(request, m_pReply->rawHeader("Location"), target)) {
        emit m_pReply->redirectAllowed();
        return;
    }
    stopTransfer(QNetworkReply::InsecureRedirectError,
                 QStringLiteral("Redirect to %1 refused: the request went to a fixed IPv4 address for another host")
                     .arg(target.toString()));
}

void QNetworkReplyWrapper::stopTooLarge(const QString& errorString)
{
    // Qt reports an error status only once the whole page has arrived; cut off,
    // a page too large for the limit must still fail as its status says.
    const int status = m_pReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400) {
        stopTransfer(errorOfHttpStatus(status),
                     QStringLiteral("Server replied: %1 %2")
                         .arg(status)
                         .arg(m_pReply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()));
        return;
    }
    stopTransfer(QNetworkReply::UnknownContentError, errorString);
}

void QNetworkReplyWrapper::stopTransfer(QNetworkReply::NetworkError error, const QString& errorString)
{
    m_stopError = error;
    m_stopErrorString = errorString;
    if (m_pLimiter) {
        m_pLimiter->forget(this);
    }
    if (m_pRateCheck != nullptr) {
        m_pRateCheck->stop();
    }
    m_pReply->abort();
}

} // namespace shared
