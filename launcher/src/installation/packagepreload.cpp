/*
 * Fetches a package's upcoming manifest ahead of its release and fills a pre-load cache with the
 * chunks that the installed files lack, so that a later update can read them from disk. start
 * submits the manifest to this object's own download pool. Once it arrives and matches any pinned
 * digest, a global-pool task plans the chunks to fetch. onPlanned checks the cache cap, writes the
 * cache record and submits every planned chunk. Each chunk that arrives is unpacked, hashed and
 * stored on a pool task, and is retried when storing fails. All paths end in finishWhenIdle, which
 * emits finished exactly once, after no plan, store task or pending chunk is left.
 */
#include "installation/packagepreload.h"

#include "configuration/chunkedfileinpackage.h"
#include "configuration/launcherfilesystemhelper.h"
#include "configuration/launchersettings.h"
#include "configuration/package.h"
#include "installation/installationlog.h"
#include "shared/chunklimits.h"
#include "shared/compressionhelper.h"
#include "shared/downloadpool.h"
#include "shared/qnetworkaccessmanagerwrapper.h"
#include "shared/sha256.h"
#include "shared/transferlimits.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent>
#include <algorithm>
#include <stdexcept>
#include <utility>

namespace korvane::launcher {

namespace {

// A manifest is no bigger than this; anything longer is not one.
constexpr quint64 MAX_MANIFEST_BYTES = quint64(256) << 20;
// A chunk that fails to store is submitted again while its count in m_retries is below this, so it
// gets up to three new downloads before it is left to the update.
constexpr int MAX_VERIFY_RETRIES = 3;

// The digests the files of a manifest are made of, whole files as one chunk.
QSet<QByteArray> chunkDigestsOfFiles(const TPackageConfigurationReader& manifest)
{
    QSet<QByteArray> digests;
    // A file with no chunk list counts as one chunk covering the whole file.
    for (const TFileInPackage& file : manifest.containedFiles()) {
        // A file naming a chunk the manifest does not list makes the constructor throw
        // out_of_range. That file is skipped, so its chunks do not count as present and may be
        // fetched.
        try {
            const TChunkedFileInPackage chunked = file.chunks().empty()
                ? TChunkedFileInPackage(file)
                : TChunkedFileInPackage(file, manifest.containedChunks());
            for (const TChunkInPackage& chunk : chunked.chunks()) {
                digests.insert(chunk.unpackedFileMetadata().fileHash());
            }
        } catch (const std::out_of_range&) { }
    }
    return digests;
}

// Unpacks (when the download is a container), checks and stores one chunk.
bool storeChunk(const TPreloadCache& cache, const TChunkInPackage& chunk, const QByteArray& data)
{
    const quint64 size = chunk.unpackedFileMetadata().fileSize();
    QByteArray bytes;
    try {
        // The unpacked size is handed to the decompressor, and any exception it throws turns into
        // a failed store.
        bytes = chunk.unpackAfterDownload()
            ? shared::TCompressionHelper::DecompressLZMAByteArrayWithExceptionOnError(data, size)
            : data;
    } catch (...) {
        return false;
    }
    // Both the length and the SHA-256 of the unpacked bytes must match the manifest before
    // anything reaches the cache.
    if (static_cast<quint64>(bytes.size()) != size ||
        !shared::TSha256Helper::digestsEqual(shared::TSha256Helper::hash(bytes),
                                             chunk.unpackedFileMetadata().fileHash())) {
        return false;
    }
    return cache.storeChunk(chunk.unpackedFileMetadata().fileHash(), bytes);
}

} // namespace

TPackagePreload::TPackagePreload(std::shared_ptr<TPackage> package, TRelease release,
                                 TPackageConfigurationReader installed, const QString& cacheDirectory,
                                 const std::shared_ptr<QNetworkAccessManager>& networkAccessManager,
                                 const std::shared_ptr<TLauncherFilesystemHelper>& filesystem)
    : m_pPackage(std::move(package)),
      m_release(std::move(release)),
      m_installed(std::move(installed)),
      m_cache(cacheDirectory),
      m_pFilesystem(filesystem)
{
    qRegisterMetaType<TFileSize>("korvane::launcher::TFileSize");
    // At least one download runs at a time, even when the setting is zero or negative.
    m_pPool = std::make_shared<shared::TDownloadPool>(
        std::max(1, filesystem->launcherSettings()->maxConcurrentDownloads()),
        std::make_shared<shared::QNetworkAccessManagerWrapper>(networkAccessManager), nullptr, false);
    connect(m_pPool.get(), &shared::TDownloadPool::success, this, &TPackagePreload::onDownloaded);
    connect(m_pPool.get(), &shared::TDownloadPool::failed, this, &TPackagePreload::onDownloadFailed);
    connect(m_pPool.get(), &shared::TDownloadPool::progress, this, [this](const QUrl& url, qint64 bytes) {
        // Only URLs in m_pending report progress, so the manifest download and stray URLs never
        // move the bar. A negative byte count is clamped to zero.
        if (m_pending.contains(url.toString())) {
            m_received[url.toString()] = static_cast<TFileSize>(std::max<qint64>(bytes, 0));
            emit progress(fetchedSoFar(), m_totalToFetch);
        }
    });
}

// The tasks hold only copies and the cache path, never this object: their
// watchers (children) go with it and their results are dropped.
TPackagePreload::~TPackagePreload()
{
    // Stops transfers still in flight, so no pool signal reaches a half-destroyed object.
    m_pPool->abortAll();
}

void TPackagePreload::setBandwidthLimiter(const std::shared_ptr<shared::TBandwidthLimiter>& limiter)
{
    m_pPool->setBandwidthLimiter(limiter);
}

void TPackagePreload::start()
{
    qCInfo(lcInstallation) << "preload of " << m_pPackage->packageName() << " from " << m_release.manifestUrl;
    // A pin is required but the configuration gives no 32-byte SHA-256 digest, so the run fails
    // before touching the network.
    if (m_release.pinRequired && m_release.pinnedDigest.size() != 32) {
        fail(QStringLiteral("the configuration does not pin the upcoming manifest"));
        return;
    }
    const auto settings = m_pFilesystem->launcherSettings();
    // The manifest body is capped at MAX_MANIFEST_BYTES, so a huge response is refused rather than
    // read.
    m_pPool->Submit(m_release.manifestUrl, settings->retries(), settings->configurationTransportTimeOut(),
                    shared::TTransferLimits::withMaxBodyBytes(MAX_MANIFEST_BYTES));
}

void TPackagePreload::pause()
{
    // A run that has already ended, or been stopped by pause or fail, is left as it is.
    if (m_finished || m_stopped) {
        return;
    }
    m_stopped = true;
    m_outcome = EOutcome::Paused;
    m_pPool->abortAll();
    // Queued, so finished is never emitted inside the caller of pause. If a plan or store task is
    // still running, finishWhenIdle returns here and runs again from that task's callback.
    QMetaObject::invokeMethod(this, &TPackagePreload::finishWhenIdle, Qt::QueuedConnection);
}

TFileSize TPackagePreload::fetchedSoFar() const
{
    // Bytes of completed chunks plus the partial counts of chunks still in flight.
    TFileSize total = m_fetchedDone;
    for (const TFileSize bytes : m_received) {
        total += bytes;
    }
    // Clamped because the in-flight counts can add up to more than the planned total.
    return std::min(total, m_totalToFetch);
}

void TPackagePreload::onDownloaded(const QUrl& url, const QByteArray& data)
{
    if (m_stopped) {
        // Downloads that arrive after a stop are only released, never stored.
        m_pPool->MarkDownloadAsFinished(url);
        return;
    }
    // The manifest is recognised only while no plan is running and no chunk is pending. After
    // that, the same URL falls through to the chunk path and is ignored there.
    if (url == m_release.manifestUrl && !m_planning && m_pending.isEmpty()) {
        m_pPool->MarkDownloadAsFinished(url);
        const QByteArray digest = shared::TSha256Helper::hash(data);
        // An empty pinned digest skips the comparison, even though the digest is still computed
        // and recorded.
        if (!m_release.pinnedDigest.isEmpty() && !shared::TSha256Helper::digestsEqual(digest, m_release.pinnedDigest)) {
            fail(QStringLiteral("the upcoming manifest does not match the digest the configuration pins"));
            return;
        }
        m_planning = true;
        // Reading a manifest of many thousand files and comparing it with the
        // installed one is no work for the main thread.
        const TPackageConfigurationReader installed = m_installed;
        const TPreloadCache cache = m_cache;
        // The manifest's folder, with file name, query and fragment stripped, is handed to the
        // reader as its base.
        const QUrl base = url.adjusted(QUrl::RemoveFilename | QUrl::RemoveQuery | QUrl::RemoveFragment);
        auto* watcher = new QFutureWatcher<TPlan>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher]() {
            watcher->deleteLater();
            m_planning = false;
            onPlanned(watcher->result());
        });
        // The task captures only copies, so it never touches this object.
        watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [data, digest, installed, cache, base]() {
            TPlan plan;
            plan.manifestDigest = digest;
            const TPackageConfigurationReader upcoming(data, QByteArray(), base, base);
            if (!upcoming.initializedSuccessfully()) {
                plan.error = QStringLiteral("the upcoming manifest cannot be read");
                return plan;
            }
            const QSet<QByteArray> present = chunkDigestsOfFiles(installed);
            // Chunks cached for another release go with that cache.
            const bool cacheUsable = cache.isFor(digest);
            QSet<QByteArray> planned;
            for (const TFileInPackage& file : upcoming.containedFiles()) {
                try {
                    const TChunkedFileInPackage chunked = file.chunks().empty()
                        ? TChunkedFileInPackage(file)
                        : TChunkedFileInPackage(file, upcoming.containedChunks());
                    for (const TChunkInPackage& chunk : chunked.chunks()) {
                        const QByteArray& hash = chunk.unpackedFileMetadata().fileHash();
                        // A chunk is skipped when it is empty, already in an installed file,
                        // already planned under the same hash, already in a cache kept for this
                        // manifest, or has no URL to fetch.
                        if (chunk.unpackedFileMetadata().fileSize() == 0 || present.contains(hash) ||
                            planned.contains(hash) || (cacheUsable && cache.hasChunk(hash)) ||
                            chunk.fileUrl().isEmpty()) {
                            continue;
                        }
                        planned.insert(hash);
                        plan.chunks.insert(chunk.fileUrl().toString(), chunk);
                        plan.unpackedBytes += chunk.unpackedFileMetadata().fileSize();
                    }
                } catch (const std::out_of_range&) {
                    plan.error = QStringLiteral("the upcoming manifest names chunks it does not list");
                    return plan;
                }
            }
            return plan;
        }));
        return;
    }
    // Chunk bytes only, as a run counts them (manifests are not).
    m_bytesFromNetwork += static_cast<TFileSize>(data.size());
    const QString key = url.toString();
    const auto found = m_pending.constFind(key);
    if (found == m_pending.constEnd()) {
        m_pPool->MarkDownloadAsFinished(url);
        return;
    }
    const TChunkInPackage chunk = *found;
    const TPreloadCache cache = m_cache;
    // While m_tasks is above zero, finishWhenIdle cannot end the run under a store that is still
    // working.
    ++m_tasks;
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key, url]() {
        watcher->deleteLater();
        --m_tasks;
        m_pPool->MarkDownloadAsFinished(url);
        onChunkStored(key, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(),
                                         [cache, chunk, data]() { return storeChunk(cache, chunk, data); }));
}

