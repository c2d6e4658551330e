/*
 * Builds the launcher's main window. It holds a one-row scrolling grid of package items, a hint
 * box with three overlapping tiles, and a bottom band of logo, social links, settings, language,
 * about and version. The constructor assembles everything in a set order, then places the window
 * and connects the installation manager. setHints later swaps a fixed-size spacer for the tile row
 * only when all three tiles got a hint. Package items report their requests through signals that
 * the window forwards to the installation manager or to the shared rate-limit setting. The
 * window's position is saved on close and read back at start.
 */
#include "ui/launchermainwindow.h"

#include "configuration/launcherfilesystemhelper.h"
#include "configuration/launcherusersettings.h"
#include "configuration/launcherversion.h"
#include "configuration/packagelibraries.h"
#include "installation/diskspaceestimate.h"
#include "installation/installationmanager.h"
#include "shared/randomhints.h"
#include "shared/translationmanager.h"
#include "ui/accessibletexts.h"
#include "ui/clientpackagelayoutitem.h"
#include "ui/contextpushbutton.h"
#include "ui/downloadratelimitsetting.h"
#include "ui/focusring.h"
#include "ui/hinttile.h"
#include "ui/keyboardlink.h"
#include "ui/launcherstyle.h"
#include "ui/problemreport.h"
#include "ui/settingspage.h"
#include "ui/uilog.h"
#include "ui/weblinks.h"
#include "ui/windowplacement.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace korvane::launcher {

namespace {

const QString WINDOW_TITLE = QStringLiteral("Korvane Online");
const QString MAKER_SITE = QStringLiteral("https://www.halvrin.com/");
const QString LGPL_ADDRESS = QStringLiteral("https://www.gnu.org/licenses/lgpl-3.0.html");
const QString QT_SOURCE_ADDRESS = QStringLiteral("https://code.qt.io/cgit/qt/qtbase.git/");
constexpr int FIRST_COPYRIGHT_YEAR = 2002;
// The count must match the three categories of hintTileIndex and the three-element arrays built in
// setHints.
constexpr int HINT_TILE_COUNT = 3;
constexpr int HINT_GROUP_BORDER = 5;

// Only the image's lower 450 pixels form a fixed bottom band; the part above stretches as the
// window's height changes.
const char* const WINDOW_STYLE =
    "QMainWindow { border-image: url(:/images/launcher/BackgroundImage.jpg) 0 0 450 0; "
    "border-top: 0px transparent; border-left: 0px transparent; border-bottom: 450px transparent; "
    "border-right: 0px transparent; }";

const char* const VERSION_STYLE = "QLabel { font-family: \"Liberation Sans\"; font-variant: small-caps; "
                                  "font-size: 11px; font-weight: bold; color: #DADABC; }";

const char* const LANGUAGE_STYLE =
    "QComboBox { font-size: 11px; font-weight: bold; color: #DADABC; background-color: rgba(40, 40, 40, 180); "
    "border: 1px solid rgba(100, 100, 100, 150); padding: 2px 4px; } "
    "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; border: none; "
    "background: transparent; width: 16px; } "
    "QComboBox::down-arrow { image: url(:/images/launcher/dropdown-arrow.png); width: 10px; height: 6px; } "
    "QComboBox::down-arrow:on { top: 1px; } "
    "QComboBox QAbstractItemView { background-color: #2A2A2A; color: #DADABC; "
    "selection-background-color: #4A4A4A; border: 1px solid #555; font-size: 11px; }";

// Every %1 takes HINT_GROUP_BORDER, so the image slices and the border widths are all 5 px.
const char* const HINT_GROUP_STYLE =
    "QGroupBox { border-image: url(:/images/launcher/hint-background.png) %1 %1 0 %1 repeat; "
    "border-top: %1px transparent; border-left: %1px transparent; border-bottom: %1px transparent; "
    "border-right: %1px transparent; background-attachment: fixed; font-family: \"Liberation Sans\"; "
    "font-variant: small-caps; font-size: 11px; font-weight: bold; color: #DADABC; } "
    "QGroupBox::title { color: #DADABC; margin-top: 2px transparent; background-color: transparent; }";

const char* const PACKAGE_SCROLL_STYLE =
    "QScrollArea#packageScrollArea, QWidget#packageGrid { background: transparent; } ";

// One entry per social link: the image resource, the address used as the link, the translation id
// of the tooltip and accessible name, and the label's object name.
struct TSocialLink
{
    const char* image;
    const char* address;
    const char* tooltipId;
    const char* objectName;
};

const TSocialLink SOCIAL_LINKS[] = {
    {":/images/launcher/Discord.png", "https://discord.gg/korvane", "launcher.social.discord", "socialLink_discord"},
    {":/images/launcher/YouTube.png", "https://www.youtube.com/@KorvaneOnline", "launcher.social.youtube",
     "socialLink_youtube"},
    {":/images/launcher/Facebook.png", "https://www.facebook.com/KorvaneOnline", "launcher.social.facebook",
     "socialLink_facebook"},
    {":/images/launcher/Twitter.png", "https://twitter.com/KorvaneOnline", "launcher.social.twitter",
     "socialLink_twitter"},
    {":/images/launcher/Instagram.png", "https://www.instagram.com/korvaneonline", "launcher.social.instagram",
     "socialLink_instagram"},
};

// Keeps the package view exactly one row tall, all rows alike, as the items
// grow or shrink (a maintenance page with more lines, a language with longer
// words): a taller item must not be cut off at the view's bottom.
class TPackageRowHeight : public QObject
{
public:
    // Parenting to the scroll area deletes this follower together with the area.
    TPackageRowHeight(QScrollArea* area, QGridLayout* grid, int rows)
        : QObject(area),
          m_pArea(area),
          m_pGrid(grid),
          m_rows(rows)
    { }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The grid container gets a layout request whenever its layout's hints change. That is
        // when the row height is measured again.
        if (event->type() == QEvent::LayoutRequest) {
            apply();
        }
        return QObject::eventFilter(watched, event);
    }

