/*
 * Builds and drives the widgets for one package: a logo, then a group box whose stacked pages are
 * the normal content (progress bar, action button, name and version labels, the shared auto-launch
 * check box) and a maintenance notice with a countdown. Status changes of the package arrive by
 * signal and redraw the logo, button, version text and check box, while runs, moves and
 * maintenance are reported by calling the public handlers, which swap the button for the progress
 * bar and back. Progress slots from the installation and its downloader write the bar's text and
 * the version label, and the pausing flag overrides that text until the run starts again or
 * finishes. Context menus on the button and the bar turn choices into signals carrying the
 * package; the item itself starts no runs.
 */
#include "ui/clientpackagelayoutitem.h"

#include "configuration/launcherusersettings.h"
#include "configuration/package.h"
#include "configuration/packageconfigurationreader.h"
#include "installation/packagefiledownloader.h"
#include "installation/packageinstallation.h"
#include "ui/autolaunchsetting.h"
#include "ui/contextpushbutton.h"
#include "ui/downloadratelimitsetting.h"
#include "ui/launcherstyle.h"
#include "ui/progresstext.h"
#include "ui/weblinks.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>

namespace korvane::launcher {

// onContextTriggered compares a triggered key against these; a key that matches none of them,
// LIBRARY_ENTRY among them, emits nothing.
const QString TClientPackageLayoutItem::VERIFY_ACTION = QStringLiteral("launcher.action.verify");
const QString TClientPackageLayoutItem::UNINSTALL_ACTION = QStringLiteral("launcher.action.uninstall");
const QString TClientPackageLayoutItem::RESUME_ACTION = QStringLiteral("launcher.action.resume");
const QString TClientPackageLayoutItem::MOVE_ACTION = QStringLiteral("launcher.action.move");
const QString TClientPackageLayoutItem::LIBRARY_ENTRY = QStringLiteral("launcher.action.library");
const QList<qint64> TClientPackageLayoutItem::DOWNLOAD_RATE_PRESETS = TDownloadRateLimitSetting::presets();

namespace {

const QString LOGO_IMAGE = QStringLiteral(":/images/launcher/LauncherLogo_QT.png");
const QString IDLE_BUTTON_IMAGE = QStringLiteral(":/images/launcher/Button_Blue_idle.png");
// Fallback sizes for an image resource that does not load; BUTTON_SIZE also fixes the progress bar
// and the action button.
const QSize LOGO_SIZE(196, 152);
const QSize BUTTON_SIZE(98, 40);
// The countdown ticks once a second while a maintenance end lies ahead.
constexpr int COUNTDOWN_INTERVAL_MS = 1000;
// The margins of the group box's layout, and what its borders (16 px) less its
// negative padding (2 px) and those margins take from its width.
constexpr int GROUP_LAYOUT_MARGIN = 9;
// 2 * (16 - 2 + 9) = 46, so with the fallback logo width of 196 the check box gets at most 150 px.
constexpr int GROUP_BOX_INSET = 2 * (16 - 2 + GROUP_LAYOUT_MARGIN);
// The check box's text shrinks down to the smallest size that still reads well
// (the window's small print); what still does not fit then takes two lines.
constexpr int CHECK_BOX_FONT_SIZE = 13;
// fitCheckBoxText tries 13, 12 and 11 px in turn before it wraps.
constexpr int CHECK_BOX_SMALLEST_FONT_SIZE = 11;

const char* const PROGRESS_BAR_STYLE =
    "QProgressBar { border-image: url(:/images/launcher/ProgressBar_BG.png); font-family: \"Liberation Sans\"; "
    "font-variant: small-caps; font-size: 13px; font-weight: bold; color: #DADABC; text-align: center; "
    "border-top: 2px; border-left: 2px; border-bottom: 2px; border-right: 2px; } "
    "QProgressBar::chunk { border-image: url(:/images/launcher/ProgressBar.png); }";

const char* const LABEL_STYLE =
    "QLabel { font-family: \"Liberation Sans\"; font-variant: small-caps; "
    "font-size: 13px; font-weight: bold; color: #DADABC; qproperty-alignment: AlignCenter; }";

// %1 takes the font size in pixels, filled by fitCheckBoxText for each size it tries.
const char* const CHECK_BOX_STYLE =
    "QCheckBox { font-family: \"Liberation Sans\"; font-variant: small-caps; font-size: %1px; font-weight: bold; "
    "color: #DADABC; } "
    "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid #888; } "
    "QCheckBox::indicator:unchecked { background: #3A3A3A; } "
    "QCheckBox::indicator:checked { background: #8ED838; }";

const char* const GROUP_BOX_STYLE =
    "QGroupBox { border-image: url(:/images/launcher/clientpackage-background.png) 16 16 16 16 repeat repeat; "
    "border-top: 16px transparent; border-left: 16px transparent; border-bottom: 16px transparent; "
    "border-right: 16px transparent; background-attachment: fixed; padding-top: -6px; padding-left: -2px; "
    "padding-bottom: -8px; padding-right: -2px; }";

// %1 is a colour name that picks the idle, hover and pressed images; %2 takes extra declarations
// for the normal-state rule, which updateButtonFromPackageStatus fills with the icon.
const char* const BUTTON_STYLE =
    "QPushButton { border-image: url(:/images/launcher/Button_%1_idle.png) 4 4 4 4 repeat scale; "
    "border-top: 4px transparent; border-left: 4px transparent; border-bottom: 4px transparent; "
    "border-right: 4px transparent; %2} "
    "QPushButton:hover { border-image: url(:/images/launcher/Button_%1_hover.png) 4 4 4 4 repeat scale; "
    "border-top: 4px transparent; border-left: 4px transparent; border-bottom: 4px transparent; "
    "border-right: 4px transparent; } "
    "QPushButton:pressed { border-image: url(:/images/launcher/Button_%1_pressed.png) 4 4 4 4 repeat scale; "
    "border-top: 4px transparent; border-left: 4px transparent; border-bottom: 4px transparent; "
    "border-right: 4px transparent; padding-top: 1px; padding-left: 1px; padding-bottom: -1px; "
    "padding-right: -1px; } "
    "QToolTip { border: 1px solid black; background: #c0c0c0; padding: 1px 1px 1px 1px; "
    "font-family: \"Liberation Sans\"; font-variant: small-caps; font-size: 11px; font-weight: bold; "
    "color: #3F3F3F; }";

// How one package status is drawn: the button's colour, its icon, the text id of its tooltip, and
// whether the button gets the verify, uninstall, move and library entries.
struct TStatusPresentation
{
    const char* colour;
    const char* icon;
    const char* tooltipId;
    bool withContextMenu;
};

// PartiallyInstalled and UpdateAvailable share one look; Unknown, and any value the switch does
// not list, reaches the red error look at the end.
TStatusPresentation presentationOf(EPackageStatus status)
{
    switch (status) {
    case EPackageStatus::NotInstalled:
        return {"Blue", "Download", "launcher.status.click_to_download", false};
    case EPackageStatus::PartiallyInstalled:
    case EPackageStatus::UpdateAvailable:
        return {"Orange", "Update", "launcher.status.update_available", false};
    case EPackageStatus::UpToDate:
        return {"Green", "Play", "launcher.status.ready_to_play", true};
    case EPackageStatus::Unknown:
        break;
    }
    return {"Red", "Error", "launcher.status.error", false};
}

// Fills the %1 of the logo path. Generation 1 wins over any variant; a null manifest, or a variant
// other than 2, 3 or 4, gives QT, so a name is always returned.
QString logoVariant(const TPackageConfigurationReader* manifest)
{
    if (manifest && manifest->clientGeneration() == 1) {
        return QStringLiteral("Classic");
    }
    switch (manifest ? manifest->clientVariant() : 0) {
    case 2:
        return QStringLiteral("Preview");
    case 3:
        return QStringLiteral("Beta");
    case 4:
        return QStringLiteral("Test");
    default:
        return QStringLiteral("QT");
    }
}

// What an installation takes on disk: the unpacked size of every file.
quint64 installedSize(const TPackageConfigurationReader& manifest)
{
    quint64 size = 0;
    // An empty file list gives 0, which actionToolTip takes as no size to show.
    for (const TFileInPackage& file : manifest.containedFiles()) {
        size += file.unpackedFileMetadata().fileSize();
    }
    return size;
}

// What a fresh installation downloads: the packed size of every file's full chunk.
quint64 downloadSize(const TPackageConfigurationReader& manifest)
{
    quint64 size = 0;
    for (const TFileInPackage& file : manifest.containedFiles()) {
        size += file.fullChunk().packedFileMetadata().fileSize();
    }
    return size;
}

// The widget is fixed to the artwork's own size, so the layout follows the image; a resource that
// does not load gives the fallback.
QSize imageSize(const QString& path, const QSize& fallback)
{
    const QPixmap image(path);
    return image.isNull() ? fallback : image.size();
}

} // namespace

TClientPackageLayoutItem::TClientPackageLayoutItem(const std::shared_ptr<TPackage>& package, bool showPackageName)
    : m_pPackage(package)
{
    m_pLogoLabel = new QLabel;
    m_pLogoLabel->setFixedSize(imageSize(LOGO_IMAGE, LOGO_SIZE));
    // The update calls read their widgets, so each widget is created before the first call that
    // uses it.
    updatePackageImageFromPackageStatus();

    m_pActionButton = new QContextPushButton;
    m_pActionButton->setFixedSize(imageSize(IDLE_BUTTON_IMAGE, QSize(32, 32)));
    // Also fixes the button to BUTTON_SIZE and sets its style, tooltip, accessible texts and
    // context entries.
    updateButtonFromPackageStatus();
    // A left click always emits buttonClicked with the package, whatever the status; the receiver
    // decides what that starts.
    connect(m_pActionButton, &QPushButton::clicked, this, [this] { emit buttonClicked(m_pPackage); });
    connect(m_pActionButton, &QContextPushButton::contextTriggered, this,
            &TClientPackageLayoutItem::onContextTriggered);

    m_pProgressBar = new QProgressBar;
    m_pProgressBar->setFixedSize(BUTTON_SIZE);
    m_pProgressBar->setRange(0, 100);
    m_pProgressBar->setValue(0);
    m_pProgressBar->setTextVisible(true);
    m_pProgressBar->setStyleSheet(QString::fromLatin1(PROGRESS_BAR_STYLE));
    m_pProgressBar->setContextMenuPolicy(Qt::CustomContextMenu);
    // A fresh menu on each request, so the pause state and rate limit it shows are current;
    // WA_DeleteOnClose frees it once it closes, and its parent, the bar, frees it otherwise.
    connect(m_pProgressBar, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        QMenu* menu = createProgressMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_pProgressBar->mapToGlobal(position));
    });

    if (showPackageName) {
        m_pNameLabel = new QLabel;
        m_pNameLabel->setStyleSheet(QString::fromLatin1(LABEL_STYLE));
    }
    m_pVersionLabel = new QLabel;
    m_pVersionLabel->setStyleSheet(QString::fromLatin1(LABEL_STYLE));
    updatePackageNameAndVersion();

    // This text is replaced by the fitted one when the constructor ends with
    // updateDefaultClientCheckboxFromPackageStatus.
    m_pAutoLaunchCheckBox = new QCheckBox(qtTrId("launcher.settings.auto_launch_after_update"));
    QSizePolicy checkBoxPolicy = m_pAutoLaunchCheckBox->sizePolicy();
    // A hidden check box keeps its space in the layout, so the group box keeps its height.
    checkBoxPolicy.setRetainSizeWhenHidden(true);
    m_pAutoLaunchCheckBox->setSizePolicy(checkBoxPolicy);
    m_pAutoLaunchCheckBox->setChecked(TAutoLaunchSetting::instance().value());
    // Clicking item A: its stateChanged calls setValue(true), which emits changed(true) to every
    // item, A included; each sets its box with signals blocked, so no second setValue follows.
    connect(m_pAutoLaunchCheckBox, &QCheckBox::stateChanged, this,
            [](int state) { TAutoLaunchSetting::instance().setValue(state == Qt::Checked); });
    // Every item shows the one shared setting.
    connect(&TAutoLaunchSetting::instance(), &TAutoLaunchSetting::changed, m_pAutoLaunchCheckBox, [this](bool enabled) {
        // The check box is the connection's context, so the connection ends when the box is
        // destroyed; the blocker keeps the sync from firing stateChanged and calling setValue from
        // every item again.
        const QSignalBlocker blocker(m_pAutoLaunchCheckBox);
        m_pAutoLaunchCheckBox->setChecked(enabled);
    });

    m_pGroupBox = new QGroupBox;
    // As wide as the logo, so that four items fill a row of the window.
    m_pGroupBox->setFixedWidth(m_pLogoLabel->width());
    // fitCheckBoxText measures its text against this maximum width.
    m_pAutoLaunchCheckBox->setMaximumWidth(m_pLogoLabel->width() - GROUP_BOX_INSET);
    m_pGroupBox->setAlignment(Qt::AlignHCenter);
    m_pGroupBox->setStyleSheet(styleForScreen(QString::fromLatin1(GROUP_BOX_STYLE), m_pGroupBox));

    m_pContentPage = new QWidget;
    auto* contentLayout = new QVBoxLayout(m_pContentPage);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    contentLayout->addWidget(m_pProgressBar, 0, Qt::AlignHCenter);
    contentLayout->addWidget(m_pActionButton, 0, Qt::AlignHCenter);
    contentLayout->addSpacing(6);
    if (m_pNameLabel) {
        contentLayout->addWidget(m_pNameLabel, 0, Qt::AlignHCenter);
    }
    contentLayout->addWidget(m_pVersionLabel, 0, Qt::AlignHCenter);
    contentLayout->addWidget(m_pAutoLaunchCheckBox, 0, Qt::AlignHCenter);

    // Creates m_pMaintenanceOverlay, so it has to run before the switcher is filled.
    createMaintenanceOverlay();
    m_pPageSwitcher = new QStackedWidget;
    // Index 0 is the normal content and index 1 the maintenance page; onMaintenanceStateChanged
    // switches by these numbers, so the order of addWidget matters.
    m_pPageSwitcher->addWidget(m_pContentPage);
    m_pPageSwitcher->addWidget(m_pMaintenanceOverlay);
    m_pPageSwitcher->setCurrentIndex(0);
    auto* groupLayout = new QVBoxLayout(m_pGroupBox);
    groupLayout->setContentsMargins(GROUP_LAYOUT_MARGIN, GROUP_LAYOUT_MARGIN, GROUP_LAYOUT_MARGIN, GROUP_LAYOUT_MARGIN);
    groupLayout->setSpacing(0);
    groupLayout->addWidget(m_pPageSwitcher);

    // The item is itself a vertical layout: logo on top, the group box beneath it.
    addWidget(m_pLogoLabel, 0, Qt::AlignHCenter | Qt::AlignTop);
    addSpacing(6);
    addWidget(m_pGroupBox, 0, Qt::AlignHCenter | Qt::AlignTop);

    // Package status changes reach the item by this signal; runs, moves and maintenance are
    // reported through the public handlers instead.
    connect(m_pPackage.get(), &TPackage::localPackageStatusChanged, this,
            &TClientPackageLayoutItem::onLocalPackageStatusChanged);
    // Starts as when no run is active: the button shown, the bar hidden.
    m_pProgressBar->hide();
    m_pActionButton->show();
    // Fits the check box text to the item's width and syncs its check with the shared setting.
    updateDefaultClientCheckboxFromPackageStatus();
}

