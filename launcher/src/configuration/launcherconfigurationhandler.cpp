/*
 * Fetches and checks the launcher configuration and then each package's manifest, driven by
 * TDownloadPool signals. The main document is tried from each configured URL in turn. With a
 * release verifier enabled, documents must pass signature, pin, serial and expiry checks before
 * one replaces the held configuration, is backed up and triggers the channel documents. After
 * mainConfigurationLoaded, loadPackageConfigurationsOfSameArchitectureAndOS queues one entry per
 * matching build; arrivals, copies held behind an unchanged answer, and failures remove entries
 * until packageConfigurationDownloadsFinished. receiveDocument routes each arrival by its URL.
 */
#include "configuration/launcherconfigurationhandler.h"

#include "configuration/configurationlog.h"
#include "configuration/launcherconfigurationreader.h"
#include "configuration/launcherfilesystemhelper.h"
#include "configuration/launchersettings.h"
#include "configuration/launcherusersettings.h"
#include "configuration/package.h"
#include "configuration/packageconfigurationreader.h"
#include "shared/downloadpool.h"
#include "shared/launcheruserstore.h"
#include "shared/launcherutils.h"
#include "shared/networkerrorname.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <stdexcept>

namespace korvane::launcher {

namespace {

// Compares only the three maintenance fields; any other difference between the packages does not
// count.
bool sameMaintenanceState(const TPackage& held, const TPackage& refreshed)
{
    return held.maintenanceActiveOrUpcoming() == refreshed.maintenanceActiveOrUpcoming() &&
        held.maintenanceEstimatedEnd() == refreshed.maintenanceEstimatedEnd() &&
        held.maintenanceStartDate() == refreshed.maintenanceStartDate();
}

} // namespace

const QString TLauncherConfigurationHandler::MANIFEST_CACHE_FOLDER = QStringLiteral("manifests");

const QString TLauncherConfigurationHandler::HIGHEST_ACCEPTED_SERIAL_KEY =
    QStringLiteral("HighestAcceptedConfigurationSerial");

// Per configuration URL: another deployment (a test stage, a second
// publisher's server) counts its serials on its own.
QString TLauncherConfigurationHandler::highestAcceptedSerialKey(const QUrl& configurationUrl)
{
    // The key ends in the first 16 hex digits of the SHA-256 of the fully encoded URL. The slash
    // makes QSettings store it inside the HighestAcceptedConfigurationSerial group.
    const QByteArray digest =
        QCryptographicHash::hash(configurationUrl.toString(QUrl::FullyEncoded).toUtf8(), QCryptographicHash::Sha256);
    return HIGHEST_ACCEPTED_SERIAL_KEY + QLatin1Char('/') + QString::fromLatin1(digest.toHex().left(16));
}

bool TLauncherConfigurationHandler::isChannelName(const QString& channel)
{
    // 1 to 32 characters: a lowercase letter or digit first, then lowercase letters, digits, '_'
    // or '-'. "beta-2" matches; "Beta", "-x" and "" do not.
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9_-]{0,31}$"));
    return pattern.match(channel).hasMatch();
}

QUrl TLauncherConfigurationHandler::channelConfigurationUrl(const QUrl& configurationUrl, const QString& channel)
{
    QUrl url = configurationUrl;
    const QString path = url.path();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // The channel goes before the last extension of the final path segment, or at the end when
    // that segment has none. Example: "/cfg/launcher.json" with "beta" gives
    // "/cfg/launcher.beta.json", and "/cfg.d/launcher" gives "/cfg.d/launcher.beta", because a dot
    // before the last slash is ignored.
    const qsizetype at = dot > slash ? dot : path.size();
    url.setPath(path.left(at) + QLatin1Char('.') + channel + path.mid(at));
    return url;
}

// m_configurationUrl starts as the settings' single URL until loadMainConfiguration resets it to
// the first of m_configurationUrls. The user settings store holds channel choices and accepted
// serials, and every use of it below allows for a null pointer.
TLauncherConfigurationHandler::TLauncherConfigurationHandler(
    const std::shared_ptr<shared::TDownloadPool>& downloadPool,
    const std::shared_ptr<TLauncherFilesystemHelper>& launcherFilesystemHelper)
    : m_pDownloadPool(downloadPool),
      m_pLauncherFilesystemHelper(launcherFilesystemHelper),
      m_configurationUrls(launcherFilesystemHelper->launcherSettings()->configurationUrls()),
      m_configurationUrl(launcherFilesystemHelper->launcherSettings()->configurationUrl()),
      m_releaseVerifier(launcherFilesystemHelper->launcherSettings()->releaseVerifier()),
      m_pUserSettings(shared::openLauncherUserSettings()),
      m_manifestCache(launcherFilesystemHelper,
                      launcherFilesystemHelper->combinePath(
                          {launcherFilesystemHelper->getWritableBaseDirectory().absolutePath(), MANIFEST_CACHE_FOLDER}))
{
    // A repeating timer, which starts only when startMaintenanceRefreshTimer is called.
    m_maintenanceRefreshTimer.setSingleShot(false);
    m_maintenanceRefreshTimer.setInterval(MAINTENANCE_REFRESH_INTERVAL);
    connect(&m_maintenanceRefreshTimer, &QTimer::timeout, this,
            &TLauncherConfigurationHandler::onMaintenanceRefreshTimerExpired);
    connect(m_pDownloadPool.get(), &shared::TDownloadPool::success, this,
            &TLauncherConfigurationHandler::onConfigurationDownloadFinished);
    connect(m_pDownloadPool.get(), &shared::TDownloadPool::failed, this,
            &TLauncherConfigurationHandler::onConfigurationDownloadFailed);
    connect(m_pDownloadPool.get(), &shared::TDownloadPool::notModified, this,
            &TLauncherConfigurationHandler::onDocumentNotModified);
    // Validators are kept only for manifests awaited right now, so that receiveManifest can cache
    // the body with them; those sent for the configuration, channels or hints are dropped.
    connect(m_pDownloadPool.get(), &shared::TDownloadPool::validatorsReceived, this,
            [this](const QUrl& url, const shared::THttpValidators& validators) {
                if (isAwaitedManifest(url)) {
                    m_receivedValidators.insert(url, validators);
                }
            });
}

