#pragma once

#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace shared {
class TTranslationManager;
} // namespace shared

namespace korvane::launcher {

class TPackageLibraries;

// The launcher's settings, shown by the main window in place of the package
// grid: language, download speed limit, start the game after an update, pause
// all downloads and "Report a problem". The speed limit and the automatic start
// are read from and written to their one shared setting, so the progress bars'
// menus and the package items' check boxes always agree with this page; the
// language and the actions go to the window as requests.
class TSettingsPage : public QWidget
{
    Q_OBJECT
public:
    explicit TSettingsPage(std::shared_ptr<shared::TTranslationManager> translationManager, QWidget* parent = nullptr);

    // Texts and selections again, after a language change.
    void retranslate();
    // The library folders to offer for new installations; the row stays hidden
    // until they are known (the installation manager is made after the window).
    void setLibraries(std::shared_ptr<TPackageLibraries> libraries);
    QComboBox* libraryChoice() const { return m_pLibrary; }
    // Whether "pause all downloads" has anything to pause.
    void setDownloadsRunning(bool running);

    QLabel* titleLabel() const { return m_pTitle; }
    QComboBox* languageChoice() const { return m_pLanguage; }
    QComboBox* rateLimitChoice() const { return m_pRateLimit; }
    QCheckBox* autoLaunchCheckBox() const { return m_pAutoLaunch; }
    QPushButton* pauseAllButton() const { return m_pPauseAll; }
    QPushButton* reportProblemButton() const { return m_pReportProblem; }
    QPushButton* backButton() const { return m_pBack; }
    // The widgets in keyboard order.
    QList<QWidget*> focusOrder() const;

signals:
    void languageChosen(const QString& code);
    void pauseAllRequested();
    void problemReportRequested();
    void backRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fillRateLimits();
    void fillLibraries();
    void onLibraryChosen(int index);
    void selectCurrentLanguage();

    std::shared_ptr<shared::TTranslationManager> m_pTranslationManager;
    QLabel* m_pTitle = nullptr;
    QLabel* m_pLanguageLabel = nullptr;
    QLabel* m_pRateLimitLabel = nullptr;
    QComboBox* m_pLanguage = nullptr;
    QComboBox* m_pRateLimit = nullptr;
    QLabel* m_pLibraryLabel = nullptr;
    QComboBox* m_pLibrary = nullptr;
    std::shared_ptr<TPackageLibraries> m_pLibraries;
    QCheckBox* m_pAutoLaunch = nullptr;
    QPushButton* m_pPauseAll = nullptr;
    QPushButton* m_pReportProblem = nullptr;
    QPushButton* m_pBack = nullptr;
};

} // namespace korvane::launcher