void TPackagePreload::onPlanned(const TPlan& plan)
{
    // Stopped while planning: the plan is dropped, and this is the callback that lets the paused
    // or failed run finish.
    if (m_stopped) {
        finishWhenIdle();
        return;
    }
    if (!plan.error.isEmpty()) {
        fail(plan.error);
        return;
    }
    // A cache of another release (replaced or withdrawn) makes room first.
    if (m_cache.exists() && !m_cache.isFor(plan.manifestDigest)) {
        qCInfo(lcInstallation) << "removing the pre-load cache of another release: " << m_cache.directory();
        m_cache.remove();
    }
    m_cache.removeStrayFiles();
    const quint64 cap = m_pFilesystem->launcherSettings()->maxPreloadCacheBytes();
    // Example: with a 10 GB cap, 3 GB already cached and 8 GB planned, 11 GB exceeds the cap, so
    // the cache is removed and the run ends TooLarge.
    if (m_cache.sizeOnDisk() + plan.unpackedBytes > cap) {
        qCWarning(lcInstallation) << "the upcoming release of " << m_pPackage->packageName() << " needs "
                                  << plan.unpackedBytes << " bytes, more than the pre-load cache may hold (" << cap
                                  << "): not pre-loaded";
        m_cache.remove();
        m_outcome = EOutcome::TooLarge;
        m_error = QStringLiteral("the release needs more than the pre-load cache may hold");
        m_finished = true;
        emit finished(this);
        return;
    }
    m_manifestDigest = plan.manifestDigest;
    // The record is written as complete at once when nothing needs fetching.
    TPreloadCache::TRecord record{plan.manifestDigest, m_release.manifestUrl.toString(), m_release.releaseTime,
                                  plan.chunks.isEmpty()};
    if (!m_cache.writeRecord(record)) {
        fail(QStringLiteral("cannot write to %1").arg(m_cache.directory()));
        return;
    }
    m_pending = plan.chunks;
    for (const TChunkInPackage& chunk : std::as_const(m_pending)) {
        const quint64 packed = chunk.packedFileMetadata().fileSize();
        // Progress counts the packed size when the manifest gives one, and the unpacked size
        // otherwise.
        m_totalToFetch += packed > 0 ? packed : chunk.unpackedFileMetadata().fileSize();
    }
    qCInfo(lcInstallation) << "preload of " << m_pPackage->packageName() << ": " << m_pending.size() << " chunks, "
                           << m_totalToFetch << " bytes to fetch";
    emit progress(0, m_totalToFetch);
    for (const TChunkInPackage& chunk : std::as_const(m_pending)) {
        submit(chunk);
    }
    // With nothing to fetch, this ends the run as Ready straight away.
    finishWhenIdle();
}

