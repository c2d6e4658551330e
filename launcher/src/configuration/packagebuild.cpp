/*
 * Reads one build entry of the catalogue: system and architecture codes, manifest URLs resolved
 * against the document's directory, the digests pinning them, an optional preload release, an
 * optional own mirror list and an optional staged rollout with the previous release's URLs and
 * digests. The package calls chooseRolloutSide once after construction, which may copy the
 * previous release into the current fields that every accessor reads. setDocumentMirrors fills
 * mirrors only for builds whose entry had no mirror member. A parsed manifest is attached later
 * and owned by the build.
 */
#include "configuration/packagebuild.h"

#include "configuration/mirrorlist.h"
#include "configuration/urlresolution.h"

#include "shared/sha256.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>

#include <utility>

namespace korvane::launcher {

namespace {

// 64 hexadecimal digits, or nothing: a malformed pin never matches any bytes.
QByteArray digestMember(const QJsonObject& build, QLatin1String key)
{
    const QJsonValue value = build.value(key);
    // Absent means unpinned and gives an empty array; a present but malformed value gives one zero
    // byte, which is non-empty so the pin still applies, yet has the wrong length for any SHA-256.
    if (value.isUndefined()) {
        return {};
    }
    const QByteArray text = value.toString().toLatin1();
    const QByteArray digest = QByteArray::fromHex(text);
    // fromHex skips non-hex characters, so re-encoding and comparing catches text such as 64
    // characters holding a 'z'; uppercase digits pass through toLower.
    if (text.size() != 64 || digest.size() != 32 || digest.toHex() != text.toLower()) {
        return QByteArray(1, '\0');
    }
    return digest;
}

} // namespace

TPackageBuild::TPackageBuild(const QJsonObject& build, const QUrl& baseUrl)
    : m_operatingSystem(operatingSystemCode(build.value(QLatin1String("os")).toString())),
      m_architecture(architectureCode(build.value(QLatin1String("architecture")).toString())),
      m_packageUrl(resolveAgainstBaseUrl(baseUrl, build.value(QLatin1String("url")).toString())),
      m_packageDigest(digestMember(build, QLatin1String("sha256"))),
      m_assetsDigest(digestMember(build, QLatin1String("assetssha256"))),
      m_baseUrl(baseUrl),
      m_preloadDigest(digestMember(build, QLatin1String("preloadsha256")))
{
    // Any array, even an empty one, counts as the build's own list, and the document's list never
    // replaces it.
    if (std::optional<std::vector<QUrl>> mirrors = readMirrorList(build.value(QLatin1String("mirrors")))) {
        m_hasOwnMirrors = true;
        m_mirrors = std::move(*mirrors);
    }
    const QString preloadUrl = build.value(QLatin1String("preloadurl")).toString();
    if (!preloadUrl.isEmpty()) {
        m_preloadUrl = resolveAgainstBaseUrl(baseUrl, preloadUrl);
        const double time = build.value(QLatin1String("preloadtime")).toDouble();
        // A missing or non-number time reads as 0; values outside 0 to 4e11 seconds also give 0,
        // meaning no release time, and any fraction is dropped.
        m_preloadReleaseTime = time > 0 && time < 4.0e11 ? static_cast<qint64>(time) : 0;
    }
    // An empty text would resolve to the base directory itself, which is no asset
    // manifest; treat it like an absent key.
    const QString assetsUrl = build.value(QLatin1String("assetsurl")).toString();
    if (!assetsUrl.isEmpty()) {
        m_assetsUrl = resolveAgainstBaseUrl(baseUrl, assetsUrl);
        if (m_assetsUrl.isEmpty()) {
            // Without its assets the build would install incomplete: it has no manifest then.
            m_packageUrl = QUrl();
        }
    }
    // A rollout without a previous build to fall back to, or with a share
    // that is no number, is no rollout: everybody takes this build.
    const QJsonValue share = build.value(QLatin1String("rollout"));
    const QString previousUrl = build.value(QLatin1String("previousurl")).toString();
    // NaN is kept out because clamping cannot bring it into range; a share of 150 clamps to 100
    // and -5 to 0.
    if (share.isDouble() && !std::isnan(share.toDouble()) && !previousUrl.isEmpty()) {
        m_rolloutShare = std::clamp(share.toDouble(), 0.0, 100.0);
        m_previousPackageUrl = resolveAgainstBaseUrl(baseUrl, previousUrl);
        m_previousPackageDigest = digestMember(build, QLatin1String("previoussha256"));
        const QString previousAssetsUrl = build.value(QLatin1String("previousassetsurl")).toString();
        // Without a previous assets URL, both previous asset fields stay empty, so machines on the
        // old side get no asset manifest.
        if (!previousAssetsUrl.isEmpty()) {
            m_previousAssetsUrl = resolveAgainstBaseUrl(baseUrl, previousAssetsUrl);
            if (m_previousAssetsUrl.isEmpty()) {
                m_previousPackageUrl = QUrl();
            }
            m_previousAssetsDigest = digestMember(build, QLatin1String("previousassetssha256"));
        }
    }
}

void TPackageBuild::chooseRolloutSide(const QString& machineIdentity, const QString& packageName)
{
    // With share 25, a position of 24.9 keeps the new build and 25.0 takes the previous one.
    if (!m_rolloutShare || rolloutPosition(machineIdentity, packageName) < *m_rolloutShare) {
        return;
    }
    // All four fields are copied together, so the URLs and the pinned digests always describe one
    // release.
    m_packageUrl = m_previousPackageUrl;
    m_assetsUrl = m_previousAssetsUrl;
    m_packageDigest = m_previousPackageDigest;
    m_assetsDigest = m_previousAssetsDigest;
}

double TPackageBuild::rolloutPosition(const QString& machineIdentity, const QString& packageName)
{
    // The package name takes part so that the players of one rollout are not
    // always the first of the next package's too.
    const QByteArray digest = shared::TSha256Helper::hash(machineIdentity.toUtf8() + '\n' + packageName.toUtf8());
    // The first 8 digest bytes, read big-endian, form a 64-bit number.
    quint64 value = 0;
    for (int index = 0; index < 8; ++index) {
        value = (value << 8) | static_cast<quint8>(digest.at(index));
    }
    // The top 53 bits, exactly representable: 100 * value / 2^53 stays below 100.
    return static_cast<double>(value >> 11) * 100.0 / 9007199254740992.0;
}

bool TPackageBuild::matchesLocalArchitectureAndOS() const
{
    return m_architecture == static_cast<int>(shared::TMachineIdentifier::getBuildArchitecture()) &&
        m_operatingSystem == static_cast<int>(shared::TMachineIdentifier::getOperatingSystem());
}

void TPackageBuild::setDocumentMirrors(const std::vector<QUrl>& mirrors)
{
    // A build with its own list, even an empty one, keeps it; a second call replaces the earlier
    // document list.
    if (!m_hasOwnMirrors) {
        m_mirrors = mirrors;
    }
}

std::shared_ptr<shared::TMirrorSet> TPackageBuild::makeMirrorSet() const
{
    if (m_mirrors.empty()) {
        return {};
    }
    return std::make_shared<shared::TMirrorSet>(m_baseUrl, m_mirrors);
}

void TPackageBuild::setPackageConfiguration(std::unique_ptr<TPackageConfigurationReader> packageConfiguration)
{
    m_packageConfiguration = std::move(packageConfiguration);
}

int TPackageBuild::operatingSystemCode(const QString& name)
{
    // Names compare case-insensitively, so "WINDOWS" matches too; any other text, including a
    // missing key read as empty, gives Unknown.
    if (name.compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0) {
        return static_cast<int>(EOperatingSystem::Windows);
    }
    if (name.compare(QLatin1String("macos"), Qt::CaseInsensitive) == 0) {
        return static_cast<int>(EOperatingSystem::MacOS);
    }
    if (name.compare(QLatin1String("linux"), Qt::CaseInsensitive) == 0) {
        return static_cast<int>(EOperatingSystem::Linux);
    }
    return static_cast<int>(EOperatingSystem::Unknown);
}

int TPackageBuild::architectureCode(const QString& name)
{
    // Only these two spellings are recognised; "amd64" or "arm64", for example, map to Unknown.
    if (name.compare(QLatin1String("i386"), Qt::CaseInsensitive) == 0) {
        return static_cast<int>(EArchitecture::I386);
    }
    if (name.compare(QLatin1String("x86_64"), Qt::CaseInsensitive) == 0) {
        return static_cast<int>(EArchitecture::X86_64);
    }
    return static_cast<int>(EArchitecture::Unknown);
}

} // namespace korvane::launcher
