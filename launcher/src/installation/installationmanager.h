#pragma once

#include "configuration/packageconfigurationreader.h"
#include "configuration/packagestatus.h"
#include "installation/packagedownloadertypes.h"
#include "shared/releasesignature.h"

#include <QDir>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <set>
#include <vector>

class QNetworkAccessManager;

namespace shared {
class TBandwidthLimiter;
}

namespace korvane::launcher {

class TLauncherConfigurationReader;
class TLauncherFilesystemHelper;
class TPackage;
class TPackageInstallation;
class TPackageFolderLock;
class TPackageLibraries;
class TInstallationMove;
class TLocalChunkSource;
class TPackagePreload;

// Keeps the local state of every package of the launcher configuration: decides
// each package's status from the marker files in its installation directory,
// writes and moves those markers as runs progress, chooses the default package,
// starts install, update and verification runs and tracks them until they end,
// and turns download progress into funnel milestones. Main thread only.
//
// A package whose directory name cannot be used safely here (empty, ".", "..",
// absolute, or holding a separator) has no build on this machine as far as the
// manager is concerned: it reads NotInstalled and every request for it does
// nothing, so nothing the server sends can make us touch files outside the
// packages folder.
//
// A run or a removal holds the package folder's lock (TPackageFolderLock) from
// start to end, so that a second process on the same packages folder refuses
// (runRefused) instead of writing beside this one.
//
// Every chunk download of every run shares one bandwidth limit (bytes per
// second, 0: none), which starts at the player's saved setting and may change
// while runs download. A run may be paused (pauseInstallation): it ends with
// installationPaused and then installationOrUpdateFinished (reason Paused), the
// package PartiallyInstalled; installOrUpdatePackage resumes it.
//
// The steps of a run that analytics counts leave as funnelStepReached; whoever
// sends funnel events connects to it (nobody does in the headless command line).
class TInstallationManager : public QObject
{
    Q_OBJECT

public:
    static const QString DEFAULT_PACKAGE_MARKER;

    TInstallationManager(const std::shared_ptr<TLauncherConfigurationReader>& configuration,
                         const std::shared_ptr<QNetworkAccessManager>& networkAccessManager,
                         const std::shared_ptr<TLauncherFilesystemHelper>& filesystem);
    ~TInstallationManager() override;

    void installOrUpdatePackage(const std::shared_ptr<TPackage>& package);
    void verifyPackage(const std::shared_ptr<TPackage>& package);
    void installPackagesMarkedForAutoInstallation();
    // Stops the package's run cleanly; false when it has none, or when it is
    // the launcher's own (which only ever ends by itself). The run reports its
    // end later, from the event loop.
    bool pauseInstallation(const std::shared_ptr<TPackage>& package);
    // Pauses every run in progress; returns how many will report a pause.
    int pauseAllInstallations();

    // Bytes per second for all chunk downloads together, 0 for no limit. Applies
    // at once, also to transfers under way; not saved (see setDownloadRateLimitSetting).
    void setDownloadRateLimit(qint64 bytesPerSecond);
    qint64 downloadRateLimit() const;
    const std::shared_ptr<shared::TBandwidthLimiter>& bandwidthLimiter() const { return m_pBandwidthLimiter; }
    void setDefaultPackage(const std::shared_ptr<TPackage>& package);
    std::shared_ptr<TPackage> getDefaultPackage() const;
    void refreshPackageStatuses();
    // Unknown for a package installed here that has no build for this machine:
    // what is on disk can then be neither compared, updated nor started.
    EPackageStatus determineInstallationStatus(const std::shared_ptr<TPackage>& package) const;

    // Removes the package's installation directory with everything in it and
    // sets the status to NotInstalled. Refused (runRefused, false) while another
    // process holds the package folder's lock. Only ever a folder inside the packages
    // folder (never that folder itself, never the launcher's own bundle, never
    // through a link leading out of it); a package with a run in progress is
    // left alone. Returns whether the directory is gone afterwards. What cannot
    // be deleted is left in place and named in a warning each, the rest is
    // removed; the full marker goes first, and if it cannot, nothing else does.
    bool uninstallPackage(const std::shared_ptr<TPackage>& package);