void TPackagePreload::submit(const TChunkInPackage& chunk)
{
    const auto settings = m_pFilesystem->launcherSettings();
    const quint64 packed = chunk.packedFileMetadata().fileSize();
    m_pPool->Submit(
        chunk.fileUrl(), settings->retries(), settings->chunkTransportTimeOut(),
        shared::TTransferLimits::withMaxBodyBytes(packed > 0 ? packed : shared::TChunkLimits::MAX_PACKED_BYTES));
}

void TPackagePreload::onChunkStored(const QString& url, bool stored)
{
    const auto found = m_pending.find(url);
    // The chunk was already dropped, for example after its download failed, so only the idle check
    // is left.
    if (found == m_pending.end()) {
        finishWhenIdle();
        return;
    }
    // The retry count is read before it is incremented, so failures 1 to 3 resubmit the chunk and
    // the fourth gives up.
    if (!stored && !m_stopped && m_retries[url]++ < MAX_VERIFY_RETRIES) {
        m_received.remove(url);
        submit(*found);
        return;
    }
    if (stored) {
        const quint64 packed = found->packedFileMetadata().fileSize();
        m_fetchedDone += packed > 0 ? packed : found->unpackedFileMetadata().fileSize();
    } else if (!m_stopped) {
        // Left to the update, which fetches what the cache lacks.
        qCWarning(lcInstallation) << "pre-load could not store " << url;
        m_error = QStringLiteral("a chunk could not be fetched or stored");
    }
    // Success or final failure alike, the chunk leaves m_pending, which lets finishWhenIdle
    // complete the run.
    m_pending.erase(found);
    m_received.remove(url);
    emit progress(fetchedSoFar(), m_totalToFetch);
    finishWhenIdle();
}