void TClientPackageLayoutItem::updatePackageImageFromPackageStatus()
{
    const bool upToDate = m_pPackage->localPackageStatus() == EPackageStatus::UpToDate;
    // A package of generation 1 that is not up to date gives KorvaneLogo_Classic_disabled.png; an
    // up-to-date one of variant 3 gives KorvaneLogo_Beta.png.
    const QString path = QStringLiteral(":/images/launcher/KorvaneLogo_%1%2.png")
                             .arg(logoVariant(m_pPackage->matchingPackageConfiguration()),
                                  upToDate ? QString() : QStringLiteral("_disabled"));
    const QUrl& linkTarget = m_pPackage->logoLinkTarget();
    // A web link turns the logo into rich text holding a linked image; any other target keeps the
    // plain stylesheet image.
    if (weblinks::isWebUrl(linkTarget)) {
        // Cleared so that an image rule from an earlier plain logo does not draw under the linked
        // image.
        m_pLogoLabel->setStyleSheet(QString());
        m_pLogoLabel->setText(weblinks::linkedImageHtml(linkTarget.toString(QUrl::FullyEncoded), path));
        weblinks::openLinksInBrowser(m_pLogoLabel);
    } else {
        // No link, or one that is no web address: the logo alone.
        m_pLogoLabel->setText(QString());
        // The text was cleared just before, so no earlier linked image stays over this one.
        m_pLogoLabel->setStyleSheet(QStringLiteral("QLabel { image: url(%1); }").arg(path));
    }
    // Set in both branches: the package name shows on hover either way.
    m_pLogoLabel->setToolTip(m_pPackage->packageName());
}

