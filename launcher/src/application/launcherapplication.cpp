/*
 * Builds the launcher's long-lived services around one shared network access manager, wires their
 * signals to the start-up slots, and owns the rules by which the process ends. The funnel sender
 * reports each request through two hooks into a counter on this object. Ending after a client
 * start or a self-update always goes through afterPendingFunnelRequests: a 200 ms repeating timer
 * polls onClientLaunchCheck until no funnel request is pending or the wait limit has passed, then
 * runs the stored continuation once. Non-zero exit codes reach the event loop through
 * onLastWindowClosed, because setExitCodeOnClose turns off Qt's own quit on the last window.
 */
#include "launcherapplication.h"
#include "application/applicationlog.h"

#include "application/clientstart.h"
#include "application/funneleventsender.h"
#include "application/launcherselfupdater.h"
#include "application/messageboxes.h"
#include "application/terminationsignal.h"
#include "configuration/launcherconfigurationhandler.h"
#include "configuration/launcherconfigurationreader.h"
#include "configuration/launcherfilesystemhelper.h"
#include "installation/installationmanager.h"
#include "shared/downloadpool.h"
#include "shared/launcheruserstore.h"
#include "shared/launcherutils.h"
#include "shared/networkproxychoice.h"
#include "shared/proxyfailurewatch.h"
#include "shared/qnetworkaccessmanagerwrapper.h"
#include "shared/translationmanager.h"
#include "systemsurvey/systemsurveyuploader.h"
#include "ui/cloudflarecdntrace.h"
#include "ui/launchermainwindow.h"

#include <QDebug>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QSplashScreen>
#include <QWidget>

#include <utility>