void TPackagePreload::onDownloadFailed(const QUrl& url, QNetworkReply::NetworkError code, const QString& errorString)
{
    Q_UNUSED(code)
    m_pPool->MarkDownloadAsFinished(url);
    if (m_stopped) {
        finishWhenIdle();
        return;
    }
    // Only a manifest failure before any chunk is pending fails the whole run. A failed chunk is
    // only dropped and recorded in m_error.
    if (url == m_release.manifestUrl && m_pending.isEmpty()) {
        fail(QStringLiteral("the upcoming manifest could not be fetched: %1").arg(errorString));
        return;
    }
    qCWarning(lcInstallation) << "pre-load of " << url << " failed: " << errorString;
    m_error = QStringLiteral("a chunk could not be fetched: %1").arg(errorString);
    m_pending.remove(url.toString());
    m_received.remove(url.toString());
    finishWhenIdle();
}

void TPackagePreload::fail(const QString& reason)
{
    qCWarning(lcInstallation).noquote() << "pre-load of" << m_pPackage->packageName() << "failed:" << reason;
    m_error = reason;
    // Stopping here means late downloads are only released, and finishWhenIdle keeps the Failed
    // outcome.
    m_stopped = true;
    m_outcome = EOutcome::Failed;
    m_pPool->abortAll();
    finishWhenIdle();
}

void TPackagePreload::finishWhenIdle()
{
    // Waits for every store task and the planning task, each of which calls this again when it
    // ends.
    if (m_finished || m_tasks > 0 || m_planning) {
        return;
    }
    // A run that is still going ends only when nothing is left pending. A stopped run ends even
    // with chunks pending.
    if (!m_stopped && !m_pending.isEmpty()) {
        return;
    }
    m_finished = true;
    if (!m_stopped) {
        // Any recorded chunk error makes the run Failed, even though the chunks that were stored
        // stay in the cache.
        m_outcome = m_error.isEmpty() ? EOutcome::Ready : EOutcome::Failed;
        if (m_outcome == EOutcome::Ready) {
            TPreloadCache::TRecord record = m_cache.record();
            record.complete = true;
            m_cache.writeRecord(record);
        }
    }
    qCInfo(lcInstallation) << "preload of " << m_pPackage->packageName() << " ended: " << static_cast<int>(m_outcome)
                           << m_error;
    emit finished(this);
}

} // namespace korvane::launcher