void TClientPackageLayoutItem::updateButtonFromPackageStatus()
{
    const TStatusPresentation presentation = presentationOf(m_pPackage->localPackageStatus());
    QList<QContextPushButton::TAction> actions;
    // Up to date: verify, uninstall, move and an entry naming the library folder; partially
    // installed: resume only; any other status: no entries.
    if (presentation.withContextMenu) {
        actions = {{VERIFY_ACTION, qtTrId("launcher.action.verify")},
                   {UNINSTALL_ACTION, qtTrId("launcher.action.uninstall")},
                   {MOVE_ACTION, qtTrId("launcher.action.move")},
                   {LIBRARY_ENTRY,
                    qtTrId("launcher.action.library").arg(QDir::toNativeSeparators(m_pPackage->libraryFolder()))}};
    } else if (m_pPackage->localPackageStatus() == EPackageStatus::PartiallyInstalled) {
        actions = {{RESUME_ACTION, qtTrId("launcher.action.resume")}};
    }
    m_pActionButton->SetActions(actions);
    // The same text is rebuilt on hover by eventFilter while a free-space query is set.
    m_pActionButton->setToolTip(actionToolTip());
    // The button shows only an icon: screen readers say what it does, for which
    // package, and where its other actions are.
    m_pActionButton->setAccessibleName(m_pPackage->isLibraryAvailable() ? qtTrId(presentation.tooltipId)
                                                                        : actionToolTip());
    // With no menu entries the package name alone; otherwise a text that takes the name as %1.
    m_pActionButton->setAccessibleDescription(
        actions.isEmpty() ? m_pPackage->packageName()
                          : qtTrId("launcher.accessible.package_menu_description").arg(m_pPackage->packageName()));
    m_pActionButton->setFixedSize(BUTTON_SIZE);
    // For an up-to-date package this gives image: url(:/images/launcher/Icon_Play.png); followed
    // by a space, placed in BUTTON_STYLE's normal-state rule.
    const QString icon =
        QStringLiteral("image: url(:/images/launcher/Icon_%1.png); ").arg(QLatin1String(presentation.icon));
    // The colour fills each %1, so all three button states use images of one colour.
    m_pActionButton->setStyleSheet(styleForScreen(
        QString::fromLatin1(BUTTON_STYLE).arg(QLatin1String(presentation.colour), icon), m_pActionButton));
}