    void apply()
    {
        int tallest = 0;
        for (int index = 0; index < m_pGrid->count(); ++index) {
            QLayoutItem* item = m_pGrid->itemAt(index);
            // Before the first layout pass an item has no geometry, so its size hint's width
            // stands in for the height-for-width query.
            const int width = item->geometry().width() > 0 ? item->geometry().width() : item->sizeHint().width();
            tallest =
                std::max(tallest, item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height());
        }
        // Only real changes: each one asks for another layout pass.
        for (int row = 0; row < m_rows; ++row) {
            if (m_pGrid->rowMinimumHeight(row) != tallest) {
                m_pGrid->setRowMinimumHeight(row, tallest);
            }
        }
        // With no rows (no packages) the area takes the container's own hint height instead of the
        // tallest item's.
        const int height = m_rows > 0 ? tallest : m_pArea->widget()->sizeHint().height();
        if (m_pArea->minimumHeight() != height || m_pArea->maximumHeight() != height) {
            m_pArea->setFixedHeight(height);
            // The window follows, within its limits, once the layouts know the new height.
            QTimer::singleShot(0, m_pArea, [area = m_pArea] {
                QWidget* window = area->window();
                const int wanted =
                    std::clamp(window->sizeHint().height(), window->minimumHeight(), window->maximumHeight());
                if (wanted != window->height()) {
                    window->resize(window->width(), wanted);
                }
            });
        }
        // One page is one row plus spacing, and a line step is a quarter of that. A tallest item
        // of 200 with spacing 8 gives 208 and 52.
        const int step = tallest + m_pGrid->verticalSpacing();
        m_pArea->verticalScrollBar()->setSingleStep(step / 4);
        m_pArea->verticalScrollBar()->setPageStep(step);
    }

private:
    QScrollArea* m_pArea;
    QGridLayout* m_pGrid;
    int m_rows;
};

// Maps a hint's category to a tile index. Any other category gives -1, and callers skip that hint.
int hintTileIndex(const QString& category)
{
    if (category == QLatin1String("cat1")) {
        return 0;
    }
    if (category == QLatin1String("cat2")) {
        return 1;
    }
    if (category == QLatin1String("cat3")) {
        return 2;
    }
    return -1;
}

} // namespace

