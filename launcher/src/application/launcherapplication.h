#pragma once

#include "configuration/commandlineinterpreter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QSplashScreen;
class QWidget;

namespace shared {
class TDownloadPool;
class TTranslationManager;
} // namespace shared

namespace systemsurvey {
class TSystemSurveyUploader;
}

namespace korvane::launcher {

class TCloudflareCdnTrace;
class TFunnelEventSender;
class TInstallationManager;
class TLauncherConfigurationHandler;
class TLauncherFilesystemHelper;
class TLauncherMainWindow;
class TLauncherSelfUpdater;
class TPackage;
class TTerminationSignal;

// The launcher's application object: one per process, reached through Instance.
// It owns every long-lived service, the command line, the user settings stores
// and the rules by which the process ends, and drives the start-up chain
// (configuration, manifests, self-update, ready for action, installations,
// client start) and the user's actions.
class TLauncherApplication : public QApplication
{
    Q_OBJECT
public:
    static TLauncherApplication* Instance;

    // Store B, named explicitly (store A is the application's default store).
    static const QString SETTINGS_ORGANIZATION;
    static const QString SETTINGS_APPLICATION;
    static const QString SETTING_AUTO_LAUNCH_AFTER_INSTALL;

    static const QString APPLICATION_NAME;
    static const QString ORGANIZATION_NAME;
    static const QString ORGANIZATION_DOMAIN;

    TLauncherApplication(int& argc, char** argv);
    ~TLauncherApplication() override;

    // The start hook: the entry point calls it once before the event loop runs,
    // the retry of a failed configuration download calls it again.
    void startLoadingMainLauncherConfiguration();
    void showUserInterface();
    void showWaitSplashScreen(const QString& imagePath);
    void submitSystemSurvey();

    // Splash images.
    static const QString LAUNCHER_LOGO_IMAGE;
    static const QString UPDATING_LAUNCHER_IMAGE;

    // Store A: the application's default store (QSettings constructed without
    // names, so it follows the names and format set on the application).
    static std::unique_ptr<QSettings> applicationSettings();
    // Store B: organisation "Halvrin", application "KorvaneOnlineLauncher".
    static std::unique_ptr<QSettings> launcherUserSettings();

    const TCommandLineInterpreter& commandLine() const { return m_commandLine; }

    // The one network access manager of the process.
    const std::shared_ptr<QNetworkAccessManager>& networkAccessManager() const { return m_pNetworkAccessManager; }
    // Writes the proxy in use to the log (without credentials), once it is open.
    void logProxyChoice() const;

    const QString& funnelIdentifierKey() const { return m_funnelIdentifierKey; }
    const QString& firstRunKey() const { return m_firstRunKey; }

    // Funnel requests in flight; the launch check waits for them before ending.
    int pendingFunnelRequests() const { return m_pendingFunnelRequests; }
    void increasePendingFunnelRequests();
    void decreasePendingFunnelRequests();

    // Called once the game client has been started: the process ends when no
    // funnel request is pending any more, or when the wait limit has passed.
    // Closing the last window (which starting the client does) must not end the
    // loop before that.
    void startClientLaunchCheck();
    void onClientLaunchCheck();
    // How long the end of the process (after a client start or a self-update)
    // waits for funnel requests in flight: a funnel endpoint that never finishes
    // its answer must not keep an invisible launcher alive.
    static constexpr std::chrono::milliseconds DEFAULT_FUNNEL_WAIT_LIMIT{10000};
    void setFunnelWaitLimit(std::chrono::milliseconds limit) { m_funnelWaitLimit = limit; }

    // The exit code when the player closes the last window: non-zero while an
    // installation that the command line asked for has not completed.
    int exitCodeOnClose() const { return m_exitCodeOnClose; }
    // Lets SIGTERM and SIGINT end the process as closing its windows would. Only
    // the shipped program asks for it, so test processes keep the default.
    void handleTerminationRequests();

    // Starts the package's client detached and lets the launcher end: the main
    // window closes and the launch check ends the loop once no funnel request is
    // pending. A start the system refuses ends the loop with exit code 1; a
    // package without executable starts nothing and the launcher keeps running.
    void startPackageAndExit(const TInstallationManager& installationManager, const std::shared_ptr<TPackage>& package,
                             QWidget* mainWindow = nullptr);
    // The same with the controller's installation manager and main window; every
    // start the controller makes goes through here, at most once per process.
    void startPackageAndExit(const std::shared_ptr<TPackage>& package);

    // Asks the player to confirm, then removes the package's folder through the
    // manager. When something is left (the log names it) or the removal was
    // refused, a box says so and the launcher carries on.
    void uninstallPackage(TInstallationManager& installationManager, const std::shared_ptr<TPackage>& package,
                          QWidget* parent = nullptr);

    // After a successful self-update: once the funnel requests in flight have
    // their outcome (bounded like the launch check), starts the launcher at
    // executablePath (the path it was started from, now holding the new version)
    // with this process's arguments adjusted for a relaunch, then ends the loop;
    // when that start fails, shows the restart-failed box and ends with exit code 1.
    void restartAfterSelfUpdate(const QString& executablePath);

