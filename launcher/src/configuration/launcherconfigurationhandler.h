#pragma once

#include "configuration/manifestcache.h"
#include "configuration/packagedownloaddata.h"
#include "shared/milliseconds.h"
#include "shared/randomhints.h"
#include "shared/releasesignature.h"
#include "shared/transferlimits.h"

#include <QHash>
#include <QNetworkReply>
#include <QObject>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <vector>

class QSettings;

namespace shared {
class TDownloadPool;
class TMirrorSet;
} // namespace shared

namespace korvane::launcher {

class TLauncherConfigurationReader;
class TLauncherFilesystemHelper;
class TPackage;
class TPackageConfigurationReader;

// Fetches the launcher configuration document and the manifests of every build
// for this machine through the application download pool, keeps a copy of the
// document on disk, delivers the hints and follows the maintenance windows by
// re-reading the document periodically. Everything is reported through signals.
class TLauncherConfigurationHandler : public QObject
{
    Q_OBJECT
public:
    static constexpr shared::TMilliseconds MAINTENANCE_REFRESH_INTERVAL{120000};
    static constexpr int MAINTENANCE_REFRESH_RETRIES = 1;
    // User settings group of the highest configuration serials accepted so far,
    // one per configuration URL (highestAcceptedSerialKey names the entry).
    static const QString HIGHEST_ACCEPTED_SERIAL_KEY;
    // The folder of the data folder that keeps the manifests of earlier starts
    // (TManifestCache).
    static const QString MANIFEST_CACHE_FOLDER;
    static QString highestAcceptedSerialKey(const QUrl& configurationUrl);
    // A channel name: lowercase letters, digits, '-' and '_', at most 32. "live"
    // names the main configuration.
    static bool isChannelName(const QString& channel);
    // Each channel has a configuration document of its own beside the main
    // one: "hlvmetadata.json" of channel "beta" is "hlvmetadata.beta.json".
    static QUrl channelConfigurationUrl(const QUrl& configurationUrl, const QString& channel);
    // The configuration document and the hints feed are a few kilobytes; a
    // reply beyond this is refused (a failed download) rather than held in
    // memory. Manifests are bounded by TPackageConfigurationReader::MAX_MANIFEST_BYTES.
    static constexpr qint64 MAX_DOCUMENT_BYTES = qint64(16) << 20;
    // A signed configuration this close to its expiry is still taken, with a
    // warning in the log so that a publisher who reads it re-signs in time.
    static constexpr qint64 EXPIRY_WARNING_SECONDS = qint64(7) * 24 * 3600;

    TLauncherConfigurationHandler(const std::shared_ptr<shared::TDownloadPool>& downloadPool,
                                  const std::shared_ptr<TLauncherFilesystemHelper>& launcherFilesystemHelper);
    ~TLauncherConfigurationHandler() override;

    void loadMainConfiguration();
    // Replaces the deployment settings' configuration URLs (before loading).
    void setConfigurationUrl(const QUrl& url)
    {
        m_configurationUrls = {url};
        m_configurationUrl = url;
    }
    void loadPackageConfigurationsOfSameArchitectureAndOS();
    void loadHintAreaData();
    void startMaintenanceRefreshTimer();
    // Takes effect at the next start of the timer (tests shorten it).
    void setMaintenanceRefreshInterval(shared::TMilliseconds interval);
    void saveConfigurationBackupToDisk();
    // Where the highest accepted configuration serial is kept when releases are
    // signed, so that an older signed document is refused after a restart too.
    // By default the launcher's own user settings store; null keeps it for the
    // life of the process only.
    void setUserSettings(const std::shared_ptr<QSettings>& userSettings);
    void submitOutstandingDownloadsToDownloadPool();

    TPackageUrls getDownloadUrlForBuildFromPackage(const std::shared_ptr<TPackage>& package) const;
    QUrl preventCachingForURLIfEnabledByConfig(const QUrl& url) const;