TLauncherMainWindow::TLauncherMainWindow(const std::vector<std::shared_ptr<TPackage>>& packages,
                                         TInstallationManager& installationManager, bool showPackageNames,
                                         const std::shared_ptr<QNetworkAccessManager>& networkAccessManager,
                                         const std::shared_ptr<shared::TDownloadPool>& downloadPool,
                                         const std::shared_ptr<TCloudflareCdnTrace>& cdnTrace,
                                         const std::shared_ptr<TLauncherConfigurationReader>& configuration,
                                         const std::shared_ptr<TLauncherFilesystemHelper>& filesystem,
                                         const std::shared_ptr<shared::TTranslationManager>& translationManager)
    : m_packages(packages),
      m_showPackageNames(showPackageNames),
      m_pNetworkAccessManager(networkAccessManager),
      m_pDownloadPool(downloadPool),
      m_pCdnTrace(cdnTrace),
      m_pConfiguration(configuration),
      m_pLauncherFilesystemHelper(filesystem),
      m_pTranslationManager(translationManager)
{
    setWindowTitle(WINDOW_TITLE);
    // No maximise button; the width is fixed, and the height moves only between the two limits.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedWidth(WINDOW_WIDTH);
    setMinimumHeight(MINIMUM_HEIGHT);
    setMaximumHeight(MAXIMUM_HEIGHT);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding);
    setStyleSheet(styleForScreen(QString::fromLatin1(WINDOW_STYLE), this));
    m_automaticStartTimer.setSingleShot(true);
    connect(&m_automaticStartTimer, &QTimer::timeout, this, &TLauncherMainWindow::startClientAutomatically);
    m_pProblemReporter = new TProblemReporter(m_pLauncherFilesystemHelper, this);
    connect(m_pProblemReporter, &TProblemReporter::reportFailed, this, &TLauncherMainWindow::onProblemReportFailed);

    QWidget* packageGrid = createPackageGrid(packages, showPackageNames);
    QHBoxLayout* topBar = createTopBar();
    QHBoxLayout* socialBar = createSocialBar();
    // The spacer keeps the place of the tile row, which is hidden until setHints fills all three
    // tiles.
    m_pHintSpacer = new QSpacerItem(700, 84, QSizePolicy::Minimum, QSizePolicy::Minimum);
    createUpcomingMaintenanceBanner();
    createHintGroupBox();

    auto* central = new QWidget;
    central->setObjectName(QStringLiteral("centralWidget"));
    m_pMainLayout = new QVBoxLayout(central);
    m_pMainLayout->setContentsMargins(0, 0, 0, 0);
    m_pMainLayout->setSpacing(0);
    m_pMainLayout->addWidget(m_pUpcomingMaintenanceBanner);
    m_pMainLayout->addSpacing(11);
    m_pMainLayout->addWidget(createPages(packageGrid), 1);
    // With no packages, a 300 px gap fills the space the grid would take, and the connection error
    // is shown further down.
    if (packages.empty()) {
        m_pMainLayout->addSpacing(300);
    }
    m_pMainLayout->addSpacing(6);
    m_pMainLayout->addItem(m_pHintSpacer);
    // The layout owns the spacer only while it sits in it. This flag tells the destructor and
    // setHints which side owns it.
    m_hintSpacerInLayout = true;
    m_pMainLayout->addWidget(m_pHintGroupBox, 0, Qt::AlignHCenter);

    // The bottom band of the hint box: the maker's logo on the left, the social
    // links in the middle, language, about and version on the right.
    auto* band = new QGridLayout;
    band->setContentsMargins(6, 0, 6, 0);
    band->addWidget(createMakerLabel(), 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    // All three parts share cell (0, 0) and differ only in alignment. The logo sits left, the
    // social links in the centre and the top bar right, all in one row.
    band->addLayout(socialBar, 0, 0, Qt::AlignHCenter | Qt::AlignVCenter);
    band->addLayout(topBar, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    auto* hintLayout = static_cast<QVBoxLayout*>(m_pHintGroupBox->layout());
    hintLayout->addSpacing(8);
    hintLayout->addLayout(band);
    hintLayout->addSpacing(8);
    setCentralWidget(central);
    // The ring is created after the central widget, so it starts above it, and it raises itself
    // each time it is placed.
    m_pFocusRing = new TFocusRing(this);
    arrangeTabOrder();

    if (packages.empty()) {
        showConnectionErrorMessage();
    }

    placeWindow();
    setInstallationManager(installationManager);
}

TLauncherMainWindow::~TLauncherMainWindow()
{
    // After setHints has taken the spacer out of the layout, no layout owns it, so it is freed
    // here.
    if (!m_hintSpacerInLayout) {
        delete m_pHintSpacer;
    }
}

void TLauncherMainWindow::setInstallationManager(TInstallationManager& installationManager)
{
    if (m_pInstallationManager) {
        // All connections from the old manager to this window are dropped, so calling this again
        // never runs a slot twice.
        disconnect(m_pInstallationManager, nullptr, this, nullptr);
    }
    m_pInstallationManager = &installationManager;
    connect(&installationManager, &TInstallationManager::installationOrUpdateStarted, this,
            &TLauncherMainWindow::onInstallationOrUpdateStarted);
    connect(&installationManager, &TInstallationManager::installationOrUpdateFinished, this,
            &TLauncherMainWindow::onInstallationOrUpdateFinished);
    if (m_pSettingsPage) {
        // The settings page may not exist yet; when it does, it gets the new manager's libraries.
        m_pSettingsPage->setLibraries(std::make_shared<TPackageLibraries>(installationManager.libraries()));
    }
    connectPreloads(installationManager);
}

void TLauncherMainWindow::placeWindow()
{
    // As tall as the content asks, within the window's limits: adjustSize()
    // would also cap it at two thirds of the screen, which squashes the rows
    // on a small screen scaled to 150 % or 200 %.
    resize(WINDOW_WIDTH, std::clamp(sizeHint().height(), MINIMUM_HEIGHT, MAXIMUM_HEIGHT));
    const QPoint saved = shared::openLauncherUserSettings()->value(QString(SETTING_WINDOW_POSITION)).toPoint();
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        areas.append(screen->availableGeometry());
    }
    // Without a screen of its own the window uses the primary screen. With neither, the target
    // area is the window's own size at the origin.
    const QScreen* target = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect targetArea = target ? target->availableGeometry() : QRect(QPoint(0, 0), size());
    // The frame size is passed so that window decorations count when the position is checked
    // against the screen areas.
    move(initialWindowPosition(saved, frameGeometry().size(), areas, targetArea));
}

