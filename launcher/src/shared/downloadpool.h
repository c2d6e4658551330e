#pragma once

#include "shared/bandwidthlimiter.h"
#include "shared/credentialsstorage.h"
#include "shared/milliseconds.h"
#include "shared/mirrorset.h"
#include "shared/transferlimits.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QNetworkReply>
#include <QObject>
#include <QUrl>

#include <list>
#include <map>
#include <memory>

class QAbstractNetworkCache;
#include <QAuthenticator>

namespace shared {

class QNetworkAccessManagerWrapper;
class QNetworkReplyWrapper;

// What a server said about the version of a document it sent (ETag and
// Last-Modified, as received), so that a later request can ask for it only
// when it changed. Empty when the server gave neither.
struct THttpValidators
{
    QByteArray entityTag;
    QByteArray lastModified;

    bool isEmpty() const { return entityTag.isEmpty() && lastModified.isEmpty(); }
    bool operator==(const THttpValidators& other) const
    {
        return entityTag == other.entityTag && lastModified == other.lastModified;
    }
};

// Runs HTTP GETs with a bounded number of concurrent transfers and retries.
// Every submitted URL is reported exactly once through success or failed
// (unless it is given up while waiting for a retry); clients match results by
// URL. With automatic finishing a URL frees its slot when it is reported;
// otherwise it keeps the slot until MarkDownloadAsFinished. Every attempt is
// held to the transfer limits it was submitted with (TTransferLimits: a body
// size and a minimum average rate); breaking them fails that attempt. With a
// bandwidth limiter, every attempt started from then on shares it.
class TDownloadPool : public QObject
{
    Q_OBJECT
public:
    TDownloadPool(int maxConcurrentDownloads, std::shared_ptr<QNetworkAccessManagerWrapper> networkAccessManager,
                  QObject* parent = nullptr, bool automaticFinishing = true);
    ~TDownloadPool() override;

    virtual void Submit(const QUrl& url, int retries, TMilliseconds timeout, const TTransferLimits& limits = {});
    virtual void SubmitPrioritized(const QUrl& url, int retries, TMilliseconds timeout,
                                   const TTransferLimits& limits = {});
    virtual void SetMaxConcurrentDownloads(int maxConcurrentDownloads);
    virtual int GetMaxConcurrentDownloads() const;
    virtual int GetActiveDownloads() const;
    virtual quint64 getNumberOfUnfinishedDownloads() const;
    virtual void SetCache(QAbstractNetworkCache* cache);
    virtual void MarkDownloadAsFinished(const QUrl& url);

    // Submit for a document the client may already hold: the request carries
    // held as If-None-Match and If-Modified-Since (none when it is empty), the
    // reply's validators are reported through validatorsReceived just before
    // success, and a 304 answer is reported through notModified instead of
    // success. A 304 to a request that carried no validators fails: the server
    // claims the client holds something it never asked about.
    void submitWithValidators(const QUrl& url, int retries, TMilliseconds timeout, const TTransferLimits& limits,
                              const THttpValidators& held);

    // URLs below the mirrors' origin are fetched from the mirrors (see
    // TMirrorSet): an attempt that fails is tried at once on the next mirror
    // the URL has not tried this round, and only a round without a mirror left
    // counts as a try against the URL's retries. The URLs are still reported
    // under the URL submitted. setMirrors applies to every URL the set covers,
    // setMirrorsFor to one URL until it is reported (it takes precedence).
    void setMirrors(std::shared_ptr<TMirrorSet> mirrors);
    void setMirrorsFor(const QUrl& url, std::shared_ptr<TMirrorSet> mirrors);
    // The body reported for url proved wrong (a digest or size that does not
    // match): blames the mirror that sent it and, when the URL has a mirror
    // left this round, fetches it from there and returns true (the URL keeps
    // its slot, and is reported again). False leaves everything to the caller,
    // as for a URL without mirrors.
    bool retryOnAnotherMirror(const QUrl& url, const QString& why);

    // Every transfer started from now on reads its body through limiter (null: none).
    void setBandwidthLimiter(std::shared_ptr<TBandwidthLimiter> limiter);
    // Gives up every URL: the queue is emptied, running transfers are aborted
    // and pending retries dropped. None of them is reported.
    void abortAll();

    void RemoveIfEnqueued(const QUrl& url);
    bool IsInQueue(const QUrl& url) const;
    bool IsInActiveDownloads(const QUrl& url) const;
    bool IsSubmitted(const QUrl& url) const;
    void StartMoreDownloads();
    void OnEnqueue();
    bool StartDownload(const QUrl& url, int retries, TMilliseconds timeout, const TTransferLimits& limits = {});

