#pragma once

#include "configuration/chunkinpackage.h"
#include "configuration/packageconfigurationreader.h"
#include "installation/packagedownloadertypes.h"
#include "installation/preloadcache.h"

#include <QByteArray>
#include <QHash>
#include <QNetworkReply>
#include <QObject>
#include <QSet>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;

namespace shared {
class TBandwidthLimiter;
class TDownloadPool;
} // namespace shared

namespace korvane::launcher {

class TLauncherFilesystemHelper;
class TPackage;

// Fetches, ahead of its release, the chunks an upcoming version of an installed
// package needs beyond what the installed files provide, into the package's
// pre-load cache; the installed game is never touched. The decision is the fast
// scan's: a chunk whose digest the installed manifest lists is taken from the
// installed files at the update. Chunks already cached are not fetched again,
// so a pre-load that was killed or paused resumes where it stopped. Every chunk
// is unpacked and checked against its digest before it is stored; transfers go
// through the shared bandwidth limiter like any download. Main thread only; the
// unpacking and storing run on the global thread pool.
class TPackagePreload : public QObject
{
    Q_OBJECT

public:
    struct TRelease
    {
        QUrl manifestUrl;
        // The digest the configuration pins the manifest to (empty: none);
        // with pinRequired a manifest without one is refused.
        QByteArray pinnedDigest;
        bool pinRequired = false;
        qint64 releaseTime = 0;
    };

    enum class EOutcome : int
    {
        Ready = 0, // every chunk the release needs is cached
        Failed = 1,
        Paused = 2,
        TooLarge = 3, // more than the cache may hold: nothing is kept
    };

    TPackagePreload(std::shared_ptr<TPackage> package, TRelease release, TPackageConfigurationReader installed,
                    const QString& cacheDirectory, const std::shared_ptr<QNetworkAccessManager>& networkAccessManager,
                    const std::shared_ptr<TLauncherFilesystemHelper>& filesystem);
    ~TPackagePreload() override;

    void setBandwidthLimiter(const std::shared_ptr<shared::TBandwidthLimiter>& limiter);
    void start();
    // Stops the transfers; finished(Paused) follows. What is cached stays.
    void pause();

    const std::shared_ptr<TPackage>& package() const { return m_pPackage; }
    const TRelease& release() const { return m_release; }
    EOutcome outcome() const { return m_outcome; }
    const QString& errorString() const { return m_error; }
    TFileSize bytesFromNetwork() const { return m_bytesFromNetwork; }
    TFileSize bytesToFetch() const { return m_totalToFetch; }

signals:
    void progress(korvane::launcher::TFileSize fetched, korvane::launcher::TFileSize total);
    void finished(korvane::launcher::TPackagePreload* preload);

private:
    struct TPlan
    {
        QByteArray manifestDigest;
        QString error;
        // Distinct chunks to fetch, by URL text.
        QHash<QString, TChunkInPackage> chunks;
        quint64 unpackedBytes = 0;
    };

    void onDownloaded(const QUrl& url, const QByteArray& data);
    void onDownloadFailed(const QUrl& url, QNetworkReply::NetworkError code, const QString& errorString);
    void onPlanned(const TPlan& plan);
    void onChunkStored(const QString& url, bool stored);
    void submit(const TChunkInPackage& chunk);
    void fail(const QString& reason);
    void finishWhenIdle();
    TFileSize fetchedSoFar() const;

    std::shared_ptr<TPackage> m_pPackage;
    TRelease m_release;
    TPackageConfigurationReader m_installed;
    TPreloadCache m_cache;
    std::shared_ptr<TLauncherFilesystemHelper> m_pFilesystem;
    std::shared_ptr<shared::TDownloadPool> m_pPool;
    QHash<QString, TChunkInPackage> m_pending; // by URL, until stored
    QHash<QString, int> m_retries;
    QHash<QString, TFileSize> m_received; // bytes of transfers under way
    int m_tasks = 0; // unpack-and-store tasks running
    bool m_planning = false;
    bool m_stopped = false;
    bool m_finished = false;
    EOutcome m_outcome = EOutcome::Failed;
    QString m_error;
    QByteArray m_manifestDigest;
    TFileSize m_totalToFetch = 0;
    TFileSize m_fetchedDone = 0;
    TFileSize m_bytesFromNetwork = 0;
};

} // namespace korvane::launcher