QWidget* TLauncherMainWindow::createPackageGrid(const std::vector<std::shared_ptr<TPackage>>& packages,
                                                bool showPackageNames)
{
    auto* container = new QWidget;
    container->setObjectName(QStringLiteral("packageGrid"));
    auto* row = new QHBoxLayout(container);
    row->setContentsMargins(0, 0, 0, 0);
    m_pPackageGrid = new QGridLayout;
    m_pPackageGrid->setContentsMargins(0, 0, 0, 0);
    m_pPackageGrid->setHorizontalSpacing(0);
    row->addStretch(1);
    // Stretch factors of 1, 2 and 1 centre the grid and give it half of any extra width.
    row->addLayout(m_pPackageGrid, 2);
    row->addStretch(1);

    int gridRow = 0;
    int column = 0;
    for (const std::shared_ptr<TPackage>& package : packages) {
        auto* item = new TClientPackageLayoutItem(package, showPackageNames);
        const auto previous = m_packageItems.find(package->packageIdentifier());
        // With a duplicate identifier, the earlier item stays in the grid and stays connected, but
        // the map only reaches the later one.
        if (previous != m_packageItems.end()) {
            qCWarning(lcUi) << "Two packages share the identifier" << package->packageIdentifier()
                            << "; the later one replaces the earlier in the window's map";
        }
        m_packageItems[package->packageIdentifier()] = item;
        // The query answers -1 while there is no manager or the package directory cannot be used.
        // Otherwise it returns the free bytes of the drive that holds that directory.
        item->setFreeSpaceQuery([this, package]() -> qint64 {
            if (!m_pInstallationManager || !m_pInstallationManager->isPackageDirectoryUsable(package)) {
                return -1;
            }
            return TDriveSpace::availableBytes(m_pInstallationManager->getPackageDirectory(package).absolutePath());
        });
        m_pPackageGrid->addLayout(item, gridRow, column);
        // Items fill rows from left to right. At two per row, five packages end at gridRow 2 and
        // column 1, so three rows are passed on.
        if (++column == ITEMS_PER_ROW) {
            column = 0;
            ++gridRow;
        }
        connect(item, &TClientPackageLayoutItem::buttonClicked, this, &TLauncherMainWindow::clientPackageButtonClicked);
        connect(item, &TClientPackageLayoutItem::verifyButtonClicked, this, &TLauncherMainWindow::forwardVerifyRequest);
        connect(item, &TClientPackageLayoutItem::uninstallButtonClicked, this,
                &TLauncherMainWindow::clientPackageUninstallButtonClicked);
        connect(item, &TClientPackageLayoutItem::moveRequested, this, &TLauncherMainWindow::onMoveRequested);
        connect(item, &TClientPackageLayoutItem::pauseRequested, this, [this](const std::shared_ptr<TPackage>& paused) {
            if (m_pInstallationManager) {
                m_pInstallationManager->pauseInstallation(paused);
            }
        });
        connect(item, &TClientPackageLayoutItem::downloadRateLimitChosen, this,
                [](qint64 bytesPerSecond) { TDownloadRateLimitSetting::instance().setValue(bytesPerSecond); });
    }
    // A partly filled last row counts as a whole row.
    return wrapInScrollArea(container, gridRow + (column > 0 ? 1 : 0));
}

