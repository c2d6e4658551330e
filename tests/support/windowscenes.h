#pragma once

// The main window as a player meets it, in one language: five packages (one per
// status), three hints with pictures, and a table of the situations the window
// and its package items can be in (runs in each phase, maintenance, error
// boxes). The layout test checks every situation in every language, and the
// screenshot program draws them for a person to look at.

#include "windowfixture.h"

#include "configuration/launcherfilesystemhelper.h"
#include "configuration/package.h"
#include "installation/installationmanager.h"
#include "installation/packagefiledownloader.h"
#include "installation/packageinstallation.h"
#include "shared/proxyfailurewatch.h"
#include "shared/randomhints.h"
#include "shared/translationmanager.h"
#include "ui/clientpackagelayoutitem.h"
#include "ui/cloudflarecdntrace.h"
#include "ui/launchermainwindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QSettings>

#include <functional>
#include <memory>
#include <vector>

namespace korvane::test {

// Lets the event loop run for a while: pictures arrive, queued progress lands,
// layouts settle.
inline void settle(int milliseconds = 50)
{
    // A few rounds at least: a queued signal posts layout requests of its own,
    // and the first round may take long (fonts load).
    QElapsedTimer timer;
    timer.start();
    for (int round = 0; round < 5 || timer.elapsed() < milliseconds; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// The five packages the pictures show, in grid order.
enum EScenePackage
{
    UP_TO_DATE = 0,
    UPDATE_AVAILABLE = 1,
    NOT_INSTALLED = 2,
    PARTIALLY_INSTALLED = 3,
    STATUS_UNKNOWN = 4,
    SCENE_PACKAGE_COUNT = 5
};

inline std::vector<std::shared_ptr<launcher::TPackage>> scenePackages()
{
    struct Entry
    {
        const char* name;
        launcher::EPackageStatus status;
        const char* version;
        QList<quint64> sizes;
        const char* variant;
    };
    const Entry entries[] = {
        {"Korvane Online", launcher::EPackageStatus::UpToDate, "2.7.1", {3400000000}, "regular"},
        {"Korvane Preview", launcher::EPackageStatus::UpdateAvailable, "2.8.0", {812000000, 96000000}, "preview"},
        {"Korvane Classic", launcher::EPackageStatus::NotInstalled, "1.12.4", {1650000000, 1571225472}, "regular"},
        {"Korvane Beta", launcher::EPackageStatus::PartiallyInstalled, "2.9.0b3", {2250000000}, "beta"},
        {"Korvane Test", launcher::EPackageStatus::Unknown, "3.0.0t1", {1200000000}, "test"},
    };
    std::vector<std::shared_ptr<launcher::TPackage>> packages;
    int identifier = 0;
    for (const Entry& entry : entries) {
        TPackageSpec spec;
        spec.name = QString::fromLatin1(entry.name);
        spec.status = entry.status;
        spec.version = QString::fromLatin1(entry.version);
        spec.packedSizes = entry.sizes;
        spec.variant = QString::fromLatin1(entry.variant);
        spec.generation = identifier == NOT_INSTALLED ? QStringLiteral("first") : QStringLiteral("second");
        packages.push_back(makePackage(identifier++, spec));
    }
    return packages;
}

inline std::vector<shared::THint> sceneHints(TAnsweringDownloadPool& pool)
{
    const QUrl pictures[] = {QUrl("https://cdn.korvane.example/hints/1.png"),
                             QUrl("https://cdn.korvane.example/hints/2.png"),
                             QUrl("https://cdn.korvane.example/hints/3.png")};
    pool.answers.insert(pictures[0], hintPicture(QColor(70, 110, 160), QColor(60, 90, 50)));
    pool.answers.insert(pictures[1], hintPicture(QColor(150, 90, 60), QColor(90, 60, 40)));
    pool.answers.insert(pictures[2], hintPicture(QColor(80, 60, 130), QColor(40, 70, 80)));
    const QJsonObject feed[] = {
        hintJson("cat1", "<b>Season of Embers</b><br>New dungeon and rewards", pictures[0].toString()),
        hintJson("cat2", "<b>Double experience</b><br>All weekend long", pictures[1].toString()),
        hintJson("cat3", "<b>Patch notes 2.7.1</b><br>Read what changed", pictures[2].toString()),
    };
    std::vector<shared::THint> hints;
    for (const QJsonObject& hint : feed) {
        hints.emplace_back(hint);
        hints.back().overrideLinkColor();
    }
    return hints;
}

// One window in one language with everything it talks to. Build it after
// isolateUserSettings: it reads the user store.
class TWindowScene
{
public:
    // sceneLanguage: the language shown. translationDirectory: the folder of launcher.<code>.qm (empty: beside
    // the executable, as the launcher looks for them). withPackages false gives
    // the window the launcher shows when the catalogue could not be loaded.
    // builtIn: the language the window is made in when it is not language
    // itself (the player picks language later).
    TWindowScene(const QString& sceneLanguage, const QString& translationDirectory, bool withPackages = true,
                 const QString& builtIn = QString())
        : language(sceneLanguage),
          translations(translationDirectory.isEmpty()
                           ? std::make_shared<shared::TTranslationManager>()
                           : std::make_shared<shared::TTranslationManager>([] { return std::make_unique<QSettings>(); },
                                                                           translationDirectory)),
          filesystem(std::make_shared<launcher::TLauncherFilesystemHelper>()),
          network(std::make_shared<QNetworkAccessManager>()),
          pool(std::make_shared<TAnsweringDownloadPool>()),
          trace(std::make_shared<launcher::TCloudflareCdnTrace>(QUrl(), pool, 0, shared::TMilliseconds(1000))),
          manager(nullptr, network, filesystem)
    {
        translations->loadTranslation(builtIn.isEmpty() ? sceneLanguage : builtIn);
        if (withPackages) {
            packages = scenePackages();
        }
        window = std::make_unique<launcher::TLauncherMainWindow>(packages, manager, true, network, pool, trace, nullptr,
                                                                 filesystem, translations);
        window->setHints(sceneHints(*pool));
    }

    ~TWindowScene()
    {
        // Boxes and the window go before the run they may still show.
        window.reset();
        run.reset();
        translations->removeTranslation();
    }

    launcher::TClientPackageLayoutItem& item(EScenePackage which) const
    {
        return *window->packageItems().at(packages[which]->packageIdentifier());
    }

    // A run of the package, shown by the window as started.
    launcher::TPackageInstallation& startRun(EScenePackage which)
    {
        run = std::make_unique<launcher::TPackageInstallation>(packages[which], network, filesystem);
        window->onInstallationOrUpdateStarted(*run);
        return *run;
    }

    // The run of the package ends with reason, as the installation manager reports it.
    void failRun(EScenePackage which, launcher::EPackageDownloaderError reason)
    {
        startRun(which).onDownloadFailed(reason);
        window->onInstallationOrUpdateFinished(*run);
    }

    // The run of the package is refused before it changes anything: a 4.2 GB
    // file, 1.3 GB free on the drive of a deep folder.
    void refuseRunForSpace(EScenePackage which)
    {
        launcher::TPackageInstallation& installation = startRun(which);
        installation.setInstallationBaseDirectory(
            QDir(QStringLiteral("/home/player/Games/Korvane Online Libraries/second drive/Korvane Online")));
        installation.setAvailableSpaceQuery([](const QString&) { return qint64(1300000000); });
        launcher::TPackagePlan plan;
        launcher::TFilePlan file;
        file.file = launcher::TFileInPackage(QStringLiteral("data/game.pak"), launcher::TFileMetadata(4200000000, {}),
                                             false, {}, {}, {});
        plan.files.push_back(file);
        installation.onChangesPlanned(plan);
        window->onInstallationOrUpdateFinished(*run);
    }

    // The language the scene is about.
    QString language;
    std::shared_ptr<shared::TTranslationManager> translations;
    std::shared_ptr<launcher::TLauncherFilesystemHelper> filesystem;
    std::shared_ptr<QNetworkAccessManager> network;
    std::shared_ptr<TAnsweringDownloadPool> pool;
    std::shared_ptr<launcher::TCloudflareCdnTrace> trace;
    launcher::TInstallationManager manager;
    std::vector<std::shared_ptr<launcher::TPackage>> packages;
    std::unique_ptr<launcher::TLauncherMainWindow> window;
    std::unique_ptr<launcher::TPackageInstallation> run;
};

// One situation of the window: its name (file names and test rows use it),
// whether the window has packages, what brings it about once the window is
// shown, and the language the window is made in when not the scene's own.
struct TWindowState
{
    const char* name;
    bool withPackages;
    std::function<void(TWindowScene&)> enter;
    const char* builtIn = nullptr;
};

// 3 GiB: progress figures in GB and the widest numbers.
inline constexpr quint64 SCENE_RUN_BYTES = 3221225472;

// Every situation; a new page or box of the window is one more entry.
inline const std::vector<TWindowState>& windowStates()
{
    using launcher::EPackageDownloaderError;
    static const std::vector<TWindowState> states = {
        {"statuses", true, [](TWindowScene&) {}},
        {"scanning", true,
         [](TWindowScene& scene) {
             emit scene.startRun(NOT_INSTALLED).scanProgress(SCENE_RUN_BYTES / 3, SCENE_RUN_BYTES);
         }},
        {"downloading", true,
         [](TWindowScene& scene) {
             launcher::TPackageInstallation& run = scene.startRun(NOT_INSTALLED);
             emit run.downloader()->progress(SCENE_RUN_BYTES / 4, SCENE_RUN_BYTES, 0, SCENE_RUN_BYTES);
         }},
        {"writing", true,
         [](TWindowScene& scene) {
             launcher::TPackageInstallation& run = scene.startRun(NOT_INSTALLED);
             emit run.downloader()->progress(SCENE_RUN_BYTES, SCENE_RUN_BYTES, SCENE_RUN_BYTES / 4, SCENE_RUN_BYTES);
         }},
        {"verifying", true,
         [](TWindowScene& scene) {
             emit scene.startRun(UP_TO_DATE).verificationProgress(SCENE_RUN_BYTES / 2, SCENE_RUN_BYTES);
         }},
        {"pausing", true,
         [](TWindowScene& scene) {
             launcher::TPackageInstallation& run = scene.startRun(UPDATE_AVAILABLE);
             emit run.downloader()->progress(SCENE_RUN_BYTES / 3, SCENE_RUN_BYTES, 0, SCENE_RUN_BYTES);
             std::unique_ptr<QMenu> menu(scene.item(UPDATE_AVAILABLE).createProgressMenu());
             menu->findChild<QAction*>(QStringLiteral("pause"))->trigger();
         }},
        {"maintenance upcoming", true,
         [](TWindowScene& scene) {
             // In two days and five hours, for four hours.
             const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(2 * 86400 + 5 * 3600 + 30);
             scene.packages[UP_TO_DATE]->setMaintenanceState(true, start.addSecs(4 * 3600), start);
             scene.window->onMaintenanceStateChanged();
         }},
        {"maintenance under way", true,
         [](TWindowScene& scene) {
             // Every package, ending in one hour and a bit, and one without an end.
             const QDateTime now = QDateTime::currentDateTimeUtc();
             for (const std::shared_ptr<launcher::TPackage>& package : scene.packages) {
                 package->setMaintenanceState(true, now.addSecs(3600 + 90), now.addSecs(-600));
             }
             scene.packages[STATUS_UNKNOWN]->setMaintenanceState(true, QDateTime(), now.addSecs(-600));
             scene.window->onMaintenanceStateChanged();
         }},
        {"pre-load", true,
         [](TWindowScene& scene) {
             // One package's upcoming release is fetched, another's is ready
             // (a Wednesday in September: long day and month names).
             using EState = launcher::TClientPackageLayoutItem::EPreloadState;
             for (const EScenePackage which : {UP_TO_DATE, UPDATE_AVAILABLE}) {
                 scene.item(which).setDateLocale(QLocale(scene.language));
             }
             scene.item(UP_TO_DATE).setPreloadState(EState::Running, 45);
             scene.item(UPDATE_AVAILABLE)
                 .setPreloadState(EState::Ready, 100, QDateTime(QDate(2027, 9, 29), QTime(18, 30), Qt::UTC));
         }},
        {"download error", true,
         [](TWindowScene& scene) { scene.failRun(NOT_INSTALLED, EPackageDownloaderError::DownloadFailed); }},
        {"proxy error", true,
         [](TWindowScene& scene) {
             // The run failed because the proxy asked for credentials.
             shared::TProxyFailureWatch::attach(*scene.network);
             shared::TProxyFailureWatch::of(*scene.network)
                 ->recordOutcome(QNetworkReply::ProxyAuthenticationRequiredError,
                                 QStringLiteral("proxy.example.com:3128"));
             scene.failRun(NOT_INSTALLED, EPackageDownloaderError::DownloadFailed);
         }},
        {"disk space error", true,
         [](TWindowScene& scene) { scene.failRun(NOT_INSTALLED, EPackageDownloaderError::SavingFailed); }},
        {"not enough space before any change", true,
         [](TWindowScene& scene) { scene.refuseRunForSpace(NOT_INSTALLED); }},
        {"write error", true,
         [](TWindowScene& scene) { scene.failRun(NOT_INSTALLED, EPackageDownloaderError::WriteFailed); }},
        {"verification error", true,
         [](TWindowScene& scene) { scene.failRun(UP_TO_DATE, EPackageDownloaderError::VerificationFailed); }},
        {"library not available", true,
         [](TWindowScene& scene) {
             // The library's drive is unplugged: the package is there, out of reach.
             const std::shared_ptr<launcher::TPackage>& package = scene.packages[UPDATE_AVAILABLE];
             package->setLibrary(QStringLiteral("/media/player/Games Drive/Korvane"), false);
             package->setLocalPackageStatus(launcher::EPackageStatus::Unknown);
         }},
        {"moving", true,
         [](TWindowScene& scene) {
             scene.item(UP_TO_DATE).onMoveStarted();
             scene.item(UP_TO_DATE).onMoveProgress(SCENE_RUN_BYTES / 3, SCENE_RUN_BYTES);
         }},
        {"move error", true,
         [](TWindowScene& scene) {
             // Nothing is installed in the scene's folders: the move is refused.
             scene.window->startMove(scene.packages[UP_TO_DATE], QStringLiteral("/media/player/Games Drive/Korvane"));
         }},
        {"connection error", false, [](TWindowScene&) {}},
        {"settings page", true, [](TWindowScene& scene) { scene.window->showSettings(true); }},
        {"language picked in English window", true,
         [](TWindowScene& scene) {
             // The player picks the language in the drop-down of a window made
             // in English: the items take the new texts in the room they have.
             QComboBox* dropdown = scene.window->languageDropdown();
             const int index = dropdown->findData(scene.language);
             dropdown->setCurrentIndex(index);
             emit dropdown->activated(index);
         },
         "en"},
    };
    return states;
}

// Top-level windows the scene shows besides the main window (error boxes).
inline QList<QWidget*> sceneDialogs(const TWindowScene& scene)
{
    QList<QWidget*> dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget != scene.window.get() && widget->isVisible() && widget->parentWidget() == scene.window.get()) {
            dialogs.append(widget);
        }
    }
    return dialogs;
}

} // namespace korvane::test
