#include "launcherapplication.h"

#include "application/clientstart.h"
#include "application/funneleventsender.h"
#include "application/launcherselfupdater.h"
#include "configuration/launcherfilesystemhelper.h"
#include "shared/launcheruserstore.h"

#include <QDebug>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QWidget>
#include <QThread>

namespace korvane::launcher {

TLauncherApplication* TLauncherApplication::Instance = nullptr;

const QString TLauncherApplication::SETTINGS_ORGANIZATION = QString::fromLatin1(shared::LAUNCHER_USER_SETTINGS_ORGANIZATION);
const QString TLauncherApplication::SETTINGS_APPLICATION = QString::fromLatin1(shared::LAUNCHER_USER_SETTINGS_APPLICATION);
const QString TLauncherApplication::SETTING_AUTO_LAUNCH_AFTER_INSTALL = QStringLiteral("autoLaunchAfterInstall");

const QString TLauncherApplication::APPLICATION_NAME = QStringLiteral("Korvane Online");
const QString TLauncherApplication::ORGANIZATION_NAME = QStringLiteral("Halvrin GmbH");
const QString TLauncherApplication::ORGANIZATION_DOMAIN = QStringLiteral("halvrin.com");

namespace {
constexpr int LAUNCH_CHECK_INTERVAL_MS = 200;
}

TLauncherApplication::TLauncherApplication(int& argc, char** argv)
    : QApplication(argc, argv)
    , m_pNetworkAccessManager(std::make_shared<QNetworkAccessManager>())
{
    m_pFunnelEventSender = std::make_unique<TFunnelEventSender>(
        m_pNetworkAccessManager,
        TFunnelEventSender::THooks{&TLauncherApplication::applicationSettings,
                                   [this] { increasePendingFunnelRequests(); },
                                   [this] { decreasePendingFunnelRequests(); }});
    m_funnelIdentifierKey = TFunnelEventSender::FUNNEL_IDENTIFIER_KEY;
    m_firstRunKey = QStringLiteral("FirstRunCompleted");
    Instance = this;
    ILauncherApplication::registerInstance(this);

    setApplicationName(APPLICATION_NAME);
    setApplicationDisplayName(APPLICATION_NAME);
    setOrganizationName(ORGANIZATION_NAME);
    setOrganizationDomain(ORGANIZATION_DOMAIN);

    m_launchCheckTimer.setSingleShot(false);
    m_launchCheckTimer.setInterval(LAUNCH_CHECK_INTERVAL_MS);
    QObject::connect(&m_launchCheckTimer, &QTimer::timeout, this, [this] { onClientLaunchCheck(); });

    m_commandLine.parseCommandLineArguments(arguments());
}

TLauncherApplication::~TLauncherApplication()
{
    ILauncherApplication::registerInstance(nullptr);
    if (Instance == this) {
        Instance = nullptr;
    }
}

void TLauncherApplication::startLoadingMainLauncherConfiguration()
{
    qInfo() << "load configuration" << " Thread: " << QThread::currentThreadId();
}

std::unique_ptr<QSettings> TLauncherApplication::applicationSettings()
{
    // The default store, not one named after the organisation and application:
    // on macOS the default store is named after the organisation domain, and the
    // first-run and funnel flags must be where the rest of the system looks.
    return std::make_unique<QSettings>();
}

std::unique_ptr<QSettings> TLauncherApplication::launcherUserSettings()
{
    return shared::openLauncherUserSettings();
}

void TLauncherApplication::increasePendingFunnelRequests()
{
    ++m_pendingFunnelRequests;
}

void TLauncherApplication::decreasePendingFunnelRequests()
{
    --m_pendingFunnelRequests;
}

void TLauncherApplication::startClientLaunchCheck()
{
    setQuitOnLastWindowClosed(false);
    m_launchCheckTimer.start();
}

void TLauncherApplication::onClientLaunchCheck()
{
    if (m_pendingFunnelRequests < 1) {
        m_launchCheckTimer.stop();
        exit(0);
        return;
    }
    qInfo() << "Delaying exit, pending funnel requests:" << m_pendingFunnelRequests;
}

void TLauncherApplication::startPackageAndExit(const TInstallationManager& installationManager,
                                               const std::shared_ptr<TPackage>& package, QWidget* mainWindow)
{
    switch (TClientStart::startPackage(installationManager, package)) {
    case TClientStart::EResult::NothingToStart:
        return;
    case TClientStart::EResult::StartFailed:
        exit(1);
        return;
    case TClientStart::EResult::Started:
        startClientLaunchCheck();
        if (mainWindow) {
            mainWindow->close();
        }
        return;
    }
}

void TLauncherApplication::restartAfterSelfUpdate(const QString& executablePath)
{
    if (TLauncherSelfUpdater::relaunch(executablePath, arguments())) {
        exit(0);
        return;
    }
    QMessageBox::critical(nullptr, qtTrId("launcher.error.critical_title"),
                          qtTrId("launcher.error.restart_failed").arg(executablePath));
    exit(1);
}

void TLauncherApplication::sendFunnelEvent(const QString& step, const QString& firstTimeKey)
{
    m_pFunnelEventSender->sendFunnelEvent(step, firstTimeKey);
}

void TLauncherApplication::setFunnelUrlProvider(std::function<QUrl()> provider)
{
    m_pFunnelEventSender->setFunnelUrlProvider(std::move(provider));
}

void TLauncherApplication::loadAccountGroupKey(TLauncherFilesystemHelper& filesystem)
{
    m_pFunnelEventSender->setAccountGroupKey(
        TFunnelEventSender::accountGroupKeyFrom(filesystem.loadAccountGroupSettings()));
}

const QString& TLauncherApplication::accountGroupKey() const
{
    return m_pFunnelEventSender->accountGroupKey();
}

} // namespace korvane::launcher