QWidget* TLauncherMainWindow::wrapInScrollArea(QWidget* grid, int rows)
{
    // More than one row of items does not fit the window's height: the grid
    // shows one row and scrolls by rows.
    m_pPackageScrollArea = new QScrollArea;
    m_pPackageScrollArea->setObjectName(QStringLiteral("packageScrollArea"));
    m_pPackageScrollArea->setFrameShape(QFrame::NoFrame);
    m_pPackageScrollArea->setWidgetResizable(true);
    m_pPackageScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The choice is made once from the row count: always shown or always hidden, never shown as
    // needed.
    m_pPackageScrollArea->setVerticalScrollBarPolicy(rows > 1 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_pPackageScrollArea->setStyleSheet(styleForScreen(
        QString::fromLatin1(PACKAGE_SCROLL_STYLE) + QString::fromLatin1(VERTICAL_SCROLL_BAR_STYLE), this));
    m_pPackageScrollArea->setWidget(grid);
    m_pPackageScrollArea->viewport()->setAutoFillBackground(false);
    grid->setAutoFillBackground(false);
    auto* follower = new TPackageRowHeight(m_pPackageScrollArea, m_pPackageGrid, rows);
    // apply runs once right away, so the height is set before any layout request arrives.
    grid->installEventFilter(follower);
    follower->apply();
    return m_pPackageScrollArea;
}

QHBoxLayout* TLauncherMainWindow::createTopBar()
{
    auto* bar = new QHBoxLayout;
    bar->setSpacing(6);
    bar->addStretch();
    bar->addWidget(createSettingsButton());
    m_pLanguageDropdown = createLanguageDropdown();
    bar->addWidget(m_pLanguageDropdown);
    QLabel* about = createLinkedLabel(QStringLiteral(":/images/launcher/icircle.png"), QStringLiteral("about"),
                                      qtTrId("launcher.mainwindow.about"));
    about->setObjectName(QStringLiteral("aboutLink"));
    accessibletexts::setTextIds(about, "launcher.mainwindow.about", "launcher.accessible.about_description");
    connect(about, &QLabel::linkActivated, this, &TLauncherMainWindow::onAboutDialogRequested);
    bar->addWidget(about);
    bar->addWidget(createVersionLabel());
    return bar;
}

QHBoxLayout* TLauncherMainWindow::createSocialBar()
{
    auto* bar = new QHBoxLayout;
    bar->setSpacing(8);
    bar->addStretch();
    for (const TSocialLink& social : SOCIAL_LINKS) {
        QLabel* label = createLinkedLabel(QString::fromLatin1(social.image), QString::fromLatin1(social.address),
                                          qtTrId(social.tooltipId));
        label->setObjectName(QString::fromLatin1(social.objectName));
        accessibletexts::setTextIds(label, social.tooltipId, "launcher.accessible.opens_browser");
        // The label is the connection's context, so the connection ends when the label is deleted.
        connect(label, &QLabel::linkActivated, label, [](const QString& link) { weblinks::openWebUrl(QUrl(link)); });
        bar->addWidget(label);
    }
    bar->addStretch();
    return bar;
}

QLabel* TLauncherMainWindow::createLinkedLabel(const QString& imagePath, const QString& link, const QString& tooltip)
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::RichText);
    label->setText(weblinks::linkedImageHtml(link, imagePath));
    label->setToolTip(tooltip);
    // Links go through linkActivated, so only web addresses reach the browser.
    label->setOpenExternalLinks(false);
    // The mouse alone works the anchor; Tab and Enter are handled by TKeyboardLink.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    TKeyboardLink::install(label, link);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

