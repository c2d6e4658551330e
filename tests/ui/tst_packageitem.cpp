/*
 * Qt Test cases that drive a TClientPackageLayoutItem through the package it shows. Each case
 * builds a package from a TPackageSpec inside an ItemHost, then changes the package's status,
 * library, maintenance state or installation run and checks the item's button style, tooltips,
 * context menu entries, labels and progress bar. With no translator installed the item shows the
 * translation keys themselves, so most expected strings are keys. Some cases install a table
 * translator so that translated texts can be told apart from keys. initTestCase redirects user
 * settings into a temporary home before any case runs, so the rate limit and auto-launch writes
 * stay inside it.
 */
#include "windowfixture.h"

#include "configuration/launcherfilesystemhelper.h"
#include "configuration/launcherusersettings.h"
#include "installation/packagefiledownloader.h"
#include "installation/packageinstallation.h"
#include "ui/clientpackagelayoutitem.h"
#include "ui/contextpushbutton.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolTip>
#include <QWidget>

using korvane::launcher::EPackageStatus;
using korvane::launcher::TClientPackageLayoutItem;
using korvane::launcher::TPackageInstallation;
using korvane::test::makePackage;
using korvane::test::TPackageSpec;

// Lets EPackageStatus serve as a QTest data column and pass through QFETCH, both of which carry
// values in QVariant.
Q_DECLARE_METATYPE(EPackageStatus)

namespace {

// An item inside a widget, as the window holds it.
struct ItemHost
{
    // The package is declared before item, so it is built from spec first and the item is then
    // made from it; showName is passed on to the item unchanged.
    explicit ItemHost(const TPackageSpec& spec, bool showName = true)
        : package(makePackage(0, spec)),
          item(new TClientPackageLayoutItem(package, showName))
    {
        // setLayout hands the item to the widget, which owns and deletes it from then on, so the
        // raw item pointer is valid only while widget lives.
        widget.setLayout(item);
    }