void TClientPackageLayoutItem::setFreeSpaceQuery(TFreeSpaceQuery query)
{
    m_freeSpace = std::move(query);
    // Removed first, so the filter stays installed only while a query is set.
    m_pActionButton->removeEventFilter(this);
    if (m_freeSpace) {
        m_pActionButton->installEventFilter(this);
    }
    // Refreshed now, so the tooltip fits the new query before the next hover.
    m_pActionButton->setToolTip(actionToolTip());
}

QString TClientPackageLayoutItem::actionToolTip() const
{
    // A library on a drive that is not plugged in: the package is there, only out of reach.
    if (!m_pPackage->isLibraryAvailable()) {
        return qtTrId("launcher.status.library_unavailable").arg(QDir::toNativeSeparators(m_pPackage->libraryFolder()));
    }
    const EPackageStatus status = m_pPackage->localPackageStatus();
    const QString action = qtTrId(presentationOf(status).tooltipId);
    const TPackageConfigurationReader* manifest = m_pPackage->matchingPackageConfiguration();
    // Only these statuses start a download; UpToDate and Unknown get the plain action text.
    const bool startsARun = status == EPackageStatus::NotInstalled || status == EPackageStatus::PartiallyInstalled ||
        status == EPackageStatus::UpdateAvailable;
    if (!m_freeSpace || !manifest || !startsARun) {
        return action;
    }
    // Before the run the scan has not looked at the disk yet: an install takes
    // the whole package, an update is told by what the version line shows.
    const quint64 size = status == EPackageStatus::NotInstalled ? installedSize(*manifest) : downloadSize(*manifest);
    // Asked on each call, so each hover reads the drive afresh.
    const qint64 free = m_freeSpace();
    // A zero size, as from an empty manifest, or a negative, unknown free space gives the plain
    // action text, so the cast below never sees a negative value.
    if (size == 0 || free < 0) {
        return action;
    }
    // Two lines: what the button does, then the size and the free space.
    return action + QLatin1Char('\n') +
        qtTrId("launcher.status.size_and_free_space")
            .arg(progresstext::packageSize(size), progresstext::packageSize(static_cast<quint64>(free)));
}