QLabel* TLauncherMainWindow::createMakerLabel()
{
    auto* label = new QLabel;
    label->setText(weblinks::linkedImageHtml(MAKER_SITE, QStringLiteral(":/images/launcher/HalvrinLogo.png")));
    label->setToolTip(MAKER_SITE);
    weblinks::openLinksInBrowser(label);
    TKeyboardLink::install(label, MAKER_SITE);
    label->setObjectName(QStringLiteral("makerLink"));
    accessibletexts::setTextIds(label, "launcher.accessible.maker_name", "launcher.accessible.opens_browser", QString(),
                                false);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

QLabel* TLauncherMainWindow::createVersionLabel()
{
    auto* label = new QLabel(QStringLiteral("v") + LAUNCHER_VERSION);
    label->setStyleSheet(QString::fromLatin1(VERSION_STYLE));
    return label;
}

QComboBox* TLauncherMainWindow::createLanguageDropdown()
{
    auto* dropdown = new QComboBox;
    dropdown->setFixedSize(130, 22);
    for (const shared::TLanguage& language : shared::SUPPORTED_LANGUAGES) {
        dropdown->addItem(language.nativeName, language.code);
    }
    // Without a translation manager the dropdown shows English as current.
    const QString current = m_pTranslationManager ? m_pTranslationManager->currentLanguage() : QStringLiteral("en");
    // A language code not in the list gives -1 from findData, which becomes the first entry.
    dropdown->setCurrentIndex(std::max(0, dropdown->findData(current)));
    dropdown->setStyleSheet(QString::fromLatin1(LANGUAGE_STYLE));
    // Only the user's picks count, not the index set above.
    connect(dropdown, &QComboBox::activated, this, &TLauncherMainWindow::onLanguageChosen);
    return dropdown;
}

void TLauncherMainWindow::onLanguageChosen(int index)
{
    // Each item's data holds the language code that was stored when the dropdown was built.
    chooseLanguage(m_pLanguageDropdown->itemData(index).toString());
}

void TLauncherMainWindow::onAboutDialogRequested(const QString& /*link*/)
{
    QMessageBox box(this);
    box.setWindowTitle(qtTrId("launcher.about.title"));
    box.setIcon(QMessageBox::Information);
    box.setTextFormat(Qt::RichText);
    box.setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The text takes its placeholders in this order: the first year, the current year, the LGPL
    // address twice, then the Qt source address twice.
    box.setText(qtTrId("launcher.about.text")
                    .arg(FIRST_COPYRIGHT_YEAR)
                    .arg(QDate::currentDate().year())
                    .arg(LGPL_ADDRESS, LGPL_ADDRESS, QT_SOURCE_ADDRESS, QT_SOURCE_ADDRESS));
    box.exec();
}

void TLauncherMainWindow::createHintGroupBox()
{
    m_pHintGroupBox = new QGroupBox;
    m_pHintGroupBox->setTitle(QString());
    m_pHintGroupBox->setAlignment(Qt::AlignHCenter);
    m_pHintGroupBox->setMinimumWidth(780);
    m_pHintGroupBox->setMaximumWidth(790);
    m_pHintGroupBox->setStyleSheet(styleForScreen(QString::fromLatin1(HINT_GROUP_STYLE).arg(HINT_GROUP_BORDER), this));
    auto* layout = new QVBoxLayout(m_pHintGroupBox);
    layout->setSpacing(0);

    // The tiles overlap by half their height, so their slanted sides meet.
    const std::shared_ptr<TLauncherSettings> settings = m_pLauncherFilesystemHelper->launcherSettings();
    // The overlap is 40 px, so the row is 3 * 276 - 2 * 40 = 748 px wide, with tiles at x = 0, 236
    // and 472.
    const int overlap = THintTile::HEIGHT / 2;
    m_pHintRow = new QWidget;
    m_pHintRow->setFixedSize(HINT_TILE_COUNT * THintTile::WIDTH - (HINT_TILE_COUNT - 1) * overlap, THintTile::HEIGHT);
    const THintTile::EPosition positions[HINT_TILE_COUNT] = {THintTile::EPosition::First, THintTile::EPosition::Middle,
                                                             THintTile::EPosition::Last};
    for (int index = 0; index < HINT_TILE_COUNT; ++index) {
        m_hintTiles[index] = new THintTile(positions[index], m_pDownloadPool, settings->retries(),
                                           settings->configurationTransportTimeOut(), m_pHintRow);
        m_hintTiles[index]->move(index * (THintTile::WIDTH - overlap), 0);
        m_hintTiles[index]->applyMask();
    }
    // The row is hidden and not yet in any layout; setHints inserts it the first time it gets
    // hints.
    m_pHintRow->hide();
}

bool TLauncherMainWindow::hintSpacerInLayout() const
{
    return m_hintSpacerInLayout;
}

void TLauncherMainWindow::setHints(const std::vector<shared::THint>& hints)
{
    // The box stays hidden while tiles and the spacer change, and it is shown again at the end.
    m_pHintGroupBox->hide();
    if (!hints.empty()) {
        auto* layout = static_cast<QVBoxLayout*>(m_pHintGroupBox->layout());
        // The row is inserted only once; later calls find it already in the layout.
        if (layout->indexOf(m_pHintRow) < 0) {
            layout->insertWidget(0, m_pHintRow, 0, Qt::AlignHCenter);
        }
        layout->setContentsMargins(0, 0, 0, 0);
        m_pHintRow->show();

        // One hint per tile: the first of its category, in feed order, that may
        // be shown now.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        bool filled[HINT_TILE_COUNT] = {false, false, false};
        for (const shared::THint& hint : hints) {
            const int index = hintTileIndex(hint.category());
            // A hint is skipped when its category is unknown, when its tile already has a hint, or
            // when canHintBeShown rejects it at the current UTC time.
            if (index < 0 || filled[index] || !shared::canHintBeShown(hint, now)) {
                continue;
            }
            m_hintTiles[index]->showHint(hint);
            m_hintTiles[index]->applyMask();
            filled[index] = true;
        }
        // Only a full set replaces the spacer with the row. A partial set hides the row again and
        // puts the spacer back just before the group box. An empty list leaves both as they were.
        const bool allFilled = filled[0] && filled[1] && filled[2];
        if (allFilled && m_hintSpacerInLayout) {
            // removeItem gives the spacer back to the window, and the destructor then deletes it.
            m_pMainLayout->removeItem(m_pHintSpacer);
            m_hintSpacerInLayout = false;
        } else if (!allFilled) {
            m_pHintRow->hide();
            if (!m_hintSpacerInLayout) {
                m_pMainLayout->insertItem(m_pMainLayout->indexOf(m_pHintGroupBox), m_pHintSpacer);
                m_hintSpacerInLayout = true;
            }
        }
    }
    m_pHintGroupBox->show();
    arrangeTabOrder();
}

void TLauncherMainWindow::setHint(const shared::THint& hint)
{
    const int index = hintTileIndex(hint.category());
    // The tile's content is replaced without any time check, and the row's and the spacer's state
    // are left as they are.
    if (index >= 0) {
        m_hintTiles[index]->showHint(hint);
        m_hintTiles[index]->applyMask();
    }
}

void TLauncherMainWindow::closeEvent(QCloseEvent* event)
{
    // A closed window starts nothing, even while the process lives on.
    cancelAutomaticStart();
    // The current position is written to the user settings for placeWindow to read at the next
    // start.
    shared::openLauncherUserSettings()->setValue(QString(SETTING_WINDOW_POSITION), pos());
    TDraggableMainWindow::closeEvent(event);
}

} // namespace korvane::launcher
