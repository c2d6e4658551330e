// Pre-loading upcoming releases: the installation manager's side.
#include "configuration/launcherconfigurationreader.h"
#include "configuration/launcherfilesystemhelper.h"
#include "configuration/launchersettings.h"
#include "configuration/package.h"
#include "installation/installationlog.h"
#include "installation/installationmanager.h"
#include "installation/packagepreload.h"
#include "installation/preloadcache.h"
#include "shared/sha256.h"

#include <QDebug>
#include <QFileInfo>
#include <algorithm>

namespace korvane::launcher {

QString TInstallationManager::preloadCacheDirectory(const std::shared_ptr<TPackage>& package) const
{
    // Beside the package folder in the packages folder, like its lock and spill
    // folder: no manifest path can reach it.
    return TPreloadCache::directoryFor(getPackageDirectory(package));
}

// True only for a manageable package other than the launcher itself whose local build names a
// valid pre-load manifest URL that differs from its package URL.
bool TInstallationManager::hasUpcomingRelease(const std::shared_ptr<TPackage>& package) const
{
    if (!isManageable(package) || package->isLauncherPackage()) {
        return false;
    }
    const TPackageBuild* build = package->findBuildMatchingLocalArchitectureAndOS();
    // Once the upcoming manifest is the current one, the release has come.
    return build != nullptr && build->preloadUrl().isValid() && build->preloadUrl() != build->packageUrl();
}

// Compares packages by value, so a different shared_ptr to an equal package still counts as in
// progress.
bool TInstallationManager::isPreloadInProgress(const std::shared_ptr<TPackage>& package) const
{
    return std::any_of(m_preloads.begin(), m_preloads.end(),
                       [&package](const auto& preload) { return *preload->package() == *package; });
}

// Returns false with nothing changed when any check fails: no upcoming release, an installation
// already running, or a pre-load already listed for the package.
bool TInstallationManager::startPreload(const std::shared_ptr<TPackage>& package)
{
    if (!package || !hasUpcomingRelease(package) || findInstallation(package) || isPreloadInProgress(package)) {
        return false;
    }
    // Only UpToDate and UpdateAvailable pass; any other status means no usable local install.
    const EPackageStatus status = determineInstallationStatus(package);
    if (status != EPackageStatus::UpToDate && status != EPackageStatus::UpdateAvailable) {
        return false; // nothing installed that the release could build on
    }
    // Non-null here, because hasUpcomingRelease succeeded on the same lookup.
    const TPackageBuild* build = package->findBuildMatchingLocalArchitectureAndOS();
    TPackagePreload::TRelease release;
    release.manifestUrl = build->preloadUrl();
    release.pinnedDigest = build->preloadDigest();
    // Signed releases bind every manifest to the signed configuration.
    release.pinRequired = m_releaseVerifier.isEnabled();
    release.releaseTime = build->preloadReleaseTime();
    // The manifest of what is installed now goes to the pre-load together with the release it
    // should fetch.
    const TPackageConfigurationReader installed =
        readPackageConfigurationFromInstallationDirectory(getPackageDirectory(package));
    auto preload = std::make_shared<TPackagePreload>(package, release, installed, preloadCacheDirectory(package),
                                                     m_pNetworkAccessManager, m_pLauncherFilesystemHelper);
    preload->setBandwidthLimiter(m_pBandwidthLimiter);
    // Queued, so onPreloadFinished never runs inside start() or inside the pre-load's own emit.
    // Erasing the last shared_ptr there would destroy the pre-load while its own code is still
    // running.
    connect(preload.get(), &TPackagePreload::finished, this, &TInstallationManager::onPreloadFinished,
            Qt::QueuedConnection);
    // The package is attached to each progress report, so listeners need not map pre-load objects
    // back to packages.
    connect(preload.get(), &TPackagePreload::progress, this,
            [this, package](TFileSize fetched, TFileSize total) { emit preloadProgress(package, fetched, total); });
    // Listed before start(), so isPreloadInProgress already sees it if start() reports anything
    // early.
    m_preloads.push_back(preload);
    emit preloadStarted(package);
    emit funnelStepReached(QStringLiteral("preload_started"), QStringLiteral("FunnelPreloadStartedFirst"));
    preload->start();
    return true;
}

void TInstallationManager::onPreloadFinished(TPackagePreload* preload)
{
    // Matched by raw pointer; a finish for a pre-load no longer listed is ignored.
    const auto found = std::find_if(m_preloads.begin(), m_preloads.end(),
                                    [preload](const auto& each) { return each.get() == preload; });
    if (found == m_preloads.end()) {
        return;
    }
    // This copy keeps the pre-load alive past the erase, so receivers of preloadFinished get a
    // valid reference.
    const std::shared_ptr<TPackagePreload> kept = *found;
    m_preloads.erase(found);
    if (kept->outcome() == TPackagePreload::EOutcome::Ready) {
        emit funnelStepReached(QStringLiteral("preload_ready"), QStringLiteral("FunnelPreloadReadyFirst"));
    }
    emit preloadFinished(*kept);
}

// Pauses every running pre-load but keeps them listed. The returned count tells the caller whether
// anything was paused.
int TInstallationManager::pauseAllPreloads()
{
    for (const auto& preload : m_preloads) {
        preload->pause();
    }
    return static_cast<int>(m_preloads.size());
}

// Any nonzero result means ready: the recorded release time, or 1 when the record has none (for
// example, releaseTime 0 gives 1). It returns 0 while a download runs or when the cache does not
// match the current upcoming release.
qint64 TInstallationManager::preloadReadyFor(const std::shared_ptr<TPackage>& package) const
{
    if (!hasUpcomingRelease(package) || isPreloadInProgress(package)) {
        return 0;
    }
    const TPackageBuild* build = package->findBuildMatchingLocalArchitectureAndOS();
    const TPreloadCache::TRecord record = TPreloadCache(preloadCacheDirectory(package)).record();
    // The cache must be complete and made for the same manifest URL. Its digest is compared only
    // when the build pins one.
    if (!record.complete || record.manifestUrl != build->preloadUrl().toString() ||
        (!build->preloadDigest().isEmpty() && record.manifestDigest != build->preloadDigest())) {
        return 0;
    }
    return record.releaseTime > 0 ? record.releaseTime : 1;
}

// Skips packages that are busy (a pre-load or installation running) or whose folder is unusable.
// Every other cache is removed unless it still serves a release, or when it exceeds the size cap.
void TInstallationManager::cleanPreloadCaches()
{
    if (!m_pConfiguration) {
        return;
    }
    const quint64 cap = m_pLauncherFilesystemHelper->launcherSettings()->maxPreloadCacheBytes();
    for (const std::shared_ptr<TPackage>& package : m_pConfiguration->packages()) {
        if (!package || package->isLauncherPackage() || !isPackageDirectoryUsable(package) ||
            isPreloadInProgress(package) || findInstallation(package)) {
            continue;
        }
        const TPreloadCache cache(preloadCacheDirectory(package));
        if (!cache.exists()) {
            continue;
        }
        const TPreloadCache::TRecord record = cache.record();
        const TPackageBuild* build = package->findBuildMatchingLocalArchitectureAndOS();
        const TPackageConfigurationReader* current = package->matchingPackageConfiguration();
        // Still wanted while the build's current upcoming manifest URL is the one the cache was
        // made for.
        const bool upcoming =
            build != nullptr && hasUpcomingRelease(package) && record.manifestUrl == build->preloadUrl().toString();
        // The release came: the update takes the cache, then removes it.
        const bool released =
            current != nullptr && cache.isFor(shared::TSha256Helper::hash(current->rawPackageJsonData()));
        // Over the cap the cache goes even if still wanted: for example, 3 GB against a 2 GB cap.
        const bool tooBig = cache.sizeOnDisk() > cap;
        if ((!upcoming && !released) || tooBig) {
            qCInfo(lcInstallation) << "removing the pre-load cache of " << package->packageName()
                                   << (tooBig ? " (over the size cap)" : " (its release was withdrawn)");
            cache.remove();
        }
    }
}

// A cache is removed only when it was made for exactly the now-current manifest, compared by
// SHA-256 of the raw package JSON. A cache for a later upcoming release stays.
void TInstallationManager::removePreloadCacheOfInstalledRelease(const std::shared_ptr<TPackage>& package)
{
    const TPackageConfigurationReader* current = package->matchingPackageConfiguration();
    if (package->isLauncherPackage() || current == nullptr || !isPackageDirectoryUsable(package)) {
        return;
    }
    const TPreloadCache cache(preloadCacheDirectory(package));
    if (cache.exists() && cache.isFor(shared::TSha256Helper::hash(current->rawPackageJsonData()))) {
        qCInfo(lcInstallation) << "the pre-loaded release of " << package->packageName()
                               << " is installed, removing its cache";
        cache.remove();
    }
}

} // namespace korvane::launcher