bool TClientPackageLayoutItem::eventFilter(QObject* watched, QEvent* event)
{
    // The free space changes while the window is open: it is asked for when
    // the tooltip is about to show.
    if (watched == m_pActionButton && event->type() == QEvent::ToolTip) {
        m_pActionButton->setToolTip(actionToolTip());
    }
    return QVBoxLayout::eventFilter(watched, event);
}

void TClientPackageLayoutItem::updatePackageNameAndVersion()
{
    if (m_pNameLabel) {
        m_pNameLabel->setText(m_pPackage->packageName());
    }
    const TPackageConfigurationReader* manifest = m_pPackage->matchingPackageConfiguration();
    const QString version = manifest ? manifest->packageVersion() : QString();
    const EPackageStatus status = m_pPackage->localPackageStatus();
    // An unreachable library replaces the version text with the not-available note, whatever the
    // status.
    if (!m_pPackage->isLibraryAvailable()) {
        m_pVersionLabel->setText(qtTrId("launcher.package.not_available"));
        return;
    }
    const bool needsDownload = status == EPackageStatus::NotInstalled || status == EPackageStatus::PartiallyInstalled ||
        status == EPackageStatus::UpdateAvailable;
    // Without a manifest the size is 0, so the label falls back to the version, which is then
    // empty.
    const quint64 size = needsDownload && manifest ? downloadSize(*manifest) : 0;
    const bool installed = status == EPackageStatus::UpToDate || status == EPackageStatus::UpdateAvailable;
    // The preload text replaces the version only while the package is installed and no downloader
    // is tracked, that is while no run is shown; the version then moves to the tooltip.
    if (m_preloadState != EPreloadState::None && installed && !m_pDownloader) {
        m_pVersionLabel->setText(
            m_preloadState == EPreloadState::Running
                ? qtTrId("launcher.preload.running").arg(m_preloadPercent)
                : qtTrId("launcher.preload.ready")
                      .arg(progresstext::maintenanceStart(m_preloadReleaseTime.toLocalTime(), m_dateLocale)));
        m_pVersionLabel->setToolTip(version);
        return;
    }
    m_pVersionLabel->setToolTip(QString());
    // Nothing to download: the version alone.
    if (size == 0) {
        m_pVersionLabel->setText(version);
        return;
    }
    const QString sizeText = progresstext::packageSize(size);
    // The version followed by the size in brackets; with no version, the size alone.
    m_pVersionLabel->setText(version.isEmpty() ? sizeText : QStringLiteral("%1 (%2)").arg(version, sizeText));
}

void TClientPackageLayoutItem::setPreloadState(EPreloadState state, int percent, const QDateTime& releaseTime)
{
    // A ready preload with no valid release time is dropped to None, since the ready text needs a
    // time to show.
    m_preloadState = state == EPreloadState::Ready && !releaseTime.isValid() ? EPreloadState::None : state;
    // Kept within 0..100: 150 gives 100 and -5 gives 0.
    m_preloadPercent = std::clamp(percent, 0, 100);
    m_preloadReleaseTime = releaseTime;
    updatePackageNameAndVersion();
}

void TClientPackageLayoutItem::setDateLocale(const QLocale& locale)
{
    // Used only to write the preload's release time, so the version text is redrawn at once.
    m_dateLocale = locale;
    updatePackageNameAndVersion();
}

void TClientPackageLayoutItem::updateDefaultClientCheckboxFromPackageStatus()
{
    // Guards against a null package before the check box is touched.
    if (!m_pPackage) {
        return;
    }
    m_pAutoLaunchCheckBox->setVisible(true);
    // Reset from the text id each time, so fitting starts from the whole text in the current
    // language.
    m_pAutoLaunchCheckBox->setText(qtTrId("launcher.settings.auto_launch_after_update"));
    fitCheckBoxText();
    // Blocked so that syncing the box does not call setValue again.
    const QSignalBlocker blocker(m_pAutoLaunchCheckBox);
    m_pAutoLaunchCheckBox->setChecked(TAutoLaunchSetting::instance().value());
}

