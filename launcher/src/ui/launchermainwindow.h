#pragma once

#include "configuration/package.h"
#include "shared/randomhints.h"
#include "ui/draggablemainwindow.h"

#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <map>
#include <memory>
#include <vector>

class QComboBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class QMessageBox;
class QNetworkAccessManager;
class QPushButton;
class QScrollArea;
class QSpacerItem;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace shared {
class TDownloadPool;
class TTranslationManager;
} // namespace shared

namespace korvane::launcher {

class TClientPackageLayoutItem;
class TCloudflareCdnTrace;
class TFocusRing;
class THintTile;
class TInstallationManager;
class TInstallationMove;
class TLauncherConfigurationReader;
class TLauncherFilesystemHelper;
class TPackageInstallation;
class TProblemReporter;
class TSettingsPage;

// The launcher's only window: one item per package in a grid of four per row,
// the upcoming-maintenance banner, three hint tiles, the maker's logo, the
// language choice, the about icon, the version and the social links. It passes
// the items' requests on, shows the results of runs and remembers its position.
class TLauncherMainWindow : public TDraggableMainWindow
{
    Q_OBJECT
public:
    static constexpr int ITEMS_PER_ROW = 4;
    static constexpr int WINDOW_WIDTH = 800;
    static constexpr int MINIMUM_HEIGHT = 450;
    static constexpr int MAXIMUM_HEIGHT = 600;
    static constexpr int AUTOMATIC_START_DELAY_MS = 1500;
    static const QString LOADING_TRACE_TEXT;
    static const QString FAILED_TRACE_TEXT;

    TLauncherMainWindow(const std::vector<std::shared_ptr<TPackage>>& packages,
                        TInstallationManager& installationManager, bool showPackageNames,
                        const std::shared_ptr<QNetworkAccessManager>& networkAccessManager,
                        const std::shared_ptr<shared::TDownloadPool>& downloadPool,
                        const std::shared_ptr<TCloudflareCdnTrace>& cdnTrace,
                        const std::shared_ptr<TLauncherConfigurationReader>& configuration,
                        const std::shared_ptr<TLauncherFilesystemHelper>& filesystem,
                        const std::shared_ptr<shared::TTranslationManager>& translationManager);
    ~TLauncherMainWindow() override;

    // The controller makes a new installation manager each time the launcher
    // becomes ready for action; the window follows the one given last.
    void setInstallationManager(TInstallationManager& installationManager);

    // Parts of the window, for the controller's wiring and for tests.
    const std::map<int, TClientPackageLayoutItem*>& packageItems() const { return m_packageItems; }
    QGridLayout* packageGrid() const { return m_pPackageGrid; }
    QScrollArea* packageScrollArea() const { return m_pPackageScrollArea; }
    QWidget* hintRow() const { return m_pHintRow; }
    QGroupBox* hintGroupBox() const { return m_pHintGroupBox; }
    bool hintSpacerInLayout() const;
    THintTile* hintTile(int index) const { return m_hintTiles[index]; }
    QComboBox* languageDropdown() const { return m_pLanguageDropdown; }
    QWidget* upcomingMaintenanceBanner() const { return m_pUpcomingMaintenanceBanner; }
    QLabel* upcomingMaintenanceCountdownLabel() const { return m_pUpcomingMaintenanceCountdownLabel; }
    QMessageBox* errorBox() const { return m_pErrorBox; }
    QPushButton* settingsButton() const { return m_pSettingsButton; }
    TSettingsPage* settingsPage() const { return m_pSettingsPage; }
    // The menu of "Move…": every other library, then adding one. The caller owns it.
    QMenu* createMoveMenu(const std::shared_ptr<TPackage>& package);
    // Moves the package's installation into library; a refusal or failure is
    // shown as an installation error.
    void startMove(const std::shared_ptr<TPackage>& package, const QString& library);
    TFocusRing* focusRing() const { return m_pFocusRing; }
    // Writes "Report a problem" files; the controller adds what only it knows.
    TProblemReporter& problemReporter() const { return *m_pProblemReporter; }

    // The settings page in place of the package grid, or the grid again.
    void showSettings(bool shown);
    bool settingsShown() const;

    // Drops the start that a successful run scheduled: the client has been
    // started otherwise, or the window is going away.
    void cancelAutomaticStart();
    bool automaticStartPending() const { return m_automaticStartTimer.isActive(); }

signals:
    void clientPackageButtonClicked(const std::shared_ptr<korvane::launcher::TPackage>& package);
    void clientPackageVerifyButtonClicked(const std::shared_ptr<korvane::launcher::TPackage>& package);
    void clientPackageUninstallButtonClicked(const std::shared_ptr<korvane::launcher::TPackage>& package);

public slots:
    void setHints(const std::vector<shared::THint>& hints);
    // Shows one hint in the tile of its category; nothing else calls it.
    void setHint(const shared::THint& hint);
    void onInstallationOrUpdateStarted(const korvane::launcher::TPackageInstallation& installation);
    void onInstallationOrUpdateFinished(const korvane::launcher::TPackageInstallation& installation);
    void onAboutDialogRequested(const QString& link);
    void onMaintenanceStateChanged();
    void updateUpcomingMaintenanceCountdown();

