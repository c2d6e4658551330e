#pragma once

#include "shared/milliseconds.h"
#include "shared/releasesignature.h"

#include <QString>
#include <QStringList>
#include <QUrl>

namespace korvane::launcher {

// The deployment settings from launchersettings.ini, read once on construction
// and read-only afterwards.
class TLauncherSettings
{
public:
    // The file name looked for next to the executable and inside the resources.
    static const QString SETTINGS_FILE_NAME;
    // Prefix of the compiled-in default copy.
    static const QString EMBEDDED_SETTINGS_PREFIX;
    // Memory for held chunks when the settings name none: a few release chunks.
    static constexpr int DEFAULT_MAX_CACHED_CHUNK_MIB = 256;
    static constexpr int DEFAULT_MAX_PRELOAD_CACHE_MIB = 64 * 1024;

    // path: a file-system path or a Qt resource path of the INI file.
    explicit TLauncherSettings(const QString& path);

    QUrl configurationUrl() const { return m_configurationUrls.value(0); }
    // launcherConfiguration may name several URLs (separated by commas or white
    // space) serving the same document, tried in this order.
    const QList<QUrl>& configurationUrls() const { return m_configurationUrls; }
    QUrl cdnDiagnosticsTraceUrl() const { return m_cdnDiagnosticsTraceUrl; }
    bool appendNocacheToJsonFiles() const { return m_appendNocacheToJsonFiles; }

    QString packageSubdirectoryName() const { return m_packageSubdirectoryName; }
    QString packageSettingsdirectoryName() const { return m_packageSettingsdirectoryName; }

    // One name serves as the manifest's file name and as the full-installation marker.
    QString packageFileName() const { return m_packageFileName; }
    QString installedPackageMarker() const { return m_packageFileName; }
    QString partiallyInstalledPackageMarker() const { return m_partialPackageFileName; }
    QString assetFileName() const { return m_assetFileName; }
    QString accountGroupFileName() const { return m_accountGroupFileName; }

    shared::TMilliseconds waitNotificationTimeout() const { return m_waitNotificationTimeout; }
    shared::TMilliseconds downloadErrorTimeout() const { return m_downloadErrorTimeout; }
    shared::TMilliseconds clientStartTimeout() const { return m_clientStartTimeout; }

    bool fastScan() const { return m_fastScan; }
    bool ipV4Mode() const { return m_ipV4Mode; }
    bool skipVerification() const { return m_skipVerification; }
    bool chunkVerification() const { return m_chunkVerification; }
    // Base64 Ed25519 public keys that release documents must be signed with:
    // those built into the program and those the file lists; empty when releases
    // are not signed. More than one while a key is rotated.
    QStringList releasePublicKeys() const { return m_releasePublicKeys; }
    // Whether release documents must be signed: keys are built in, or the file
    // asks for signing, even when what it names holds no usable key.
    bool releaseSigningRequired() const { return m_releaseSigningRequired; }
    // The verifier for release documents under these settings.
    shared::TReleaseVerifier releaseVerifier() const
    {
        return shared::TReleaseVerifier(m_releasePublicKeys, m_releaseSigningRequired);
    }

    // The proxy for every transfer as written in [NETWORK] proxy (it may hold
    // a password: never log it as it is); empty: the system's configuration.
    QString proxy() const { return m_proxy; }

    int maxCachedChunks() const { return m_maxCachedChunks; }
    // How many bytes of chunks waiting for their turn may be held in memory;
    // beyond it they wait in temporary files. Set in MiB ("maxCachedChunkMiB").
    quint64 maxCachedChunkBytes() const { return m_maxCachedChunkBytes; }
    // The most a pre-load of an upcoming release may keep on disk; a release
    // that needs more is not pre-loaded (and its cache goes). Set in MiB
    // ("maxPreloadCacheMiB").
    quint64 maxPreloadCacheBytes() const { return m_maxPreloadCacheBytes; }
    int maxConcurrentDownloads() const { return m_maxConcurrentDownloads; }
    int retries() const { return m_retries; }

    shared::TMilliseconds configurationTransportTimeOut() const { return m_configurationTransportTimeOut; }
    shared::TMilliseconds chunkTransportTimeOut() const { return m_chunkTransportTimeOut; }

private:
    QList<QUrl> m_configurationUrls;
    QUrl m_cdnDiagnosticsTraceUrl;
    bool m_appendNocacheToJsonFiles = false;
    QString m_packageSubdirectoryName;
    QString m_packageSettingsdirectoryName;
    QString m_packageFileName;
    QString m_partialPackageFileName;
    QString m_assetFileName;
    QString m_accountGroupFileName;
    shared::TMilliseconds m_waitNotificationTimeout{0};
    shared::TMilliseconds m_downloadErrorTimeout{0};
    shared::TMilliseconds m_clientStartTimeout{0};
    bool m_fastScan = true;
    bool m_ipV4Mode = true;
    bool m_skipVerification = true;
    bool m_chunkVerification = false;
    int m_maxCachedChunks = 100;
    quint64 m_maxCachedChunkBytes = quint64(DEFAULT_MAX_CACHED_CHUNK_MIB) << 20;
    quint64 m_maxPreloadCacheBytes = quint64(DEFAULT_MAX_PRELOAD_CACHE_MIB) << 20;
    int m_maxConcurrentDownloads = 10;
    int m_retries = 5;
    shared::TMilliseconds m_configurationTransportTimeOut{2000};
    shared::TMilliseconds m_chunkTransportTimeOut{10000};
    QStringList m_releasePublicKeys;
    bool m_releaseSigningRequired = false;
    QString m_proxy;
};

} // namespace korvane::launcher