TLauncherConfigurationHandler::~TLauncherConfigurationHandler() = default;

int TLauncherConfigurationHandler::retries() const
{
    return m_pLauncherFilesystemHelper->launcherSettings()->retries();
}

shared::TMilliseconds TLauncherConfigurationHandler::transportTimeout() const
{
    return m_pLauncherFilesystemHelper->launcherSettings()->configurationTransportTimeOut();
}

shared::TTransferLimits TLauncherConfigurationHandler::documentLimits()
{
    // Configuration, channel and hint documents share MAX_DOCUMENT_BYTES; manifests and signatures
    // use their own limits.
    return shared::TTransferLimits::withMaxBodyBytes(MAX_DOCUMENT_BYTES);
}

QUrl TLauncherConfigurationHandler::configurationBaseUrl() const
{
    return m_configurationUrl.adjusted(QUrl::RemoveFilename);
}

void TLauncherConfigurationHandler::loadMainConfiguration()
{
    // Every load restarts from the first URL; value(0) gives an empty URL for an empty list
    // instead of failing.
    m_configurationUrlIndex = 0;
    m_configurationUrl = m_configurationUrls.value(0);
    m_refusalReason.clear();
    if (!shared::TLauncherUtils::isFetchableUrl(m_configurationUrl)) {
        // An unfetchable URL takes the same path as a failed download, so the next URL is tried.
        onConfigurationDownloadFailed(m_configurationUrl, QNetworkReply::ProtocolUnknownError,
                                      shared::TDownloadPool::UNFETCHABLE_URL_ERROR);
        return;
    }
    m_pDownloadPool->Submit(m_configurationUrl, retries(), transportTimeout(), documentLimits());
}

void TLauncherConfigurationHandler::failMainConfiguration()
{
    // With 3 URLs, index 2 is the last one: 2 + 1 >= 3, so the failure is final and reported.
    if (m_configurationUrlIndex + 1 >= m_configurationUrls.size()) {
        emit mainConfigurationDownloadFailed();
        return;
    }
    ++m_configurationUrlIndex;
    const QUrl next = m_configurationUrls.at(m_configurationUrlIndex);
    qCWarning(lcConfiguration).noquote() << "Trying the next configuration URL" << next.toString() << "after"
                                         << m_configurationUrl.toString() << "failed";
    m_configurationUrl = next;
    // Cleared for each URL, so the reason kept describes only the last URL tried.
    m_refusalReason.clear();
    if (!shared::TLauncherUtils::isFetchableUrl(m_configurationUrl)) {
        onConfigurationDownloadFailed(m_configurationUrl, QNetworkReply::ProtocolUnknownError,
                                      shared::TDownloadPool::UNFETCHABLE_URL_ERROR);
        return;
    }
    m_pDownloadPool->Submit(m_configurationUrl, retries(), transportTimeout(), documentLimits());
}

QUrl TLauncherConfigurationHandler::serialKeyUrl() const
{
    // Serials are keyed by the first configured URL, so the fallback URLs share one counter.
    return m_configurationUrls.isEmpty() ? m_configurationUrl : m_configurationUrls.first();
}

void TLauncherConfigurationHandler::loadPackageConfigurationsOfSameArchitectureAndOS()
{
    if (!m_pMainConfiguration) {
        return;
    }
    try {
        // Both maps are rebuilt on every call, and the downloads of an earlier call are forgotten.
        m_pendingDownloads.clear();
        m_manifestMirrors.clear();
        const std::shared_ptr<TPackage> launcherPackage = m_pMainConfiguration->launcherPackage();
        if (launcherPackage) {
            appendDownloadForPackage(launcherPackage);
        }
        for (const std::shared_ptr<TPackage>& package : m_pMainConfiguration->packages()) {
            appendDownloadForPackage(package);
        }
        // A runtime_error thrown while queueing or submitting is reported as diskAccessFailed
        // rather than passed on.
        submitOutstandingDownloadsToDownloadPool();
    } catch (const std::runtime_error& error) {
        emit diskAccessFailed(QString::fromUtf8(error.what()));
    }
}

