/*
 * Exercises the launcher main window built over packages generated in the test. The window gets a
 * test download pool that answers from its own table, a trace object aimed at a loopback address,
 * and a translation manager with no language files, so every text is its id. Tests drive the
 * window through its public methods, its signals and the actions of its menus and buttons. They
 * then inspect its widgets, the user settings and the list of URLs submitted to the pool. User
 * settings are emptied before each test, so a saved position, language or launch choice is seen
 * only within the test that wrote it.
 */
#include "../installation/downloadfixture.h"
#include "unwritablefilefilesystem.h"
#include "windowfixture.h"

#include "configuration/launcherfilesystemhelper.h"
#include "configuration/launcherusersettings.h"
#include "configuration/packagelibraries.h"
#include "installation/installationmanager.h"
#include "installation/packageinstallation.h"
#include "shared/proxyfailurewatch.h"
#include "shared/randomhints.h"
#include "shared/translationmanager.h"
#include "ui/clientpackagelayoutitem.h"
#include "ui/cloudflarecdntrace.h"
#include "ui/contextpushbutton.h"
#include "ui/hinttile.h"
#include "ui/launchermainwindow.h"
#include "ui/windowplacement.h"
#include "widgets/clickablelabel.h"
#include "widgets/qtextbrowserwithnetwork.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

using namespace korvane::launcher;
using korvane::test::TPackageSpec;

namespace {

const QUrl TRACE_URL("http://127.0.0.1:1/cdn-cgi/trace");

// A window over packages made in the test, with a pool that never goes out.
struct WindowFixture
{
    // Members are built in declaration order. noTranslations is declared first, so its path exists
    // when the translation manager is made. The window comes last, since it takes all the others.
    explicit WindowFixture(int packageCount, const QUrl& traceUrl = TRACE_URL)
        : filesystem(std::make_shared<TLauncherFilesystemHelper>()),
          network(std::make_shared<QNetworkAccessManager>()),
          pool(std::make_shared<korvane::test::TAnsweringDownloadPool>()),
          trace(std::make_shared<TCloudflareCdnTrace>(traceUrl, pool, 0, shared::TMilliseconds(1000))),
          translations(
              std::make_shared<shared::TTranslationManager>(&shared::openLauncherUserSettings, noTranslations.path())),
          manager(nullptr, network, filesystem)
    {
        // Without language files the texts stay their ids, and English is current.
        translations->loadTranslation(QStringLiteral("en"));
        // Packages get ids 0 to count - 1, names "Package 0", "Package 1" and so on, and all read
        // as up to date; the tests expect "Package 0" in texts built from these names.
        for (int index = 0; index < packageCount; ++index) {
            TPackageSpec spec;
            spec.name = QStringLiteral("Package %1").arg(index);
            spec.status = EPackageStatus::UpToDate;
            packages.push_back(korvane::test::makePackage(index, spec));
        }
        window = std::make_unique<TLauncherMainWindow>(packages, manager, true, network, pool, trace, nullptr,
                                                       filesystem, translations);
    }

    QTemporaryDir noTranslations;
    std::shared_ptr<TLauncherFilesystemHelper> filesystem;
    std::shared_ptr<QNetworkAccessManager> network;
    std::shared_ptr<korvane::test::TAnsweringDownloadPool> pool;
    std::shared_ptr<TCloudflareCdnTrace> trace;
    std::shared_ptr<shared::TTranslationManager> translations;
    TInstallationManager manager;
    std::vector<std::shared_ptr<TPackage>> packages;
    // Declared last, so it is destroyed first, before the packages, the manager and the services
    // it holds.
    std::unique_ptr<TLauncherMainWindow> window;
};

// Builds a hint with no picture; keys in extra are added to its JSON and replace any it already
// has.
shared::THint hint(const QString& category, const QString& text, const QJsonObject& extra = {})
{
    QJsonObject json = korvane::test::hintJson(category, text, QString());
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        json.insert(it.key(), it.value());
    }
    return shared::THint(json);
}

