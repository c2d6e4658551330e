/*
 * Builds the settings panel with its language, download rate limit, auto-launch and install
 * library choices and its pause and report buttons. The player's choices go straight to the
 * setting singletons or the library store, or leave as signals for the window to act on. The fill
 * methods and retranslate rebuild the lists with the box's signals blocked and select the stored
 * values, and choices are read from activated, which programmatic changes don't fire. So
 * rebuilding never writes a setting back.
 */
#include "ui/settingspage.h"

#include "configuration/packagelibraries.h"
#include "shared/translationmanager.h"
#include "ui/autolaunchsetting.h"
#include "ui/downloadratelimitsetting.h"
#include "ui/uilog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPolygonF>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <stdexcept>

namespace korvane::launcher {

namespace {

// The launcher's dark panel; focus shows as the maintenance banner's amber.
const char* const PAGE_STYLE =
    "QWidget#settingsPage { background-color: rgba(20, 18, 14, 215); border: 1px solid rgba(255, 167, 38, 100); } "
    "QLabel { font-family: \"Liberation Sans\"; font-size: 12px; font-weight: bold; color: #DADABC; "
    "background: transparent; } "
    "QLabel#settingsTitle { font-size: 16px; font-variant: small-caps; } "
    "QComboBox { font-family: \"Liberation Sans\"; font-size: 12px; font-weight: bold; color: #DADABC; "
    "background-color: rgba(40, 40, 40, 200); border: 1px solid rgba(100, 100, 100, 150); padding: 2px 6px; "
    "min-height: 20px; } "
    "QComboBox:focus, QComboBox:hover { border: 1px solid #FFA726; } "
    "QComboBox::drop-down { border: none; width: 18px; } "
    "QComboBox::down-arrow { image: none; width: 0px; height: 0px; } "
    "QComboBox QAbstractItemView { background-color: #2A2A2A; color: #DADABC; "
    "selection-background-color: #4A4A4A; border: 1px solid #555; font-size: 12px; } "
    "QCheckBox { font-family: \"Liberation Sans\"; font-size: 12px; font-weight: bold; color: #DADABC; "
    "background: transparent; spacing: 8px; } "
    "QCheckBox:focus { color: #FFFFFF; } "
    "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid #888; } "
    "QCheckBox::indicator:unchecked { background: #3A3A3A; } "
    "QCheckBox::indicator:checked { background: #8ED838; } "
    "QPushButton { font-family: \"Liberation Sans\"; font-size: 12px; font-weight: bold; color: #DADABC; "
    "background-color: rgba(60, 55, 40, 220); border: 1px solid rgba(160, 140, 90, 160); padding: 4px 14px; "
    "min-height: 18px; } "
    "QPushButton:hover { background-color: rgba(90, 80, 55, 230); } "
    "QPushButton:pressed { background-color: rgba(40, 35, 25, 230); } "
    "QPushButton:focus { border: 1px solid #FFA726; } "
    "QPushButton:disabled { color: #7A7A70; border: 1px solid rgba(100, 100, 100, 120); }";

// fillLibraries elides paths to 50 px less than this width.
constexpr int CHOICE_WIDTH = 220;

// A drop-down whose arrow is a triangle in the text colour: style sheets can
// only draw it from an image.
class TChoiceBox : public QComboBox
{
public:
    using QComboBox::QComboBox;

protected:
    // The style sheet gives the arrow a zero-size image, so this paints it after the base: a
    // filled triangle 9 px wide and 5 px high, 11 px from the right edge and 1 px below the
    // middle, in the labels' colour.
    void paintEvent(QPaintEvent* event) override
    {
        QComboBox::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xDA, 0xDA, 0xBC));
        const QPointF centre(width() - 11.0, height() / 2.0 + 1.0);
        painter.drawPolygon(
            QPolygonF{centre + QPointF(-4.5, -2.5), centre + QPointF(4.5, -2.5), centre + QPointF(0, 2.5)});
    }
};

} // namespace