void TLauncherConfigurationHandler::appendDownloadForPackage(const std::shared_ptr<TPackage>& package)
{
    TPackageBuild* build = package->findBuildMatchingLocalArchitectureAndOS();
    // An invalid URL means the reader refused it; a package with no matching build is skipped
    // without a message.
    if (build != nullptr && !build->packageUrl().isValid()) {
        // Its URL was refused when the document was read: it has no manifest.
        qCCritical(lcConfiguration).noquote() << "Package" << package->packageName() << "names no usable manifest URL";
        return;
    }
    if (build != nullptr) {
        m_pendingDownloads.emplace_back(build, getDownloadUrlForBuildFromPackage(package));
        // Keyed by the URLs as queued, cache-busting parameter included, so the lookups in
        // submitManifest and awaitSignature find them; both URLs of a build share one mirror set.
        if (std::shared_ptr<shared::TMirrorSet> mirrors = build->makeMirrorSet()) {
            const TPackageUrls& urls = m_pendingDownloads.back().urls();
            m_manifestMirrors.insert(urls.packageUrl(), mirrors);
            if (urls.assetsUrl().isValid()) {
                m_manifestMirrors.insert(urls.assetsUrl(), mirrors);
            }
        }
    }
}

void TLauncherConfigurationHandler::submitOutstandingDownloadsToDownloadPool()
{
    // Even with nothing to fetch the phase ends, so listeners never wait on an empty list.
    if (m_pendingDownloads.empty()) {
        emit packageConfigurationDownloadsFinished();
        return;
    }
    // Copy the URLs first: a submit may report a failure synchronously, which
    // removes entries from the list being walked.
    std::vector<QUrl> urls;
    for (const TPackageDownloadData& download : m_pendingDownloads) {
        for (const QUrl& url : {download.urls().packageUrl(), download.urls().assetsUrl()}) {
            if (url.isValid()) {
                urls.push_back(url);
            }
        }
    }
    // Validators are gathered before any submit, while m_pendingDownloads is still whole, since
    // heldManifestValidators reads the pending pins.
    std::vector<shared::THttpValidators> held;
    held.reserve(urls.size());
    for (const QUrl& url : urls) {
        held.push_back(heldManifestValidators(url));
    }
    for (std::size_t i = 0; i < urls.size(); ++i) {
        submitManifest(urls[i], held[i]);
    }
}

void TLauncherConfigurationHandler::submitManifest(const QUrl& url, const shared::THttpValidators& held)
{
    // A URL without mirrors gets a null set from value().
    m_pDownloadPool->setMirrorsFor(url, m_manifestMirrors.value(url));
    m_pDownloadPool->submitWithValidators(
        url, retries(), transportTimeout(),
        shared::TTransferLimits::withMaxBodyBytes(TPackageConfigurationReader::MAX_MANIFEST_BYTES), held);
}

bool TLauncherConfigurationHandler::isAwaitedManifest(const QUrl& url) const
{
    // Only URLs of pending builds count; once a build's entry is erased, later signals for its
    // URLs are ignored.
    return std::any_of(m_pendingDownloads.begin(), m_pendingDownloads.end(),
                       [&url](const TPackageDownloadData& download) { return download.containsUrl(url); });
}

shared::THttpValidators TLauncherConfigurationHandler::heldManifestValidators(const QUrl& url) const
{
    const std::optional<TManifestCache::TRecord> record = m_manifestCache.record(url);
    if (!record) {
        return {};
    }
    // A signed configuration names the manifest it wants by its digest: when
    // the copy held is another one, asking whether it changed is pointless.
    if (m_releaseVerifier.isEnabled()) {
        for (const TPackageDownloadData& download : m_pendingDownloads) {
            // When the held copy's digest differs from the pin, no validators are sent, so the
            // request is not a conditional one.
            if (download.containsUrl(url) && download.pinnedDigestForUrl(url) != record->sha256) {
                return {};
            }
        }
    }
    return record->validators;
}

// The server says the copy held is still current. It is taken only after every
// check a manifest that arrived whole gets (size, pinned digest, signature; the
// reader parses it as any other); a copy that fails one is dropped and the
// manifest fetched whole, without validators.
void TLauncherConfigurationHandler::onDocumentNotModified(const QUrl& url)
{
    if (!isAwaitedManifest(url)) {
        return;
    }
    QString reason;
    std::optional<TManifestCache::THeldManifest> held =
        m_manifestCache.load(url, TPackageConfigurationReader::MAX_MANIFEST_BYTES, &reason);
    if (held && held->data.isEmpty()) {
        reason = QStringLiteral("the copy held is empty");
        held.reset();
    }
    if (held && m_releaseVerifier.isEnabled()) {
        if (!matchesPinnedDigest(url, held->data, &reason) ||
            !m_releaseVerifier.verify(held->data, held->signature, &reason)) {
            held.reset();
        }
    }
    if (!held) {
        qCWarning(lcConfiguration).noquote()
            << "The server says" << url.toString()
            << "is unchanged, but the copy held cannot be used (" + reason + "); fetching it whole";
        // The copy is removed from the cache and asked for again without validators.
        m_manifestCache.remove(url);
        submitManifest(url, {});
        return;
    }
    qCInfo(lcConfiguration).noquote() << "Manifest" << url.toString() << "is unchanged: using the copy held";
    receiveManifest(url, held->data, held->signature);
}

void TLauncherConfigurationHandler::loadHintAreaData()
{
    if (m_pMainConfiguration && m_pMainConfiguration->hintsUrl().isValid()) {
        m_pDownloadPool->Submit(m_pMainConfiguration->hintsUrl(), retries(), transportTimeout(), documentLimits());
    }
}

