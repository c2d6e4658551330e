/*
 * Turns the launcher configuration JSON into a launcher package, the client packages, the service
 * endpoints, two display flags, a serial and an expiry. The constructor parses the bytes first and
 * throws when they are not JSON. It then runs the size checks before any package exists, records
 * whether the root names a catalogue, and only then builds the members through parseRootNode.
 * Packages are built before document mirrors are applied, so the mirrors reach every package. A
 * channel document can later swap one client package in place, and the new package keeps the old
 * one's identifier.
 */
#include "configuration/launcherconfigurationreader.h"

#include "configuration/configurationlog.h"
#include "configuration/mirrorlist.h"
#include "shared/launcherutils.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

namespace korvane::launcher {

namespace {

// Endpoints are taken as written: they must be absolute (the pool refuses a
// relative one), and one with a scheme other than http or https is dropped.
QUrl endpointUrl(const QJsonObject& root, QLatin1String key)
{
    // A missing or non-string member gives empty text, and so an empty URL; that URL is relative
    // and is returned unchanged. Only an absolute URL with a scheme other than http or https is
    // replaced by an empty one.
    const QString text = root.value(key).toString();
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isRelative() && !shared::TLauncherUtils::isFetchableUrl(url)) {
        qCWarning(lcConfiguration).noquote()
            << "Ignoring the" << key << "URL" << text << "- only http and https URLs are fetched";
        return QUrl();
    }
    return url;
}

} // namespace

TLauncherConfigurationReader::TLauncherConfigurationReader(const QByteArray& jsonData, const QUrl& baseUrl)
    : m_baseUrl(baseUrl),
      m_rawJsonData(jsonData)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(jsonData, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        throw TLauncherConfigurationException(parseError.errorString().toStdString());
    }
    // For a JSON array, object() is empty, so the checks and parsing below find no members and
    // m_hasCatalogue is false.
    const QJsonObject root = document.object();
    // Runs before anything is built, so an oversized document throws without allocating any
    // packages.
    refuseOversizedCatalogue(root);
    m_hasCatalogue = document.isObject() &&
        (root.value(QLatin1String("launcher")).isObject() || root.value(QLatin1String("packages")).isArray());
    parseRootNode(root);
}

void TLauncherConfigurationReader::refuseOversizedCatalogue(const QJsonObject& root)
{
    const QJsonArray packages = root.value(QLatin1String("packages")).toArray();
    if (packages.size() > MAX_PACKAGES) {
        throw TLauncherConfigurationTooLargeException(QStringLiteral("it lists %1 packages, more than the %2 allowed")
                                                          .arg(packages.size())
                                                          .arg(MAX_PACKAGES)
                                                          .toStdString());
    }
    // A value that is not an object counts as zero builds, and so does an absent launcher member.
    // A package with 65 builds throws, since the limit is 64.
    const auto refuseBuilds = [](const QJsonValue& package) {
        const qsizetype builds = package.toObject().value(QLatin1String("builds")).toArray().size();
        if (builds > MAX_BUILDS_PER_PACKAGE) {
            throw TLauncherConfigurationTooLargeException(
                QStringLiteral("the package \"%1\" lists %2 builds, more than the %3 allowed")
                    .arg(package.toObject().value(QLatin1String("name")).toString())
                    .arg(builds)
                    .arg(MAX_BUILDS_PER_PACKAGE)
                    .toStdString());
        }
    };
    // The launcher package is held to the same build limit as the client packages.
    refuseBuilds(root.value(QLatin1String("launcher")));
    for (const QJsonValue package : packages) {
        refuseBuilds(package);
    }
}

void TLauncherConfigurationReader::parseRootNode(const QJsonObject& root)
{
    // Both package kinds must exist before applyDocumentMirrors runs as the last step.
    parseLauncherPackage(root);
    parsePackages(root);
    m_hardwareSurveyUrl = endpointUrl(root, QLatin1String("hardwaresurvey"));
    m_hintsUrl = endpointUrl(root, QLatin1String("hints"));
    m_funnelUrl = endpointUrl(root, QLatin1String("funnel"));
    m_preventDefaultAutostart = root.value(QLatin1String("preventdefaultautostart")).toBool(false);
    m_showPackageNames = root.value(QLatin1String("showpackagenames")).toBool(false);
    // A missing serial, or one that is not an integer, reads as 0.
    m_serial = root.value(QLatin1String("serial")).toInteger(0);
    m_expires = TPackage::readDateValue(root.value(QLatin1String("expires")));
    applyDocumentMirrors(root);
}

void TLauncherConfigurationReader::applyDocumentMirrors(const QJsonObject& root)
{
    const std::optional<std::vector<QUrl>> mirrors = readMirrorList(root.value(QLatin1String("mirrors")));
    // When readMirrorList gives no list, no package gets document mirrors.
    if (!mirrors) {
        return;
    }
    if (m_launcherPackage) {
        m_launcherPackage->setDocumentMirrors(*mirrors);
    }
    for (const std::shared_ptr<TPackage>& package : m_packages) {
        package->setDocumentMirrors(*mirrors);
    }
}

void TLauncherConfigurationReader::parseLauncherPackage(const QJsonObject& root)
{
    const QJsonValue launcher = root.value(QLatin1String("launcher"));
    if (launcher.isObject()) {
        m_launcherPackage =
            std::make_shared<TPackage>(TPackage::LAUNCHER_PACKAGE_IDENTIFIER, launcher.toObject(), m_baseUrl);
    }
}

void TLauncherConfigurationReader::parsePackages(const QJsonObject& root)
{
    const QJsonValue packages = root.value(QLatin1String("packages"));
    if (!packages.isArray()) {
        return;
    }
    // Identifiers count from 0 in document order, so the third entry gets 2. An entry that is not
    // an object still becomes a package, built from an empty object.
    int identifier = 0;
    for (const QJsonValue package : packages.toArray()) {
        m_packages.push_back(std::make_shared<TPackage>(identifier++, package.toObject(), m_baseUrl));
    }
}

TPackageVector TLauncherConfigurationReader::packagesFilteredByLocalArchitectureAndOS() const
{
    TPackageVector filtered;
    for (const std::shared_ptr<TPackage>& package : m_packages) {
        // A package counts only once a manifest for this machine is attached to it.
        if (package->matchingPackageConfiguration()) {
            filtered.push_back(package);
        }
    }
    return filtered;
}

std::shared_ptr<TPackage> TLauncherConfigurationReader::packageMatchingLocalArchitectureOsAndVersion(
    const QString& packageVersion, const QString& assetVersion) const
{
    for (const std::shared_ptr<TPackage>& package : m_packages) {
        const TPackageConfigurationReader* manifest = package->matchingPackageConfiguration();
        if (manifest && manifest->packageVersion() == packageVersion && manifest->assetVersion() == assetVersion) {
            return package;
        }
    }
    return {};
}

bool TLauncherConfigurationReader::replacePackageFromChannel(const QJsonObject& package, const QUrl& channelBaseUrl)
{
    const QString name = package.value(QLatin1String("name")).toString();
    // Only the first package with that name is replaced. The replacement resolves its relative
    // URLs against the channel's base, not the main document's base.
    for (std::shared_ptr<TPackage>& existing : m_packages) {
        if (existing->packageName() == name) {
            existing = std::make_shared<TPackage>(existing->packageIdentifier(), package, channelBaseUrl);
            return true;
        }
    }
    return false;
}

} // namespace korvane::launcher