    // Posts one funnel step. The components that reach steps (the installation
    // managers, the window's first showing) do not call this themselves: the
    // application connects to them, so they never look the application up.
    void sendFunnelEvent(const QString& step, const QString& firstTimeKey);
    // Where funnel events go: the configuration document's funnel URL, asked for
    // at each event. Until it is set, events go nowhere and fail.
    void setFunnelUrlProvider(std::function<QUrl()> provider);

    // Reads the account group key the funnel events carry from the account group
    // file of the launcher's bundle; empty, with a warning, when there is none.
    void loadAccountGroupKey(TLauncherFilesystemHelper& filesystem);
    const QString& accountGroupKey() const;

    // The services, for tests and tools.
    const std::shared_ptr<TLauncherFilesystemHelper>& filesystemHelper() const { return m_pLauncherFilesystemHelper; }
    TLauncherConfigurationHandler& configurationHandler() const { return *m_pConfigurationHandler; }
    TInstallationManager* installationManager() const { return m_pInstallationManager.get(); }
    TLauncherMainWindow* mainWindow() const { return m_pMainWindow.get(); }
    QSplashScreen* splashScreen() const { return m_pSplashScreen.get(); }
    systemsurvey::TSystemSurveyUploader* surveyUploader() const { return m_pSurveyUploader.get(); }

public slots:
    void onDelayUntilUIActivityNecessaryReached();
    void onMainConfigurationLoaded();
    void onMainConfigurationFailedToLoad();
    void onDiskAccessFailed(const QString& text);
    void onPackageConfigurationsLoaded();
    void onSelfUpdateFinishedAndRestartRequired();
    void onLauncherReadyForAction();
    void onInstalledPackagesReady();
    void onClientStartOrInstallTriggeredFromUI(const std::shared_ptr<korvane::launcher::TPackage>& package);
    void onClientVerifyTriggeredFromUI(const std::shared_ptr<korvane::launcher::TPackage>& package);
    void onClientUninstallTriggeredFromUI(const std::shared_ptr<korvane::launcher::TPackage>& package);
    void onMaintenanceStateChanged();

private:
    // A package folder's request for an update on the next start.
    struct TForcePatchMarker
    {
        std::shared_ptr<TPackage> package;
        QString path;
    };

    void decideWhatToDoWhenReady(const std::vector<TForcePatchMarker>& forcePatchMarkers);
    // Hands each marked package to the installation manager, then deletes its
    // marker; false after a disk-access failure (already reported).
    bool handOverForcePatchPackages(const std::vector<TForcePatchMarker>& forcePatchMarkers);
    bool hasPackagesForThisMachine() const;
    // Whether the installations the command line asked for have completed; a
    // failure is shown by the window and makes closing it end with exit code 1.
    void recordUnattendedOutcome(const std::vector<std::shared_ptr<TPackage>>& requested);
    void setExitCodeOnClose(int exitCode);
    void onLastWindowClosed();
    void onTerminationRequested();
    // Runs then once no funnel request is pending or the wait limit has passed.
    void afterPendingFunnelRequests(std::function<void()> then);
    void relaunchNow(const QString& executablePath);
    std::shared_ptr<TPackage> packageToPatch() const;
    void hideSplashScreen();
    void emulateMaintenance();
    void showPatchingInformation();
    bool autoLaunchAfterInstall() const;

    std::shared_ptr<QNetworkAccessManager> m_pNetworkAccessManager;
    std::shared_ptr<shared::TDownloadPool> m_pDownloadPool;
    std::shared_ptr<TLauncherFilesystemHelper> m_pLauncherFilesystemHelper;
    std::shared_ptr<shared::TTranslationManager> m_pTranslationManager;
    std::shared_ptr<TCloudflareCdnTrace> m_pCdnTrace;
    std::unique_ptr<TLauncherConfigurationHandler> m_pConfigurationHandler;
    std::unique_ptr<TLauncherSelfUpdater> m_pSelfUpdater;
    std::unique_ptr<TInstallationManager> m_pInstallationManager;
    std::unique_ptr<systemsurvey::TSystemSurveyUploader> m_pSurveyUploader;
    // The survey as sent this run, for a problem report.
    QByteArray m_surveyDocument;
    std::unique_ptr<TLauncherMainWindow> m_pMainWindow;
    std::unique_ptr<QSplashScreen> m_pSplashScreen;
    QTimer m_uiDelayTimer;
    std::unique_ptr<TFunnelEventSender> m_pFunnelEventSender;
    std::unique_ptr<TTerminationSignal> m_pTerminationSignal;
    TCommandLineInterpreter m_commandLine;
    QTimer m_launchCheckTimer;
    std::function<void()> m_afterFunnelRequests;
    QElapsedTimer m_funnelWaitClock;
    std::chrono::milliseconds m_funnelWaitLimit = DEFAULT_FUNNEL_WAIT_LIMIT;
    bool m_clientStarted = false;
    int m_exitCodeOnClose = 0;
    int m_pendingFunnelRequests = 0;
    QString m_funnelIdentifierKey;
    QString m_firstRunKey;
    QString m_proxyDescription;
    QString m_proxyWarning;
};

} // namespace korvane::launcher