void TLauncherConfigurationHandler::startMaintenanceRefreshTimer()
{
    m_maintenanceRefreshTimer.start();
}

void TLauncherConfigurationHandler::setMaintenanceRefreshInterval(shared::TMilliseconds interval)
{
    m_maintenanceRefreshTimer.setInterval(interval);
}

void TLauncherConfigurationHandler::saveConfigurationBackupToDisk()
{
    if (!m_pMainConfiguration) {
        return;
    }
    try {
        const QString path = m_pLauncherFilesystemHelper->getMainConfigurationPath();
        writeBackupFile(path, m_pMainConfiguration->rawJsonData());
        // An unsigned run writes no signature file, and does not remove a signature file already
        // beside the backup.
        if (!m_mainConfigurationSignature.isEmpty()) {
            writeBackupFile(shared::TReleaseVerifier::signaturePath(path), m_mainConfigurationSignature);
        }
    } catch (const std::runtime_error& error) {
        emit diskAccessFailed(QString::fromUtf8(error.what()));
    }
}

void TLauncherConfigurationHandler::writeBackupFile(const QString& path, const QByteArray& data) const
{
    // Only a regular file is written over: opening a FIFO for writing would
    // block, and a link would take the bytes elsewhere. A folder stays (the
    // write then fails and says so).
    const shared::TFileSystemHelper::TEntryStatus status = shared::TFileSystemHelper::entryStatus(path);
    if (status.exists && !status.regularFile && !status.directory) {
        m_pLauncherFilesystemHelper->removeFileOrDirectory(path);
    }
    m_pLauncherFilesystemHelper->writeBinaryFileWithPath(path, data);
}

void TLauncherConfigurationHandler::setUserSettings(const std::shared_ptr<QSettings>& userSettings)
{
    // Replacing the store affects only the channel lookups and serial checks made after this call.
    m_pUserSettings = userSettings;
}

TPackageUrls TLauncherConfigurationHandler::getDownloadUrlForBuildFromPackage(
    const std::shared_ptr<TPackage>& package) const
{
    const TPackageBuild* build = package->findBuildMatchingLocalArchitectureAndOS();
    if (build == nullptr) {
        return TPackageUrls();
    }
    return TPackageUrls(preventCachingForURLIfEnabledByConfig(build->packageUrl()),
                        preventCachingForURLIfEnabledByConfig(build->assetsUrl()));
}

QUrl TLauncherConfigurationHandler::preventCachingForURLIfEnabledByConfig(const QUrl& url) const
{
    // With the option on, the queued URL differs from the build's URL, and the cache, mirror and
    // pin lookups all use the queued one.
    if (m_pLauncherFilesystemHelper->launcherSettings()->appendNocacheToJsonFiles()) {
        return shared::PreventCachingWithRandomGetParameter(url);
    }
    return url;
}

const std::shared_ptr<TLauncherConfigurationReader>& TLauncherConfigurationHandler::getMainConfiguration() const
{
    return m_pMainConfiguration;
}

const TPackageConfigurationReader* TLauncherConfigurationHandler::getLauncherConfiguration() const
{
    // Null until an accepted configuration names a launcher package.
    if (!m_pMainConfiguration || !m_pMainConfiguration->launcherPackage()) {
        return nullptr;
    }
    return m_pMainConfiguration->launcherPackage()->matchingPackageConfiguration();
}

shared::THint TLauncherConfigurationHandler::getHintAreaData() const
{
    return m_hintAreaData;
}

std::vector<shared::THint> TLauncherConfigurationHandler::getHintsAreaData() const
{
    return m_hintsAreaData;
}

void TLauncherConfigurationHandler::onConfigurationDownloadFinished(const QUrl& url, const QByteArray& data)
{
    // An empty body counts as a failure, so each kind of document takes its own failure path.
    if (data.isEmpty()) {
        onConfigurationDownloadFailed(url, QNetworkReply::ContentNotFoundError, QStringLiteral("Data stream is empty"));
        return;
    }
    if (m_releaseVerifier.isEnabled()) {
        QString unpinned;
        // Manifests are checked against their pin on arrival, before their signature is fetched;
        // signature bodies are skipped here because their URL is a key of m_awaitedSignatures.
        if (!m_awaitedSignatures.contains(url) && !matchesPinnedDigest(url, data, &unpinned)) {
            refuseDocument(url, unpinned);
            return;
        }
        if (m_awaitedSignatures.contains(url)) {
            // take removes the entry, so each document and signature pair is handled only once.
            const TAwaitedSignature awaited = m_awaitedSignatures.take(url);
            QString reason;
            if (!m_releaseVerifier.verify(awaited.document, data, &reason)) {
                refuseDocument(awaited.documentUrl, reason);
                return;
            }
            // Only now does the document go on, together with the verified signature bytes.
            receiveDocument(awaited.documentUrl, awaited.document, data);
            return;
        }
        // Any URL outside needsSignature's list is passed on unsigned.
        if (needsSignature(url)) {
            awaitSignature(url, data);
            return;
        }
    }
    // Reached with the verifier off, or for a URL that needs no signature; the signature passed on
    // is empty.
    receiveDocument(url, data, QByteArray());
}

