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
class TPackageFolderLock;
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
    // finished. Emits updateRefused, touching nothing, while another process
    // updates the same launcher folder.
    void startSelfUpdate(const std::shared_ptr<TPackage>& launcherPackage);
    // Finishes what an interrupted update left, then deletes the backups of an
    // earlier update directly in the base folder. Throws std::runtime_error like
    // startSelfUpdate. Does nothing while another process updates the folder.
    void cleanupOldLauncherVersion();

    // The arguments, executable and working folder of the relaunch after an
    // update; false when the new process could not be started.
    static bool relaunch(const QString& executablePath, const QStringList& currentArguments,
                         qint64* processId = nullptr);

    TSelfUpdateStaging& staging() { return m_staging; }

signals:
    void updateDownloadFinishedAndRestartRequired();
    void updateFailed();
    // Another process holds the launcher folder; the running version is kept.
    void updateRefused(QString reason);
    void diskAccessFailed(QString message);
    // The funnel steps of the launcher package's installation, passed on.
    void funnelStepReached(const QString& step, const QString& firstTimeKey);

private slots:
    void onInstallationOrUpdateFinished(const korvane::launcher::TPackageInstallation& installation);
    void onUpdateDiskAccessFailed(QString message);

private:
    void markStagedMarkerNewest() const;
    QStringList filesConcernedByUpdate(const std::shared_ptr<TPackage>& launcherPackage) const;
    void failUpdate(int reason);
    void releaseInstallationManager();
    // The launcher folder's lock, taken; nullptr, with why in reason, while
    // another process holds it.
    std::unique_ptr<TPackageFolderLock> lockLauncherFolder(QString* reason) const;

    std::shared_ptr<QNetworkAccessManager> m_pNetworkAccessManager;
    std::shared_ptr<TLauncherFilesystemHelper> m_pLauncherFilesystemHelper;
    // Works in the staged copy: its file-system helper places the launcher there.
    std::unique_ptr<TInstallationManager> m_pInstallationManager;
    std::shared_ptr<TLauncherFilesystemHelper> m_pStagedFilesystemHelper;
    TSelfUpdateStaging m_staging;
    // Held from the start of an update until it has been swapped in or given up.
    std::unique_ptr<TPackageFolderLock> m_folderLock;
};

} // namespace korvane::launcher
