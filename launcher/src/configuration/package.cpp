/*
 * Builds a package from its catalogue object. It reads the names and flags, builds each entry of
 * "builds" in order, and settles the rollout side of each build that has a rollout from this
 * machine's identifier and the package name; it also reads the optional maintenance window. Build
 * lookup returns the first build whose system and architecture match, and the manifest accessor
 * goes through that lookup. The library and status setters emit localPackageStatusChanged only on
 * a real change, while maintenance state is replaced without a signal and judged against the
 * current UTC time.
 */
#include "configuration/package.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace korvane::launcher {

const QString TPackage::DIRECTORY_SUFFIX = QStringLiteral(".app");

TPackage::TPackage(int identifier, const QJsonObject& package, const QUrl& baseUrl)
    : m_packageIdentifier(identifier),
      m_packageName(package.value(QLatin1String("name")).toString()),
      m_directoryName(package.value(QLatin1String("directoryname")).toString()),
      m_installAutomatically(package.value(QLatin1String("installautomatically")).toBool(false))
{
    // The link target stays empty unless the key exists; tolerant parsing accepts loosely written
    // URLs.
    if (package.contains(QLatin1String("logolinktarget"))) {
        m_logoLinkTarget = QUrl(package.value(QLatin1String("logolinktarget")).toString(), QUrl::TolerantMode);
    }
    const QJsonValue builds = package.value(QLatin1String("builds"));
    if (builds.isArray()) {
        const QJsonArray buildArray = builds.toArray();
        // Reserving keeps the move-only builds from being relocated while the vector grows.
        m_builds.reserve(static_cast<std::size_t>(buildArray.size()));
        for (const QJsonValue build : buildArray) {
            // A non-object element still yields a build, read from an empty object, so its system
            // and architecture codes are the unknown ones.
            m_builds.emplace_back(build.toObject(), baseUrl);
            if (m_builds.back().hasRollout()) {
                // The side is chosen here, once, so each build's URLs and digests are already the
                // chosen release's before any caller reads them.
                m_builds.back().chooseRolloutSide(shared::TMachineIdentifier::getUniqueIdentifier(), m_packageName);
            }
        }
    }
    const QJsonValue maintenance = package.value(QLatin1String("maintenance"));
    if (maintenance.isObject()) {
        const QJsonObject window = maintenance.toObject();
        m_maintenance = window.value(QLatin1String("active")).toBool(false);
        m_maintenanceEstimatedEnd = readDateValue(window.value(QLatin1String("estimatedEnd")));
        m_maintenanceStartDate = readDateValue(window.value(QLatin1String("startDate")));
    }
    // Appended without checking: "game" becomes "game.app", and a missing name gives ".app".
    m_directoryName += DIRECTORY_SUFFIX;
}

void TPackage::setDocumentMirrors(const std::vector<QUrl>& mirrors)
{
    for (TPackageBuild& build : m_builds) {
        build.setDocumentMirrors(mirrors);
    }
}

TPackageBuild* TPackage::findBuildMatchingLocalArchitectureAndOS()
{
    for (TPackageBuild& build : m_builds) {
        if (build.matchesLocalArchitectureAndOS()) {
            return &build;
        }
    }
    return nullptr;
}

const TPackageBuild* TPackage::findBuildMatchingLocalArchitectureAndOS() const
{
    // The non-const search modifies nothing, so this overload reuses it by casting away const and
    // hands the pointer back as const.
    return const_cast<TPackage*>(this)->findBuildMatchingLocalArchitectureAndOS();
}

const TPackageConfigurationReader* TPackage::matchingPackageConfiguration() const
{
    const TPackageBuild* build = findBuildMatchingLocalArchitectureAndOS();
    return build ? build->packageConfiguration() : nullptr;
}

void TPackage::setLibrary(const QString& folder, bool available)
{
    // Comparing both values first keeps repeated identical calls from emitting the signal.
    if (folder == m_libraryFolder && available == m_libraryAvailable) {
        return;
    }
    m_libraryFolder = folder;
    m_libraryAvailable = available;
    emit localPackageStatusChanged();
}

void TPackage::setLocalPackageStatus(EPackageStatus status)
{
    if (status == m_localPackageStatus) {
        return;
    }
    m_localPackageStatus = status;
    emit localPackageStatusChanged();
}

bool TPackage::maintenanceActive() const
{
    if (!m_maintenance) {
        return false;
    }
    if (!m_maintenanceStartDate.isValid()) {
        return true;
    }
    // The estimated end is never consulted, so once the start is reached the window stays active
    // until the flag is cleared.
    return QDateTime::currentDateTimeUtc() >= m_maintenanceStartDate;
}

bool TPackage::maintenanceUpcoming() const
{
    // Without a start date the window counts as running, so it cannot also be upcoming.
    if (!m_maintenance || !m_maintenanceStartDate.isValid()) {
        return false;
    }
    return QDateTime::currentDateTimeUtc() < m_maintenanceStartDate;
}

void TPackage::setMaintenanceState(bool active, const QDateTime& estimatedEnd, const QDateTime& startDate)
{
    m_maintenance = active;
    m_maintenanceEstimatedEnd = estimatedEnd;
    m_maintenanceStartDate = startDate;
}

QDateTime TPackage::readDateValue(const QJsonValue& value)
{
    if (value.isDouble()) {
        // Beyond this (about year 300000) QDateTime has no valid date anyway; the
        // bound keeps the conversion to an integer defined for any JSON number.
        constexpr double LATEST_SECONDS = 9.0e12;
        // Truncated first: 1.9 reads as second 1, and 0.5 becomes 0, which is rejected as no date.
        const double seconds = std::trunc(value.toDouble());
        if (seconds <= 0 || seconds > LATEST_SECONDS) {
            return {};
        }
        return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds), Qt::UTC);
    }
    if (value.isString()) {
        const QString text = value.toString();
        if (!text.isEmpty()) {
            // Unparsable text gives an invalid QDateTime, as does any value that is neither a
            // number nor a string.
            return QDateTime::fromString(text, Qt::ISODate);
        }
    }
    return {};
}

} // namespace korvane::launcher