namespace korvane::launcher {

// Set at the end of the constructor and cleared by the destructor only while it still points to
// that object.
TLauncherApplication* TLauncherApplication::Instance = nullptr;

const QString TLauncherApplication::SETTINGS_ORGANIZATION =
    QString::fromLatin1(shared::LAUNCHER_USER_SETTINGS_ORGANIZATION);
const QString TLauncherApplication::SETTINGS_APPLICATION =
    QString::fromLatin1(shared::LAUNCHER_USER_SETTINGS_APPLICATION);
const QString TLauncherApplication::SETTING_AUTO_LAUNCH_AFTER_INSTALL = QStringLiteral("autoLaunchAfterInstall");

const QString TLauncherApplication::APPLICATION_NAME = QStringLiteral("Korvane Online");
const QString TLauncherApplication::ORGANIZATION_NAME = QStringLiteral("Halvrin GmbH");
const QString TLauncherApplication::ORGANIZATION_DOMAIN = QStringLiteral("halvrin.com");

const QString TLauncherApplication::LAUNCHER_LOGO_IMAGE = QStringLiteral(":/images/launcher/LauncherLogo_QT.png");
const QString TLauncherApplication::UPDATING_LAUNCHER_IMAGE =
    QStringLiteral(":/images/launcher/LauncherLogo_UpdatingLauncher.png");

namespace {
constexpr int LAUNCH_CHECK_INTERVAL_MS = 200;
constexpr int APPLICATION_DOWNLOAD_POOL_SIZE = 6;
} // namespace

TLauncherApplication::TLauncherApplication(int& argc, char** argv)
    : QApplication(argc, argv),
      m_pNetworkAccessManager(std::make_shared<QNetworkAccessManager>())
{
    // Six downloads at a time, all through the process's one manager via the wrapper.
    m_pDownloadPool = std::make_shared<shared::TDownloadPool>(
        APPLICATION_DOWNLOAD_POOL_SIZE, std::make_shared<shared::QNetworkAccessManagerWrapper>(m_pNetworkAccessManager),
        nullptr, true);
    m_pLauncherFilesystemHelper = std::make_shared<TLauncherFilesystemHelper>();
    const auto settings = m_pLauncherFilesystemHelper->launcherSettings();
    m_pTranslationManager = std::make_shared<shared::TTranslationManager>();
    m_pCdnTrace = std::make_shared<TCloudflareCdnTrace>(settings->cdnDiagnosticsTraceUrl(), m_pDownloadPool,
                                                        settings->retries(), settings->configurationTransportTimeOut());
    m_pConfigurationHandler =
        std::make_unique<TLauncherConfigurationHandler>(m_pDownloadPool, m_pLauncherFilesystemHelper);
    m_pSelfUpdater = std::make_unique<TLauncherSelfUpdater>(m_pNetworkAccessManager, m_pLauncherFilesystemHelper);
    // The hook lambdas capture this; the sender is a member, so it never outlives the counter they
    // change.
    m_pFunnelEventSender =
        std::make_unique<TFunnelEventSender>(m_pNetworkAccessManager,
                                             TFunnelEventSender::THooks{&TLauncherApplication::applicationSettings,
                                                                        [this] { increasePendingFunnelRequests(); },
                                                                        [this] { decreasePendingFunnelRequests(); }});
    // Asked at each event: until the main configuration has loaded, the URL is empty and the event
    // fails.
    m_pFunnelEventSender->setFunnelUrlProvider([this] {
        const auto& configuration = m_pConfigurationHandler->getMainConfiguration();
        return configuration ? configuration->funnelUrl() : QUrl();
    });

    m_funnelIdentifierKey = TFunnelEventSender::FUNNEL_IDENTIFIER_KEY;
    m_firstRunKey = QStringLiteral("FirstRunCompleted");
    Instance = this;

    shared::TLauncherUtils::setIpV4Mode(settings->ipV4Mode());
    // Before any request: every manager of the process (downloads, funnel,
    // survey, self-update) follows the one choice.
    const shared::TNetworkProxyChoice proxy =
        shared::TNetworkProxyChoice::fromSetting(settings->proxy(), &m_proxyWarning);
    // Installed before any request goes out, so every manager sharing the process default follows
    // it.
    proxy.install();
    m_proxyDescription = proxy.description();
    // Lets the configuration-failure box name a proxy failure instead of the generic connection
    // text.
    shared::TProxyFailureWatch::attach(*m_pNetworkAccessManager);

    setApplicationName(APPLICATION_NAME);
    setApplicationDisplayName(APPLICATION_NAME);
    setOrganizationName(ORGANIZATION_NAME);
    setOrganizationDomain(ORGANIZATION_DOMAIN);
    // The saved language lives in the launcher's own store, so the names above
    // do not matter for it; loading after them keeps the log in order.
    m_pTranslationManager->loadTranslation();

    m_uiDelayTimer.setSingleShot(true);
    // The settings value is a duration; count() gives milliseconds, narrowed to int for QTimer.
    m_uiDelayTimer.setInterval(static_cast<int>(settings->waitNotificationTimeout().count()));
    connect(&m_uiDelayTimer, &QTimer::timeout, this, &TLauncherApplication::onDelayUntilUIActivityNecessaryReached);

    // Needs the funnel sender created above; the key it stores goes into every event body.
    loadAccountGroupKey(*m_pLauncherFilesystemHelper);

    // Repeats every 200 ms but only starts through afterPendingFunnelRequests.
    m_launchCheckTimer.setSingleShot(false);
    m_launchCheckTimer.setInterval(LAUNCH_CHECK_INTERVAL_MS);
    QObject::connect(&m_launchCheckTimer, &QTimer::timeout, this, [this] { onClientLaunchCheck(); });
    connect(this, &QGuiApplication::lastWindowClosed, this, &TLauncherApplication::onLastWindowClosed);

    connect(m_pConfigurationHandler.get(), &TLauncherConfigurationHandler::mainConfigurationLoaded, this,
            &TLauncherApplication::onMainConfigurationLoaded);
    connect(m_pConfigurationHandler.get(), &TLauncherConfigurationHandler::mainConfigurationDownloadFailed, this,
            &TLauncherApplication::onMainConfigurationFailedToLoad);
    connect(m_pConfigurationHandler.get(), &TLauncherConfigurationHandler::diskAccessFailed, this,
            &TLauncherApplication::onDiskAccessFailed);
    connect(m_pConfigurationHandler.get(), &TLauncherConfigurationHandler::packageConfigurationDownloadsFinished, this,
            &TLauncherApplication::onPackageConfigurationsLoaded);
    connect(m_pSelfUpdater.get(), &TLauncherSelfUpdater::updateDownloadFinishedAndRestartRequired, this,
            &TLauncherApplication::onSelfUpdateFinishedAndRestartRequired);
    connect(m_pSelfUpdater.get(), &TLauncherSelfUpdater::updateFailed, this,
            &TLauncherApplication::onLauncherReadyForAction);
    // Another process updates this launcher: this one goes on as it is.
    connect(m_pSelfUpdater.get(), &TLauncherSelfUpdater::updateRefused, this,
            &TLauncherApplication::onLauncherReadyForAction);
    connect(m_pSelfUpdater.get(), &TLauncherSelfUpdater::diskAccessFailed, this,
            &TLauncherApplication::onDiskAccessFailed);
    connect(m_pSelfUpdater.get(), &TLauncherSelfUpdater::funnelStepReached, this,
            &TLauncherApplication::sendFunnelEvent);

    m_commandLine.parseCommandLineArguments(arguments());
}

TLauncherApplication::~TLauncherApplication()
{
    // Destroying it first removes its connection, so no termination request reaches
    // onTerminationRequested during teardown.
    m_pTerminationSignal.reset();
    // The window and the runs refer to the manager and the services: end them first.
    m_pSplashScreen.reset();
    m_pMainWindow.reset();
    m_pInstallationManager.reset();
    // A later application object may have replaced Instance; that one must stay set.
    if (Instance == this) {
        Instance = nullptr;
    }
}

void TLauncherApplication::logProxyChoice() const
{
    // A problem parsing the proxy setting is logged as critical, ahead of the proxy actually in
    // use.
    if (!m_proxyWarning.isEmpty()) {
        qCCritical(lcApplication).noquote() << "Settings:" << m_proxyWarning;
    }
    qCInfo(lcApplication).noquote() << "Proxy:" << m_proxyDescription;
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
    // Raised by the sender before each post; the launch check reads it.
    ++m_pendingFunnelRequests;
}

void TLauncherApplication::decreasePendingFunnelRequests()
{
    --m_pendingFunnelRequests;
}

void TLauncherApplication::startClientLaunchCheck()
{
    // Starting the client closes the main window; without this Qt would end the loop before the
    // funnel requests finish.
    setQuitOnLastWindowClosed(false);
    afterPendingFunnelRequests([] { QCoreApplication::exit(0); });
}

void TLauncherApplication::afterPendingFunnelRequests(std::function<void()> then)
{
    // Replaces any earlier continuation and restarts the clock, so a second call begins a fresh
    // wait.
    m_afterFunnelRequests = std::move(then);
    m_funnelWaitClock.start();
    m_launchCheckTimer.start();
}

void TLauncherApplication::onClientLaunchCheck()
{
    // Example with the 10000 ms default: one pending request keeps this returning for about 50
    // ticks; once elapsed reaches 10000, it warns and ends anyway. An unstarted clock means there
    // is no wait to honour.
    if (m_pendingFunnelRequests >= 1) {
        if (m_funnelWaitClock.isValid() && m_funnelWaitClock.elapsed() < m_funnelWaitLimit.count()) {
            qCInfo(lcApplication) << "Delaying exit, pending funnel requests:" << m_pendingFunnelRequests;
            return;
        }
        qCWarning(lcApplication) << "Not waiting any longer for pending funnel requests:" << m_pendingFunnelRequests;
    }
    m_launchCheckTimer.stop();
    // Emptied before running, so a continuation that calls afterPendingFunnelRequests again stores
    // its own and is not overwritten afterwards.
    const std::function<void()> then = std::exchange(m_afterFunnelRequests, {});
    if (then) {
        then();
    } else {
        // Reached when the check runs without a continuation; ends the loop with 0.
        exit(0);
    }
}

void TLauncherApplication::startPackageAndExit(const TInstallationManager& installationManager,
                                               const std::shared_ptr<TPackage>& package, QWidget* mainWindow)
{
    switch (TClientStart::startPackage(installationManager, package)) {
    case TClientStart::EResult::NothingToStart:
        return;
    case TClientStart::EResult::StartFailed:
        // The window stays open; only the loop's exit code reports the refused start.
        exit(1);
        return;
    case TClientStart::EResult::Started:
        // Set before the window closes, so onLastWindowClosed and setExitCodeOnClose leave the
        // ending to the launch check, and the single-argument overload refuses a second start.
        m_clientStarted = true;
        if (m_pMainWindow) {
            m_pMainWindow->cancelAutomaticStart();
        }
        // Must come before closing the window: it turns off quit-on-last-window first.
        startClientLaunchCheck();
        if (mainWindow) {
            mainWindow->close();
        }
        return;
    }
}

void TLauncherApplication::setExitCodeOnClose(int exitCode)
{
    // Returns early on an unchanged code, so quitOnLastWindowClosed is not set again.
    if (exitCode == m_exitCodeOnClose) {
        return;
    }
    m_exitCodeOnClose = exitCode;
    // Qt's own quit on the last window ends with 0; a failure ends through
    // onLastWindowClosed instead. Once the client has started, the launch check
    // decides.
    if (!m_clientStarted) {
        // Example: code 1 disables Qt's quit, so closing the last window reaches
        // onLastWindowClosed and exits with 1; going back to 0 hands the quit back to Qt, which
        // ends with 0.
        setQuitOnLastWindowClosed(exitCode == 0);
    }
}

void TLauncherApplication::onLastWindowClosed()
{
    // After a client start the launch check decides, even when a non-zero code is recorded.
    if (m_exitCodeOnClose != 0 && !m_clientStarted) {
        exit(m_exitCodeOnClose);
    }
}

void TLauncherApplication::handleTerminationRequests()
{
    // A second call keeps the existing watcher and adds no further connection.
    if (m_pTerminationSignal) {
        return;
    }
    m_pTerminationSignal = std::make_unique<TTerminationSignal>();
    connect(m_pTerminationSignal.get(), &TTerminationSignal::requested, this,
            &TLauncherApplication::onTerminationRequested);
}

void TLauncherApplication::onTerminationRequested()
{
    qCInfo(lcApplication) << "Termination requested, exit code" << m_exitCodeOnClose;
    // Read before closing the windows; it is the code the player would get by closing them.
    const int exitCode = m_exitCodeOnClose;
    closeAllWindows();
    exit(exitCode);
}

void TLauncherApplication::restartAfterSelfUpdate(const QString& executablePath)
{
    // The update's own funnel steps are still on their way: ending now would
    // drop them.
    afterPendingFunnelRequests([this, executablePath] { relaunchNow(executablePath); });
}

void TLauncherApplication::relaunchNow(const QString& executablePath)
{
    // A successful start ends this process with 0; a refused one shows a modal box and ends with
    // 1.
    if (TLauncherSelfUpdater::relaunch(executablePath, arguments())) {
        exit(0);
        return;
    }
    QMessageBox box(QMessageBox::Critical, qtTrId("launcher.error.critical_title"),
                    qtTrId("launcher.error.restart_failed").arg(executablePath), QMessageBox::Ok);
    TMessageBoxes::execModal(box);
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
    // A missing or keyless account group file gives an empty key, which the events then carry.
    m_pFunnelEventSender->setAccountGroupKey(
        TFunnelEventSender::accountGroupKeyFrom(filesystem.loadAccountGroupSettings()));
}

const QString& TLauncherApplication::accountGroupKey() const
{
    return m_pFunnelEventSender->accountGroupKey();
}

} // namespace korvane::launcher