// A manifest is checked against the digest the signed configuration pins for
// it before anything reads it, so only the manifest published with that
// configuration is taken; a build that pins none is refused, since without the
// pin any manifest signed with the same key would do.
bool TLauncherConfigurationHandler::matchesPinnedDigest(const QUrl& url, const QByteArray& data, QString* reason) const
{
    QByteArray digest;
    // Every pending build that names the URL must pin this digest; a URL that no build names
    // passes, which lets the configuration and hints documents through.
    for (const TPackageDownloadData& download : m_pendingDownloads) {
        if (!download.containsUrl(url)) {
            continue;
        }
        const QByteArray pinned = download.pinnedDigestForUrl(url);
        if (pinned.isEmpty()) {
            *reason = QStringLiteral("the configuration pins no SHA-256 for it");
            return false;
        }
        if (digest.isEmpty()) {
            // Hashed once, at the first pin, however many builds share the URL.
            digest = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
        }
        // toHex turns the 32-byte digest into 64 hex characters for the message.
        if (digest != pinned) {
            *reason = QStringLiteral("its SHA-256 %1 is not the one the configuration pins")
                          .arg(QString::fromLatin1(digest.toHex()));
            return false;
        }
    }
    return true;
}

bool TLauncherConfigurationHandler::needsSignature(const QUrl& url) const
{
    // The hints feed is shown as rich text with links: it is as much the
    // publisher's word as the configuration.
    if (m_pMainConfiguration && !url.isEmpty() && url == m_pMainConfiguration->hintsUrl()) {
        return true;
    }
    // Compared with the current m_configurationUrl, so after a fallback only the new URL counts as
    // the configuration.
    return url == m_configurationUrl || m_pendingChannels.contains(url) ||
        std::any_of(m_pendingDownloads.begin(), m_pendingDownloads.end(),
                    [&url](const TPackageDownloadData& download) { return download.containsUrl(url); });
}

// The signature is fetched once the document is here, so that both come from
// the same publish as far as the server allows; a pair from two publishes
// fails the check and takes the ordinary retry path.
void TLauncherConfigurationHandler::awaitSignature(const QUrl& url, const QByteArray& data)
{
    // The awaited entry is keyed by the signature's URL, so that its arrival can be matched back
    // to the document.
    const QUrl signatureUrl = shared::TReleaseVerifier::signatureUrl(url);
    m_awaitedSignatures.insert(signatureUrl, TAwaitedSignature{url, data});
    // The signature is fetched from the document's mirrors, or from a null set when the document
    // has none.
    m_pDownloadPool->setMirrorsFor(signatureUrl, m_manifestMirrors.value(url));
    // The signature of a refreshed document gets the refresh's retry count, as the document itself
    // did.
    const bool refresh = url == m_configurationUrl && m_refreshInProgress;
    m_pDownloadPool->Submit(
        signatureUrl, refresh ? MAINTENANCE_REFRESH_RETRIES : retries(), transportTimeout(),
        shared::TTransferLimits::withMaxBodyBytes(shared::TReleaseVerifier::MAX_SIGNATURE_FILE_BYTES));
}

// An unsigned or tampered document is handled like one that never arrived.
void TLauncherConfigurationHandler::refuseDocument(const QUrl& url, const QString& reason)
{
    // Another mirror's copy may be the one the configuration pins.
    if (url != m_configurationUrl && m_pDownloadPool->retryOnAnotherMirror(url, reason)) {
        qCWarning(lcConfiguration).noquote() << "Fetching" << url.toString() << "from another mirror because" << reason;
        return;
    }
    // The main configuration is never tried on another mirror here; its refusal falls through to
    // the next configured URL.
    qCCritical(lcConfiguration).noquote() << "Refusing" << url.toString() << "because" << reason;
    if (url == m_configurationUrl) {
        // Only the main configuration's refusal is kept as a reason; the others are only logged.
        m_refusalReason = QStringLiteral("The configuration was refused because ") + reason + QLatin1Char('.');
    }
    // Routed through the failure handler, so each kind of document ends as if its download had
    // failed: the next URL, the channel skipped, or the build dropped.
    onConfigurationDownloadFailed(url, QNetworkReply::ContentAccessDenied,
                                  QStringLiteral("Signature check failed: ") + reason);
}

void TLauncherConfigurationHandler::receiveDocument(const QUrl& url, const QByteArray& data,
                                                    const QByteArray& signature)
{
    // The refresh test comes first: while a refresh runs, an arrival for the main URL only updates
    // maintenance state.
    if (url == m_configurationUrl && m_refreshInProgress) {
        applyRefreshedMaintenanceState(data);
        return;
    }
    if (url == m_configurationUrl) {
        receiveMainConfiguration(data, signature);
        return;
    }
    if (m_pendingChannels.contains(url)) {
        receiveChannelConfiguration(url, data);
        return;
    }
    if (m_pMainConfiguration && url == m_pMainConfiguration->hintsUrl()) {
        receiveHints(data);
        return;
    }
    // Anything else is taken as a manifest; receiveManifest does nothing for a URL that no pending
    // build names.
    receiveManifest(url, data, signature);
}