    static constexpr TMilliseconds RETRY_DELAY{250};
    // The error text of a URL that is not http or https, which is never fetched.
    static const QString UNFETCHABLE_URL_ERROR;
    // Qt opens at most six HTTP/1.1 connections to one host and queues further
    // requests inside the network access manager, where their transfer time-out
    // runs although nothing was sent: behind six slow transfers they would time
    // out and use up their retries unsent. The pool holds them in its own queue.
    static constexpr int MAX_TRANSFERS_PER_HOST = 6;

signals:
    void success(QUrl url, const QByteArray& data);
    void failed(QUrl url, QNetworkReply::NetworkError error, QString errorString);
    void progress(const QUrl& url, qint64 bytesReceived);
    // Only for URLs submitted with submitWithValidators (see there).
    void validatorsReceived(const QUrl& url, const shared::THttpValidators& validators);
    void notModified(const QUrl& url);

private slots:
    void OnAuthenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator);

private:
    struct TPendingDownload
    {
        QUrl url;
        int retries = 0;
        TMilliseconds timeout{0};
        TTransferLimits limits;
    };

    struct TOutcome
    {
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QString errorString;
        QByteArray body;
        bool notModified = false;
        THttpValidators validators;
    };

    // Where a mirrored URL's attempts went this round.
    struct TRoute
    {
        std::shared_ptr<TMirrorSet> mirrors;
        std::size_t mirror = TMirrorSet::NONE;
        TMirrorSet::TTried tried = 0;
        // The last attempt delivered a body not yet accepted or blamed.
        bool succeeded = false;
        QElapsedTimer started;
        TPendingDownload download;
    };

    struct TUrlLess
    {
        bool operator()(const QUrl& left, const QUrl& right) const { return left < right; }
    };

    bool removeFirstQueued(const QUrl& url);
    // The route of url when mirrors cover it (made on first use), else null;
    // valid until the next change of the routes.
    TRoute* routeFor(const QUrl& url);
    // Where an attempt of url would be sent now.
    QUrl requestUrlFor(const QUrl& url) const;
    // After an attempt on a mirror ended: true when it failed and was queued
    // again for another mirror.
    bool failOver(const QUrl& url, QNetworkReplyWrapper* wrapper, const TOutcome& outcome);
    // The URL leaves the pool: its route ends (a body still held counts as
    // accepted when accepted is true).
    void endRoute(const QUrl& url, bool accepted);
    // The queue and its index by URL change only through these two.
    void addToQueue(const TPendingDownload& entry, bool atFront);
    TPendingDownload takeQueueFront();
    // Reports url as failed when it is not http or https.
    bool refuseUnfetchable(const QUrl& url);
    // Whether one more transfer to the URL's host would still be sent at once.
    bool hostHasRoom(const QUrl& url) const;
    void enqueue(const TPendingDownload& entry, bool atFront);
    void onNetworkReplySignalsError(QNetworkReplyWrapper* wrapper, QNetworkReply::NetworkError error);
    void onNetworkReplySignalsFinished(QNetworkReplyWrapper* wrapper);
    void onRetryTimer(const TPendingDownload& retry);
    TOutcome takeOutcome(QNetworkReplyWrapper* wrapper) const;
    void report(const QUrl& url, const TOutcome& outcome);

    std::shared_ptr<QNetworkAccessManagerWrapper> m_pNetworkAccessManager;
    // The wrapper of the attempt whose outcome is still awaited; null while the
    // URL waits for a retry or, without automatic finishing, once it is reported.
    std::map<QUrl, QNetworkReplyWrapper*, TUrlLess> m_activeDownloads;
    int m_maxConcurrentDownloads;
    std::list<TPendingDownload> m_queue;
    // Where each queued URL is in m_queue (a URL is queued at most once), so
    // that submitting thousands of chunks does not search the queue each time.
    QHash<QUrl, std::list<TPendingDownload>::iterator> m_queuedByUrl;
    TNetworkAccessManagerAuthenticationHandler m_authenticationHandler;
    bool m_automaticFinishing;
    TMilliseconds m_retryDelay = RETRY_DELAY;
    std::shared_ptr<TBandwidthLimiter> m_pBandwidthLimiter;
    // The URLs submitted with submitWithValidators, with the validators their
    // requests carry, until they are reported.
    std::map<QUrl, THttpValidators, TUrlLess> m_conditionalRequests;
    std::shared_ptr<TMirrorSet> m_pMirrors;
    QHash<QUrl, std::shared_ptr<TMirrorSet>> m_mirrorsByUrl;
    QHash<QUrl, TRoute> m_routes;
};

// Appends the query item "nocache" with 32 random letters and digits, so caches
// between the launcher and the server cannot answer; invalid URLs stay as they are.
QUrl PreventCachingWithRandomGetParameter(QUrl url);

} // namespace shared
