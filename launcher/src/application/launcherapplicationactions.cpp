// The user's actions from the main window and the boxes of the application
// object: configuration failure, disk-access failure, uninstall confirmation.
#include "application/applicationlog.h"
#include "launcherapplication.h"

#include "application/messageboxes.h"
#include "configuration/launcherconfigurationhandler.h"
#include "configuration/package.h"
#include "installation/installationmanager.h"
#include "shared/proxyfailurewatch.h"
#include "ui/launchermainwindow.h"

#include <QDebug>
#include <QMessageBox>
#include <QPushButton>
#include <QSplashScreen>

#include <stdexcept>

namespace korvane::launcher {

void TLauncherApplication::startPackageAndExit(const std::shared_ptr<TPackage>& package)
{
    if (!m_pInstallationManager || !package) {
        return;
    }
    // The window's automatic start, the controller and the player may all ask
    // while the process waits for its funnel requests: one client is enough.
    if (m_clientStarted) {
        qCInfo(lcApplication) << "startPackageAndExit: the client has been started already, not again:"
                              << package->packageName();
        return;
    }
    startPackageAndExit(*m_pInstallationManager, package, m_pMainWindow.get());
}

void TLauncherApplication::onClientStartOrInstallTriggeredFromUI(const std::shared_ptr<TPackage>& package)
{
    if (!package || package->maintenanceActive() || !m_pInstallationManager) {
        return;
    }
    qCInfo(lcApplication) << "onClientStartOrInstallTriggeredFromUI " << package->packageName();
    switch (package->localPackageStatus()) {
    case EPackageStatus::UpToDate:
        startPackageAndExit(package);
        break;
    case EPackageStatus::NotInstalled:
    case EPackageStatus::PartiallyInstalled:
    case EPackageStatus::UpdateAvailable:
        m_pInstallationManager->installOrUpdatePackage(package);
        break;
    default:
        break;
    }
}

void TLauncherApplication::onClientVerifyTriggeredFromUI(const std::shared_ptr<TPackage>& package)
{
    if (!package || !m_pInstallationManager) {
        return;
    }
    qCInfo(lcApplication) << "onClientVerifyTriggeredFromUI " << package->packageName();
    if (package->localPackageStatus() == EPackageStatus::UpToDate) {
        m_pInstallationManager->verifyPackage(package);
    }
}

void TLauncherApplication::onClientUninstallTriggeredFromUI(const std::shared_ptr<TPackage>& package)
{
    if (!package || !m_pInstallationManager) {
        return;
    }
    qCInfo(lcApplication) << "onClientUninstallTriggeredFromUI " << package->packageName();
    if (package->localPackageStatus() != EPackageStatus::UpToDate) {
        return;
    }
    uninstallPackage(*m_pInstallationManager, package, m_pMainWindow.get());
}

void TLauncherApplication::uninstallPackage(TInstallationManager& installationManager,
                                            const std::shared_ptr<TPackage>& package, QWidget* parent)
{
    QMessageBox box(QMessageBox::Question, qtTrId("launcher.action.uninstall"),
                    qtTrId("launcher.uninstall.confirm_text").arg(package->packageName()), QMessageBox::NoButton,
                    parent);
    QPushButton* yes = box.addButton(qtTrId("launcher.uninstall.yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(qtTrId("launcher.uninstall.no"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    if (TMessageBoxes::execModal(box) != yes) {
        return;
    }
    try {
        // Only ever the package's own folder inside the packages folder: never
        // that folder itself, never the launcher's folder, never through a link.
        if (installationManager.uninstallPackage(package)) {
            package->setLocalPackageStatus(EPackageStatus::NotInstalled);
            qCInfo(lcApplication) << "Uninstalled package: " << package->packageName();
            return;
        }
    } catch (const std::runtime_error& error) {
        onDiskAccessFailed(QString::fromStdString(error.what()));
        return;
    }
    // The manager has logged what is left; the package keeps the status that
    // what is left gives it, and the player may try again.
    qCWarning(lcApplication) << "Uninstalling package " << package->packageName() << " failed";
    QMessageBox failed(QMessageBox::Warning, qtTrId("launcher.action.uninstall"),
                       qtTrId("launcher.uninstall.failed_text").arg(package->packageName()), QMessageBox::Ok, parent);
    TMessageBoxes::execModal(failed);
}

void TLauncherApplication::onMainConfigurationFailedToLoad()
{
    setQuitOnLastWindowClosed(false);
    m_uiDelayTimer.stop();
    hideSplashScreen();
    // A proxy that refused or could not be reached is named: checking the
    // internet connection would not help the player.
    const shared::TProxyFailureWatch* proxyWatch = shared::TProxyFailureWatch::of(*m_pNetworkAccessManager);
    const QString proxyFailure = proxyWatch != nullptr ? proxyWatch->failureText() : QString();
    auto* box = new QMessageBox(QMessageBox::Warning, qtTrId("launcher.error.connection_title"),
                                proxyFailure.isEmpty() ? qtTrId("launcher.error.connection_text") : proxyFailure,
                                QMessageBox::NoButton, nullptr);
    // A document that arrived but was refused (replayed, expired, not signed)
    // says why in the details; the translated text stays the connection one.
    box->setDetailedText(m_pConfigurationHandler->refusalReason());
    QPushButton* retry = box->addButton(qtTrId("launcher.error.retry_button"), QMessageBox::ActionRole);
    box->setDefaultButton(retry);
    connect(box, &QMessageBox::finished, this, [] { QGuiApplication::setQuitOnLastWindowClosed(true); });
    connect(box, &QMessageBox::buttonClicked, this, [this, retry](QAbstractButton* button) {
        if (button == retry) {
            startLoadingMainLauncherConfiguration();
        }
    });
    TMessageBoxes::showNonModal(box);
}

void TLauncherApplication::onDiskAccessFailed(const QString& text)
{
    m_uiDelayTimer.stop();
    hideSplashScreen();
    QMessageBox box(QMessageBox::Critical, qtTrId("launcher.error.critical_title"),
                    qtTrId("launcher.error.disk_access_failed").arg(text), QMessageBox::Ok, nullptr);
    TMessageBoxes::execModal(box);
    exit(1);
}

} // namespace korvane::launcher
