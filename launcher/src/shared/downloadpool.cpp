/*
 * Queues HTTP GETs and starts them in queue order while the pool-wide limit and the per-host limit
 * both allow, then turns each finished reply into a success, notModified or failed report. A URL
 * is held in one of three places: m_queue with its index m_queuedByUrl, m_activeDownloads keyed by
 * the submitted URL, or a pending retry timer whose slot is kept by a null wrapper. Finished
 * replies are matched back through the URL stored on the wrapper and the wrapper pointer, so stale
 * attempts end silently. Mirrored URLs get a TRoute that picks the mirror for each attempt and
 * fails over before a retry is spent. Conditional requests keep their validators in
 * m_conditionalRequests until reported.
 */
#include "downloadpool.h"
#include "shared/sharedlog.h"

#include "shared/launcherutils.h"
#include "shared/networkerrorname.h"
#include "shared/qnetworkaccessmanagerwrapper.h"
#include "shared/qnetworkreplywrapper.h"
#include "shared/randomnumbergenerator.h"

#include <QDebug>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <vector>

namespace shared {

namespace {

QDebug logInfo(int line)
{
    // Builds an info stream tagged with the given source line and the category name "default",
    // which is why callers pass __LINE__.
    return QMessageLogger("launcher/src/shared/downloadpool", line, nullptr, "default").info();
}

} // namespace

const QString TDownloadPool::UNFETCHABLE_URL_ERROR = QStringLiteral("Only http and https URLs are fetched");

TDownloadPool::TDownloadPool(int maxConcurrentDownloads,
                             std::shared_ptr<QNetworkAccessManagerWrapper> networkAccessManager, QObject* parent,
                             bool automaticFinishing)
    : QObject(parent),
      m_pNetworkAccessManager(std::move(networkAccessManager)),
      m_maxConcurrentDownloads(maxConcurrentDownloads),
      m_automaticFinishing(automaticFinishing)
{
    // Without a manager the pool still accepts submits; StartDownload then fails each attempt with
    // UnknownNetworkError.
    if (m_pNetworkAccessManager) {
        // Follow redirects, but never from HTTPS down to HTTP.
        m_pNetworkAccessManager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        // isSupportedOnPlatform returns false, so this connection is not made and authentication
        // challenges go unanswered.
        if (TCredentialsStorage::isSupportedOnPlatform()) {
            connect(m_pNetworkAccessManager.get(), &QNetworkAccessManagerWrapper::authenticationRequired, this,
                    &TDownloadPool::OnAuthenticationRequired);
        }
    }
}

// Running transfers are not aborted; each reply still releases itself when it
// ends because that connection does not involve the pool.
TDownloadPool::~TDownloadPool() = default;

void TDownloadPool::Submit(const QUrl& url, int retries, TMilliseconds timeout, const TTransferLimits& limits)
{
    // Re-parsing the fully encoded text in strict mode rejects URLs that only the tolerant parser
    // accepted; relative URLs are refused as well, since they name no scheme or host.
    const QUrl checked(url.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    if (!checked.isValid() || checked.isRelative()) {
        emit failed(url, QNetworkReply::ProtocolInvalidOperationError, QStringLiteral("Invalid URL"));
        return;
    }
    if (refuseUnfetchable(url)) {
        return;
    }
    enqueue({url, retries, timeout, limits}, false);
}

// Unlike Submit, this skips the strict-mode and relative-URL checks; the entry goes to the front
// of the queue.
void TDownloadPool::SubmitPrioritized(const QUrl& url, int retries, TMilliseconds timeout,
                                      const TTransferLimits& limits)
{
    if (refuseUnfetchable(url)) {
        return;
    }
    enqueue({url, retries, timeout, limits}, true);
}

// The last guard: whatever named the URL should have refused it already.
bool TDownloadPool::refuseUnfetchable(const QUrl& url)
{
    if (TLauncherUtils::isFetchableUrl(url)) {
        return false;
    }
    qCWarning(lcShared).noquote() << "Refusing to fetch" << url.toString() << "- only http and https URLs are fetched";
    emit failed(url, QNetworkReply::ProtocolUnknownError, UNFETCHABLE_URL_ERROR);
    return true;
}

void TDownloadPool::enqueue(const TPendingDownload& entry, bool atFront)
{
    // Dropping a queued entry first means a resubmit moves the URL and takes the new retries,
    // timeout and limits instead of duplicating it. After the removal the queue cannot hold the
    // URL, so the check below in effect refuses only URLs already active, whose running or
    // retry-waiting attempt will be reported.
    removeFirstQueued(entry.url);
    if (IsInQueue(entry.url) || IsInActiveDownloads(entry.url)) {
        return;
    }
    addToQueue(entry, atFront);
    OnEnqueue();
}

void TDownloadPool::submitWithValidators(const QUrl& url, int retries, TMilliseconds timeout,
                                         const TTransferLimits& limits, const THttpValidators& held)
{
    // Stored before Submit because Submit may start the request at once and StartDownload reads
    // the validators then. If Submit refused the URL it has already reported failure and nothing
    // would clear the entry later, hence the erase.
    m_conditionalRequests[url] = held;
    Submit(url, retries, timeout, limits);
    if (!IsSubmitted(url)) {
        m_conditionalRequests.erase(url); // refused at once
    }
}

void TDownloadPool::SetMaxConcurrentDownloads(int maxConcurrentDownloads)
{
    m_maxConcurrentDownloads = maxConcurrentDownloads;
    // A limit below one stops new starts without aborting running transfers; raising the limit
    // starts queued entries at once.
    if (maxConcurrentDownloads >= 1) {
        StartMoreDownloads();
    }
}

int TDownloadPool::GetMaxConcurrentDownloads() const
{
    return m_maxConcurrentDownloads;
}

int TDownloadPool::GetActiveDownloads() const
{
    return static_cast<int>(m_activeDownloads.size());
}

quint64 TDownloadPool::getNumberOfUnfinishedDownloads() const
{
    // Active entries include URLs waiting for a retry and, without automatic finishing, URLs
    // reported but not yet marked finished.
    return static_cast<quint64>(m_activeDownloads.size()) + static_cast<quint64>(m_queue.size());
}

void TDownloadPool::SetCache(QAbstractNetworkCache* cache)
{
    if (m_pNetworkAccessManager) {
        m_pNetworkAccessManager->setCache(cache);
    }
}

void TDownloadPool::MarkDownloadAsFinished(const QUrl& url)
{
    // With accepted true, a body the client kept credits the mirror that sent it. erase returns 0
    // for a URL that is not active, so marking an unknown URL frees no slot and starts nothing.
    endRoute(url, true);
    if (m_activeDownloads.erase(url) > 0) {
        StartMoreDownloads();
    }
}

void TDownloadPool::setBandwidthLimiter(std::shared_ptr<TBandwidthLimiter> limiter)
{
    m_pBandwidthLimiter = std::move(limiter);
}

void TDownloadPool::abortAll()
{
    m_queue.clear();
    m_queuedByUrl.clear();
    std::vector<QNetworkReplyWrapper*> running;
    for (const auto& [url, wrapper] : m_activeDownloads) {
        // Null wrappers belong to URLs waiting for a retry or already reported; they have no
        // transfer to abort.
        if (wrapper != nullptr) {
            running.push_back(wrapper);
        }
    }
    // Forgotten first, so that the aborted attempts end unawaited: no report,
    // no retry. A retry timer still pending finds its URL gone and does nothing.
    m_activeDownloads.clear();
    m_conditionalRequests.clear();
    m_routes.clear();
    m_mirrorsByUrl.clear();
    for (QNetworkReplyWrapper* wrapper : running) {
        wrapper->abortTransfer();
    }
}

void TDownloadPool::RemoveIfEnqueued(const QUrl& url)
{
    removeFirstQueued(url);
}

bool TDownloadPool::removeFirstQueued(const QUrl& url)
{
    const auto found = m_queuedByUrl.find(url);
    if (found == m_queuedByUrl.end()) {
        return false;
    }
    // Erasing through the stored iterator is constant time; the return value tells whether the URL
    // was queued.
    m_queue.erase(found.value());
    m_queuedByUrl.erase(found);
    return true;
}

void TDownloadPool::addToQueue(const TPendingDownload& entry, bool atFront)
{
    removeFirstQueued(entry.url);
    // std::list iterators stay valid while other elements are inserted or erased, which is what
    // lets m_queuedByUrl keep them.
    const auto position = atFront ? m_queue.insert(m_queue.begin(), entry) : m_queue.insert(m_queue.end(), entry);
    m_queuedByUrl.insert(entry.url, position);
}

TDownloadPool::TPendingDownload TDownloadPool::takeQueueFront()
{
    // The queue must not be empty; StartMoreDownloads checks that before calling.
    TPendingDownload entry = std::move(m_queue.front());
    m_queue.pop_front();
    m_queuedByUrl.remove(entry.url);
    return entry;
}

bool TDownloadPool::IsInQueue(const QUrl& url) const
{
    return m_queuedByUrl.contains(url);
}

bool TDownloadPool::IsInActiveDownloads(const QUrl& url) const
{
    return m_activeDownloads.count(url) > 0;
}

bool TDownloadPool::IsSubmitted(const QUrl& url) const
{
    return IsInQueue(url) || IsInActiveDownloads(url);
}

bool TDownloadPool::hostHasRoom(const QUrl& url) const
{
    const QUrl target = requestUrlFor(url);
    const int transfers = static_cast<int>(
        std::count_if(m_activeDownloads.cbegin(), m_activeDownloads.cend(), [this, &target](const auto& active) {
            if (active.second == nullptr) {
                return false;
            }
            const QUrl sent = requestUrlFor(active.first);
            return sent.host() == target.host() && sent.port() == target.port() && sent.scheme() == target.scheme();
        }));
    return transfers < MAX_TRANSFERS_PER_HOST;
}

void TDownloadPool::setMirrors(std::shared_ptr<TMirrorSet> mirrors)
{
    m_pMirrors = std::move(mirrors);
}

void TDownloadPool::setMirrorsFor(const QUrl& url, std::shared_ptr<TMirrorSet> mirrors)
{
    if (mirrors) {
        m_mirrorsByUrl.insert(url, std::move(mirrors));
    } else {
        m_mirrorsByUrl.remove(url);
    }
}

TDownloadPool::TRoute* TDownloadPool::routeFor(const QUrl& url)
{
    const auto found = m_routes.find(url);
    if (found != m_routes.end()) {
        return &found.value();
    }
    // A set from setMirrorsFor wins over the pool-wide one; a set that does not cover the URL
    // gives no route, and the URL is fetched as submitted.
    std::shared_ptr<TMirrorSet> mirrors = m_mirrorsByUrl.value(url, m_pMirrors);
    if (!mirrors || !mirrors->covers(url)) {
        return nullptr;
    }
    TRoute route;
    route.mirrors = std::move(mirrors);
    return &m_routes.insert(url, route).value();
}

QUrl TDownloadPool::requestUrlFor(const QUrl& url) const
{
    const auto found = m_routes.constFind(url);
    // A route with a mirror picked has an attempt in flight, so its own mirror is used. Otherwise
    // the choice StartDownload would make is predicted: the next mirror not tried this round, or,
    // when none is left, the first choice of a fresh round.
    if (found != m_routes.cend() && found->mirror != TMirrorSet::NONE) {
        return found->mirrors->locate(url, found->mirror);
    }
    const std::shared_ptr<TMirrorSet> mirrors =
        found != m_routes.cend() ? found->mirrors : m_mirrorsByUrl.value(url, m_pMirrors);
    if (!mirrors || !mirrors->covers(url)) {
        return url;
    }
    const std::size_t next = mirrors->choose(found != m_routes.cend() ? found->tried : 0, MAX_TRANSFERS_PER_HOST);
    return mirrors->locate(url, next != TMirrorSet::NONE ? next : mirrors->choose(0, MAX_TRANSFERS_PER_HOST));
}

void TDownloadPool::endRoute(const QUrl& url, bool accepted)
{
    const auto found = m_routes.find(url);
    if (found != m_routes.end()) {
        // A mirror is credited only when its last attempt delivered a body and the client kept it;
        // otherwise the route is simply dropped. The per-URL set goes too, since setMirrorsFor
        // lasts only until the URL leaves.
        if (accepted && found->succeeded) {
            found->mirrors->bodyAccepted(found->mirror);
        }
        m_routes.erase(found);
    }
    m_mirrorsByUrl.remove(url);
}

bool TDownloadPool::failOver(const QUrl& url, QNetworkReplyWrapper* wrapper, const TOutcome& outcome)
{
    const auto route = m_routes.find(url);
    // Only routes with a chosen mirror take part; plain URLs fall through to the ordinary retry
    // handling.
    if (route == m_routes.end() || route->mirror == TMirrorSet::NONE) {
        return false;
    }
    TMirrorSet& mirrors = *route->mirrors;
    // A success records the body size and elapsed time for non-empty bodies and marks the route
    // succeeded, so retryOnAnotherMirror can later blame the mirror or endRoute credit it.
    // Returning false lets the caller report it.
    if (outcome.error == QNetworkReply::NoError) {
        if (!outcome.body.isEmpty()) {
            mirrors.attemptSucceeded(route->mirror, outcome.body.size(), route->started.elapsed());
        }
        route->succeeded = true;
        return false;
    }
    // The failed mirror is blamed, and a mirror not tried this round is chosen. The URL goes back
    // to the queue front with its retry count unchanged, so switching mirrors spends no retry.
    mirrors.attemptFailed(route->mirror, outcome.errorString);
    const std::size_t next = mirrors.choose(route->tried);
    if (next == TMirrorSet::NONE) {
        // Every mirror failed this round: that counts as one try, and the
        // next round may use every mirror again.
        route->tried = 0;
        return false;
    }
    logInfo(__LINE__) << "Trying " << url << " on the mirror " << mirrors.base(next) << " after "
                      << outcome.errorString;
    // Freeing the active slot lets StartMoreDownloads start the URL again at once, and it leaves
    // the old wrapper unawaited.
    m_activeDownloads.erase(url);
    addToQueue({url, wrapper->retries(), TMilliseconds(wrapper->transportTimeout()), wrapper->transferLimits()}, true);
    StartMoreDownloads();
    return true;
}

bool TDownloadPool::retryOnAnotherMirror(const QUrl& url, const QString& why)
{
    const auto route = m_routes.find(url);
    // Needs a body from the last attempt. Clearing succeeded means a second call for the same body
    // returns false.
    if (route == m_routes.end() || route->mirror == TMirrorSet::NONE || !route->succeeded) {
        return false;
    }
    route->succeeded = false;
    route->mirrors->servedCorrupt(route->mirror, why);
    const std::size_t next = route->mirrors->choose(route->tried);
    if (next == TMirrorSet::NONE) {
        route->tried = 0;
        return false;
    }
    logInfo(__LINE__) << "Trying " << url << " on the mirror " << route->mirrors->base(next) << " after " << why;
    // The parameters recorded by the StartDownload that fetched the body, so the refetch keeps
    // that attempt's retry count and limits.
    const TPendingDownload again = route->download;
    // With automatic finishing the entry was already erased before the report; without it, a null
    // wrapper still held the slot.
    m_activeDownloads.erase(url);
    addToQueue(again, true);
    StartMoreDownloads();
    return true;
}

void TDownloadPool::StartMoreDownloads()
{
    // Strictly in queue order: a download whose host is busy waits, and so do
    // those behind it.
    while (!m_queue.empty() && GetActiveDownloads() < GetMaxConcurrentDownloads() && hostHasRoom(m_queue.front().url)) {
        // Taken off the queue before starting, so nothing a start may trigger
        // can make the loop drop a different entry.
        const TPendingDownload entry = takeQueueFront();
        StartDownload(entry.url, entry.retries, entry.timeout, entry.limits);
    }
}

void TDownloadPool::OnEnqueue()
{
    StartMoreDownloads();
}

bool TDownloadPool::StartDownload(const QUrl& url, int retries, TMilliseconds timeout, const TTransferLimits& limits)
{
    logInfo(__LINE__) << "StartDownload: " << url;
    // StartDownload is public, so the scheme is checked again here. A refusal reports the failure,
    // frees any slot left by a retry wait and lets the queue move on.
    if (!TLauncherUtils::isFetchableUrl(url)) {
        m_activeDownloads.erase(url);
        refuseUnfetchable(url);
        StartMoreDownloads();
        return true;
    }
    QUrl requestUrl = url;
    TRoute* route = routeFor(url);
    if (route != nullptr) {
        // The mirror comes from those not tried this round; when all have been tried, a new round
        // begins. tried gains the chosen mirror's bit, and download records the parameters for a
        // later refetch.
        std::size_t mirror = route->mirrors->choose(route->tried, MAX_TRANSFERS_PER_HOST);
        if (mirror == TMirrorSet::NONE) {
            route->tried = 0;
            mirror = route->mirrors->choose(0, MAX_TRANSFERS_PER_HOST);
        }
        route->mirror = mirror;
        route->tried |= TMirrorSet::bit(mirror);
        route->succeeded = false;
        route->started.start();
        route->download = {url, retries, timeout, limits};
        requestUrl = route->mirrors->locate(url, mirror);
    }
    // Odd remaining counts ask for the IPv4 override, so attempts alternate
    // between a literal IPv4 address and the host name.
    QNetworkRequest request =
        TLauncherUtils::CreateRequest(requestUrl, static_cast<int>(timeout.count()), retries % 2 != 0);
    // Validators are looked up by the submitted URL, not the mirror URL, and only non-empty ones
    // become headers.
    const auto conditional = m_conditionalRequests.find(url);
    if (conditional != m_conditionalRequests.end()) {
        if (!conditional->second.entityTag.isEmpty()) {
            request.setRawHeader("If-None-Match", conditional->second.entityTag);
        }
        if (!conditional->second.lastModified.isEmpty()) {
            request.setRawHeader("If-Modified-Since", conditional->second.lastModified);
        }
    }
    QNetworkReplyWrapper* wrapper = m_pNetworkAccessManager ? m_pNetworkAccessManager->get(request) : nullptr;
    if (wrapper == nullptr) {
        // Without a manager or a reply the URL fails at once: any slot left by a retry wait is
        // freed and its route ends without credit.
        m_activeDownloads.erase(url);
        endRoute(url, false);
        emit failed(url, QNetworkReply::UnknownNetworkError, QStringLiteral("No network access manager"));
        StartMoreDownloads();
        return true;
    }
    // The wrapper carries the submitted URL so the handlers report under it even when the request
    // went to a mirror; the retry count travels with it for the retry decision.
    wrapper->setUrlOfRequest(url);
    wrapper->setRetries(retries);
    wrapper->setTransferLimits(limits);
    if (m_pBandwidthLimiter) {
        wrapper->setBandwidthLimiter(m_pBandwidthLimiter);
    }

    // Each lambda captures its own wrapper, which the finished handler compares with the active
    // entry to tell the awaited attempt from stale ones.
    connect(wrapper, &QNetworkReplyWrapper::finished, this,
            [this, wrapper] { onNetworkReplySignalsFinished(wrapper); });
    connect(wrapper, qOverload<QNetworkReply::NetworkError>(&QNetworkReplyWrapper::error), this,
            [this, wrapper](QNetworkReply::NetworkError error) { onNetworkReplySignalsError(wrapper, error); });
    connect(wrapper, &QNetworkReplyWrapper::progress, this,
            [this, wrapper](qint64 bytesReceived) { emit progress(wrapper->urlOfRequest(), bytesReceived); });
    // Every attempt releases its reply once it has an outcome, whether it is
    // reported, retried or no longer wanted; connected after the handler so the
    // body is read first.
    connect(wrapper, &QNetworkReplyWrapper::finished, wrapper, &QNetworkReplyWrapper::deleteReplyLater);

    if (route != nullptr) {
        // Counted only once a reply exists, so a failed get leaves the mirror's statistics
        // untouched.
        route->mirrors->attemptStarted(route->mirror);
    }
    // Replaces any earlier entry, such as the null wrapper left during a retry wait.
    m_activeDownloads[url] = wrapper;
    return true;
}

void TDownloadPool::onNetworkReplySignalsError(QNetworkReplyWrapper* wrapper, QNetworkReply::NetworkError error)
{
    logInfo(__LINE__) << "OnNetworkReplySignalsError url: " << wrapper->urlOfRequest()
                      << " error: " << networkErrorName(error) << " errorString: " << wrapper->errorString();
}

void TDownloadPool::onNetworkReplySignalsFinished(QNetworkReplyWrapper* wrapper)
{
    const QUrl url = wrapper->urlOfRequest();
    TOutcome outcome = takeOutcome(wrapper);
    logInfo(__LINE__) << "OnNetworkReplySignalsFinished url: " << url << " error: " << networkErrorName(outcome.error);

    // Only the attempt the pool is waiting for decides the outcome: an attempt
    // whose URL was given up, or replaced by a new submit, ends silently.
    const auto active = m_activeDownloads.find(url);
    const bool awaited = active != m_activeDownloads.end() && active->second == wrapper;
    // Failover comes before retries, so a retry is spent only when no mirror is left this round.
    if (awaited && failOver(url, wrapper, outcome)) {
        return;
    }

    // Errors on URLs without a host are not retried and go straight to the report.
    if (outcome.error != QNetworkReply::NoError && !url.host().isEmpty()) {
        const int retries = wrapper->retries();
        logInfo(__LINE__) << "OnNetworkReplySignalsFinished url: " << url
                          << " error: " << networkErrorName(outcome.error) << " error string: " << outcome.errorString;
        logInfo(__LINE__) << "retries: " << retries;
        // Only the awaited attempt is retried. Its slot is kept by a null wrapper, so a new Submit
        // does not queue the URL again, and it does not count against its host. Example: submitted
        // with 2 retries, a failure waits m_retryDelay and restarts with 1, a second failure
        // restarts with 0, and a third failure is reported: three attempts in all.
        if (retries > 0 && awaited) {
            logInfo(__LINE__) << "Retry download in " << m_retryDelay.count() << " ms";
            active->second = nullptr;
            const TPendingDownload retry{url, retries, TMilliseconds(wrapper->transportTimeout()),
                                         wrapper->transferLimits()};
            QTimer::singleShot(m_retryDelay, this, [this, retry] { onRetryTimer(retry); });
            StartMoreDownloads(); // its host has room for one more now
            return;
        }
    }

    if (!awaited) {
        return;
    }
    // The entry is erased before the report so that a success handler may resubmit the URL or call
    // retryOnAnotherMirror. The IsSubmitted check then sees the requeue and keeps the route.
    if (m_automaticFinishing) {
        m_activeDownloads.erase(active);
        report(url, outcome);
        // Unless the client found the body wrong and it is being fetched from
        // another mirror.
        if (!IsSubmitted(url)) {
            endRoute(url, true);
        }
        StartMoreDownloads();
    } else {
        // The URL keeps its slot until the client marks it finished.
        active->second = nullptr;
        report(url, outcome);
        StartMoreDownloads();
    }
}

TDownloadPool::TOutcome TDownloadPool::takeOutcome(QNetworkReplyWrapper* wrapper) const
{
    TOutcome outcome;
    // On a transport error only the error and its text are kept; the body is not read.
    outcome.error = wrapper->error();
    if (outcome.error != QNetworkReply::NoError) {
        outcome.errorString = wrapper->errorString();
        return outcome;
    }
    const auto conditional = m_conditionalRequests.find(wrapper->urlOfRequest());
    // The conditional lookup uses the submitted URL kept on the wrapper, matching the key
    // submitWithValidators used.
    if (wrapper->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 304) {
        // Qt hands a 304 on as an empty success; taken as one, it would
        // replace the document with nothing.
        if (conditional == m_conditionalRequests.end() || conditional->second.isEmpty()) {
            outcome.error = QNetworkReply::ProtocolFailure;
            outcome.errorString = QStringLiteral("Server answered 304 Not Modified to a request for a document "
                                                 "that is not held");
        } else {
            outcome.notModified = true;
        }
        return outcome;
    }
    // Validators are captured only for conditional requests, since only those report
    // validatorsReceived.
    if (conditional != m_conditionalRequests.end()) {
        outcome.validators.entityTag = wrapper->rawHeader("ETag");
        outcome.validators.lastModified = wrapper->rawHeader("Last-Modified");
    }
    // Read here, in the finished handler, because deleteReplyLater is connected after it.
    outcome.body = wrapper->readAll();
    if (wrapper->error() != QNetworkReply::NoError) {
        // The rest of the body broke a limit.
        outcome.error = wrapper->error();
        outcome.errorString = wrapper->errorString();
        outcome.body.clear();
        return outcome;
    }
    // Qt can end a transfer whose connection closed mid-body without an error
    // (it silently re-sends the request and then finishes with the first part).
    // A body shorter than its announced length is a failed attempt. Bodies Qt
    // decompressed are not comparable with the length and are left alone.
    if (wrapper->hasRawHeader("Content-Length") && !wrapper->hasRawHeader("Content-Encoding")) {
        bool valid = false;
        // trimmed tolerates surrounding whitespace, and an unparsable value skips the check.
        // Example: Content-Length 1000 with 600 bytes read fails as RemoteHostClosedError, which
        // then goes through failover and retries like any other error.
        const qint64 announced = wrapper->rawHeader("Content-Length").trimmed().toLongLong(&valid);
        if (valid && announced != outcome.body.size()) {
            outcome.error = QNetworkReply::RemoteHostClosedError;
            outcome.errorString = QStringLiteral("Connection closed before the whole body arrived");
            outcome.body.clear();
        }
    }
    return outcome;
}

void TDownloadPool::report(const QUrl& url, const TOutcome& outcome)
{
    // The validators are dropped on every outcome, so a later plain Submit of the URL carries
    // none.
    const bool conditional = m_conditionalRequests.erase(url) > 0;
    if (outcome.error != QNetworkReply::NoError) {
        emit failed(url, outcome.error, outcome.errorString);
    } else if (outcome.notModified) {
        emit notModified(url);
    } else {
        if (conditional) {
            emit validatorsReceived(url, outcome.validators);
        }
        emit success(url, outcome.body);
    }
}

void TDownloadPool::onRetryTimer(const TPendingDownload& retry)
{
    // erase returns 0 when abortAll removed the URL during the wait, so the retry is dropped.
    // Erasing frees the slot for StartDownload or the queue.
    if (m_activeDownloads.erase(retry.url) == 0) {
        logInfo(__LINE__) << "Retry download of " << retry.url << " skipped";
        return;
    }
    logInfo(__LINE__) << "Retry download of " << retry.url;
    // The retry count drops by one here and nowhere else on the retry path.
    if (!hostHasRoom(retry.url)) {
        // Next in line, once its host has room again.
        addToQueue({retry.url, retry.retries - 1, retry.timeout, retry.limits}, true);
        StartMoreDownloads();
        return;
    }
    StartDownload(retry.url, retry.retries - 1, retry.timeout, retry.limits);
}

void TDownloadPool::OnAuthenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator)
{
    m_authenticationHandler.onAuthenticationRequired(reply, authenticator);
}

QUrl PreventCachingWithRandomGetParameter(QUrl url)
{
    if (!url.isValid()) {
        return url;
    }
    // The alphabet has 62 characters, so indices 0 to 61 cover all of them.
    static const QString ALPHABET = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString value;
    value.reserve(32);
    for (int i = 0; i < 32; ++i) {
        value.append(ALPHABET.at(TRandomNumberGenerator::getInstance().getRandomNumberInRange(0, 61)));
    }
    QUrlQuery query(url.query());
    // addQueryItem appends, so the existing query is kept, and a second call adds another nocache
    // item.
    query.addQueryItem(QStringLiteral("nocache"), value);
    url.setQuery(query);
    return url;
}

} // namespace shared