    // The launcher package: the application base directory; any other package:
    // its folder in the packages directory (created if missing). Meaningless for
    // a package whose directory name is unusable: ask isPackageDirectoryUsable
    // before touching anything in the result.
    QDir getPackageDirectory(const std::shared_ptr<TPackage>& package) const;
    // The library folder that holds the package (or will, for one not installed).
    QString getPackageLibrary(const std::shared_ptr<TPackage>& package) const;
    // False for a package whose library cannot be reached (its folder is gone,
    // as on an unplugged drive): it reads Unknown, and nothing is installed,
    // verified or removed until the library is back.
    bool isPackageLibraryAvailable(const std::shared_ptr<TPackage>& package) const;
    // Where a package that is not installed anywhere goes when it is installed
    // (empty: the saved choice, else the packages folder).
    void setInstallLibrary(const QString& library);
    const TPackageLibraries& libraries() const { return *m_pLibraries; }
    // A move of the package's installation into library, to be started by the
    // caller (TInstallationMove::start, which refuses what the file system does
    // not allow). Null, with the reason in refusal, when a run of this manager
    // is working on the package or it has no usable folder.
    std::unique_ptr<TInstallationMove> createMove(const std::shared_ptr<TPackage>& package, const QString& library,
                                                  QString* refusal) const;
    // Whether the package's directory name is safe to join into the packages folder.
    bool isPackageDirectoryUsable(const std::shared_ptr<TPackage>& package) const;
    // Full path of the manifest's executable inside the package directory; empty
    // without a manifest for this machine, without an executable, or when the
    // executable would lie outside the package directory.
    QString getPackageExecutable(const std::shared_ptr<TPackage>& package) const;
    QStringList getPackageExecutableParameters(const std::shared_ptr<TPackage>& package) const;
    // The first package whose executable path equals path after cleaning both
    // (exact, case-sensitive).
    std::shared_ptr<TPackage> getPackageForExecutablePath(const QString& path) const;
    void setFileRemovalStrategy(EFileRemovalStrategy strategy);

    // Whether a run for this package is in progress.
    bool isInstallationInProgress(const std::shared_ptr<TPackage>& package) const;
    const std::vector<std::shared_ptr<TPackageInstallation>>& installationsInProgress() const
    {
        return m_installationsInProgress;
    }

    // Pre-loading: the chunks of the upcoming release a package's build names
    // are fetched ahead of its time into a cache beside the package folder
    // (see TPackagePreload); the update to that release takes them from there,
    // then removes the cache. Only an installed package that no run is
    // changing is pre-loaded; a run started for it pauses its pre-load.
    bool hasUpcomingRelease(const std::shared_ptr<TPackage>& package) const;
    // Starts the package's pre-load; false when there is nothing to pre-load
    // or it cannot be now (preloadFinished follows a true).
    bool startPreload(const std::shared_ptr<TPackage>& package);
    bool isPreloadInProgress(const std::shared_ptr<TPackage>& package) const;
    // The release time (seconds since the epoch; 1 when not given) of the
    // upcoming release when it is completely pre-loaded, else 0.
    qint64 preloadReadyFor(const std::shared_ptr<TPackage>& package) const;
    // Pauses every pre-load; returns how many will report.
    int pauseAllPreloads();
    // Removes the cache of every package whose pre-loaded release was
    // withdrawn (neither upcoming nor current any more) or that outgrew the cap.
    void cleanPreloadCaches();
    QString preloadCacheDirectory(const std::shared_ptr<TPackage>& package) const;

