#pragma once

#include "installation/packagedownloadertypes.h"

#include <QDateTime>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

class QCheckBox;
class QContextPushButton;
class QGroupBox;
class QLabel;
class QMenu;
class QProgressBar;
class QStackedWidget;
class QWidget;

namespace korvane::launcher {

class TPackage;
class TPackageFileDownloader;
class TPackageInstallation;

// The block the main window shows for one client package: logo, one action
// button that follows the package's status (with verify and uninstall in its
// context menu once the package is up to date, resume once it is partly
// installed), a progress bar in its place while a run is active (its context
// menu pauses the run and sets the download speed limit), name, version and
// size or progress figures, the automatic-start check box and a maintenance
// page with a countdown.
class TClientPackageLayoutItem : public QVBoxLayout
{
    Q_OBJECT
public:
    // Keys of the context-menu entries; they are also the entries' text ids.
    static const QString VERIFY_ACTION;
    static const QString UNINSTALL_ACTION;
    static const QString RESUME_ACTION;
    static const QString MOVE_ACTION;
    // The entry that names the library holding the package (it does nothing).
    static const QString LIBRARY_ENTRY;
    // The download speed limits offered, in bytes per second (0: none).
    static const QList<qint64> DOWNLOAD_RATE_PRESETS;

    TClientPackageLayoutItem(const std::shared_ptr<TPackage>& package, bool showPackageName);

    const std::shared_ptr<TPackage>& package() const { return m_pPackage; }

    // Bytes free on the drive of the package's folder, negative when unknown.
    using TFreeSpaceQuery = std::function<qint64()>;
    // With a query, the action button's tooltip adds to what the button does the
    // size of the install or update it starts and the free space on the drive,
    // asked afresh each time the tooltip shows.
    void setFreeSpaceQuery(TFreeSpaceQuery query);
    // The tooltip of the action button as it stands now.
    QString actionToolTip() const;

    void onInstallationOrUpdateStarted(const TPackageInstallation& installation);
    void onInstallationOrUpdateFinished(const TPackageInstallation& installation);
    void onMaintenanceStateChanged();
    // The installation is being moved to another library: the bar shows the
    // copy in place of the button until moveFinished.
    void onMoveStarted();
    void onMoveProgress(quint64 copied, quint64 total);
    void onMoveFinished();

    void updatePackageImageFromPackageStatus();
    void updateButtonFromPackageStatus();
    void updatePackageNameAndVersion();
    void updateDefaultClientCheckboxFromPackageStatus();
    void createMaintenanceOverlay();
    QString formatDownloadSpeed(unsigned long long bytesPerSecond) const;
    // The progress bar's context menu, built anew (the limit may have changed):
    // pause (once) and the download speed limit, the saved one checked. The
    // caller owns it.
    QMenu* createProgressMenu();
    void updateMaintenanceCountdown();
    void updateMaintenanceText();

    // A pre-load of the package's upcoming release, shown in place of the
    // version while the package is installed and no run is under way.
    enum class EPreloadState
    {
        None,
        Running,
        Ready
    };
    void setPreloadState(EPreloadState state, int percent = 0, const QDateTime& releaseTime = QDateTime());
    // The language's way of writing the release time.
    void setDateLocale(const QLocale& locale);
    EPreloadState preloadState() const { return m_preloadState; }

    // The widgets, for the window's layout and for tests.
    QLabel* logoLabel() const { return m_pLogoLabel; }
    QLabel* nameLabel() const { return m_pNameLabel; }
    QLabel* versionLabel() const { return m_pVersionLabel; }
    QContextPushButton* actionButton() const { return m_pActionButton; }
    QProgressBar* progressBar() const { return m_pProgressBar; }
    QCheckBox* autoLaunchCheckBox() const { return m_pAutoLaunchCheckBox; }
    QStackedWidget* pageSwitcher() const { return m_pPageSwitcher; }
    QLabel* maintenanceTextLabel() const { return m_pMaintenanceTextLabel; }
    QLabel* countdownLabel() const { return m_pCountdownLabel; }

signals:
    void buttonClicked(const std::shared_ptr<korvane::launcher::TPackage>& package);
    void verifyButtonClicked(const std::shared_ptr<korvane::launcher::TPackage>& package);
    void uninstallButtonClicked(const std::shared_ptr<korvane::launcher::TPackage>& package);
    void moveRequested(const std::shared_ptr<korvane::launcher::TPackage>& package);
    void pauseRequested(const std::shared_ptr<korvane::launcher::TPackage>& package);
    void downloadRateLimitChosen(qint64 bytesPerSecond);

public slots:
    void onLocalPackageStatusChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onContextTriggered(const QString& key);
    void onScanProgress(qulonglong processed, qulonglong total);
    void onVerificationProgress(qulonglong processed, qulonglong total);
    void onDownloadProgress(TFileSize downloaded, TFileSize totalToDownload, TFileSize written, TFileSize totalToWrite);
    void fitCheckBoxText();
    void showCheckProgress(const QString& phaseText, qulonglong processed, qulonglong total);
    void showPausingText();

    std::shared_ptr<TPackage> m_pPackage;
    // The downloader of the run shown, asked for its speed; null once it is gone.
    QPointer<TPackageFileDownloader> m_pDownloader;
    QCheckBox* m_pAutoLaunchCheckBox = nullptr;
    QLabel* m_pLogoLabel = nullptr;
    QLabel* m_pNameLabel = nullptr;
    QLabel* m_pVersionLabel = nullptr;
    QContextPushButton* m_pActionButton = nullptr;
    QProgressBar* m_pProgressBar = nullptr;
    QGroupBox* m_pGroupBox = nullptr;
    QStackedWidget* m_pPageSwitcher = nullptr;
    QWidget* m_pContentPage = nullptr;
    QWidget* m_pMaintenanceOverlay = nullptr;
    QLabel* m_pMaintenanceTextLabel = nullptr;
    QLabel* m_pCountdownLabel = nullptr;
    QTimer m_countdownTimer;
    TFreeSpaceQuery m_freeSpace;
    // A pause was asked for the run shown; it ends soon.
    bool m_pausing = false;
    EPreloadState m_preloadState = EPreloadState::None;
    int m_preloadPercent = 0;
    QDateTime m_preloadReleaseTime;
    QLocale m_dateLocale;
};

} // namespace korvane::launcher
