#include "installation/installationmanager.h"

#include "configuration/launcherconfigurationreader.h"
#include "configuration/launcherfilesystemhelper.h"
#include "configuration/package.h"
#include "installation/packageinstallation.h"

namespace korvane::launcher {

const QString TInstallationManager::DEFAULT_PACKAGE_MARKER = QStringLiteral("default");

TInstallationManager::TInstallationManager(const std::shared_ptr<TLauncherConfigurationReader>& configuration,
                                           const std::shared_ptr<QNetworkAccessManager>& networkAccessManager,
                                           const std::shared_ptr<TLauncherFilesystemHelper>& filesystem)
    : m_pConfiguration(configuration)
    , m_pNetworkAccessManager(networkAccessManager)
    , m_pLauncherFilesystemHelper(filesystem)
{
}

TInstallationManager::~TInstallationManager() = default;

void TInstallationManager::installOrUpdatePackage(const std::shared_ptr<TPackage>&) {}
void TInstallationManager::verifyPackage(const std::shared_ptr<TPackage>&) {}
void TInstallationManager::installPackagesMarkedForAutoInstallation() {}
void TInstallationManager::setDefaultPackage(const std::shared_ptr<TPackage>&) {}
std::shared_ptr<TPackage> TInstallationManager::getDefaultPackage() const { return {}; }
void TInstallationManager::refreshPackageStatuses() {}
EPackageStatus TInstallationManager::determineInstallationStatus(const std::shared_ptr<TPackage>&) const
{
    return EPackageStatus::NotInstalled;
}
bool TInstallationManager::uninstallPackage(const std::shared_ptr<TPackage>&) { return false; }
QDir TInstallationManager::getPackageDirectory(const std::shared_ptr<TPackage>&) const { return {}; }
bool TInstallationManager::isPackageDirectoryUsable(const std::shared_ptr<TPackage>&) const { return false; }
QString TInstallationManager::getPackageExecutable(const std::shared_ptr<TPackage>&) const { return {}; }
QStringList TInstallationManager::getPackageExecutableParameters(const std::shared_ptr<TPackage>&) const { return {}; }
std::shared_ptr<TPackage> TInstallationManager::getPackageForExecutablePath(const QString&) const { return {}; }
void TInstallationManager::setFileRemovalStrategy(EFileRemovalStrategy strategy) { m_fileRemovalStrategy = strategy; }
bool TInstallationManager::isInstallationInProgress(const std::shared_ptr<TPackage>&) const { return false; }
void TInstallationManager::checkAndSendDownloadMilestone(int) {}
void TInstallationManager::onDownloadFinished(const std::shared_ptr<TPackage>&) {}
void TInstallationManager::onVerificationFinished(const std::shared_ptr<TPackage>&) {}
void TInstallationManager::onDiskAccessFailed(QString message) { emit diskAccessFailed(message); }

} // namespace korvane::launcher