TSettingsPage::TSettingsPage(std::shared_ptr<shared::TTranslationManager> translationManager, QWidget* parent)
    : QWidget(parent),
      m_pTranslationManager(std::move(translationManager))
{
    setObjectName(QStringLiteral("settingsPage"));
    // Without this a plain QWidget subclass does not paint the style sheet's background and
    // border.
    setAttribute(Qt::WA_StyledBackground);
    // Rules select by object name, so settingsPage and settingsTitle must match the names set on
    // the widgets.
    setStyleSheet(QString::fromLatin1(PAGE_STYLE));

    m_pTitle = new QLabel;
    m_pTitle->setObjectName(QStringLiteral("settingsTitle"));
    m_pBack = new QPushButton;
    m_pBack->setObjectName(QStringLiteral("settingsBack"));
    connect(m_pBack, &QPushButton::clicked, this, &TSettingsPage::backRequested);

    m_pLanguageLabel = new QLabel;
    m_pLanguage = new TChoiceBox;
    m_pLanguage->setFixedWidth(CHOICE_WIDTH);
    for (const shared::TLanguage& language : shared::SUPPORTED_LANGUAGES) {
        // Each item keeps its language code as data; languageChosen sends that code, and
        // selectCurrentLanguage finds the entry by it.
        m_pLanguage->addItem(language.nativeName, language.code);
    }
    m_pLanguageLabel->setBuddy(m_pLanguage);
    connect(m_pLanguage, &QComboBox::activated, this,
            [this](int index) { emit languageChosen(m_pLanguage->itemData(index).toString()); });

    m_pRateLimitLabel = new QLabel;
    m_pRateLimit = new TChoiceBox;
    m_pRateLimit->setFixedWidth(CHOICE_WIDTH);
    m_pRateLimitLabel->setBuddy(m_pRateLimit);
    // Stores the chosen limit; the changed connection below rebuilds the list through
    // fillRateLimits whenever the setting reports a change.
    connect(m_pRateLimit, &QComboBox::activated, this, [this](int index) {
        TDownloadRateLimitSetting::instance().setValue(m_pRateLimit->itemData(index).toLongLong());
    });
    connect(&TDownloadRateLimitSetting::instance(), &TDownloadRateLimitSetting::changed, this,
            &TSettingsPage::fillRateLimits);

    m_pLibraryLabel = new QLabel;
    m_pLibrary = new TChoiceBox;
    m_pLibrary->setObjectName(QStringLiteral("libraryChoice"));
    m_pLibrary->setFixedWidth(CHOICE_WIDTH);
    m_pLibraryLabel->setBuddy(m_pLibrary);
    // Hidden until setLibraries receives a store; hidden widgets take no tab focus either.
    m_pLibraryLabel->hide();
    m_pLibrary->hide();
    connect(m_pLibrary, &QComboBox::activated, this, &TSettingsPage::onLibraryChosen);

    m_pAutoLaunch = new QCheckBox;
    // Set before the toggled connection below, so the initial state is not written back into the
    // setting.
    m_pAutoLaunch->setChecked(TAutoLaunchSetting::instance().value());
    connect(m_pAutoLaunch, &QCheckBox::toggled, this,
            [](bool enabled) { TAutoLaunchSetting::instance().setValue(enabled); });
    connect(&TAutoLaunchSetting::instance(), &TAutoLaunchSetting::changed, m_pAutoLaunch, [this](bool enabled) {
        // The blocker stops toggled, so a change made elsewhere is shown without being stored
        // again; m_pAutoLaunch as context ends the connection when the box goes.
        const QSignalBlocker blocker(m_pAutoLaunch);
        m_pAutoLaunch->setChecked(enabled);
    });

    m_pPauseAll = new QPushButton;
    m_pPauseAll->setObjectName(QStringLiteral("pauseAll"));
    // Stays disabled until setDownloadsRunning(true).
    m_pPauseAll->setEnabled(false);
    connect(m_pPauseAll, &QPushButton::clicked, this, &TSettingsPage::pauseAllRequested);
    m_pReportProblem = new QPushButton;
    m_pReportProblem->setObjectName(QStringLiteral("reportProblem"));
    connect(m_pReportProblem, &QPushButton::clicked, this, &TSettingsPage::problemReportRequested);

    auto* header = new QHBoxLayout;
    header->addWidget(m_pTitle, 1);
    header->addWidget(m_pBack, 0, Qt::AlignTop);

    auto* form = new QGridLayout;
    form->setHorizontalSpacing(16);
    form->setVerticalSpacing(10);
    form->setColumnStretch(0, 1);
    form->addWidget(m_pLanguageLabel, 0, 0);
    form->addWidget(m_pLanguage, 0, 1);
    form->addWidget(m_pRateLimitLabel, 1, 0);
    form->addWidget(m_pRateLimit, 1, 1);
    form->addWidget(m_pAutoLaunch, 2, 0, 1, 2);
    form->addWidget(m_pLibraryLabel, 3, 0);
    form->addWidget(m_pLibrary, 3, 1);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    actions->addWidget(m_pPauseAll);
    actions->addWidget(m_pReportProblem);
    actions->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 14, 28, 14);
    layout->setSpacing(12);
    layout->addLayout(header);
    layout->addLayout(form);
    layout->addLayout(actions);
    layout->addStretch();

    // Buttons take the focus from the keyboard only, as the window's do.
    for (QPushButton* button : {m_pBack, m_pPauseAll, m_pReportProblem}) {
        button->setFocusPolicy(Qt::TabFocus);
    }
    const QList<QWidget*> order = focusOrder();
    // Chains each widget to the next in the order focusOrder gives.
    for (int index = 1; index < order.size(); ++index) {
        setTabOrder(order[index - 1], order[index]);
    }
    // Sets every text and fills the lists, so it needs every widget created above.
    retranslate();
}

QList<QWidget*> TSettingsPage::focusOrder() const
{
    return {m_pLanguage, m_pRateLimit, m_pAutoLaunch, m_pLibrary, m_pPauseAll, m_pReportProblem, m_pBack};
}