    // Kept so that a case can change the package's status, library or maintenance state and watch
    // the item react.
    std::shared_ptr<korvane::launcher::TPackage> package;
    // Declared after package, so it is destroyed first and deletes the item while the package the
    // item refers to still exists.
    QWidget widget;
    TClientPackageLayoutItem* item;
};

// Gives the context menu entries' texts in menu order, so a comparison checks order as well as
// content; no entries gives an empty list.
QStringList menuTexts(const QContextPushButton* button)
{
    QStringList texts;
    for (const QAction* action : button->contextMenu()->actions()) {
        texts.append(action->text());
    }
    return texts;
}

// Matches the whole text exactly, including any & mnemonic marker, and returns the first hit or
// nullptr; the callers trigger the result directly, so the entry must exist.
QAction* actionWithText(const QContextPushButton* button, const QString& text)
{
    for (QAction* action : button->contextMenu()->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

} // namespace

class PackageItemTest : public QObject
{
    Q_OBJECT

private slots:
    // Points user settings at the temporary home before any item is built, and skips every case
    // when localOperatingSystemName gives an empty name.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        korvane::test::isolateUserSettings(m_home);
        if (korvane::test::localOperatingSystemName().isEmpty()) {
            QSKIP("No build code for this machine");
        }
    }

    // Each row pairs a status with the button image, the icon drawn on it, the tooltip key, the
    // menu keys, the version label and the logo. Only the three statuses with something to fetch
    // add the size after the version, and only up to date uses the coloured logo instead of the
    // disabled one.
    void statusGivesButtonAndTexts_data()
    {
        QTest::addColumn<EPackageStatus>("status");
        QTest::addColumn<QString>("buttonImage");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QStringList>("menu");
        QTest::addColumn<QString>("versionText");
        QTest::addColumn<QString>("logo");
        const QStringList none;
        // Only up to date offers verify, uninstall, move and library; partially installed offers
        // resume alone, and the other statuses have an empty menu.
        const QStringList upToDateMenu{"launcher.action.verify", "launcher.action.uninstall", "launcher.action.move",
                                       "launcher.action.library"};
        QTest::newRow("unknown") << EPackageStatus::Unknown << "Button_Red_idle"
                                 << "Icon_Error.png"
                                 << "launcher.status.error" << none << "1.4.2"
                                 << "KorvaneLogo_QT_disabled.png";
        QTest::newRow("not installed") << EPackageStatus::NotInstalled << "Button_Blue_idle"
                                       << "Icon_Download.png"
                                       << "launcher.status.click_to_download" << none << "1.4.2 (1074 MB)"
                                       << "KorvaneLogo_QT_disabled.png";
        QTest::newRow("partially installed")
            << EPackageStatus::PartiallyInstalled << "Button_Orange_idle"
            << "Icon_Update.png"
            << "launcher.status.update_available" << QStringList{"launcher.action.resume"} << "1.4.2 (1074 MB)"
            << "KorvaneLogo_QT_disabled.png";
        QTest::newRow("update available") << EPackageStatus::UpdateAvailable << "Button_Orange_idle"
                                          << "Icon_Update.png"
                                          << "launcher.status.update_available" << none << "1.4.2 (1074 MB)"
                                          << "KorvaneLogo_QT_disabled.png";
        QTest::newRow("up to date") << EPackageStatus::UpToDate << "Button_Green_idle"
                                    << "Icon_Play.png"
                                    << "launcher.status.ready_to_play" << upToDateMenu << "1.4.2"
                                    << "KorvaneLogo_QT.png";
    }

    // The item follows its package's status as it changes, not only when built.
    void statusGivesButtonAndTexts()
    {
        QFETCH(EPackageStatus, status);
        QFETCH(QString, buttonImage);
        QFETCH(QString, icon);
        QFETCH(QString, tooltip);
        QFETCH(QStringList, menu);
        QFETCH(QString, versionText);
        QFETCH(QString, logo);

        TPackageSpec spec;
        // The two files add up to 1073741824 bytes, which is 1073.7 million bytes and is shown
        // rounded as 1074 MB.
        spec.packedSizes = {1000000000, 73741824}; // exactly 1 GiB in two files
        // The spec starts in a different status from the row's, so setLocalPackageStatus below is
        // a real change and the checks prove the item follows updates.
        spec.status = status == EPackageStatus::UpToDate ? EPackageStatus::NotInstalled : EPackageStatus::UpToDate;
        ItemHost host(spec);
        host.package->setLocalPackageStatus(status);

        const QContextPushButton* button = host.item->actionButton();
        // On failure QVERIFY2 prints the whole style sheet.
        QVERIFY2(button->styleSheet().contains(":/images/launcher/" + buttonImage + ".png"),
                 qPrintable(button->styleSheet()));
        // The leading space keeps a property whose name merely ends in image, such as
        // background-image, from counting as the icon rule.
        QCOMPARE(button->styleSheet().contains(" image: url("), !icon.isEmpty());
        QVERIFY(button->styleSheet().contains("image: url(:/images/launcher/" + icon + ")") || icon.isEmpty());
        QCOMPARE(button->toolTip(), tooltip);
        // The button keeps a fixed 98 by 40 size whatever the status.
        QCOMPARE(button->size(), QSize(98, 40));
        QCOMPARE(menuTexts(button), menu);
        QCOMPARE(host.item->versionLabel()->text(), versionText);
        QCOMPARE(host.item->nameLabel()->text(), QStringLiteral("Korvane Online"));
        // The logo url is the last rule in the label's style sheet, so the sheet must end in
        // exactly "/<logo>); }".
        QVERIFY2(host.item->logoLabel()->styleSheet().endsWith("/" + logo + "); }"),
                 qPrintable(host.item->logoLabel()->styleSheet()));
        QCOMPARE(host.item->logoLabel()->toolTip(), QStringLiteral("Korvane Online"));
    }

    // Free space 5000000000 shows as 5.0 GB and 700000000 as 700 MB. Free space -1 means unknown
    // and drops the size line, and an up to date package has nothing to fetch, so it gets no size
    // line either.
    void actionToolTipNamesSizeAndFreeSpace_data()
    {
        QTest::addColumn<EPackageStatus>("status");
        QTest::addColumn<qint64>("free");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("install") << EPackageStatus::NotInstalled << qint64(5000000000)
                                 << "Download\nSize 1074 MB, free 5.0 GB";
        QTest::newRow("update") << EPackageStatus::UpdateAvailable << qint64(700000000)
                                << "Update\nSize 1074 MB, free 700 MB";
        QTest::newRow("resume") << EPackageStatus::PartiallyInstalled << qint64(0) << "Update\nSize 1074 MB, free 0 MB";
        QTest::newRow("free space unknown") << EPackageStatus::NotInstalled << qint64(-1) << "Download";
        QTest::newRow("nothing to fetch") << EPackageStatus::UpToDate << qint64(5000000000) << "Play";
    }

    // Before the player starts an install or update, the button's tooltip says
    // how big it is and how much the drive has free, as it is when it shows.
    void actionToolTipNamesSizeAndFreeSpace()
    {
        QFETCH(EPackageStatus, status);
        QFETCH(qint64, free);
        QFETCH(QString, tooltip);

        // Maps the status keys to short words and gives the size line two placeholders, size then
        // free space, so the whole tooltip can be compared as plain text.
        korvane::test::TTableTranslator texts({{"launcher.status.click_to_download", "Download"},
                                               {"launcher.status.update_available", "Update"},
                                               {"launcher.status.ready_to_play", "Play"},
                                               {"launcher.status.size_and_free_space", "Size %1, free %2"}});
        QCoreApplication::installTranslator(&texts);
        TPackageSpec spec;
        spec.packedSizes = {1000000000, 73741824};
        ItemHost host(spec);
        host.package->setLocalPackageStatus(status);
        // The query is installed while freeNow is 123 and reads it by reference, so seeing the
        // row's value proves free space is asked for when the tooltip shows, not when the query is
        // set.
        qint64 freeNow = 123;
        host.item->setFreeSpaceQuery([&freeNow] { return freeNow; });
        freeNow = free;
        QToolTip::hideText();
        // A ToolTip help event is what Qt sends when the mouse rests on a widget; sending one
        // directly makes the button rebuild its tooltip at that moment.
        QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), QPoint(5, 5));
        QApplication::sendEvent(host.item->actionButton(), &hover);
        QCOMPARE(host.item->actionButton()->toolTip(), tooltip);
        // Removed so that later cases see the keys again.
        QCoreApplication::removeTranslator(&texts);
    }

    // The first generation always gives the Classic logo, even for a beta variant; later
    // generations choose by variant, and regular maps to the QT logo.
    void logoFollowsGenerationAndVariant_data()
    {
        QTest::addColumn<QString>("generation");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("logo");
        QTest::newRow("first generation is classic whatever its variant") << "first"
                                                                          << "beta"
                                                                          << "Classic";
        QTest::newRow("preview") << "second"
                                 << "preview"
                                 << "Preview";
        QTest::newRow("beta") << "second"
                              << "beta"
                              << "Beta";
        QTest::newRow("test") << "second"
                              << "test"
                              << "Test";
        QTest::newRow("regular") << "second"
                                 << "regular"
                                 << "QT";
    }

    void logoFollowsGenerationAndVariant()
    {
        QFETCH(QString, generation);
        QFETCH(QString, variant);
        QFETCH(QString, logo);
        TPackageSpec spec;
        spec.generation = generation;
        spec.variant = variant;
        spec.status = EPackageStatus::UpToDate;
        ItemHost host(spec);
        QVERIFY(host.item->logoLabel()->styleSheet().contains("KorvaneLogo_" + logo + ".png"));
    }

    // Only the https target becomes a link; the file and javascript targets leave the logo as a
    // plain styled image. The web row holds an ampersand and quotes so the escaping can be
    // checked.
    void logoLinkOnlyForWebAddressesAndEscaped_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("linked");
        QTest::newRow("web address") << "https://korvane.example/news?a=1&b=\"2\"" << true;
        QTest::newRow("local file") << "file:///etc/passwd" << false;
        QTest::newRow("other scheme") << "javascript:alert(1)" << false;
    }

    void logoLinkOnlyForWebAddressesAndEscaped()
    {
        QFETCH(QString, target);
        QFETCH(bool, linked);
        TPackageSpec spec;
        spec.extra.insert("logolinktarget", target);
        ItemHost host(spec);
        const QString text = host.item->logoLabel()->text();
        // The label has text only when a link is built; otherwise the logo sits in its style
        // sheet.
        QCOMPARE(!text.isEmpty(), linked);
        if (linked) {
            // The quote of the target cannot end the attribute early.
            QVERIFY2(text.startsWith("<a href=\"https://korvane.example/news?a=1&amp;b=%222%22\"><img src=\":/"),
                     qPrintable(text));
            // With openExternalLinks off, a click on the link only makes the label emit
            // linkActivated.
            QVERIFY(!host.item->logoLabel()->openExternalLinks());
        } else {
            QVERIFY(host.item->logoLabel()->styleSheet().contains("image: url("));
        }
    }

    // The entries are told apart by their keys, so a language change between
    // building the menu and clicking it, or marks a desktop adds to the texts,
    // do not break them.
    void contextMenuWorksAfterLanguageChange()
    {
        TPackageSpec spec;
        // Up to date gives the verify and uninstall entries this case triggers.
        spec.status = EPackageStatus::UpToDate;
        ItemHost host(spec);
        QSignalSpy verify(host.item, &TClientPackageLayoutItem::verifyButtonClicked);
        QSignalSpy uninstall(host.item, &TClientPackageLayoutItem::uninstallButtonClicked);

        korvane::test::TTableTranslator german(
            {{"launcher.action.verify", "&Überprüfen"}, {"launcher.action.uninstall", "Deinstallieren"}});
        // From here on the translator answers both action keys, while the menu already built still
        // shows the keys.
        QVERIFY(QCoreApplication::installTranslator(&german));
        // Built in English, clicked in German.
        actionWithText(host.item->actionButton(), "launcher.action.uninstall")->trigger();
        // The entry still emits uninstallButtonClicked although its text no longer matches the
        // current translation.
        QCOMPARE(uninstall.count(), 1);

        // Rebuilding the menu takes in the translated texts, including the & marker, which
        // menuTexts and actionWithText see unchanged.
        host.item->updateButtonFromPackageStatus();
        QCOMPARE(menuTexts(host.item->actionButton()).mid(0, 2), QStringList({"&Überprüfen", "Deinstallieren"}));
        actionWithText(host.item->actionButton(), "&Überprüfen")->trigger();
        // The translator goes away before the later triggers, so entries built in German must keep
        // working after the language changes back.
        QCoreApplication::removeTranslator(&german);
        QCOMPARE(verify.count(), 1);
        // The signal carries the item's package as a shared_ptr, which is compared by pointer with
        // the host's package.
        QCOMPARE(verify.first().first().value<std::shared_ptr<korvane::launcher::TPackage>>(), host.package);
        actionWithText(host.item->actionButton(), "Deinstallieren")->trigger();
        QCOMPARE(uninstall.count(), 2);
    }

    // The menu names the library that holds the package and offers to move it;
    // a library whose drive is gone reads as not available, and as soon as it
    // is back the item is what its status says.
    void libraryInMenuAndMissingLibraryNotAvailable()
    {
        TPackageSpec spec;
        spec.status = EPackageStatus::UpToDate;
        ItemHost host(spec);
        QSignalSpy move(host.item, &TClientPackageLayoutItem::moveRequested);
        korvane::test::TTableTranslator english({{"launcher.action.library", "Library: %1"},
                                                 {"launcher.action.move", "Move…"},
                                                 {"launcher.status.library_unavailable", "Not available: %1 is gone"},
                                                 {"launcher.package.not_available", "Not available"}});
        QVERIFY(QCoreApplication::installTranslator(&english));
        // The second argument says whether the library is available; when it is, the menu keeps
        // its entries and the library path fills the %1 of the library entry.
        host.package->setLibrary("/media/games/Library", true);
        QVERIFY(menuTexts(host.item->actionButton()).contains("Library: /media/games/Library"));
        actionWithText(host.item->actionButton(), "Move…")->trigger();
        QCOMPARE(move.count(), 1);
        QCOMPARE(move.first().first().value<std::shared_ptr<korvane::launcher::TPackage>>(), host.package);
        // Saved so the case can check that the version label comes back exactly as it was once the
        // library returns.
        const QString version = host.item->versionLabel()->text();

        // A missing library with Unknown status puts the path in the tooltip, reads Not available
        // in the version label and empties the menu, whereas the plain unknown row keeps its
        // version.
        host.package->setLibrary("/media/games/Library", false);
        host.package->setLocalPackageStatus(EPackageStatus::Unknown);
        QCOMPARE(host.item->actionButton()->toolTip(), QStringLiteral("Not available: /media/games/Library is gone"));
        QCOMPARE(host.item->versionLabel()->text(), QStringLiteral("Not available"));
        QVERIFY(menuTexts(host.item->actionButton()).isEmpty());

        // Bringing back the library and status must undo all of that.
        host.package->setLibrary("/media/games/Library", true);
        host.package->setLocalPackageStatus(EPackageStatus::UpToDate);
        QCoreApplication::removeTranslator(&english);
        QCOMPARE(host.item->versionLabel()->text(), version);
        // The ready-to-play key has no entry in this table, so the tooltip shows the key whether
        // or not the translator is installed.
        QCOMPARE(host.item->actionButton()->toolTip(), QStringLiteral("launcher.status.ready_to_play"));
    }

    // While an installation is moved the bar shows the copy and the button
    // (whose play would start the half-moved client) is away.
    void moveShowsProgressInPlaceOfTheButton()
    {
        TPackageSpec spec;
        spec.status = EPackageStatus::UpToDate;
        ItemHost host(spec);
        // Shown so that isVisible reflects the item's own hiding; while a widget is hidden,
        // isVisible is false for all its children.
        host.widget.show();
        host.item->onMoveStarted();
        // 1 << 30 of 1u << 31 bytes is exactly half, so doubling the value must give the maximum
        // whatever scale the bar uses.
        host.item->onMoveProgress(1 << 30, 1u << 31);
        QVERIFY(host.item->progressBar()->isVisible());
        QVERIFY(!host.item->actionButton()->isVisible());
        QCOMPARE(host.item->progressBar()->format(), QStringLiteral("launcher.progress.moving"));
        QCOMPARE(host.item->progressBar()->value() * 2, host.item->progressBar()->maximum());
        // Finishing hides the bar and brings the button back.
        host.item->onMoveFinished();
        QVERIFY(!host.item->progressBar()->isVisible());
        QVERIFY(host.item->actionButton()->isVisible());
    }

    void noMenuWithoutEntries()
    {
        // A default spec gives a package whose button has no menu entries.
        ItemHost host(TPackageSpec{});
        host.widget.show();
        QContextPushButton* button = host.item->actionButton();
        // Both points are given as a real right click reports them; the widget is shown above so
        // that a menu could become visible at all.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(button, &event);
        QVERIFY(!button->contextMenu()->isVisible());
    }

    // A run of 3 GiB: the bar's int range must not overflow, the figures switch
    // to GB, and writing follows the download.
    void runProgressOfLargePackage()
    {
        ItemHost host(TPackageSpec{});
        auto filesystem = std::make_shared<korvane::launcher::TLauncherFilesystemHelper>();
        // The run only has to exist so that its signals can be emitted; nothing here starts it.
        TPackageInstallation run(host.package, std::make_shared<QNetworkAccessManager>(), filesystem);

        // isVisibleTo is used because the host widget is never shown in this case.
        host.item->onInstallationOrUpdateStarted(run);
        QVERIFY(host.item->progressBar()->isVisibleTo(&host.widget));
        QVERIFY(!host.item->actionButton()->isVisibleTo(&host.widget));
        QCOMPARE(host.item->progressBar()->maximum(), 0); // busy until the sizes are known

        // 3221225472 bytes is 3 GiB, more than an int can hold, so the bar is scaled to 0..10000
        // instead of counting bytes.
        const quint64 total = 3221225472;
        // The first pair is taken as downloaded and total to download, the second as written and
        // total to write. Half downloaded with nothing written gives 5000, a speed of 0 B/s, and
        // 1610612736 of 3221225472 bytes shown as 1.6/3.2 GB.
        emit run.downloader()->progress(total / 2, total, 0, total);
        QCOMPARE(host.item->progressBar()->maximum(), 10000);
        QCOMPARE(host.item->progressBar()->value(), 5000);
        QCOMPARE(host.item->progressBar()->format(), QStringLiteral("0 B/s"));
        QCOMPARE(host.item->versionLabel()->text(), QStringLiteral("0 B/s\n1.6/3.2 GB (50%)"));

        // Once everything is downloaded, writing takes over: a quarter written gives 2500, and the
        // figures switch to one-decimal MB, so 805306368 bytes shows as 805.3 of 3221.2 MB.
        emit run.downloader()->progress(total, total, total / 4, total);
        QCOMPARE(host.item->progressBar()->value(), 2500);
        QCOMPARE(host.item->progressBar()->format(), QStringLiteral("launcher.progress.writing"));
        QCOMPARE(host.item->versionLabel()->text(), QStringLiteral("805.3/3221.2 MB (25%)"));

        // Verification progress comes from worker threads, queued.
        emit run.verificationProgress(total, total);
        // QTRY_COMPARE runs the event loop until the queued update arrives, which a plain QCOMPARE
        // would not wait for.
        QTRY_COMPARE(host.item->progressBar()->format(), QStringLiteral("launcher.progress.verifying"));
        QCOMPARE(host.item->progressBar()->value(), 10000);
        QCOMPARE(host.item->versionLabel()->text(), QStringLiteral("3221.2/3221.2 MB (100%)"));

        // The status is set before finishing, so the restored version label is that of an up to
        // date package, with no size.
        host.package->setLocalPackageStatus(EPackageStatus::UpToDate);
        host.item->onInstallationOrUpdateFinished(run);
        QVERIFY(!host.item->progressBar()->isVisibleTo(&host.widget));
        QVERIFY(host.item->actionButton()->isVisibleTo(&host.widget));
        QCOMPARE(host.item->versionLabel()->text(), QStringLiteral("1.4.2"));
    }

    // While a run is shown, the bar's menu pauses it once (the bar says so
    // until the run ends) and offers the limits with the saved one checked;
    // afterwards the partial package's button menu resumes it.
    void progressMenuPausesAndSetsTheLimit()
    {
        ItemHost host(TPackageSpec{});
        auto filesystem = std::make_shared<korvane::launcher::TLauncherFilesystemHelper>();
        TPackageInstallation run(host.package, std::make_shared<QNetworkAccessManager>(), filesystem);
        QSignalSpy pause(host.item, &TClientPackageLayoutItem::pauseRequested);
        QSignalSpy limit(host.item, &TClientPackageLayoutItem::downloadRateLimitChosen);
        QSignalSpy resume(host.item, &TClientPackageLayoutItem::buttonClicked);
        // A saved limit of 2000000 bytes per second must show up in the menu as the checked 2 MB/s
        // preset.
        korvane::launcher::setDownloadRateLimitSetting(2000000);
        host.item->onInstallationOrUpdateStarted(run);

        // The caller owns the returned menu, hence the unique_ptr; the rate limits sit in a
        // submenu named rateLimit.
        std::unique_ptr<QMenu> menu(host.item->createProgressMenu());
        const QMenu* limits = menu->findChild<QMenu*>("rateLimit");
        QVERIFY(limits);
        QStringList texts, checked;
        for (const QAction* action : limits->actions()) {
            texts << action->text();
            if (action->isChecked()) {
                checked << action->text();
            }
        }
        QCOMPARE(texts.first(), QStringLiteral("launcher.ratelimit.none"));
        // There is one action per preset, and the first one is no limit.
        QCOMPARE(texts.size(), TClientPackageLayoutItem::DOWNLOAD_RATE_PRESETS.size());
        QCOMPARE(checked, QStringList{"2 MB/s"});
        // Picking 500 KB/s emits downloadRateLimitChosen with 500000, so the presets use decimal
        // units.
        limits->actions().at(texts.indexOf("500 KB/s"))->trigger();
        QCOMPARE(limit.count(), 1);
        QCOMPARE(limit.first().first().toLongLong(), 500000);

        QAction* pauseAction = menu->findChild<QAction*>("pause");
        QVERIFY(pauseAction && pauseAction->isEnabled());
        // The second trigger must not emit again: a run is paused only once.
        pauseAction->trigger();
        pauseAction->trigger();
        QCOMPARE(pause.count(), 1);
        QCOMPARE(pause.first().first().value<std::shared_ptr<korvane::launcher::TPackage>>(), host.package);
        // Progress that arrives after the pause request must not overwrite the pausing text.
        emit run.downloader()->progress(10, 100, 0, 100); // progress still arriving meanwhile
        QCOMPARE(host.item->progressBar()->format(), QStringLiteral("launcher.progress.pausing"));
        // A menu built while the run is pausing shows pause disabled.
        menu.reset(host.item->createProgressMenu());
        QVERIFY(!menu->findChild<QAction*>("pause")->isEnabled());

        // A value set elsewhere (the command line's saved setting) is shown checked too.
        korvane::launcher::setDownloadRateLimitSetting(123456);
        // 123456 matches no preset, yet exactly one entry must be checked.
        menu.reset(host.item->createProgressMenu());
        checked.clear();
        for (const QAction* action : menu->findChild<QMenu*>("rateLimit")->actions()) {
            if (action->isChecked()) {
                checked << action->text();
            }
        }
        QCOMPARE(checked.size(), 1);
        // Set back to 0 so that later cases start with no limit.
        korvane::launcher::setDownloadRateLimitSetting(0);

        host.package->setLocalPackageStatus(EPackageStatus::PartiallyInstalled);
        // Finishing with a partial status gives the button the resume entry, which emits
        // buttonClicked.
        host.item->onInstallationOrUpdateFinished(run);
        actionWithText(host.item->actionButton(), "launcher.action.resume")->trigger();
        QCOMPARE(resume.count(), 1);
        // Starting a new run clears the paused state, so pause is enabled again.
        host.item->onInstallationOrUpdateStarted(run);
        menu.reset(host.item->createProgressMenu());
        QVERIFY(menu->findChild<QAction*>("pause")->isEnabled()); // a new run can be paused again
    }

    // Both boxes share one stored value: unchecking one writes false under autoLaunchAfterInstall
    // and clears the other box, and checking the other writes true and checks the first.
    void autoLaunchBoxesShareOneSetting()
    {
        ItemHost first(TPackageSpec{});
        ItemHost second(TPackageSpec{});
        QVERIFY(first.item->autoLaunchCheckBox()->isChecked()); // absent means on

        first.item->autoLaunchCheckBox()->setChecked(false);
        QVERIFY(!second.item->autoLaunchCheckBox()->isChecked());
        QCOMPARE(shared::openLauncherUserSettings()->value("autoLaunchAfterInstall"), QVariant(false));

        second.item->autoLaunchCheckBox()->setChecked(true);
        QVERIFY(first.item->autoLaunchCheckBox()->isChecked());
        QCOMPARE(shared::openLauncherUserSettings()->value("autoLaunchAfterInstall"), QVariant(true));
    }

    void maintenanceShowsOverlayWithCountdown()
    {
        TPackageSpec spec;
        // The end is 2 h 3 min 30 s ahead. The countdown shows hours and zero-padded minutes
        // without seconds, so it still reads 2h 03m when checked.
        const QDateTime end = QDateTime::currentDateTimeUtc().addSecs(2 * 3600 + 3 * 60 + 30);
        spec.extra.insert("maintenance", QJsonObject{{"active", true}, {"estimatedEnd", end.toString(Qt::ISODate)}});
        ItemHost host(spec);
        korvane::test::TTableTranslator english({{"launcher.maintenance.estimated_end", "Back in %1"}});
        QCoreApplication::installTranslator(&english);
        // The countdown text is built while handling the change, so it stays in English after the
        // translator is removed.
        host.item->onMaintenanceStateChanged();
        QCoreApplication::removeTranslator(&english);

        // Page 1 of the switcher is the maintenance overlay and page 0 is the normal item.
        QCOMPARE(host.item->pageSwitcher()->currentIndex(), 1);
        QVERIFY(host.item->countdownLabel()->isVisibleTo(&host.widget));
        QCOMPARE(host.item->countdownLabel()->text(), QStringLiteral("Back in 2h 03m"));

        // Clearing maintenance with null times switches back to page 0 and hides the countdown.
        host.package->setMaintenanceState(false, QDateTime(), QDateTime());
        host.item->onMaintenanceStateChanged();
        QCOMPARE(host.item->pageSwitcher()->currentIndex(), 0);
        QVERIFY(!host.item->countdownLabel()->isVisibleTo(&host.widget));
    }

private:
    // Holds the isolated user settings for the whole run and is deleted with the test object.
    QTemporaryDir m_home;
};

// Creates the application object the widgets need and runs each private slot as a test.
QTEST_MAIN(PackageItemTest)
#include "tst_packageitem.moc"
