// The main window's reactions to runs, maintenance and failures.

#include "ui/launchermainwindow.h"
#include "ui/uilog.h"

#include "configuration/launcherusersettings.h"
#include "installation/installationmanager.h"
#include "installation/packageinstallation.h"
#include "installation/packagepreload.h"
#include "shared/proxyfailurewatch.h"
#include "shared/translationmanager.h"
#include "ui/autolaunchsetting.h"
#include "ui/clientpackagelayoutitem.h"
#include "ui/cloudflarecdntrace.h"
#include "ui/progresstext.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <utility>

namespace korvane::launcher {

// Detail texts for the download error box: the first while the trace is still pending, the second
// when there is no trace or it failed.
const QString TLauncherMainWindow::LOADING_TRACE_TEXT = QStringLiteral("Loading, please wait...");
const QString TLauncherMainWindow::FAILED_TRACE_TEXT = QStringLiteral("Failed to obtain information.");

namespace {

// The countdown banner is redrawn once a second.
constexpr int COUNTDOWN_INTERVAL_MS = 1000;

} // namespace

// Builds the banner hidden; onMaintenanceStateChanged shows it, and each tick of the timer redraws
// its text.
void TLauncherMainWindow::createUpcomingMaintenanceBanner()
{
    m_pUpcomingMaintenanceBanner = new QWidget;
    m_pUpcomingMaintenanceBanner->setObjectName(QStringLiteral("upcomingMaintenanceBanner"));
    m_pUpcomingMaintenanceBanner->setAttribute(Qt::WA_StyledBackground);
    m_pUpcomingMaintenanceBanner->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_pUpcomingMaintenanceBanner->setStyleSheet(
        QStringLiteral("QWidget#upcomingMaintenanceBanner { background-color: rgba(40, 35, 20, 220); "
                       "border-bottom: 1px solid rgba(255, 167, 38, 100); }"));
    auto* layout = new QHBoxLayout(m_pUpcomingMaintenanceBanner);
    layout->setContentsMargins(12, 5, 12, 5);
    layout->setSpacing(8);
    layout->addStretch();
    auto* warning = new QLabel(QString(QChar(0x26A0)));
    warning->setStyleSheet(QStringLiteral("font-size: 14px; color: #FFA726; background: transparent; border: none;"));
    layout->addWidget(warning);
    m_pUpcomingMaintenanceCountdownLabel = new QLabel;
    // Rich text only so the remaining time can be bold; the other parts are escaped when the text
    // is set.
    m_pUpcomingMaintenanceCountdownLabel->setTextFormat(Qt::RichText);
    m_pUpcomingMaintenanceCountdownLabel->setStyleSheet(
        QStringLiteral("font-family: \"Liberation Sans\"; font-size: 11px; color: #DADABC; background: transparent; "
                       "border: none;"));
    layout->addWidget(m_pUpcomingMaintenanceCountdownLabel);
    layout->addStretch();
    m_pUpcomingMaintenanceBanner->hide();

    connect(&m_upcomingMaintenanceTimer, &QTimer::timeout, this,
            &TLauncherMainWindow::updateUpcomingMaintenanceCountdown);
}

// Lets every item react, then shows the banner only while at least one package has maintenance
// upcoming. The timer is started only when idle, so a repeated change does not restart its
// one-second rhythm, and the text is drawn at once rather than a second later.
void TLauncherMainWindow::onMaintenanceStateChanged()
{
    for (const auto& [identifier, item] : m_packageItems) {
        item->onMaintenanceStateChanged();
    }
    const bool upcoming =
        std::any_of(m_packages.begin(), m_packages.end(),
                    [](const std::shared_ptr<TPackage>& package) { return package->maintenanceUpcoming(); });
    if (!upcoming) {
        m_pUpcomingMaintenanceBanner->hide();
        m_upcomingMaintenanceTimer.stop();
        return;
    }
    m_pUpcomingMaintenanceBanner->show();
    if (!m_upcomingMaintenanceTimer.isActive()) {
        m_upcomingMaintenanceTimer.start(COUNTDOWN_INTERVAL_MS);
    }
    updateUpcomingMaintenanceCountdown();
}

// Takes the earliest start among the packages with maintenance upcoming and counts down to it in
// milliseconds, for example 90000 when it is 90 seconds away.
void TLauncherMainWindow::updateUpcomingMaintenanceCountdown()
{
    QDateTime earliest;
    for (const std::shared_ptr<TPackage>& package : m_packages) {
        if (package->maintenanceUpcoming() && (!earliest.isValid() || package->maintenanceStartDate() < earliest)) {
            earliest = package->maintenanceStartDate();
        }
    }
    const qint64 remaining = earliest.isValid() ? QDateTime::currentDateTimeUtc().msecsTo(earliest) : 0;
    // Zero or less covers both a start already passed and no upcoming start at all (an invalid
    // date gives 0); the state is then re-evaluated, which hides the banner when nothing is
    // upcoming.
    if (remaining <= 0) {
        m_upcomingMaintenanceTimer.stop();
        onMaintenanceStateChanged();
        return;
    }
    m_pUpcomingMaintenanceCountdownLabel->setText(
        QStringLiteral("%1  %2  (<b>%3</b>)")
            .arg(qtTrId("launcher.maintenance.upcoming_title").toHtmlEscaped(),
                 progresstext::maintenanceStart(earliest.toLocalTime(), dateLocale()).toHtmlEscaped(),
                 progresstext::upcomingMaintenanceCountdown(remaining)));
}

// Falls back to the system locale when there is no translation manager or no language is chosen.
QLocale TLauncherMainWindow::dateLocale() const
{
    // Day and month names, their order and the clock of the language the player
    // chose.
    return m_pTranslationManager && !m_pTranslationManager->currentLanguage().isEmpty()
        ? QLocale(m_pTranslationManager->currentLanguage())
        : QLocale();
}

// Finds the item for the installation's package by identifier; a missing package or item logs a
// warning tagged with the caller and yields null.
TClientPackageLayoutItem* TLauncherMainWindow::itemFor(const TPackageInstallation& installation,
                                                       const char* caller) const
{
    const std::shared_ptr<TPackage>& package = installation.packageBeingInstalled();
    const auto found = package ? m_packageItems.find(package->packageIdentifier()) : m_packageItems.end();
    if (found == m_packageItems.end()) {
        qCWarning(lcUi).noquote() << caller << "no package item for"
                                  << (package ? package->packageName() : QStringLiteral("(no package)"));
        return nullptr;
    }
    return found->second;
}

// The name is held only until the run starts; onInstallationOrUpdateStarted then moves the mark to
// that installation, and onInstallationOrUpdateFinished reads it to suppress the automatic start.
void TLauncherMainWindow::forwardVerifyRequest(const std::shared_ptr<TPackage>& package)
{
    // The run that this request starts ends without an automatic start.
    m_requestedVerifications.insert(package->packageName());
    emit clientPackageVerifyButtonClicked(package);
}

void TLauncherMainWindow::onInstallationOrUpdateStarted(const TPackageInstallation& installation)
{
    const std::shared_ptr<TPackage>& package = installation.packageBeingInstalled();
    // remove reports whether the name was there, so only the first run after a request is marked
    // as a requested check.
    if (package && m_requestedVerifications.remove(package->packageName())) {
        m_verificationRuns.insert(&installation);
    }
    if (TClientPackageLayoutItem* item = itemFor(installation, "onInstallationOrUpdateStarted:")) {
        item->onInstallationOrUpdateStarted(installation);
    }
    updateDownloadsRunning(0);
}

void TLauncherMainWindow::onInstallationOrUpdateFinished(const TPackageInstallation& installation)
{
    const std::shared_ptr<TPackage>& package = installation.packageBeingInstalled();
    const auto reason = installation.installationErrorReason();
    qCInfo(lcUi).noquote() << "onInstallationOrUpdateFinished package: "
                           << (package ? package->packageName() : QString()) << " error reason: " << int(reason);
    // Removed before the item lookup, so the set drops this installation's address even when no
    // item exists for it.
    const bool requestedVerification = m_verificationRuns.remove(&installation);
    // This run is still counted while it reports its end.
    updateDownloadsRunning(1);
    TClientPackageLayoutItem* item = itemFor(installation, "onInstallationOrUpdateFinished:");
    if (!item) {
        return;
    }
    item->onInstallationOrUpdateFinished(installation);

    // The package is not null here, because itemFor found an item for it.
    const QString packageName = package->packageName();
    switch (reason) {
    case EPackageDownloaderError::DownloadFailed:
    case EPackageDownloaderError::CorruptManifest:
        // A manifest that does not describe its files is the server's fault,
        // as a download that cannot be done is.
        showDownloadErrorMessage(packageName);
        break;
    case EPackageDownloaderError::SavingFailed: {
        const TPackageInstallation::TDiskSpaceCheck& check = installation.diskSpaceCheck();
        // Without a refusal before starting, only the general disk space message is shown.
        if (!check.refused) {
            showInstallationError(qtTrId("launcher.error.disk_space_text").arg(packageName));
            break;
        }
        // Refused before anything changed: how much, and where, helps the
        // player decide what to free.
        const QString where = QDir::toNativeSeparators(check.drive.isEmpty() ? check.folder : check.drive);
        showInstallationError(
            qtTrId("launcher.error.not_enough_space_text")
                .arg(packageName, progresstext::packageSize(check.requiredBytes), where,
                     progresstext::packageSize(static_cast<quint64>(qMax<qint64>(check.availableBytes, 0)))));
        break;
    }
    case EPackageDownloaderError::WriteFailed: {
        // Not a full disk: freeing space would not help, so say which file and
        // leave the system's own words for the details.
        const TWriteFailure& failure = installation.writeFailure();
        showInstallationError(
            qtTrId("launcher.error.write_failed_text").arg(packageName, QDir::toNativeSeparators(failure.filePath)),
            failure.reason);
        break;
    }
    case EPackageDownloaderError::VerificationFailed:
        showInstallationError(qtTrId("launcher.error.verification_text").arg(packageName));
        break;
    case EPackageDownloaderError::Paused:
        // The player asked for it: no message, no start; the item offers to resume.
        break;
    // The size limit is 1 because this finishing run is still in the list; the start is only
    // scheduled here and checked again in startClientAutomatically.
    case EPackageDownloaderError::NoError:
        // Starting the game ends the launcher: never after a check the user asked
        // for, and never while another run still works (this one is still
        // counted while it reports its end).
        if (!requestedVerification && package->localPackageStatus() == EPackageStatus::UpToDate &&
            TAutoLaunchSetting::instance().value() &&
            (!m_pInstallationManager || m_pInstallationManager->installationsInProgress().size() <= 1)) {
            m_pAutomaticStartPackage = package;
            m_automaticStartTimer.start(AUTOMATIC_START_DELAY_MS);
        }
        break;
    }
}

void TLauncherMainWindow::showInstallationError(const QString& text, const QString& details)
{
    // Modal to the window, but without a nested event loop: this runs inside the
    // installation manager's report of the finished run.
    auto* box =
        new QMessageBox(QMessageBox::Critical, qtTrId("launcher.error.install_title"), text, QMessageBox::Ok, this);
    // File names are shown as they are, never taken for markup.
    box->setTextFormat(Qt::PlainText);
    box->setDetailedText(details);
    addProblemReportButton(box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

bool TLauncherMainWindow::anyInstallationInProgress() const
{
    return m_pInstallationManager && !m_pInstallationManager->installationsInProgress().empty();
}

// Clearing the package as well makes any timeout already queued do nothing.
void TLauncherMainWindow::cancelAutomaticStart()
{
    m_automaticStartTimer.stop();
    m_pAutomaticStartPackage.reset();
}

void TLauncherMainWindow::startClientAutomatically()
{
    // exchange takes the package and empties the member, so each scheduled start fires at most
    // once; status and running installations are checked again, since they may have changed during
    // the delay.
    const std::shared_ptr<TPackage> package = std::exchange(m_pAutomaticStartPackage, {});
    if (!package || package->localPackageStatus() != EPackageStatus::UpToDate || anyInstallationInProgress()) {
        return;
    }
    emit clientPackageButtonClicked(package);
}

// One box, built lazily, serves both the connection and the download errors; its report button is
// found by the object name addProblemReportButton gives it.
QMessageBox* TLauncherMainWindow::reusableErrorBox()
{
    if (!m_pErrorBox) {
        m_pErrorBox = new QMessageBox(this);
        addProblemReportButton(m_pErrorBox);
        m_pErrorBoxReportButton = m_pErrorBox->findChild<QPushButton*>(QStringLiteral("reportProblem"));
    }
    return m_pErrorBox;
}

void TLauncherMainWindow::showConnectionErrorMessage()
{
    QMessageBox* box = reusableErrorBox();
    box->setWindowTitle(qtTrId("launcher.error.connection_title"));
    box->setText(qtTrId("launcher.error.connection_text"));
    box->setDetailedText(QString());
    box->setIcon(QMessageBox::Critical);
    // Closing this box ends the launcher, before a report could be written.
    m_pErrorBoxReportButton->hide();
    // UniqueConnection keeps repeated calls from stacking closes; showDownloadErrorMessage removes
    // this connection again.
    connect(box, &QMessageBox::finished, this, &QWidget::close, Qt::UniqueConnection);
    box->show();
}

void TLauncherMainWindow::showDownloadErrorMessage(const QString& packageName)
{
    m_downloadErrorPackageName = packageName;
    if (m_pErrorBox) {
        // The box may have served the connection error before.
        disconnect(m_pErrorBox, &QMessageBox::finished, this, &QWidget::close);
    }
    // The trace is started at most once: only if it is neither finished nor failed and no listener
    // is connected yet.
    if (m_pCdnTrace && !m_pCdnTrace->isFinished() && !m_pCdnTrace->isFailed() && !m_traceConnection) {
        // Listen first: a trace that cannot start answers at once.
        m_traceConnection = connect(m_pCdnTrace.get(), &TCloudflareCdnTrace::diagnosticsTraceReceived, this,
                                    &TLauncherMainWindow::onDiagnosticsTraceReceived);
        m_pCdnTrace->startReceivingTraceOutput();
    }
    buildDownloadErrorBox();
    m_pErrorBox->show();
}

// Chooses the details by the trace's state (pending, failed or missing, finished) and adds any
// proxy failure text after the translated message; it can run again to refresh an open box.
void TLauncherMainWindow::buildDownloadErrorBox()
{
    QString details = LOADING_TRACE_TEXT;
    if (!m_pCdnTrace || m_pCdnTrace->isFailed()) {
        details = FAILED_TRACE_TEXT;
    } else if (m_pCdnTrace->isFinished()) {
        details = m_pCdnTrace->traceOutput().diagnosticSummary();
    }
    QMessageBox* box = reusableErrorBox();
    box->setWindowTitle(qtTrId("launcher.error.download_title"));
    QString text = qtTrId("launcher.error.download_text").arg(m_downloadErrorPackageName);
    // The proxy that refused or could not be reached is named with the advice
    // that helps, rather than only the connection being blamed.
    const shared::TProxyFailureWatch* proxyWatch =
        m_pNetworkAccessManager ? shared::TProxyFailureWatch::of(*m_pNetworkAccessManager) : nullptr;
    if (proxyWatch != nullptr && !proxyWatch->failureText().isEmpty()) {
        text += QStringLiteral("\n\n") + proxyWatch->failureText();
    }
    box->setText(text);
    box->setDetailedText(details);
    box->setIcon(QMessageBox::Critical);
    m_pErrorBoxReportButton->show();
}

// A one-shot listener: it disconnects itself and rebuilds the box only while it is still shown for
// a download error.
void TLauncherMainWindow::onDiagnosticsTraceReceived()
{
    disconnect(m_traceConnection);
    m_traceConnection = {};
    if (m_pErrorBox && m_pErrorBox->isVisible() && !m_downloadErrorPackageName.isEmpty()) {
        buildDownloadErrorBox();
    }
}

} // namespace korvane::launcher

namespace korvane::launcher {

// Shows each item's stored pre-load once, then follows the manager's pre-load signals; a finished
// installation also re-reads what is stored, so a pre-load its release used stops showing.
void TLauncherMainWindow::connectPreloads(TInstallationManager& installationManager)
{
    using EState = TClientPackageLayoutItem::EPreloadState;
    const auto itemOf = [this](const std::shared_ptr<TPackage>& package) -> TClientPackageLayoutItem* {
        const auto found = package ? m_packageItems.find(package->packageIdentifier()) : m_packageItems.end();
        return found == m_packageItems.end() ? nullptr : found->second;
    };
    // What is on disk: a complete pre-load shows until its release is installed.
    const auto showStored = [this, itemOf](const std::shared_ptr<TPackage>& package) {
        TClientPackageLayoutItem* item = itemOf(package);
        if (item == nullptr || !m_pInstallationManager) {
            return;
        }
        const qint64 ready = m_pInstallationManager->preloadReadyFor(package);
        item->setDateLocale(dateLocale());
        // A ready time above 0 shows Ready at 100 with that time read as UTC seconds; anything
        // else clears the state.
        item->setPreloadState(ready > 0 ? EState::Ready : EState::None, 100,
                              ready > 0 ? QDateTime::fromSecsSinceEpoch(ready, Qt::UTC) : QDateTime());
    };
    for (const auto& [identifier, item] : m_packageItems) {
        showStored(item->package());
    }
    connect(&installationManager, &TInstallationManager::preloadStarted, this,
            [this, itemOf](const std::shared_ptr<TPackage>& package) {
                if (TClientPackageLayoutItem* item = itemOf(package)) {
                    item->setPreloadState(EState::Running, 0);
                }
                updateDownloadsRunning(0);
            });
    connect(&installationManager, &TInstallationManager::preloadProgress, this,
            [itemOf](const std::shared_ptr<TPackage>& package, quint64 fetched, quint64 total) {
                if (TClientPackageLayoutItem* item = itemOf(package)) {
                    // Percent in whole numbers: 250 of 1000 bytes gives 25; an unknown total of 0
                    // gives 0 instead of a division by zero.
                    item->setPreloadState(EState::Running, total == 0 ? 0 : static_cast<int>(fetched * 100 / total));
                }
            });
    connect(&installationManager, &TInstallationManager::preloadFinished, this,
            [this, showStored](const TPackagePreload& preload) {
                showStored(preload.package());
                updateDownloadsRunning(0);
            });
    connect(
        &installationManager, &TInstallationManager::installationOrUpdateFinished, this,
        [showStored](const TPackageInstallation& installation) { showStored(installation.packageBeingInstalled()); });
}

} // namespace korvane::launcher
