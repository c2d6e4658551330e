#pragma once

#include "progressreport.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdio>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace shared {
class TDownloadPool;
}

namespace korvane::launcher {
class TInstallationManager;
class TLauncherConfigurationHandler;
class TLauncherFilesystemHelper;
class TLauncherSelfUpdater;
class TPackage;
class TPackageInstallation;
class TInstallationMove;
class TPackagePreload;
} // namespace korvane::launcher

namespace korvane::cli {

enum class ECommand
{
    Status,
    Install,
    Update,
    Verify,
    Uninstall,
    // Moves one installed package into another library.
    Move,
    // Maintenance: updates the launcher installed in another folder, as that
    // launcher does at start.
    SelfUpdate,
    // Fetches the upcoming release of installed packages ahead of its time.
    Preload
};

enum EExitCode : int
{
    EXIT_OK = 0,
    EXIT_RUN_FAILED = 1,
    EXIT_USAGE = 2,
    EXIT_DISK_ACCESS = 3,
    EXIT_PAUSED = 4,
};

struct TCliOptions
{
    ECommand command = ECommand::Status;
    QUrl configurationUrl; // empty: the deployment settings' URL
    QStringList packageNames; // empty: every automatic package
    QString rootDirectory; // empty: the launcher's own data folder
    QString settingsFile; // empty: beside the executable, else built in
    QString library; // install: where packages not installed anywhere go (empty: the saved choice)
    QString moveTarget; // move: the library the package goes to
    bool terminal = false;
    int progressIntervalMs = 2000;
    // Bytes per second for all downloads together; negative: the saved setting.
    qint64 rateLimit = -1;
    // The proxy for this run (--proxy), in place of the settings' and the
    // system's when given.
    QString proxy;
    bool proxyGiven = false;
    // The command line that resumes this one, for the hint after a pause.
    QString resumeCommand;
    // self-update: the executable of the launcher whose folder is updated, and
    // whether to act as the relaunched launcher (finish and clean up only).
    QString launcherExecutable;
    bool skipSelfUpdate = false;
    // Where the report (one line per package) and the errors and progress go.
    FILE* output = stdout;
    FILE* errors = stderr;
};

// One command: loads the configuration document and the manifests, then acts on
// the chosen packages through the installation manager and reports one line per
// package. Ends the event loop with the exit code when done.
class TCliSession : public QObject
{
    Q_OBJECT

public:
    // Makes the file-system helper for the launcher executable at a path (empty:
    // this program); the plain helper unless a test puts another in.
    using TFilesystemFactory =
        std::function<std::shared_ptr<launcher::TLauncherFilesystemHelper>(const QString& executablePath)>;

    explicit TCliSession(const TCliOptions& options, TFilesystemFactory filesystemFactory = {});
    ~TCliSession() override;

    void start();
    // Pauses every run cleanly (Ctrl+C); the session ends with EXIT_PAUSED once
    // they have stopped, saying how to resume. Nothing new starts afterwards.
    void pause();
    int exitCode() const { return m_exitCode; }
    bool finished() const { return m_finished; }

private:
    void onConfigurationLoaded();
    void onManifestsLoaded();
    void startCommand();
    void onInstallationFinished(const launcher::TPackageInstallation& installation);
    void onAllFinished();
    void onPreloadFinished(const launcher::TPackagePreload& preload);
    void onDiskAccessFailed(const QString& message);
    void startSelfUpdate();
    void startMove(const std::shared_ptr<launcher::TPackage>& package);

    bool selectPackages(std::vector<std::shared_ptr<launcher::TPackage>>& selected);
    void act(const std::shared_ptr<launcher::TPackage>& package);
    void printStatus(const std::shared_ptr<launcher::TPackage>& package, const QString& note = QString());
    void printLine(const QString& line) const;
    void printError(const QString& line) const;
    // Why the proxy failed the last transfers, in English; empty when it did not.
    QString proxyFailure() const;
    void finish(int exitCode);

    TCliOptions m_options;
    TFilesystemFactory m_filesystemFactory;
    std::shared_ptr<launcher::TLauncherFilesystemHelper> m_pFilesystem;
    std::shared_ptr<QNetworkAccessManager> m_pNetworkAccessManager;
    std::shared_ptr<shared::TDownloadPool> m_pDownloadPool;
    std::unique_ptr<launcher::TLauncherConfigurationHandler> m_pConfigurationHandler;
    std::unique_ptr<launcher::TInstallationManager> m_pInstallationManager;
    std::unique_ptr<launcher::TLauncherSelfUpdater> m_pSelfUpdater;
    std::unique_ptr<launcher::TInstallationMove> m_pMove;
    TProgressReport m_progress;
    QSet<QString> m_running;
    QSet<QString> m_refused; // packages another process was working on
    bool m_failed = false;
    bool m_finished = false;
    bool m_pausing = false;
    int m_exitCode = EXIT_OK;
};

} // namespace korvane::cli
