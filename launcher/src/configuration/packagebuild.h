#pragma once

#include "configuration/packageconfigurationreader.h"
#include "shared/machineidentifier.h"
#include "shared/mirrorset.h"

#include <QJsonObject>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

namespace korvane::launcher {

using EOperatingSystem = shared::EOperatingSystem;
using EArchitecture = shared::EArchitecture;

// One build of a package: the operating system and architecture it is for, where
// its manifests are, and, once downloaded, the manifest reader itself.
class TPackageBuild
{
public:
    // Relative manifest URLs resolve against baseUrl, the directory the
    // configuration document came from.
    TPackageBuild(const QJsonObject& build, const QUrl& baseUrl);

    TPackageBuild(TPackageBuild&&) noexcept = default;
    TPackageBuild& operator=(TPackageBuild&&) noexcept = default;

    int operatingSystem() const { return m_operatingSystem; }
    int architecture() const { return m_architecture; }
    QUrl packageUrl() const { return m_packageUrl; }
    // Empty when the build has no asset manifest.
    QUrl assetsUrl() const { return m_assetsUrl; }
    // The SHA-256 (32 raw bytes) of the exact manifest bytes the configuration
    // was published with; empty when the document does not pin them. Binds each
    // manifest to the signed configuration, so a server cannot hand out an older
    // or another package's (correctly signed) manifest in its place.
    const QByteArray& packageDigest() const { return m_packageDigest; }
    const QByteArray& assetsDigest() const { return m_assetsDigest; }

    // An upcoming release players may fetch ahead of its time: its manifest
    // (empty when the build names none), its pinned digest (like packageDigest)
    // and when it is released (seconds since the epoch, 0 when not given).
    QUrl preloadUrl() const { return m_preloadUrl; }
    const QByteArray& preloadDigest() const { return m_preloadDigest; }
    qint64 preloadReleaseTime() const { return m_preloadReleaseTime; }

    bool matchesLocalArchitectureAndOS() const;

    // A staged rollout: the build may offer its manifests to a share of
    // machines only and the previous release's to the others. Which side a
    // machine is on depends only on its identity and the package name, so it
    // never changes at a fixed share, and widening the share only moves
    // machines to the new build. Without a rollout this changes nothing.
    void chooseRolloutSide(const QString& machineIdentity, const QString& packageName);
    bool hasRollout() const { return m_rolloutShare.has_value(); }
    // Where the machine falls in the rollout, from 0 (inclusive) to 100
    // (exclusive), evenly spread over machines; it takes the new build when
    // this is below the share in percent.
    static double rolloutPosition(const QString& machineIdentity, const QString& packageName);
    // The content bases holding copies of the configuration document's folder,
    // in the publisher's order: the build's own "mirrors", else the document's.
    const std::vector<QUrl>& mirrors() const { return m_mirrors; }
    // Takes the document's list unless the build names its own.
    void setDocumentMirrors(const std::vector<QUrl>& mirrors);
    // A fresh set (no health or speed known) for one run, or null without mirrors.
    std::shared_ptr<shared::TMirrorSet> makeMirrorSet() const;

    // Takes ownership; any manifest attached before is deleted.
    void setPackageConfiguration(std::unique_ptr<TPackageConfigurationReader> packageConfiguration);
    // Null until a manifest is attached.
    const TPackageConfigurationReader* packageConfiguration() const { return m_packageConfiguration.get(); }

    static int operatingSystemCode(const QString& name);
    static int architectureCode(const QString& name);

private:
    int m_operatingSystem = static_cast<int>(EOperatingSystem::Unknown);
    int m_architecture = static_cast<int>(EArchitecture::Unknown);
    QUrl m_packageUrl;
    QUrl m_assetsUrl;
    QByteArray m_packageDigest;
    QByteArray m_assetsDigest;
    std::optional<double> m_rolloutShare;
    QUrl m_previousPackageUrl;
    QUrl m_previousAssetsUrl;
    QByteArray m_previousPackageDigest;
    QByteArray m_previousAssetsDigest;
    QUrl m_baseUrl;
    bool m_hasOwnMirrors = false;
    std::vector<QUrl> m_mirrors;
    QUrl m_preloadUrl;
    QByteArray m_preloadDigest;
    qint64 m_preloadReleaseTime = 0;
    std::unique_ptr<TPackageConfigurationReader> m_packageConfiguration;
};

} // namespace korvane::launcher
