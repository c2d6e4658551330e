#include "launcherapplication.h"

#include <QDebug>
#include <QThread>

namespace korvane::launcher {

TLauncherApplication* TLauncherApplication::Instance = nullptr;

const QString TLauncherApplication::SETTINGS_ORGANIZATION = QStringLiteral("Halvrin");
const QString TLauncherApplication::SETTINGS_APPLICATION = QStringLiteral("KorvaneOnlineLauncher");
const QString TLauncherApplication::SETTING_AUTO_LAUNCH_AFTER_INSTALL = QStringLiteral("autoLaunchAfterInstall");

const QString TLauncherApplication::APPLICATION_NAME = QStringLiteral("Korvane Online");
const QString TLauncherApplication::ORGANIZATION_NAME = QStringLiteral("Halvrin GmbH");
const QString TLauncherApplication::ORGANIZATION_DOMAIN = QStringLiteral("halvrin.com");

namespace {
constexpr int LAUNCH_CHECK_INTERVAL_MS = 200;
}

TLauncherApplication::TLauncherApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    m_funnelIdentifierKey = QStringLiteral("FunnelUuid");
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
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, SETTINGS_ORGANIZATION,
                                       SETTINGS_APPLICATION);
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

void TLauncherApplication::sendFunnelEvent(const QString& step, const QString& firstTimeKey)
{
    // The funnel endpoint comes with the configuration document; until the sender
    // is wired in, the step is only recorded in the log.
    qInfo() << "funnel step" << step << firstTimeKey;
}

} // namespace korvane::launcher