QString tileText(const TLauncherMainWindow& window, int index)
{
    // Plain text of the tile's view; a tile left without a hint gives an empty string.
    return window.hintTile(index)->view()->toPlainText();
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        korvane::test::isolateUserSettings(m_home);
        // Checked after the settings are isolated, so a skipped run still leaves the real settings
        // alone.
        if (korvane::test::localOperatingSystemName().isEmpty()) {
            QSKIP("No build code for this machine");
        }
    }

    // Runs before each test, so a window position, language or launch choice written by one test
    // is gone in the next.
    void init() { shared::openLauncherUserSettings()->clear(); }

    void fivePackagesFillOneRowAndStartTheNext()
    {
        WindowFixture fixture(5);
        const auto& items = fixture.window->packageItems();
        QCOMPARE(items.size(), std::size_t(5));
        // Expected positions as (row, column): four per row, so the fifth package opens row 1 at
        // column 0.
        const QList<QPoint> expected{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}};
        for (int identifier = 0; identifier < 5; ++identifier) {
            QGridLayout* grid = fixture.window->packageGrid();
            const int index = grid->indexOf(items.at(identifier));
            QVERIFY(index >= 0);
            int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
            QCOMPARE(QPoint(row, column), expected.at(identifier));
        }
    }

    void itemRequestsReachTheWindowsSignals()
    {
        WindowFixture fixture(2);
        QSignalSpy play(fixture.window.get(), &TLauncherMainWindow::clientPackageButtonClicked);
        QSignalSpy uninstall(fixture.window.get(), &TLauncherMainWindow::clientPackageUninstallButtonClicked);
        // The second item; the signal must carry its own package pointer, the same object as
        // fixture.packages[1].
        TClientPackageLayoutItem* item = fixture.window->packageItems().at(1);
        item->actionButton()->click();
        // The second entry of the button's context menu is the one that asks to uninstall.
        item->actionButton()->contextMenu()->actions().at(1)->trigger();
        QCOMPARE(play.count(), 1);
        QCOMPARE(play.first().first().value<std::shared_ptr<TPackage>>(), fixture.packages[1]);
        QCOMPARE(uninstall.count(), 1);
    }

    // "Move…" offers every library but the package's own, and one to add; a
    // move that cannot be done says so in the installation error box and
    // creates nothing in the target.
    void moveMenuOffersOtherLibrariesAndShowsARefusal()
    {
        WindowFixture fixture(1);
        QTemporaryDir drives;
        const QString first = drives.path() + "/first";
        const QString second = drives.path() + "/second";
        QVERIFY(QDir().mkpath(first) && QDir().mkpath(second));
        // Uses the fixture's filesystem helper, so the window's menu lists these libraries.
        const TPackageLibraries libraries(fixture.filesystem);
        libraries.addLibrary(first);
        libraries.addLibrary(second);

        std::unique_ptr<QMenu> menu(fixture.window->createMoveMenu(fixture.packages[0]));
        QStringList targets;
        for (const QAction* action : menu->actions()) {
            targets << action->data().toString();
        }
        // Each action carries its target folder as data; the closing action, which adds a library,
        // carries an empty string.
        QCOMPARE(targets, QStringList({first, second, QString()}));
        QCOMPARE(menu->actions().last()->text(), QStringLiteral("launcher.settings.add_library"));

        // Nothing is installed: the move is refused.
        menu->actions().first()->trigger();
        QMessageBox* box = nullptr;
        // The box shows up through the event loop, so it is polled for up to QTest::qWaitFor's
        // default timeout.
        QVERIFY(QTest::qWaitFor([&] {
            box = fixture.window->findChild<QMessageBox*>();
            return box && box->isVisible();
        }));
        QCOMPARE(box->text(), QStringLiteral("launcher.error.move_failed_text"));
        QVERIFY(box->detailedText().contains("only a completely installed package"));
        // The refused move leaves the target folder empty.
        QCOMPARE(QDir(first).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void placement_data()
    {
        QTest::addColumn<QPoint>("saved");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QPoint>("expected");
        // For an 800x600 window, centring on the first screen gives ((1920 - 800) / 2, (1040 -
        // 600) / 2) = (560, 220).
        const QList<QRect> twoScreens{QRect(0, 0, 1920, 1040), QRect(1920, 200, 1280, 984)};
        QTest::newRow("saved point on the second screen") << QPoint(2000, 300) << twoScreens << QPoint(2000, 300);
        QTest::newRow("saved point on no screen") << QPoint(5000, 300) << twoScreens << QPoint(560, 220);
        // A saved 0, 0 counts as nothing saved: the window is centred although that point lies on
        // the first screen.
        QTest::newRow("nothing saved") << QPoint(0, 0) << twoScreens << QPoint(560, 220);
        // Centred on its own screen, whose origin is not 0, 0.
        QTest::newRow("target is the second screen")
            << QPoint(-50, -50) << QList<QRect>{QRect(1920, 200, 1280, 984)} << QPoint(2160, 392);
    }

    void placement()
    {
        QFETCH(QPoint, saved);
        QFETCH(QList<QRect>, screens);
        QFETCH(QPoint, expected);
        // The last argument is the screen to centre on when the saved point cannot be used.
        QCOMPARE(initialWindowPosition(saved, QSize(800, 600), screens, screens.first()), expected);
    }

    void savedPositionOnMissingScreenCentresTheWindow()
    {
        shared::openLauncherUserSettings()->setValue("windowPos", QPoint(20000, 20000));
        WindowFixture fixture(1);
        // The expected position centres the frame, not the client area, in the primary screen's
        // available area, with integer halving.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QSize size = fixture.window->frameGeometry().size();
        QCOMPARE(fixture.window->pos(),
                 area.topLeft() + QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2));

        // Where the window was closed is where it opens next time.
        fixture.window->move(area.topLeft() + QPoint(3, 4));
        // Closing stores the position in user settings; the second window, built in the same test,
        // reads it back.
        fixture.window->close();
        WindowFixture again(1);
        QCOMPARE(again.window->pos(), area.topLeft() + QPoint(3, 4));
    }

    void hints_data()
    {
        // Two dates far enough on either side of now to make the hint expired or not yet due.
        const QJsonObject expired{{"displayUntil", "2001-01-01T00:00:00Z"}};
        const QJsonObject future{{"displayAfter", "2999-01-01T00:00:00Z"}};
        const QJsonObject notEmergency{{"emergency", false}};
        const QJsonObject emergencyButExpired{{"emergency", true}, {"displayUntil", "2001-01-01T00:00:00Z"}};

        // There are three tiles, one for each of cat1 to cat3, and cat4 has none. Each tile takes
        // the first showable hint of its category in feed order. The row is shown only when all
        // three are filled. As the third row expects, a hint marked emergency still shows after
        // its displayUntil.
        QTest::addColumn<std::vector<shared::THint>>("hints");
        QTest::addColumn<bool>("rowShown");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("two categories only")
            << std::vector<shared::THint>{hint("cat1", "one"), hint("cat2", "two"), hint("cat4", "four")} << false
            << QStringList{"one", "two", ""};
        QTest::newRow("all three, first of each in feed order")
            << std::vector<shared::THint>{hint("cat3", "three"), hint("cat1", "one"), hint("cat2", "two"),
                                          hint("cat1", "later one")}
            << true << QStringList{"one", "two", "three"};
        QTest::newRow("hints that may not be shown now are skipped")
            << std::vector<shared::THint>{hint("cat1", "expired", expired),
                                          hint("cat1", "one"),
                                          hint("cat2", "not yet", future),
                                          hint("cat2", "no emergency", notEmergency),
                                          hint("cat2", "two"),
                                          hint("cat3", "urgent", emergencyButExpired)}
            << true << QStringList{"one", "two", "urgent"};
        QTest::newRow("the third only in the future")
            << std::vector<shared::THint>{hint("cat1", "one"), hint("cat2", "two"), hint("cat3", "soon", future)}
            << false << QStringList{"one", "two", ""};
    }

    void hints()
    {
        QFETCH(std::vector<shared::THint>, hints);
        QFETCH(bool, rowShown);
        QFETCH(QStringList, texts);
        WindowFixture fixture(1);
        // Before any hints, the spacer holds the place of the row.
        QVERIFY(fixture.window->hintSpacerInLayout());

        fixture.window->setHints(hints);
        QCOMPARE(fixture.window->hintRow()->isVisibleTo(fixture.window.get()), rowShown);
        // The spacer and the row swap: one is in the layout exactly when the other is hidden, and
        // the group box around them stays visible either way.
        QCOMPARE(fixture.window->hintSpacerInLayout(), !rowShown);
        QVERIFY(fixture.window->hintGroupBox()->isVisibleTo(fixture.window.get()));
        for (int index = 0; index < 3; ++index) {
            QCOMPARE(tileText(*fixture.window, index), texts.at(index));
        }
    }

    void hintLinksAndPicturesOnlyOverTheWeb()
    {
        WindowFixture fixture(1);
        const QUrl picture("https://cdn.test/hint.png");
        // The pool answers this URL with a blue and green picture instead of going over the
        // network.
        fixture.pool->answers.insert(picture, korvane::test::hintPicture(Qt::blue, Qt::green));
        fixture.window->setHints(
            {shared::THint(korvane::test::hintJson("cat1", "one", picture.toString())),
             shared::THint(korvane::test::hintJson("cat2", "two", "file:///etc/hostname", "file:///etc/passwd")),
             shared::THint(korvane::test::hintJson("cat3", "three", "/etc/hostname"))});
        // Only the web address reaches the pool; the file URL and the bare path are never
        // requested.
        QCOMPARE(fixture.pool->submitted, QList<QUrl>{picture});
        // The picture arrives through the event loop, so QTRY_VERIFY polls until the tile has it.
        QTRY_VERIFY(!fixture.window->hintTile(0)->pictureLabel()->pixmap().isNull());
        QVERIFY(fixture.window->hintTile(1)->pictureLabel()->pixmap().isNull());
    }

    void choosingTheLanguageInUseWritesNothing()
    {
        WindowFixture fixture(1);
        QComboBox* dropdown = fixture.window->languageDropdown();
        // Twelve languages are offered.
        QCOMPARE(dropdown->count(), 12);
        const QString current = fixture.translations->currentLanguage();
        QCOMPARE(current, QStringLiteral("en"));
        QCOMPARE(dropdown->currentData().toString(), current);

        // Emits the signal directly, as a user's choice of the same entry would.
        dropdown->activated(dropdown->currentIndex());
        // Choosing the language in use writes no "language" key at all.
        QVERIFY(!shared::openLauncherUserSettings()->contains("language"));
        QCOMPARE(fixture.translations->currentLanguage(), current);

        const int german = dropdown->findData("de");
        dropdown->setCurrentIndex(german);
        // Another language is stored in user settings by its code.
        dropdown->activated(german);
        QCOMPARE(shared::openLauncherUserSettings()->value("language").toString(), QStringLiteral("de"));
    }

    void downloadErrorBoxRefreshesWhenTheTraceArrives()
    {
        WindowFixture fixture(1);
        fixture.window->showDownloadErrorMessage("Package 0");
        QMessageBox* box = fixture.window->errorBox();
        QVERIFY(box && box->isVisible());
        // Until the trace answers, the box shows the loading text, and the trace has been asked
        // for exactly once.
        QCOMPARE(box->detailedText(), TLauncherMainWindow::LOADING_TRACE_TEXT);
        QCOMPARE(fixture.pool->submitted, QList<QUrl>{TRACE_URL});

        // The pool's key=value lines become the upper-cased "KEY: value" pairs, joined with
        // commas.
        emit fixture.pool->success(TRACE_URL, "fl=A\nts=B\ncolo=C\nip=D\n");
        QCOMPARE(box->detailedText(), QStringLiteral("FL: A, TS: B, COLO: C, IP: D"));

        // A second failure asks for nothing more.
        box->hide();
        fixture.window->showDownloadErrorMessage("Package 0");
        // The result of the first trace is reused: the pool still has only one submission.
        QCOMPARE(fixture.pool->submitted.size(), 1);
        QCOMPARE(box->detailedText(), QStringLiteral("FL: A, TS: B, COLO: C, IP: D"));
    }

    // A run that failed at the proxy says so beside the usual text; once a
    // transfer has got through, the usual text stands alone again.
    void downloadErrorBoxNamesAFailingProxy()
    {
        WindowFixture fixture(1);
        // The watch is attached to the same network the window uses, so the window can read its
        // outcome.
        shared::TProxyFailureWatch::attach(*fixture.network);
        shared::TProxyFailureWatch* watch = shared::TProxyFailureWatch::of(*fixture.network);
        watch->recordOutcome(QNetworkReply::ProxyConnectionRefusedError, QStringLiteral("proxy.example.com:3128"));

        fixture.window->showDownloadErrorMessage("Package 0");
        QMessageBox* box = fixture.window->errorBox();
        // The proxy text follows the usual download text, and both are still their ids.
        QVERIFY(box->text().startsWith(qtTrId("launcher.error.download_text")));
        QVERIFY2(box->text().contains(watch->failureText()) &&
                     watch->failureText().startsWith(QLatin1String("launcher.error.proxy_unreachable_text")),
                 qPrintable(box->text()));

        // One transfer that gets through clears the recorded proxy failure.
        watch->recordOutcome(QNetworkReply::NoError, QString());
        box->hide();
        fixture.window->showDownloadErrorMessage("Package 0");
        QCOMPARE(box->text(), qtTrId("launcher.error.download_text"));
    }

    // A trace that cannot start answers at once; the box must not wait for it.
    void traceThatFailsAtOnceShowsTheFailure()
    {
        // An empty trace URL cannot start, so the failure text is in the box as soon as it opens.
        WindowFixture fixture(1, QUrl());
        fixture.window->showDownloadErrorMessage("Package 0");
        QCOMPARE(fixture.window->errorBox()->detailedText(), TLauncherMainWindow::FAILED_TRACE_TEXT);
    }

    // The automatic start is the window's one timer: where none is pending after
    // a run's end, nothing will start, with no need to wait and see.
    void automaticStartAfterSuccessfulRunOnly()
    {
        WindowFixture fixture(1);
        QSignalSpy play(fixture.window.get(), &TLauncherMainWindow::clientPackageButtonClicked);
        const std::shared_ptr<TPackage>& package = fixture.packages[0];

        // The user asks for a verification: its success starts nothing.
        TPackageInstallation verification(package, fixture.network, fixture.filesystem);
        // The first context menu entry asks for a verification; it is triggered before the run
        // starts so that the window knows what this run is.
        fixture.window->packageItems().at(0)->actionButton()->contextMenu()->actions().at(0)->trigger();
        fixture.window->onInstallationOrUpdateStarted(verification);
        fixture.window->onInstallationOrUpdateFinished(verification);
        // Lets queued events run, so a start that would be scheduled through the event loop is
        // seen.
        QCoreApplication::processEvents();
        QVERIFY(!fixture.window->automaticStartPending());
        QCOMPARE(play.count(), 0);

        // An update that ends well starts the game 1.5 s later.
        TPackageInstallation update(package, fixture.network, fixture.filesystem);
        fixture.window->onInstallationOrUpdateStarted(update);
        QElapsedTimer clock;
        clock.start();
        fixture.window->onInstallationOrUpdateFinished(update);
        QVERIFY(fixture.window->automaticStartPending());
        QCOMPARE(play.count(), 0);
        // Waits up to the delay plus 5 s, then checks that no less than the delay, with 300 ms to
        // spare, has passed.
        QVERIFY(play.wait(TLauncherMainWindow::AUTOMATIC_START_DELAY_MS + 5000));
        QVERIFY2(clock.elapsed() >= TLauncherMainWindow::AUTOMATIC_START_DELAY_MS - 300,
                 qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(play.count(), 1);

        // Not when the player turned it off.
        setAutoLaunchAfterInstall(false);
        fixture.window->onInstallationOrUpdateStarted(update);
        fixture.window->onInstallationOrUpdateFinished(update);
        QCoreApplication::processEvents();
        QVERIFY(!fixture.window->automaticStartPending());
        QCOMPARE(play.count(), 1);
    }

    // The process outlives its window while funnel answers are due: a closed
    // window, or a client started otherwise, leaves no start behind.
    void closingTheWindowDropsThePendingStart()
    {
        WindowFixture fixture(1);
        fixture.window->show();
        TPackageInstallation update(fixture.packages[0], fixture.network, fixture.filesystem);
        fixture.window->onInstallationOrUpdateStarted(update);
        // A successful update leaves a start pending; closing the window must cancel it.
        fixture.window->onInstallationOrUpdateFinished(update);
        QVERIFY(fixture.window->automaticStartPending());
        fixture.window->close();
        QVERIFY(!fixture.window->automaticStartPending());
    }

    // A pause the player asked for is no failure: no message, and no start
    // even for a package that reads as up to date.
    void pausedRunShowsNothingAndStartsNothing()
    {
        WindowFixture fixture(1);
        QSignalSpy play(fixture.window.get(), &TLauncherMainWindow::clientPackageButtonClicked);
        const std::shared_ptr<TPackage>& package = fixture.packages[0];
        TPackageInstallation run(package, fixture.network, fixture.filesystem);
        QSignalSpy paused(&run, &TPackageInstallation::paused);
        fixture.window->onInstallationOrUpdateStarted(run);
        // The paused signal comes from the event loop, so it is waited for, up to 2 s.
        run.pause(); // nothing in flight: it ends as paused from the event loop
        QVERIFY(paused.wait(2000));
        QCOMPARE(run.installationErrorReason(), korvane::launcher::EPackageDownloaderError::Paused);
        QVERIFY(!run.isInstalledWithoutError());
        package->setLocalPackageStatus(EPackageStatus::UpToDate);
        fixture.window->onInstallationOrUpdateFinished(run);
        QCoreApplication::processEvents();
        QVERIFY(!fixture.window->automaticStartPending());
        QCOMPARE(play.count(), 0);
        // No message box may be visible, whichever the window might have made.
        for (const QMessageBox* box : fixture.window->findChildren<QMessageBox*>()) {
            QVERIFY(!box->isVisible());
        }
    }

    void installationErrorBox_tellsFullDiskFromOtherWriteFailures_data()
    {
        // The file name picks the failure the unwritable test filesystem reports for that file.
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("full disk") << "full.bin" << true;
        QTest::newRow("file that cannot be opened") << "held.bin" << false;
    }

    // Freeing space cures only a full disk; any other file that cannot be
    // written has its own message, which names the file.
    void installationErrorBox_tellsFullDiskFromOtherWriteFailures()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, fullDisk);

        // Known texts with %1 and %2 let the test build the exact message; the translator is
        // installed for the whole application.
        korvane::test::TTableTranslator texts({{"launcher.error.disk_space_text", "No room for %1."},
                                               {"launcher.error.write_failed_text", "%1: cannot write %2."}});
        QVERIFY(QCoreApplication::installTranslator(&texts));
        WindowFixture fixture(1);
        const std::shared_ptr<TPackage>& package = fixture.packages[0];
        QTemporaryDir folder;
        korvane::test::TChunkServer chunks;
        // Serves a package of one file holding "abc" from a local chunk server.
        korvane::test::TServedPackage served(chunks);
        served.addFile(fileName, {QByteArray("abc")});
        const auto filesystem =
            korvane::test::makeFilesystem<korvane::test::TUnwritableFileFilesystem>(folder.path(), {});
        TPackageInstallation run(package, fixture.network, filesystem);
        // The package is installed under folder/package, the path the write-failure message is
        // expected to name.
        run.setInstallationBaseDirectory(QDir(folder.path() + "/package"));
        QSignalSpy finished(&run, &TPackageInstallation::downloadFinished);
        fixture.window->onInstallationOrUpdateStarted(run);
        run.startScan(TPackageConfigurationReader(), served.reader(), true);
        // Waits up to 30 s for the download to end.
        QVERIFY(finished.wait(30000));
        fixture.window->onInstallationOrUpdateFinished(run);

        // The write-failure message shows the file's path with native separators.
        const QString expected = fullDisk ? QStringLiteral("No room for Package 0.")
                                          : QStringLiteral("Package 0: cannot write %1.")
                                                .arg(QDir::toNativeSeparators(folder.path() + "/package/" + fileName));
        // Exactly one visible box, with exactly this text, is expected.
        QStringList shown;
        for (const QMessageBox* box : fixture.window->findChildren<QMessageBox*>()) {
            if (box->isVisible()) {
                shown << box->text();
            }
        }
        QCOMPARE(shown, QStringList{expected});
    }

    void upcomingMaintenanceBanner()
    {
        WindowFixture fixture(2);
        QVERIFY(!fixture.window->upcomingMaintenanceBanner()->isVisibleTo(fixture.window.get()));
        // Start is 2 days, 5 hours and 30 seconds ahead. The countdown shows "2d 05h", and the
        // extra 30 s keeps it from dropping to 04h while the test runs.
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(2 * 86400 + 5 * 3600 + 30);
        fixture.packages[1]->setMaintenanceState(true, start.addSecs(3600), start);
        fixture.window->onMaintenanceStateChanged();
        QVERIFY(fixture.window->upcomingMaintenanceBanner()->isVisibleTo(fixture.window.get()));
        QVERIFY2(fixture.window->upcomingMaintenanceCountdownLabel()->text().endsWith("  (<b>2d 05h</b>)"),
                 qPrintable(fixture.window->upcomingMaintenanceCountdownLabel()->text()));

        // Without maintenance the banner hides again.
        fixture.packages[1]->setMaintenanceState(false, QDateTime(), QDateTime());
        fixture.window->onMaintenanceStateChanged();
        QVERIFY(!fixture.window->upcomingMaintenanceBanner()->isVisibleTo(fixture.window.get()));
    }

private:
    // Holds the redirected user settings for every test of this run.
    QTemporaryDir m_home;
};

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
