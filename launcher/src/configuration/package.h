#pragma once

#include "configuration/packagebuild.h"
#include "configuration/packagestatus.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <limits>
#include <memory>
#include <vector>

namespace korvane::launcher {

// One package of the catalogue, the launcher's own or a game client, with its
// builds, its maintenance window and its local state. Held through
// std::shared_ptr; two packages are the same package when their names are equal.
class TPackage : public QObject
{
    Q_OBJECT
public:
    static constexpr int LAUNCHER_PACKAGE_IDENTIFIER = std::numeric_limits<int>::max();
    static const QString DIRECTORY_SUFFIX;

    // identifier: the position in the catalogue's client packages, or
    // LAUNCHER_PACKAGE_IDENTIFIER. Relative build URLs resolve against baseUrl.
    TPackage(int identifier, const QJsonObject& package, const QUrl& baseUrl);

    int packageIdentifier() const { return m_packageIdentifier; }
    const QString& packageName() const { return m_packageName; }
    // The installation directory's name, always ending in ".app".
    const QString& directoryName() const { return m_directoryName; }
    const QUrl& logoLinkTarget() const { return m_logoLinkTarget; }
    bool isInstallAutomatically() const { return m_installAutomatically; }

    bool isDefaultPackage() const { return m_defaultPackage; }
    void setIsDefaultPackage(bool defaultPackage) { m_defaultPackage = defaultPackage; }
    bool isPatchedDuringThisLauncherExecution() const { return m_patchedDuringThisLauncherExecution; }
    void setIsPatchedDuringThisLauncherExecution(bool patched) { m_patchedDuringThisLauncherExecution = patched; }

    const std::vector<TPackageBuild>& builds() const { return m_builds; }
    // The document's mirrors, for every build that names none of its own.
    void setDocumentMirrors(const std::vector<QUrl>& mirrors);
    // The first build, in catalogue order, for this machine's system and
    // architecture; later matching builds are never used.
    TPackageBuild* findBuildMatchingLocalArchitectureAndOS();
    const TPackageBuild* findBuildMatchingLocalArchitectureAndOS() const;
    // The manifest of that first matching build; null without one.
    const TPackageConfigurationReader* matchingPackageConfiguration() const;

    bool isLauncherPackage() const { return m_packageIdentifier == LAUNCHER_PACKAGE_IDENTIFIER; }
    bool isClientPackage() const { return !isLauncherPackage(); }

    EPackageStatus localPackageStatus() const { return m_localPackageStatus; }
    // Emits localPackageStatusChanged() only when the status really changes.
    void setLocalPackageStatus(EPackageStatus status);

    // The library folder that holds (or will hold) the package, and whether it
    // can be reached (a library on an unplugged drive cannot). Set by the
    // installation manager; a change emits localPackageStatusChanged().
    const QString& libraryFolder() const { return m_libraryFolder; }
    bool isLibraryAvailable() const { return m_libraryAvailable; }
    void setLibrary(const QString& folder, bool available);

    // Maintenance is judged against the current time in UTC. Without a start date
    // an announced maintenance counts as running.
    bool maintenanceActiveOrUpcoming() const { return m_maintenance; }
    bool maintenanceActive() const;
    bool maintenanceUpcoming() const;
    const QDateTime& maintenanceStartDate() const { return m_maintenanceStartDate; }
    const QDateTime& maintenanceEstimatedEnd() const { return m_maintenanceEstimatedEnd; }
    // Emits nothing: whoever refreshes the catalogue reports the change.
    void setMaintenanceState(bool active, const QDateTime& estimatedEnd, const QDateTime& startDate);

    bool operator==(const TPackage& other) const { return m_packageName == other.m_packageName; }
    bool operator!=(const TPackage& other) const { return !(*this == other); }

    // A date of the catalogue: seconds since 1970 UTC (0 or less is none) or an
    // ISO 8601 text; anything else gives an invalid date-time.
    static QDateTime readDateValue(const QJsonValue& value);

signals:
    void localPackageStatusChanged();

private:
    int m_packageIdentifier;
    QString m_packageName;
    QString m_directoryName;
    QUrl m_logoLinkTarget;
    bool m_installAutomatically = false;
    bool m_patchedDuringThisLauncherExecution = false;
    bool m_defaultPackage = false;
    bool m_maintenance = false;
    QDateTime m_maintenanceEstimatedEnd;
    QDateTime m_maintenanceStartDate;
    std::vector<TPackageBuild> m_builds;
    EPackageStatus m_localPackageStatus = EPackageStatus::Unknown;
    QString m_libraryFolder;
    bool m_libraryAvailable = true;
};

using TPackageVector = std::vector<std::shared_ptr<TPackage>>;

} // namespace korvane::launcher