void TLauncherConfigurationHandler::receiveMainConfiguration(const QByteArray& data, const QByteArray& signature)
{
    std::shared_ptr<TLauncherConfigurationReader> configuration;
    try {
        // The too-large exception must be caught before its base class, or the base handler would
        // take it and no refusal reason would be set.
        configuration = std::make_shared<TLauncherConfigurationReader>(data, configurationBaseUrl());
    } catch (const TLauncherConfigurationTooLargeException& error) {
        qCCritical(lcConfiguration).noquote() << "Refusing configuration" << m_configurationUrl.toString() << "because"
                                              << QString::fromUtf8(error.what());
        m_refusalReason = QStringLiteral("The configuration was refused because ") + QString::fromUtf8(error.what()) +
            QLatin1Char('.');
        failMainConfiguration();
        return;
    } catch (const TLauncherConfigurationException& error) {
        qCCritical(lcConfiguration).noquote() << "Could not parse configuration:" << QString::fromUtf8(error.what());
        failMainConfiguration();
        return;
    }
    // Taken as a failed download: such a document must neither replace the held
    // configuration and its backup copy nor let the launcher act on an empty list.
    if (!configuration->hasCatalogue()) {
        qCCritical(lcConfiguration).noquote() << "Refusing" << m_configurationUrl.toString()
                                              << "because it names neither a launcher package nor a package list";
        m_refusalReason = QStringLiteral("The configuration names neither a launcher package nor a package list.");
        failMainConfiguration();
        return;
    }
    // Each check sets m_refusalReason itself when it refuses.
    if (!acceptSerial(*configuration) || !acceptExpiry(*configuration)) {
        failMainConfiguration();
        return;
    }
    // Only here does the held configuration change; the backup and the channel fetches follow from
    // it.
    m_pMainConfiguration = configuration;
    m_mainConfigurationSignature = signature;
    saveConfigurationBackupToDisk();
    loadChannelConfigurations();
}

// The packages whose player chose another channel take their entry from that
// channel's document; the configuration counts as loaded once every such
// document has arrived or failed. A channel that cannot be had leaves its
// packages on the main configuration's builds: the player can still play.
void TLauncherConfigurationHandler::loadChannelConfigurations()
{
    m_pendingChannels.clear();
    for (const std::shared_ptr<TPackage>& package : m_pMainConfiguration->packages()) {
        // Without a settings store, every package stays on the main configuration.
        const QString channel = m_pUserSettings
            ? m_pUserSettings->value(packageChannelSettingKey(package->packageName())).toString()
            : QString();
        // "live" and an empty value both mean the main configuration's builds.
        if (channel.isEmpty() || channel == QLatin1String("live")) {
            continue;
        }
        if (!isChannelName(channel)) {
            qCWarning(lcConfiguration).noquote() << "Ignoring the channel" << channel << "of" << package->packageName();
            continue;
        }
        // Packages that chose the same channel share one URL and one download: two packages on
        // "beta" give one entry listing both names.
        m_pendingChannels[channelConfigurationUrl(m_configurationUrl, channel)].append(package->packageName());
    }
    if (m_pendingChannels.isEmpty()) {
        emit mainConfigurationLoaded();
        return;
    }
    // A submit may report a failure at once, which removes entries from the map, so the keys are
    // copied first.
    const QList<QUrl> urls = m_pendingChannels.keys();
    for (const QUrl& url : urls) {
        m_pDownloadPool->Submit(url, retries(), transportTimeout(), documentLimits());
    }
}

void TLauncherConfigurationHandler::receiveChannelConfiguration(const QUrl& url, const QByteArray& data)
{
    try {
        // The reader is used for its serial and expiry and throws on a document it refuses; the
        // entries are then taken from a plain parse of the same bytes.
        const TLauncherConfigurationReader channel(data, url.adjusted(QUrl::RemoveFilename));
        if (acceptChannelSerialAndExpiry(url, channel)) {
            const QJsonArray packages =
                QJsonDocument::fromJson(data).object().value(QLatin1String("packages")).toArray();
            for (const QString& name : m_pendingChannels.value(url)) {
                // Finds the entry whose "name" matches; among duplicates, the first one wins.
                const auto entry = std::find_if(packages.begin(), packages.end(), [&name](const QJsonValue& value) {
                    return value.toObject().value(QLatin1String("name")).toString() == name;
                });
                // The channel document's folder is passed as the base URL of the entry that
                // replaces the package.
                if (entry == packages.end() ||
                    !m_pMainConfiguration->replacePackageFromChannel((*entry).toObject(),
                                                                     url.adjusted(QUrl::RemoveFilename))) {
                    qCWarning(lcConfiguration).noquote()
                        << "The channel configuration" << url.toString() << "has no package" << name;
                    continue;
                }
                qCInfo(lcConfiguration).noquote()
                    << "Package" << name << "follows the channel configuration" << url.toString();
            }
        }
    } catch (const std::exception& error) {
        // Any exception is logged, not only the reader's, and the channel is still finished below.
        qCCritical(lcConfiguration).noquote()
            << "Could not read the channel configuration" << url.toString() << ":" << QString::fromUtf8(error.what());
    }
    // Reached whether or not the channel was accepted, so every pending channel ends the wait.
    finishChannelConfiguration(url);
}

void TLauncherConfigurationHandler::finishChannelConfiguration(const QUrl& url)
{
    // remove returns 0 for a URL already finished, so a late duplicate cannot emit
    // mainConfigurationLoaded a second time.
    if (m_pendingChannels.remove(url) > 0 && m_pendingChannels.isEmpty()) {
        emit mainConfigurationLoaded();
    }
}

