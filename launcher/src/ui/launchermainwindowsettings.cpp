// The main window's settings page, its keyboard order, its language choice and
// its "Report a problem" action.

#include "ui/launchermainwindow.h"

#include "installation/installationmanager.h"
#include "shared/translationmanager.h"
#include "ui/accessibletexts.h"
#include "ui/clientpackagelayoutitem.h"
#include "ui/contextpushbutton.h"
#include "ui/downloadratelimitsetting.h"
#include "ui/hinttile.h"
#include "ui/problemreport.h"
#include "ui/settingspage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>

namespace korvane::launcher {

namespace {

// The language drop-down's look, with a gear instead of text.
const char* const SETTINGS_BUTTON_STYLE =
    "QPushButton { font-size: 15px; color: #DADABC; background-color: rgba(40, 40, 40, 180); "
    "border: 1px solid rgba(100, 100, 100, 150); padding: 0px; } "
    "QPushButton:hover, QPushButton:focus { border: 1px solid #FFA726; } "
    "QPushButton:pressed, QPushButton:checked { background-color: rgba(90, 80, 55, 230); }";

} // namespace

QWidget* TLauncherMainWindow::createPages(QWidget* packageGrid)
{
    m_pSettingsPage = new TSettingsPage(m_pTranslationManager);
    connect(m_pSettingsPage, &TSettingsPage::languageChosen, this, &TLauncherMainWindow::chooseLanguage);
    connect(m_pSettingsPage, &TSettingsPage::backRequested, this, [this] {
        // Buttons take the focus by keyboard only, so a focused page means a
        // keyboard user, who carries on from the settings button.
        const bool byKeyboard = m_pSettingsPage->isAncestorOf(QApplication::focusWidget());
        showSettings(false);
        m_pSettingsButton->setFocus(byKeyboard ? Qt::TabFocusReason : Qt::MouseFocusReason);
    });
    connect(m_pSettingsPage, &TSettingsPage::pauseAllRequested, this, [this] {
        if (m_pInstallationManager) {
            m_pInstallationManager->pauseAllInstallations();
            m_pInstallationManager->pauseAllPreloads();
        }
    });
    connect(m_pSettingsPage, &TSettingsPage::problemReportRequested, m_pProblemReporter,
            &TProblemReporter::writeReport);
    // Saved for the next start by the setting itself; applied here at once to
    // every download under way, whichever view changed it.
    connect(&TDownloadRateLimitSetting::instance(), &TDownloadRateLimitSetting::changed, this,
            [this](qint64 bytesPerSecond) {
                if (m_pInstallationManager) {
                    m_pInstallationManager->setDownloadRateLimit(bytesPerSecond);
                }
            });

    // The scroll area is no stop of its own: Tab goes through the items, and
    // the area scrolls to the one reached.
    packageGrid->setFocusPolicy(Qt::NoFocus);
    m_pPages = new QStackedWidget;
    m_pPages->setObjectName(QStringLiteral("pages"));
    m_pPages->addWidget(packageGrid);
    m_pPages->addWidget(m_pSettingsPage);
    m_pPages->setCurrentIndex(0);
    return m_pPages;
}

QPushButton* TLauncherMainWindow::createSettingsButton()
{
    m_pSettingsButton = new QPushButton(QString(QChar(0x2699)));
    m_pSettingsButton->setObjectName(QStringLiteral("settingsButton"));
    m_pSettingsButton->setFixedSize(26, 22);
    m_pSettingsButton->setCheckable(true);
    m_pSettingsButton->setFocusPolicy(Qt::TabFocus);
    m_pSettingsButton->setCursor(Qt::PointingHandCursor);
    m_pSettingsButton->setStyleSheet(QString::fromLatin1(SETTINGS_BUTTON_STYLE));
    accessibletexts::setTextIds(m_pSettingsButton, "launcher.settings.title", "launcher.settings.button_description");
    connect(m_pSettingsButton, &QPushButton::clicked, this, [this](bool checked) { showSettings(checked); });
    return m_pSettingsButton;
}

void TLauncherMainWindow::showSettings(bool shown)
{
    const bool byKeyboard = m_pSettingsButton->hasFocus();
    m_pPages->setCurrentWidget(shown ? static_cast<QWidget*>(m_pSettingsPage) : m_pPages->widget(0));
    const QSignalBlocker blocker(m_pSettingsButton);
    m_pSettingsButton->setChecked(shown);
    if (shown) {
        m_pSettingsPage->retranslate();
        updateDownloadsRunning(0);
        // The page's first choice next, so Tab walks the page.
        m_pSettingsPage->focusOrder().first()->setFocus(byKeyboard ? Qt::TabFocusReason : Qt::MouseFocusReason);
    }
}

bool TLauncherMainWindow::settingsShown() const
{
    return m_pPages->currentWidget() == m_pSettingsPage;
}

void TLauncherMainWindow::chooseLanguage(const QString& code)
{
    // Picking the language in use writes and reloads nothing.
    if (!m_pTranslationManager || !m_pTranslationManager->selectLanguage(code)) {
        return;
    }
    for (const auto& [identifier, item] : m_packageItems) {
        item->updateButtonFromPackageStatus();
        item->updateDefaultClientCheckboxFromPackageStatus();
        item->updateMaintenanceText();
        item->setDateLocale(dateLocale());
    }
    // Both choices show the language in use, whichever was used.
    const QSignalBlocker blocker(m_pLanguageDropdown);
    m_pLanguageDropdown->setCurrentIndex(
        std::max(0, m_pLanguageDropdown->findData(m_pTranslationManager->currentLanguage())));
    m_pSettingsPage->retranslate();
    accessibletexts::retranslate(this);
}

void TLauncherMainWindow::arrangeTabOrder()
{
    // As a player reads the window: the packages row by row, the settings page
    // where the packages are, the hints, then the bottom band left to right.
    QList<QWidget*> order;
    for (int row = 0; row < m_pPackageGrid->rowCount(); ++row) {
        for (int column = 0; column < m_pPackageGrid->columnCount(); ++column) {
            QLayoutItem* cell = m_pPackageGrid->itemAtPosition(row, column);
            const auto* item = cell ? qobject_cast<TClientPackageLayoutItem*>(cell->layout()) : nullptr;
            if (item) {
                order << item->actionButton() << item->autoLaunchCheckBox();
            }
        }
    }
    order << m_pSettingsPage->focusOrder();
    for (THintTile* tile : m_hintTiles) {
        for (QWidget* child : tile->findChildren<QWidget*>()) {
            // Until hints arrive their row is not part of the window.
            if ((child->focusPolicy() & Qt::TabFocus) && child->window() == this) {
                order << child;
            }
        }
    }
    order << findChild<QWidget*>(QStringLiteral("makerLink"));
    for (const char* social : {"socialLink_discord", "socialLink_youtube", "socialLink_facebook", "socialLink_twitter",
                               "socialLink_instagram"}) {
        order << findChild<QWidget*>(QString::fromLatin1(social));
    }
    order << m_pSettingsButton << m_pLanguageDropdown << findChild<QWidget*>(QStringLiteral("aboutLink"));
    order.removeAll(nullptr);
    for (int index = 1; index < order.size(); ++index) {
        setTabOrder(order[index - 1], order[index]);
    }
}

void TLauncherMainWindow::updateDownloadsRunning(int leaving)
{
    int running = m_pInstallationManager ? int(m_pInstallationManager->installationsInProgress().size()) : 0;
    // A pre-load is a download the player may pause as well.
    for (const auto& [identifier, item] : m_packageItems) {
        if (m_pInstallationManager && m_pInstallationManager->isPreloadInProgress(item->package())) {
            ++running;
        }
    }
    m_pSettingsPage->setDownloadsRunning(running - leaving > 0);
}

void TLauncherMainWindow::addProblemReportButton(QMessageBox* box)
{
    QPushButton* button = box->addButton(qtTrId("launcher.settings.report_problem"), QMessageBox::ActionRole);
    button->setObjectName(QStringLiteral("reportProblem"));
    button->setToolTip(qtTrId("launcher.settings.report_problem_description"));
    connect(button, &QPushButton::clicked, m_pProblemReporter, &TProblemReporter::writeReport);
}

void TLauncherMainWindow::onProblemReportFailed(const QString& folder, const QString& reason)
{
    auto* box = new QMessageBox(QMessageBox::Critical, qtTrId("launcher.report.failed_title"),
                                qtTrId("launcher.report.failed_text").arg(QDir::toNativeSeparators(folder), reason),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("problemReportFailed"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

} // namespace korvane::launcher