    const std::shared_ptr<TLauncherConfigurationReader>& getMainConfiguration() const;
    // Why the last configuration download was refused although it arrived (a
    // signature, serial or expiry check), in English for the log and the
    // details of the failure box; empty after an ordinary network failure.
    const QString& refusalReason() const { return m_refusalReason; }
    // The manifest of the launcher's own build for this machine, or null.
    const TPackageConfigurationReader* getLauncherConfiguration() const;
    shared::THint getHintAreaData() const;
    std::vector<shared::THint> getHintsAreaData() const;

signals:
    void mainConfigurationLoaded();
    void mainConfigurationDownloadFailed();
    void diskAccessFailed(QString message);
    void packageConfigurationDownloadsFinished();
    void hintAreaDataReceived(const shared::THint& hint);
    void hintsAreaDataReceived(std::vector<shared::THint> hints);
    void maintenanceStateChanged();

public slots:
    void onConfigurationDownloadFinished(const QUrl& url, const QByteArray& data);
    void onConfigurationDownloadFailed(const QUrl& url, QNetworkReply::NetworkError error, const QString& errorString);
    void onMaintenanceRefreshTimerExpired();
    void onDocumentNotModified(const QUrl& url);

private:
    // A document that has arrived and waits for its detached signature.
    struct TAwaitedSignature
    {
        QUrl documentUrl;
        QByteArray document;
    };

    void receiveDocument(const QUrl& url, const QByteArray& data, const QByteArray& signature);
    void receiveMainConfiguration(const QByteArray& data, const QByteArray& signature);
    bool needsSignature(const QUrl& url) const;
    void awaitSignature(const QUrl& url, const QByteArray& data);
    void refuseDocument(const QUrl& url, const QString& reason);
    void loadChannelConfigurations();
    void receiveChannelConfiguration(const QUrl& url, const QByteArray& data);
    void finishChannelConfiguration(const QUrl& url);
    bool acceptChannelSerialAndExpiry(const QUrl& url, const TLauncherConfigurationReader& configuration);
    bool acceptSerial(const TLauncherConfigurationReader& configuration);
    bool acceptExpiry(const TLauncherConfigurationReader& configuration);
    bool matchesPinnedDigest(const QUrl& url, const QByteArray& data, QString* reason) const;
    qint64 highestAcceptedSerial() const;
    QUrl configurationBaseUrl() const;
    // The current configuration URL failed: tries the next one the settings
    // name, or reports the failure when none is left.
    void failMainConfiguration();
    // The URL the highest accepted serial is kept under: the first the
    // settings name, whichever of them served the document, so that a replay
    // through another of them is refused too.
    QUrl serialKeyUrl() const;
    void applyRefreshedMaintenanceState(const QByteArray& data);
    void receiveHints(const QByteArray& data);
    void receiveManifest(const QUrl& url, const QByteArray& data, const QByteArray& signature);
    void appendDownloadForPackage(const std::shared_ptr<TPackage>& package);
    // What to ask the server about the manifest of url: the validators of the
    // copy held, when that copy is the manifest wanted.
    shared::THttpValidators heldManifestValidators(const QUrl& url) const;
    void submitManifest(const QUrl& url, const shared::THttpValidators& held);
    bool isAwaitedManifest(const QUrl& url) const;
    int retries() const;
    shared::TMilliseconds transportTimeout() const;
    static shared::TTransferLimits documentLimits();
    void writeBackupFile(const QString& path, const QByteArray& data) const;

    std::shared_ptr<shared::TDownloadPool> m_pDownloadPool;
    std::shared_ptr<TLauncherFilesystemHelper> m_pLauncherFilesystemHelper;
    // The configuration URLs, and the one being tried (or that served the document).
    QList<QUrl> m_configurationUrls;
    int m_configurationUrlIndex = 0;
    QUrl m_configurationUrl;
    std::shared_ptr<TLauncherConfigurationReader> m_pMainConfiguration;
    shared::THint m_hintAreaData;
    std::vector<shared::THint> m_hintsAreaData;
    std::vector<TPackageDownloadData> m_pendingDownloads;
    QTimer m_maintenanceRefreshTimer;
    bool m_refreshInProgress = false;
    shared::TReleaseVerifier m_releaseVerifier;
    // Keyed by the signature's URL.
    QHash<QUrl, TAwaitedSignature> m_awaitedSignatures;
    QByteArray m_mainConfigurationSignature;
    std::shared_ptr<QSettings> m_pUserSettings;
    qint64 m_highestAcceptedSerial = 0;
    QString m_refusalReason;
    // Channel documents awaited before the configuration counts as loaded,
    // each with the packages that take their build from it.
    QHash<QUrl, QStringList> m_pendingChannels;
    TManifestCache m_manifestCache;
    // Validators of manifests that arrived whole, until they are kept with them.
    QHash<QUrl, shared::THttpValidators> m_receivedValidators;
    // The mirrors of each manifest URL of the builds being loaded (one set per build).
    QHash<QUrl, std::shared_ptr<shared::TMirrorSet>> m_manifestMirrors;
};

} // namespace korvane::launcher
