#pragma once

#include "application/selfupdatestaging.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QNetworkAccessManager;

namespace korvane::launcher {

class TInstallationManager;
class TLauncherFilesystemHelper;
class TPackage;
class TPackageConfigurationReader;
class TPackageInstallation;

// Keeps the running launcher current: decides whether it is, installs the
// launcher package over its own folder, and removes what an earlier update left.
//
// The update never writes into the live folder while it downloads: it is
// installed into a staged copy and then moved into place by renames (see
// TSelfUpdateStaging), so a failed or killed update leaves a launcher that
// starts, and the next start finishes or repeats the update.
class TLauncherSelfUpdater : public QObject
{
    Q_OBJECT
public:
    TLauncherSelfUpdater(std::shared_ptr<QNetworkAccessManager> networkAccessManager,
                         std::shared_ptr<TLauncherFilesystemHelper> filesystem);
    ~TLauncherSelfUpdater() override;

    // True without a manifest for the launcher package; otherwise whether its
    // version is exactly the running launcher's (or the given version's).
    static bool isLauncherToDate(const TPackageConfigurationReader* launcherConfiguration);
    static bool isLauncherToDate(const TPackageConfigurationReader* launcherConfiguration,
                                 const QString& runningVersion);

    // Starts installing the launcher package; nothing for an empty package.
    // Throws std::runtime_error when an interrupted earlier update cannot be
    // finished.
    void startSelfUpdate(const std::shared_ptr<TPackage>& launcherPackage);
    // Finishes what an interrupted update left, then deletes the backups of an
    // earlier update directly in the base folder. Throws std::runtime_error like
    // startSelfUpdate.
    void cleanupOldLauncherVersion();

    // The arguments, executable and working folder of the relaunch after an
    // update; false when the new process could not be started.
    static bool relaunch(const QString& executablePath, const QStringList& currentArguments,
                         qint64* processId = nullptr);

    TSelfUpdateStaging& staging() { return m_staging; }

signals:
    void updateDownloadFinishedAndRestartRequired();
    void updateFailed();
    void diskAccessFailed(QString message);

private slots:
    void onInstallationOrUpdateFinished(const korvane::launcher::TPackageInstallation& installation);
    void onUpdateDiskAccessFailed(QString message);

private:
    QStringList filesConcernedByUpdate(const std::shared_ptr<TPackage>& launcherPackage) const;
    void failUpdate(int reason);
    void releaseInstallationManager();

    std::shared_ptr<QNetworkAccessManager> m_pNetworkAccessManager;
    std::shared_ptr<TLauncherFilesystemHelper> m_pLauncherFilesystemHelper;
    // Works in the staged copy: its file-system helper places the launcher there.
    std::unique_ptr<TInstallationManager> m_pInstallationManager;
    std::shared_ptr<TLauncherFilesystemHelper> m_pStagedFilesystemHelper;
    TSelfUpdateStaging m_staging;
};

} // namespace korvane::launcher