void TClientPackageLayoutItem::fitCheckBoxText()
{
    // Some languages need more room than the item has: a smaller font, down to
    // a readable size, and then a second line rather than a cut text.
    QCheckBox* box = m_pAutoLaunchCheckBox;
    // simplified() turns earlier line breaks back into single spaces, so text wrapped before is
    // measured whole.
    const QString whole = box->text().simplified();
    QStyleOptionButton option;
    int room = 0;
    // Each pass sets the size's stylesheet and measures; the first size whose one line fits is
    // kept.
    for (int size = CHECK_BOX_FONT_SIZE; size >= CHECK_BOX_SMALLEST_FONT_SIZE; --size) {
        box->setStyleSheet(QString::fromLatin1(CHECK_BOX_STYLE).arg(size));
        // Polished now, so the new stylesheet's font is in place before sizeHint and fontMetrics
        // are read.
        box->ensurePolished();
        // What the indicator leaves for the text in the width the item gives.
        option.initFrom(box);
        option.text = whole;
        // The width measured is the maximum the constructor gave the box (150 px with the fallback
        // logo).
        option.rect = QRect(0, 0, box->maximumWidth(), box->sizeHint().height());
        // The part left for the text once the indicator and its spacing are taken out.
        room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).width();
        if (box->fontMetrics().horizontalAdvance(whole) <= room) {
            box->setText(whole);
            box->setAccessibleName(whole);
            return;
        }
    }
    // No size fitted: the 11 px stylesheet from the last pass stays, and room holds its width.
    const QFontMetrics metrics = box->fontMetrics();
    QStringList lines;
    // Greedy wrap: a word joins the last line while the joined line fits in room, otherwise it
    // opens a new one. With room at 100 px, if Start game after measures 95 and adding update
    // makes 130, update opens a second line. A single word wider than room gets a line of its own
    // and stays too wide.
    for (const QString& word : whole.split(QLatin1Char(' '))) {
        if (!lines.isEmpty() && metrics.horizontalAdvance(lines.last() + QLatin1Char(' ') + word) <= room) {
            lines.last() += QLatin1Char(' ') + word;
        } else {
            lines.append(word);
        }
    }
    box->setText(lines.join(QLatin1Char('\n')));
    // Read out as one sentence, not as the lines it is drawn in.
    box->setAccessibleName(whole);
}

void TClientPackageLayoutItem::onLocalPackageStatusChanged()
{
    // Redraws every part that depends on the status; the bar and the shown page stay as they are.
    updatePackageImageFromPackageStatus();
    updateButtonFromPackageStatus();
    updatePackageNameAndVersion();
    updateDefaultClientCheckboxFromPackageStatus();
}

void TClientPackageLayoutItem::onContextTriggered(const QString& key)
{
    // A key that matches none of these branches emits nothing.
    if (key == VERIFY_ACTION) {
        emit verifyButtonClicked(m_pPackage);
    } else if (key == UNINSTALL_ACTION) {
        emit uninstallButtonClicked(m_pPackage);
    } else if (key == MOVE_ACTION) {
        emit moveRequested(m_pPackage);
    } else if (key == RESUME_ACTION) {
        // What the button does for a partial installation: the update that
        // carries on from what is on disk.
        emit buttonClicked(m_pPackage);
    }
}

QMenu* TClientPackageLayoutItem::createProgressMenu()
{
    auto* menu = new QMenu(m_pProgressBar);
    menu->setStyleSheet(QString::fromLatin1(MENU_STYLE));
    QAction* pause = menu->addAction(qtTrId("launcher.action.pause"));
    pause->setObjectName(QStringLiteral("pause"));
    // Disabled once a pause is asked, until the next run resets the flag.
    pause->setEnabled(!m_pausing);
    connect(pause, &QAction::triggered, this, [this] {
        // Guards against a second trigger, as from a menu still open from before.
        if (m_pausing) {
            return;
        }
        // Set before the signal, so the bar reads pausing from here on, whatever progress arrives.
        m_pausing = true;
        showPausingText();
        emit pauseRequested(m_pPackage);
    });

    QMenu* limits = menu->addMenu(qtTrId("launcher.ratelimit.menu"));
    limits->setObjectName(QStringLiteral("rateLimit"));
    // The group makes the checkable limits exclusive: choosing one unchecks the others.
    auto* group = new QActionGroup(limits);
    const qint64 current = TDownloadRateLimitSetting::instance().value();
    for (const qint64 value : TDownloadRateLimitSetting::choices()) {
        const QString text = TDownloadRateLimitSetting::text(value);
        QAction* action = limits->addAction(text);
        action->setCheckable(true);
        // Only the saved limit is checked; the item emits the chosen value and stores nothing
        // itself.
        action->setChecked(value == current);
        action->setData(value);
        group->addAction(action);
        // The value is captured by copy, so each entry emits its own limit.
        connect(action, &QAction::triggered, this, [this, value] { emit downloadRateLimitChosen(value); });
    }
    return menu;
}

void TClientPackageLayoutItem::showPausingText()
{
    // Called last in each progress update, so the pausing text overwrites the phase text set just
    // before.
    if (m_pausing) {
        m_pProgressBar->setFormat(qtTrId("launcher.progress.pausing"));
    }
}