    void showDownloadErrorMessage(const QString& packageName);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void placeWindow();
    QWidget* createPackageGrid(const std::vector<std::shared_ptr<TPackage>>& packages, bool showPackageNames);
    QWidget* wrapInScrollArea(QWidget* grid, int rows);
    QHBoxLayout* createTopBar();
    QHBoxLayout* createSocialBar();
    QLabel* createLinkedLabel(const QString& imagePath, const QString& link, const QString& tooltip);
    QLabel* createMakerLabel();
    QLabel* createVersionLabel();
    QComboBox* createLanguageDropdown();
    void createUpcomingMaintenanceBanner();
    void createHintGroupBox();
    void onLanguageChosen(int index);
    void chooseLanguage(const QString& code);
    QWidget* createPages(QWidget* packageGrid);
    QPushButton* createSettingsButton();
    void arrangeTabOrder();
    void addProblemReportButton(QMessageBox* box);
    void onProblemReportFailed(const QString& folder, const QString& reason);
    void updateDownloadsRunning(int runningAfterThis);
    void showConnectionErrorMessage();
    void buildDownloadErrorBox();
    void showInstallationError(const QString& text, const QString& details = QString());
    void onDiagnosticsTraceReceived();
    void startClientAutomatically();
    bool anyInstallationInProgress() const;
    QLocale dateLocale() const;
    // Shows each package's pre-load (under way, ready) on its item.
    void connectPreloads(TInstallationManager& installationManager);
    TClientPackageLayoutItem* itemFor(const TPackageInstallation& installation, const char* caller) const;
    void forwardVerifyRequest(const std::shared_ptr<TPackage>& package);
    void onMoveRequested(const std::shared_ptr<TPackage>& package);
    void onMoveFinished(const std::shared_ptr<TPackage>& package, bool success, const QString& message);
    QMessageBox* reusableErrorBox();

    std::vector<std::shared_ptr<TPackage>> m_packages;
    QPointer<TInstallationManager> m_pInstallationManager;
    bool m_showPackageNames;
    std::shared_ptr<QNetworkAccessManager> m_pNetworkAccessManager;
    std::shared_ptr<shared::TDownloadPool> m_pDownloadPool;
    std::shared_ptr<TCloudflareCdnTrace> m_pCdnTrace;
    std::shared_ptr<TLauncherConfigurationReader> m_pConfiguration;
    std::shared_ptr<TLauncherFilesystemHelper> m_pLauncherFilesystemHelper;
    std::shared_ptr<shared::TTranslationManager> m_pTranslationManager;

    std::map<int, TClientPackageLayoutItem*> m_packageItems;
    QGridLayout* m_pPackageGrid = nullptr;
    QScrollArea* m_pPackageScrollArea = nullptr;
    QWidget* m_pUpcomingMaintenanceBanner = nullptr;
    QLabel* m_pUpcomingMaintenanceCountdownLabel = nullptr;
    QTimer m_upcomingMaintenanceTimer;
    QSpacerItem* m_pHintSpacer = nullptr;
    bool m_hintSpacerInLayout = false;
    QVBoxLayout* m_pMainLayout = nullptr;
    QGroupBox* m_pHintGroupBox = nullptr;
    QWidget* m_pHintRow = nullptr;
    THintTile* m_hintTiles[3] = {nullptr, nullptr, nullptr};
    QComboBox* m_pLanguageDropdown = nullptr;
    QMessageBox* m_pErrorBox = nullptr;
    QPushButton* m_pErrorBoxReportButton = nullptr;
    QStackedWidget* m_pPages = nullptr;
    QPushButton* m_pSettingsButton = nullptr;
    TSettingsPage* m_pSettingsPage = nullptr;
    // The move under way (one at a time); a child of the window.
    QPointer<TInstallationMove> m_pMove;
    TFocusRing* m_pFocusRing = nullptr;
    TProblemReporter* m_pProblemReporter = nullptr;
    QTimer m_automaticStartTimer;
    std::shared_ptr<TPackage> m_pAutomaticStartPackage;

    // The download error box being shown, refreshed when the CDN trace arrives.
    QString m_downloadErrorPackageName;
    QMetaObject::Connection m_traceConnection;
    // Packages whose verification the user asked for and whose run has not
    // started yet, and the runs that are such verifications: no automatic
    // start follows them.
    QSet<QString> m_requestedVerifications;
    QSet<const TPackageInstallation*> m_verificationRuns;
};

} // namespace korvane::launcher
