#pragma once

#include "configuration/packageconfigurationreader.h"
#include "shared/machineidentifier.h"

#include <QJsonObject>
#include <QUrl>

#include <memory>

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
    QUrl m_preloadUrl;
    QByteArray m_preloadDigest;
    qint64 m_preloadReleaseTime = 0;
    std::unique_ptr<TPackageConfigurationReader> m_packageConfiguration;
};

} // namespace korvane::launcher