void TClientPackageLayoutItem::onInstallationOrUpdateStarted(const TPackageInstallation& installation)
{
    // A new run starts unpaused, which re-enables pause in the next menu.
    m_pausing = false;
    TPackageFileDownloader* downloader = installation.downloader();
    // Held in a QPointer: once the downloader is destroyed it reads null, which
    // updatePackageNameAndVersion and onDownloadProgress check.
    m_pDownloader = downloader;
    const TFileSize total = downloader ? downloader->totalSizeToDownloadInBytes() : 0;
    const TFileSize done = downloader ? downloader->downloadSizeInBytes() : 0;
    // A run that has not counted its bytes yet shows the bar's busy state.
    m_pProgressBar->setMaximum(total == 0 ? 0 : progresstext::PROGRESS_SCALE);
    m_pProgressBar->setValue(progresstext::scaledValue(progresstext::fraction(done, total)));
    m_pProgressBar->setFormat(QString());

    // Queued, so the bar is updated from the event loop after the emitting call has returned.
    connect(&installation, &TPackageInstallation::scanProgress, this, &TClientPackageLayoutItem::onScanProgress,
            Qt::QueuedConnection);
    connect(&installation, &TPackageInstallation::verificationProgress, this,
            &TClientPackageLayoutItem::onVerificationProgress, Qt::QueuedConnection);
    if (downloader) {
        connect(downloader, &TPackageFileDownloader::progress, this, &TClientPackageLayoutItem::onDownloadProgress);
    }
    // The bar takes the button's place for the run.
    m_pActionButton->hide();
    m_pProgressBar->show();
}

void TClientPackageLayoutItem::onInstallationOrUpdateFinished(const TPackageInstallation& /*installation*/)
{
    m_pausing = false;
    // Cleared so that the preload text can show again in the version label.
    m_pDownloader = nullptr;
    m_pProgressBar->hide();
    m_pActionButton->show();
    // Reset so the next run does not start drawn at the old value.
    m_pProgressBar->setValue(0);
    // The run may have changed the status, so logo, button and version text are redrawn.
    updatePackageImageFromPackageStatus();
    updateButtonFromPackageStatus();
    updatePackageNameAndVersion();
}

void TClientPackageLayoutItem::onMoveStarted()
{
    // Busy animation with the moving text until the first onMoveProgress gives counts.
    m_pProgressBar->setMaximum(0);
    m_pProgressBar->setValue(0);
    m_pProgressBar->setFormat(qtTrId("launcher.progress.moving"));
    m_pActionButton->hide();
    m_pProgressBar->show();
}

void TClientPackageLayoutItem::onMoveProgress(quint64 copied, quint64 total)
{
    // The copy is shown like a scan or a verification: a bar with the phase text and megabytes in
    // the version label.
    showCheckProgress(qtTrId("launcher.progress.moving"), copied, total);
}

void TClientPackageLayoutItem::onMoveFinished()
{
    m_pProgressBar->hide();
    m_pActionButton->show();
    m_pProgressBar->setValue(0);
    // The move may change the library folder and its availability, which the button's entries,
    // tooltip and version text show.
    updatePackageImageFromPackageStatus();
    updateButtonFromPackageStatus();
    updatePackageNameAndVersion();
}

void TClientPackageLayoutItem::onScanProgress(qulonglong processed, qulonglong total)
{
    showCheckProgress(qtTrId("launcher.progress.scanning"), processed, total);
}

void TClientPackageLayoutItem::onVerificationProgress(qulonglong processed, qulonglong total)
{
    showCheckProgress(qtTrId("launcher.progress.verifying"), processed, total);
}

void TClientPackageLayoutItem::showCheckProgress(const QString& phaseText, qulonglong processed, qulonglong total)
{
    // One display for scanning, verifying and moving; only the phase text differs.
    const float fraction = progresstext::fraction(processed, total);
    // Leaves the busy state a started run or move may have set.
    m_pProgressBar->setMaximum(progresstext::PROGRESS_SCALE);
    m_pProgressBar->setValue(progresstext::scaledValue(fraction));
    m_pProgressBar->setFormat(phaseText);
    m_pVersionLabel->setText(
        progresstext::megabytesWithPercentage(processed, total, progresstext::percentage(fraction)));
    // A pause asked earlier keeps its text over the phase text.
    showPausingText();
}

void TClientPackageLayoutItem::onDownloadProgress(TFileSize downloaded, TFileSize totalToDownload, TFileSize written,
                                                  TFileSize totalToWrite)
{
    // Downloading while fewer bytes are downloaded than expected; once they are equal (0 of 0
    // included) the write phase is shown instead.
    const bool downloading = downloaded < totalToDownload;
    const float fraction = downloading ? progresstext::fraction(downloaded, totalToDownload)
                                       : progresstext::fraction(written, totalToWrite);
    const int percent = progresstext::percentage(fraction);
    m_pProgressBar->setMaximum(progresstext::PROGRESS_SCALE);
    m_pProgressBar->setValue(progresstext::scaledValue(fraction));

    if (!downloading) {
        m_pProgressBar->setFormat(qtTrId("launcher.progress.writing"));
        m_pVersionLabel->setText(progresstext::megabytesWithPercentage(written, totalToWrite, percent));
        showPausingText();
        return;
    }
    // With the downloader gone the speed reads 0, which shows the speed text rather than a
    // remaining time.
    const TFileSize speed = m_pDownloader ? m_pDownloader->downloadedBytesPerSecond() : 0;
    const QString speedText = formatDownloadSpeed(speed);
    // Remaining bytes divided by bytes per second; 600,000,000 left at 2,000,000 per second gives
    // 300. A speed of 0 never reaches the division.
    m_pProgressBar->setFormat(speed == 0 ? speedText
                                         : progresstext::remainingTime((totalToDownload - downloaded) / speed));
    // Two lines: the speed, then the transferred size with the percentage.
    m_pVersionLabel->setText(QStringLiteral("%1\n%2 (%3%)")
                                 .arg(speedText, progresstext::transferredSize(downloaded, totalToDownload))
                                 .arg(percent));
    showPausingText();
}

