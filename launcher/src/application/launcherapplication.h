#pragma once

#include "configuration/commandlineinterpreter.h"
#include "configuration/launcherapplicationinterface.h"

#include <QApplication>
#include <QSettings>
#include <QString>
#include <QTimer>

#include <memory>

namespace korvane::launcher {

// The launcher's application object: one per process, reached through Instance.
// It owns the command line, the user settings stores and the rules by which the
// process ends.
class TLauncherApplication : public QApplication, public ILauncherApplication
{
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

    // Store A: the application's default store (QSettings constructed without
    // names, so it follows the names and format set on the application).
    static std::unique_ptr<QSettings> applicationSettings();
    // Store B: organisation "Halvrin", application "KorvaneOnlineLauncher".
    static std::unique_ptr<QSettings> launcherUserSettings();

    const TCommandLineInterpreter& commandLine() const { return m_commandLine; }

    const QString& funnelIdentifierKey() const { return m_funnelIdentifierKey; }
    const QString& firstRunKey() const { return m_firstRunKey; }

    // Funnel requests in flight; the launch check waits for them before ending.
    int pendingFunnelRequests() const { return m_pendingFunnelRequests; }
    void increasePendingFunnelRequests();
    void decreasePendingFunnelRequests();

    // Called once the game client has been started: the process ends when no
    // funnel request is pending any more. Closing the last window (which starting
    // the client does) must not end the loop before that.
    void startClientLaunchCheck();
    void onClientLaunchCheck();

    void sendFunnelEvent(const QString& step, const QString& firstTimeKey) override;

private:
    TCommandLineInterpreter m_commandLine;
    QTimer m_launchCheckTimer;
    int m_pendingFunnelRequests = 0;
    QString m_funnelIdentifierKey;
    QString m_firstRunKey;
};

} // namespace korvane::launcher
