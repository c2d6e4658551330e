#include "configuration/packagebuild.h"

#include "configuration/urlresolution.h"

#include <QJsonValue>

#include <utility>

namespace korvane::launcher {

namespace {

// 64 hexadecimal digits, or nothing: a malformed pin never matches any bytes.
QByteArray digestMember(const QJsonObject& build, QLatin1String key)
{
    const QJsonValue value = build.value(key);
    if (value.isUndefined()) {
        return {};
    }
    const QByteArray text = value.toString().toLatin1();
    const QByteArray digest = QByteArray::fromHex(text);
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
      m_preloadDigest(digestMember(build, QLatin1String("preloadsha256")))
{
    const QString preloadUrl = build.value(QLatin1String("preloadurl")).toString();
    if (!preloadUrl.isEmpty()) {
        m_preloadUrl = resolveAgainstBaseUrl(baseUrl, preloadUrl);
        const double time = build.value(QLatin1String("preloadtime")).toDouble();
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
}

bool TPackageBuild::matchesLocalArchitectureAndOS() const
{
    return m_architecture == static_cast<int>(shared::TMachineIdentifier::getBuildArchitecture()) &&
        m_operatingSystem == static_cast<int>(shared::TMachineIdentifier::getOperatingSystem());
}

void TPackageBuild::setPackageConfiguration(std::unique_ptr<TPackageConfigurationReader> packageConfiguration)
{
    m_packageConfiguration = std::move(packageConfiguration);
}

int TPackageBuild::operatingSystemCode(const QString& name)
{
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
    if (name.compare(QLatin1String("i386"), Qt::CaseInsensitive) == 0) {
        return static_cast<int>(EArchitecture::I386);
    }
    if (name.compare(QLatin1String("x86_64"), Qt::CaseInsensitive) == 0) {
        return static_cast<int>(EArchitecture::X86_64);
    }
    return static_cast<int>(EArchitecture::Unknown);
}

} // namespace korvane::launcher