// The same checks as for the main configuration, each channel document with
// the highest serial accepted from its own URL.
bool TLauncherConfigurationHandler::acceptChannelSerialAndExpiry(const QUrl& url,
                                                                 const TLauncherConfigurationReader& configuration)
{
    if (!m_releaseVerifier.isEnabled()) {
        return true;
    }
    const QString key = highestAcceptedSerialKey(url);
    const qint64 highest = m_pUserSettings ? m_pUserSettings->value(key, 0).toLongLong() : 0;
    // Equal serials pass, so the same document can be fetched again.
    if (configuration.serial() < highest) {
        qCCritical(lcConfiguration).noquote()
            << "Refusing" << url.toString() << "because its serial" << configuration.serial()
            << "is lower than the highest accepted" << highest;
        return false;
    }
    if (configuration.expires().isValid() && QDateTime::currentDateTimeUtc() >= configuration.expires()) {
        qCCritical(lcConfiguration).noquote() << "Refusing" << url.toString() << "because it expired on"
                                              << configuration.expires().toUTC().toString(Qt::ISODate);
        return false;
    }
    // Raised only after both checks have passed, so a refused document leaves the stored serial
    // unchanged.
    if (configuration.serial() > highest && m_pUserSettings) {
        m_pUserSettings->setValue(key, configuration.serial());
        m_pUserSettings->sync();
    }
    return true;
}

qint64 TLauncherConfigurationHandler::highestAcceptedSerial() const
{
    if (m_pUserSettings) {
        // Takes the larger of the in-memory and stored values, so a serial accepted in this run
        // still counts when the store is behind or was replaced.
        return std::max(m_highestAcceptedSerial,
                        m_pUserSettings->value(highestAcceptedSerialKey(serialKeyUrl()), 0).toLongLong());
    }
    return m_highestAcceptedSerial;
}

// With signed releases an old, correctly signed document could still be
// replayed to hold players on a vulnerable version; its serial gives it away.
bool TLauncherConfigurationHandler::acceptSerial(const TLauncherConfigurationReader& configuration)
{
    if (!m_releaseVerifier.isEnabled()) {
        return true;
    }
    const qint64 highest = highestAcceptedSerial();
    // Example: with 42 as the highest, serial 41 is refused, 42 passes, and 43 passes and becomes
    // the new highest.
    if (configuration.serial() < highest) {
        m_refusalReason = QStringLiteral("The configuration's serial %1 is lower than the highest accepted %2: an "
                                         "older release is being replayed.")
                              .arg(configuration.serial())
                              .arg(highest);
        qCCritical(lcConfiguration).noquote()
            << "Refusing" << m_configurationUrl.toString() << "because its serial" << configuration.serial()
            << "is lower than the highest accepted" << highest;
        return false;
    }
    if (configuration.serial() > highest) {
        m_highestAcceptedSerial = configuration.serial();
        if (m_pUserSettings) {
            m_pUserSettings->setValue(highestAcceptedSerialKey(serialKeyUrl()), m_highestAcceptedSerial);
            m_pUserSettings->sync();
        }
    }
    return true;
}

bool TLauncherConfigurationHandler::acceptExpiry(const TLauncherConfigurationReader& configuration)
{
    // A document without an expiry never expires.
    if (!m_releaseVerifier.isEnabled() || !configuration.expires().isValid()) {
        return true;
    }
    // secsTo is negative once the moment has passed; exactly at expiry it is 0, which also
    // refuses.
    const qint64 left = QDateTime::currentDateTimeUtc().secsTo(configuration.expires());
    const QString when = configuration.expires().toUTC().toString(Qt::ISODate);
    if (left <= 0) {
        m_refusalReason = QStringLiteral("The configuration expired on %1: the server keeps serving a release that "
                                         "its publisher no longer signs.")
                              .arg(when);
        qCCritical(lcConfiguration).noquote()
            << "Refusing" << m_configurationUrl.toString() << "because it expired on" << when
            << "(the server keeps serving a release that its publisher no longer signs)";
        return false;
    }
    // Within EXPIRY_WARNING_SECONDS of expiry the document is still accepted, with only a warning.
    if (left < EXPIRY_WARNING_SECONDS) {
        qCWarning(lcConfiguration).noquote() << "The configuration" << m_configurationUrl.toString() << "expires on"
                                             << when << "unless it is signed again before then";
    }
    return true;
}

void TLauncherConfigurationHandler::receiveHints(const QByteArray& data)
{
    std::vector<shared::THint> hints = shared::parseHints(data);
    const std::unique_ptr<shared::THint> picked =
        shared::selectHintToBeDisplayed(hints, QDateTime::currentDateTimeUtc());
    // When no hint is selected for now, the previous hints stay and nothing is emitted.
    if (!picked) {
        return;
    }
    m_hintAreaData = *picked;
    m_hintsAreaData = std::move(hints);
    emit hintAreaDataReceived(m_hintAreaData);
    emit hintsAreaDataReceived(m_hintsAreaData);
}