QString TClientPackageLayoutItem::formatDownloadSpeed(unsigned long long bytesPerSecond) const
{
    return progresstext::downloadSpeed(bytesPerSecond);
}

void TClientPackageLayoutItem::createMaintenanceOverlay()
{
    m_pMaintenanceOverlay = new QWidget;
    auto* layout = new QVBoxLayout(m_pMaintenanceOverlay);
    layout->setAlignment(Qt::AlignCenter);
    layout->setContentsMargins(4, 4, 4, 4);
    // Stretches above and below keep the gear, text and countdown centred vertically.
    layout->addStretch();

    auto* gear = new QLabel(QString(QChar(0x2699)));
    gear->setAlignment(Qt::AlignCenter);
    gear->setStyleSheet(QStringLiteral("QLabel { font-size: 28px; color: #DADABC; }"));
    layout->addWidget(gear);
    layout->addSpacing(4);

    m_pMaintenanceTextLabel = new QLabel(qtTrId("launcher.error.maintenance_text"));
    m_pMaintenanceTextLabel->setAlignment(Qt::AlignCenter);
    // Wrapped within the item's width: a longer text takes more lines, never
    // more width than the package box has.
    m_pMaintenanceTextLabel->setWordWrap(true);
    m_pMaintenanceTextLabel->setStyleSheet(
        QStringLiteral("QLabel { font-family: \"Liberation Sans\"; font-size: 11px; color: #DADABC; }"));
    layout->addWidget(m_pMaintenanceTextLabel);

    m_pCountdownLabel = new QLabel;
    m_pCountdownLabel->setAlignment(Qt::AlignCenter);
    m_pCountdownLabel->setWordWrap(true);
    m_pCountdownLabel->setStyleSheet(QStringLiteral(
        "QLabel { font-family: \"Liberation Sans\"; font-size: 11px; font-weight: bold; color: #7CB342; }"));
    // Hidden until onMaintenanceStateChanged finds an estimated end that lies ahead.
    m_pCountdownLabel->hide();
    layout->addWidget(m_pCountdownLabel);
    layout->addStretch();

    // The timer is started and stopped only by the maintenance methods; each tick redraws the
    // countdown.
    connect(&m_countdownTimer, &QTimer::timeout, this, &TClientPackageLayoutItem::updateMaintenanceCountdown);
}

void TClientPackageLayoutItem::onMaintenanceStateChanged()
{
    // Back to the content page, with the button and version text redrawn for the current status.
    if (!m_pPackage->maintenanceActive()) {
        m_pPageSwitcher->setCurrentIndex(0);
        m_countdownTimer.stop();
        m_pCountdownLabel->hide();
        updateButtonFromPackageStatus();
        updatePackageNameAndVersion();
        return;
    }
    m_pPageSwitcher->setCurrentIndex(1);
    const QDateTime& end = m_pPackage->maintenanceEstimatedEnd();
    // Compared in UTC; an invalid or past end leaves the countdown hidden and the timer stopped.
    if (end.isValid() && QDateTime::currentDateTimeUtc() < end) {
        m_countdownTimer.start(COUNTDOWN_INTERVAL_MS);
        // Drawn at once rather than after the first one-second tick.
        updateMaintenanceCountdown();
    } else {
        m_pCountdownLabel->hide();
        m_countdownTimer.stop();
    }
}

void TClientPackageLayoutItem::updateMaintenanceCountdown()
{
    // QDateTime gives 0 when the end is invalid, which leads into the stop branch.
    const qint64 remaining = QDateTime::currentDateTimeUtc().msecsTo(m_pPackage->maintenanceEstimatedEnd());
    if (remaining <= 0) {
        m_countdownTimer.stop();
        // Re-evaluated once the time is up: an active maintenance stays on its page with the
        // countdown hidden, an ended one returns to the content page.
        onMaintenanceStateChanged();
        return;
    }
    // 90,000 ms remaining is passed as 90000 to the countdown text.
    m_pCountdownLabel->setText(
        qtTrId("launcher.maintenance.estimated_end").arg(progresstext::maintenanceCountdown(remaining)));
    m_pCountdownLabel->show();
}

void TClientPackageLayoutItem::updateMaintenanceText()
{
    // Re-reads the translated text, so the overlay shows the current language.
    m_pMaintenanceTextLabel->setText(qtTrId("launcher.error.maintenance_text"));
}

} // namespace korvane::launcher