    // Reports the funnel step of every download milestone reached by percentage
    // and not sent since the last install or update started.
    void checkAndSendDownloadMilestone(int percentage);

signals:
    void installationOrUpdateStarted(const korvane::launcher::TPackageInstallation& installation);
    void installationOrUpdateFinished(const korvane::launcher::TPackageInstallation& installation);
    void allStartedUpdatesFinished();
    // A run stopped on request; installationOrUpdateFinished follows.
    void installationPaused(const std::shared_ptr<korvane::launcher::TPackage>& package);
    void diskAccessFailed(QString message);
    // A run or removal that did not start because another process works on the
    // package folder; reason is a sentence for the player.
    void runRefused(const std::shared_ptr<korvane::launcher::TPackage>& package, QString reason);
    // A step of the player's way to a verified installation; firstTimeKey names
    // the settings flag that records whether the endpoint has accepted it before.
    void funnelStepReached(const QString& step, const QString& firstTimeKey);
    void preloadStarted(const std::shared_ptr<korvane::launcher::TPackage>& package);
    void preloadProgress(const std::shared_ptr<korvane::launcher::TPackage>& package, quint64 fetched, quint64 total);
    // outcome is a TPackagePreload::EOutcome; the preload is released afterwards.
    void preloadFinished(const korvane::launcher::TPackagePreload& preload);

public slots:
    void onDownloadFinished(const std::shared_ptr<korvane::launcher::TPackage>& package);
    void onVerificationFinished(const std::shared_ptr<korvane::launcher::TPackage>& package);
    void onInstallationPaused(const std::shared_ptr<korvane::launcher::TPackage>& package);
    void onDiskAccessFailed(QString message);

private:
    void determineUpdateAndDefaultStatusOfCurrentPackages();
    TPackageConfigurationReader readPackageConfigurationFromInstallationDirectory(const QDir& directory) const;
    void markPackageAsPartiallyInstalled(const std::shared_ptr<TPackage>& package, const QByteArray& packageJson,
                                         const QByteArray& assetJson);
    void updatePartiallyInstalledPackage(const std::shared_ptr<TPackage>& package, const QByteArray& packageJson,
                                         const QByteArray& assetJson);
    void markPackageAsFullyInstalled(const std::shared_ptr<TPackage>& package, const QByteArray& packageJson,
                                     const QByteArray& assetJson);
    void writeMarkerAtomically(const QString& path, const QByteArray& data) const;
    // With signed releases every marker and the asset copy keep the
    // publisher's signature beside them, and what is read back is checked:
    // an installation whose markers do not verify is trusted with nothing.
    bool markersVerified(const QString& marker, const QString& assets) const;
    void writeMarkerSignature(const QString& markerPath, const QByteArray& signature) const;
    // A marker (or the asset copy) together with its signature: written, or
    // moved with the signature following it (a stale one at the target goes).
    void writeSignedMarker(const QString& path, const QByteArray& data, const QByteArray& signature) const;
    void moveSignedMarker(const QString& from, const QString& to) const;
    // The asset copy, when the target manifest has assets.
    void writeAssetCopy(const TPackage& package, const QString& path, const QByteArray& assetJson) const;
    void onDownloadProgress(quint64 downloaded, quint64 total);
    std::shared_ptr<TPackageInstallation> createInstallation(const std::shared_ptr<TPackage>& package);
    std::shared_ptr<TPackageInstallation> findInstallation(const std::shared_ptr<TPackage>& package) const;
    void finishInstallation(const std::shared_ptr<TPackageInstallation>& installation);
    bool isManageable(const std::shared_ptr<TPackage>& package) const;
    // Emits runRefused and returns false when the package's library is gone.
    bool checkLibraryAvailable(const std::shared_ptr<TPackage>& package);
    // A package installed nowhere is given the library new installations go to;
    // false (runRefused) when that library is not available.
    bool chooseLibraryForNewInstallation(const std::shared_ptr<TPackage>& package);
    void updateLibraryOf(const std::shared_ptr<TPackage>& package) const;
    // Whether the package has no build for this machine (none published, or its
    // manifest could not be downloaded or read) although its folder holds an
    // installation marker.
    bool isInstalledWithoutBuild(const std::shared_ptr<TPackage>& package) const;
    std::unique_ptr<TPackageFolderLock> lockPackageFolder(const std::shared_ptr<TPackage>& package);
    // Where a run for the package may take chunks from instead of the network:
    // the files of every other package fully installed here (and not being
    // changed by a run of its own).
    std::shared_ptr<TLocalChunkSource> localChunkSourceFor(const std::shared_ptr<TPackage>& package) const;

    std::shared_ptr<TLauncherConfigurationReader> m_pConfiguration;
    std::shared_ptr<QNetworkAccessManager> m_pNetworkAccessManager;
    std::shared_ptr<TLauncherFilesystemHelper> m_pLauncherFilesystemHelper;
    std::vector<std::shared_ptr<TPackageInstallation>> m_installationsInProgress;
    EFileRemovalStrategy m_fileRemovalStrategy = EFileRemovalStrategy::Delete;
    std::set<int> m_milestonesSent;
    shared::TReleaseVerifier m_releaseVerifier;
    // The folder lock of each run in progress, released when the run ends.
    std::map<const TPackageInstallation*, std::unique_ptr<TPackageFolderLock>> m_folderLocks;
    std::shared_ptr<shared::TBandwidthLimiter> m_pBandwidthLimiter;
    std::unique_ptr<TPackageLibraries> m_pLibraries;
    QString m_installLibrary;
    std::vector<std::shared_ptr<TPackagePreload>> m_preloads;
    void onPreloadFinished(TPackagePreload* preload);
    // The cache of the package whose current manifest is the one installed now goes.
    void removePreloadCacheOfInstalledRelease(const std::shared_ptr<TPackage>& package);
};

} // namespace korvane::launcher