void TLauncherConfigurationHandler::receiveManifest(const QUrl& url, const QByteArray& data,
                                                    const QByteArray& signature)
{
    // Only a manifest that arrived whole is kept (one from the copy held is
    // there already), and only with something to ask the server with next time.
    const auto validators = m_receivedValidators.find(url);
    if (validators != m_receivedValidators.end()) {
        m_manifestCache.store(url, data, signature, validators.value());
        m_receivedValidators.erase(validators);
    }
    bool matched = false;
    // Every pending build that names the URL gets the bytes, since several builds may share one
    // manifest.
    for (auto it = m_pendingDownloads.begin(); it != m_pendingDownloads.end();) {
        if (!it->containsUrl(url)) {
            ++it;
            continue;
        }
        matched = true;
        it->setJsonDataForUrl(url, data);
        it->setSignatureForUrl(url, signature);
        if (it->allDataAvailable()) {
            // A manifest that cannot be read still ends the wait; the build is then
            // left without one, as when its download failed.
            it->constructPackageConfigurationReader();
            it = m_pendingDownloads.erase(it);
        } else {
            ++it;
        }
    }
    // matched keeps a URL that no build awaited from emitting the finished signal again over a
    // list that was already empty.
    if (matched && m_pendingDownloads.empty()) {
        emit packageConfigurationDownloadsFinished();
    }
}

void TLauncherConfigurationHandler::onConfigurationDownloadFailed(const QUrl& url, QNetworkReply::NetworkError error,
                                                                  const QString& errorString)
{
    // A failed signature download refuses the document it belongs to, which may still be fetched
    // from another mirror.
    if (m_awaitedSignatures.contains(url)) {
        const QUrl documentUrl = m_awaitedSignatures.take(url).documentUrl;
        refuseDocument(documentUrl, QStringLiteral("its signature could not be downloaded: ") + errorString);
        return;
    }
    // A failed refresh is silent; the held configuration and the timer carry on.
    if (url == m_configurationUrl && m_refreshInProgress) {
        m_refreshInProgress = false;
        return;
    }
    if (m_pendingChannels.contains(url)) {
        qCWarning(lcConfiguration).noquote() << "The channel configuration" << url.toString() << "could not be had ("
                                             << errorString << "); its packages stay on the main configuration";
        finishChannelConfiguration(url);
        return;
    }
    if (url == m_configurationUrl) {
        qCCritical(lcConfiguration).noquote().nospace()
            << "Download of configuration failed. ErrorCode: " << shared::networkErrorName(error)
            << "; Error: " << errorString << "; URL: " << url.toString();
        failMainConfiguration();
        return;
    }
    m_receivedValidators.remove(url);
    // Several builds may name the same manifest; the one failure ends the wait
    // of every one of them, as one arrival fills them all.
    const auto failed =
        std::remove_if(m_pendingDownloads.begin(), m_pendingDownloads.end(),
                       [&url](const TPackageDownloadData& download) { return download.containsUrl(url); });
    // No pending build named the URL, so this stray failure changes nothing.
    if (failed == m_pendingDownloads.end()) {
        return;
    }
    qCCritical(lcConfiguration).noquote()
        << "Download of package configuration/asset from configuration" << url.toString() << "failed:" << errorString;
    // Those packages are then simply not available for this machine.
    m_pendingDownloads.erase(failed, m_pendingDownloads.end());
    if (m_pendingDownloads.empty()) {
        emit packageConfigurationDownloadsFinished();
    }
}

void TLauncherConfigurationHandler::onMaintenanceRefreshTimerExpired()
{
    // The flag sends the next arrival or failure for the main URL to the refresh handling.
    m_refreshInProgress = true;
    m_pDownloadPool->Submit(m_configurationUrl, MAINTENANCE_REFRESH_RETRIES, transportTimeout(), documentLimits());
}

void TLauncherConfigurationHandler::applyRefreshedMaintenanceState(const QByteArray& data)
{
    // Cleared first, so every return below ends the refresh.
    m_refreshInProgress = false;
    std::unique_ptr<TLauncherConfigurationReader> refreshed;
    try {
        refreshed = std::make_unique<TLauncherConfigurationReader>(data, configurationBaseUrl());
    } catch (const TLauncherConfigurationException&) {
        qCWarning(lcConfiguration) << "Failed to parse refreshed configuration for maintenance check";
        return;
    }
    // A refreshed document must still pass the serial and expiry checks; a refusal here also sets
    // m_refusalReason.
    if (!m_pMainConfiguration || !acceptSerial(*refreshed) || !acceptExpiry(*refreshed)) {
        return;
    }
    // Only the maintenance state is taken over; packages, builds, manifests and
    // endpoints of the held document stay as they are.
    const TPackageVector& held = m_pMainConfiguration->packages();
    const TPackageVector& fresh = refreshed->packages();
    // Packages are paired by position, not by name: with 5 held and 6 fresh, only the first 5 are
    // compared and the extra one is ignored.
    const std::size_t common = std::min(held.size(), fresh.size());
    bool changed = false;
    for (std::size_t i = 0; i < common; ++i) {
        if (!sameMaintenanceState(*held[i], *fresh[i])) {
            held[i]->setMaintenanceState(fresh[i]->maintenanceActiveOrUpcoming(), fresh[i]->maintenanceEstimatedEnd(),
                                         fresh[i]->maintenanceStartDate());
            changed = true;
        }
    }
    if (changed) {
        emit maintenanceStateChanged();
    }
}

} // namespace korvane::launcher