void TSettingsPage::retranslate()
{
    m_pTitle->setText(qtTrId("launcher.settings.title"));
    m_pBack->setText(qtTrId("launcher.settings.back"));
    m_pLanguageLabel->setText(qtTrId("launcher.settings.language"));
    m_pRateLimitLabel->setText(qtTrId("launcher.ratelimit.menu"));
    m_pAutoLaunch->setText(qtTrId("launcher.settings.auto_launch_after_update"));
    m_pLibraryLabel->setText(qtTrId("launcher.settings.library"));
    // The library list's last entry has translated text, so the list is rebuilt here.
    fillLibraries();
    m_pPauseAll->setText(qtTrId("launcher.settings.pause_all"));
    m_pReportProblem->setText(qtTrId("launcher.settings.report_problem"));
    m_pReportProblem->setToolTip(qtTrId("launcher.settings.report_problem_description"));
    m_pReportProblem->setAccessibleDescription(qtTrId("launcher.settings.report_problem_description"));
    // Labels name their choices for screen readers, as their buddies.
    m_pLanguage->setAccessibleName(m_pLanguageLabel->text());
    m_pRateLimit->setAccessibleName(m_pRateLimitLabel->text());
    fillRateLimits();
    selectCurrentLanguage();
}

void TSettingsPage::setDownloadsRunning(bool running)
{
    m_pPauseAll->setEnabled(running);
}

void TSettingsPage::fillRateLimits()
{
    const QSignalBlocker blocker(m_pRateLimit);
    m_pRateLimit->clear();
    const qint64 current = TDownloadRateLimitSetting::instance().value();
    for (const qint64 value : TDownloadRateLimitSetting::choices()) {
        m_pRateLimit->addItem(TDownloadRateLimitSetting::text(value), value);
    }
    // A stored value that is not among the choices makes findData return -1, which selects the
    // first entry.
    m_pRateLimit->setCurrentIndex(std::max(0, m_pRateLimit->findData(current)));
}

void TSettingsPage::selectCurrentLanguage()
{
    const QString current = m_pTranslationManager ? m_pTranslationManager->currentLanguage()
                                                  : shared::TTranslationManager::DEFAULT_LANGUAGE;
    const QSignalBlocker blocker(m_pLanguage);
    m_pLanguage->setCurrentIndex(std::max(0, m_pLanguage->findData(current)));
}

void TSettingsPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape is consumed here; other keys go on to QWidget.
        emit backRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TSettingsPage::setLibraries(std::shared_ptr<TPackageLibraries> libraries)
{
    m_pLibraries = std::move(libraries);
    // A null store hides the chooser again, and fillLibraries then leaves the items as they are.
    m_pLibraryLabel->setVisible(m_pLibraries != nullptr);
    m_pLibrary->setVisible(m_pLibraries != nullptr);
    fillLibraries();
}

void TSettingsPage::fillLibraries()
{
    if (!m_pLibraries) {
        return;
    }
    const QSignalBlocker blocker(m_pLibrary);
    m_pLibrary->clear();
    // The stored choice is read first and reselected by path after the rebuild; if it is not
    // listed, index 0 is taken.
    const QString chosen = m_pLibraries->installLibrary();
    for (const QString& library : m_pLibraries->libraries()) {
        // A path is long: shortened in the middle, where it says least, and whole in the tooltip.
        const QString path = QDir::toNativeSeparators(library);
        // The item's data keeps the path as given; only the shown text is native and elided.
        m_pLibrary->addItem(m_pLibrary->fontMetrics().elidedText(path, Qt::ElideMiddle, CHOICE_WIDTH - 50), library);
        m_pLibrary->setItemData(m_pLibrary->count() - 1, path, Qt::ToolTipRole);
    }
    // The last entry adds a folder to the list (and chooses it).
    m_pLibrary->addItem(qtTrId("launcher.settings.add_library"), QString());
    const int index = m_pLibrary->findData(chosen);
    m_pLibrary->setCurrentIndex(index < 0 ? 0 : index);
}

void TSettingsPage::onLibraryChosen(int index)
{
    if (!m_pLibraries) {
        return;
    }
    const QString library = m_pLibrary->itemData(index).toString();
    const auto choose = [this](const QString& folder) {
        try {
            m_pLibraries->setInstallLibrary(folder);
        } catch (const std::runtime_error& error) {
            // A failed save is logged, and the list is refilled anyway to show what the store
            // holds.
            qCWarning(lcUi) << "The library choice could not be saved:" << error.what();
        }
        fillLibraries();
    };
    if (!library.isEmpty()) {
        choose(library);
        return;
    }
    // open() does not block, and WA_DeleteOnClose frees the dialog after either outcome.
    auto* dialog = new QFileDialog(this, qtTrId("launcher.settings.add_library"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // A selected folder takes the same path as a listed library.
    connect(dialog, &QFileDialog::fileSelected, this, choose);
    // On cancel the list is refilled, so the add entry no longer appears chosen.
    connect(dialog, &QFileDialog::rejected, this, &TSettingsPage::fillLibraries);
    dialog->open();
}

} // namespace korvane::launcher
