// The settings page and the keyboard: the page and the package items' menus
// and check boxes change one setting each and always agree; Tab walks every
// action of the real window in reading order, Enter and Space work them, and
// every stop has an accessible name in the chosen language.
#include "testsupport.h"
#include "windowfixture.h"

#include "configuration/launcherfilesystemhelper.h"
#include "configuration/launcherusersettings.h"
#include "installation/installationmanager.h"
#include "shared/translationmanager.h"
#include "ui/clientpackagelayoutitem.h"
#include "ui/cloudflarecdntrace.h"
#include "ui/contextpushbutton.h"
#include "ui/downloadratelimitsetting.h"
#include "ui/focusring.h"
#include "ui/launchermainwindow.h"
#include "ui/problemreport.h"
#include "ui/settingspage.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace korvane::launcher;
using korvane::test::TPackageSpec;

namespace {

// The real window over two packages, in a language loaded from the shipped
// translation files.
struct TWindowFixture
{
    // Members are initialised in declaration order, not list order, and the trace takes the pool
    // while the manager takes the network and filesystem. Moving a declaration above the member it
    // uses would hand it an empty pointer.
    explicit TWindowFixture(const QString& language)
        : filesystem(std::make_shared<TLauncherFilesystemHelper>()),
          network(std::make_shared<QNetworkAccessManager>()),
          pool(std::make_shared<korvane::test::TAnsweringDownloadPool>()),
          trace(std::make_shared<TCloudflareCdnTrace>(QUrl("http://127.0.0.1:1/cdn-cgi/trace"), pool, 0,
                                                      shared::TMilliseconds(1000))),
          translations(std::make_shared<shared::TTranslationManager>(&shared::openLauncherUserSettings,
                                                                     korvane::test::binaryPath("Resources"))),
          manager(nullptr, network, filesystem)
    {
        // Loads the language before the window exists, so the window's first texts are already in
        // that language.
        translations->loadTranslation(language);
        // Package 0 is up to date and package 1 not installed. The tests rely on this for the
        // ready-to-play and click-to-download button names and for "Package 0" in the description.
        const EPackageStatus statuses[] = {EPackageStatus::UpToDate, EPackageStatus::NotInstalled};
        for (int index = 0; index < 2; ++index) {
            TPackageSpec spec;
            spec.name = QStringLiteral("Package %1").arg(index);
            spec.status = statuses[index];
            packages.push_back(korvane::test::makePackage(index, spec));
        }
        // Built last, after packages and translation are ready. As the last member it is also
        // destroyed first, before the packages, manager and services it was given.
        window = std::make_unique<TLauncherMainWindow>(packages, manager, true, network, pool, trace, nullptr,
                                                       filesystem, translations);
    }

    // Only indexes 0 and 1 exist, and at() does not check the index.
    TClientPackageLayoutItem* item(int index) const { return window->packageItems().at(index); }
    TSettingsPage* page() const { return window->settingsPage(); }

    std::shared_ptr<TLauncherFilesystemHelper> filesystem;
    std::shared_ptr<QNetworkAccessManager> network;
    std::shared_ptr<korvane::test::TAnsweringDownloadPool> pool;
    std::shared_ptr<TCloudflareCdnTrace> trace;
    std::shared_ptr<shared::TTranslationManager> translations;
    TInstallationManager manager;
    std::vector<std::shared_ptr<TPackage>> packages;
    std::unique_ptr<TLauncherMainWindow> window;
};

// An empty name is returned when no accessible interface exists, which the name checks then report
// as a missing name.
QString accessibleName(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

QString accessibleDescription(QWidget* widget)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Description) : QString();
}

// Gives the class and object name used in failure messages, and "(none)" when focus went nowhere.
QString describe(QWidget* widget)
{
    return widget ? widget->metaObject()->className() + QStringLiteral(" ") + widget->objectName() : "(none)";
}

// Presses Tab from the focused widget until the focus comes back to the first.
QList<QWidget*> tabChain(QWidget* first)
{
    // Starts from first and stops when focus returns to it or is lost, so first is listed once.
    // The 60-step cap ends a Tab cycle that never comes back to first.
    QList<QWidget*> chain{first};
    for (int step = 0; step < 60; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        if (!focused || focused == first) {
            break;
        }
        chain << focused;
    }
    return chain;
}

// Web pages the window would open, caught instead of a browser.
class TUrlCatcher : public QObject
{
    Q_OBJECT
public slots:
    // QDesktopServices calls this slot by its name, "open", so renaming it breaks the handler
    // registered in initTestCase.
    void open(const QUrl& url) { opened << url; }

public:
    QList<QUrl> opened;
};

} // namespace

class SettingsPageTest : public QObject
{
    Q_OBJECT

private slots:
    // Settings are isolated before any settings store is opened. The skip matters because the
    // fixture packages need a local OS name for their build, and https links go to m_urls instead
    // of a browser.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        korvane::test::isolateUserSettings(m_home);
        if (korvane::test::localOperatingSystemName().isEmpty()) {
            QSKIP("No build code for this machine");
        }
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_urls, "open");
    }

    // Removes the handler, since m_urls is destroyed with this object.
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    // Clears settings so each test starts from defaults: no rate limit (0) and automatic start on,
    // as the tests assert.
    void init()
    {
        shared::openLauncherUserSettings()->clear();
        m_urls.opened.clear();
    }

    // The speed limit: the page, a progress bar's menu, the store and the
    // running downloads all follow whichever view changed it.
    void speedLimitIsOneSettingEverywhere()
    {
        TWindowFixture fixture(QStringLiteral("en"));
        fixture.window->settingsButton()->click();
        QVERIFY(fixture.window->settingsShown());
        QComboBox* limits = fixture.page()->rateLimitChoice();
        // 0 is the default after init() cleared the settings.
        QCOMPARE(limits->currentData().toLongLong(), 0);

        // The keyboard picks the next limit.
        limits->setFocus();
        // Down moves to the preset at index 1, and the stored setting and the manager's running
        // limit must both follow at once.
        QTest::keyClick(limits, Qt::Key_Down);
        const qint64 chosen = TDownloadRateLimitSetting::presets().at(1);
        QCOMPARE(downloadRateLimitSetting(), chosen);
        QCOMPARE(fixture.manager.downloadRateLimit(), chosen);
        // The unique_ptr makes the test own the menu and delete it at the end of the function.
        std::unique_ptr<QMenu> menu(fixture.item(1)->createProgressMenu());
        const QMenu* menuLimits = menu->findChild<QMenu*>("rateLimit");
        const QList<QAction*> menuActions = menuLimits->actions();
        const auto checked = std::find_if(menuActions.begin(), menuActions.end(),
                                          [](const QAction* action) { return action->isChecked(); });
        QVERIFY(checked != menuActions.end());
        QCOMPARE((*checked)->data().toLongLong(), chosen);

        // The menu's choice shows on the page at once, one it does not offer too.
        menuActions.last()->trigger();
        QCOMPARE(limits->currentData().toLongLong(), TDownloadRateLimitSetting::presets().last());
        QCOMPARE(fixture.manager.downloadRateLimit(), TDownloadRateLimitSetting::presets().last());
        // 1234567 is not a preset, yet the page must show it. 1234567 / 10⁶ is 1.23, so the text
        // reads 1.2 MB/s.
        TDownloadRateLimitSetting::instance().setValue(1234567);
        QCOMPARE(limits->currentData().toLongLong(), 1234567);
        QCOMPARE(limits->currentText(), QStringLiteral("1.2 MB/s"));
    }

    // The automatic start and the language: each change shows in every view.
    void autoLaunchAndLanguageFollowEveryView()
    {
        TWindowFixture fixture(QStringLiteral("en"));
        QCheckBox* pageBox = fixture.page()->autoLaunchCheckBox();
        // Checked because the cleared settings default to automatic start.
        QVERIFY(pageBox->isChecked());
        pageBox->click();
        QVERIFY(!autoLaunchAfterInstall());
        QVERIFY(!fixture.item(0)->autoLaunchCheckBox()->isChecked());
        QVERIFY(!fixture.item(1)->autoLaunchCheckBox()->isChecked());
        // Checking the box on one package item turns the page box and the stored setting back on.
        fixture.item(1)->autoLaunchCheckBox()->click();
        QVERIFY(pageBox->isChecked());
        QVERIFY(autoLaunchAfterInstall());

        QComboBox* pageLanguage = fixture.page()->languageChoice();
        pageLanguage->setCurrentIndex(pageLanguage->findData("de"));
        // QComboBox emits activated only on user interaction, not on setCurrentIndex, so the test
        // emits it as a user pick would.
        emit pageLanguage->activated(pageLanguage->currentIndex());
        QCOMPARE(fixture.translations->currentLanguage(), QStringLiteral("de"));
        QCOMPARE(shared::openLauncherUserSettings()->value("language").toString(), QStringLiteral("de"));
        QCOMPARE(fixture.window->languageDropdown()->currentData().toString(), QStringLiteral("de"));
        // Comparing with both qtTrId and the literal German word shows the shipped file was
        // loaded, not just that some lookup ran.
        QCOMPARE(fixture.page()->titleLabel()->text(), qtTrId("launcher.settings.title"));
        QCOMPARE(fixture.page()->titleLabel()->text(), QStringLiteral("Einstellungen"));

        QComboBox* dropdown = fixture.window->languageDropdown();
        // Same change from the window's dropdown, checked on the page in Swedish.
        dropdown->setCurrentIndex(dropdown->findData("sv"));
        emit dropdown->activated(dropdown->currentIndex());
        QCOMPARE(pageLanguage->currentData().toString(), QStringLiteral("sv"));
        QCOMPARE(fixture.page()->titleLabel()->text(), QStringLiteral("Inställningar"));
    }

    void tabReachesEveryActionWithItsName_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("de") << QStringLiteral("de");
        QTest::newRow("uk") << QStringLiteral("uk");
    }

    // Tab walks the packages row by row, then the bottom band left to right;
    // every stop is named in the chosen language, the icon-only ones by what
    // they do; the focus ring surrounds each stop.
    void tabReachesEveryActionWithItsName()
    {
        QFETCH(QString, language);
        TWindowFixture fixture(language);
        TLauncherMainWindow& window = *fixture.window;
        // The window must be shown and active before focus and key clicks reach its widgets.
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QWidget* first = fixture.item(0)->actionButton();
        // TabFocusReason makes the start look like a real Tab arrival.
        first->setFocus(Qt::TabFocusReason);

        const QList<QWidget*> chain = tabChain(first);
        // Expected order is both package rows (button, then check box), the maker link, the five
        // social links in order, then settings, language and about.
        QList<QWidget*> expected{fixture.item(0)->actionButton(), fixture.item(0)->autoLaunchCheckBox(),
                                 fixture.item(1)->actionButton(), fixture.item(1)->autoLaunchCheckBox(),
                                 window.findChild<QWidget*>("makerLink")};
        for (const char* social : {"socialLink_discord", "socialLink_youtube", "socialLink_facebook",
                                   "socialLink_twitter", "socialLink_instagram"}) {
            expected << window.findChild<QWidget*>(social);
        }
        expected << window.settingsButton() << window.languageDropdown() << window.findChild<QWidget*>("aboutLink");
        QStringList seen;
        for (QWidget* widget : chain) {
            seen << describe(widget);
        }
        // On failure, prints the stops actually reached in order.
        QVERIFY2(chain == expected, qPrintable(seen.join(", ")));

        // Every stop needs a non-blank name that is not a raw "launcher." id and carries no markup
        // a screen reader would read out.
        for (QWidget* widget : chain) {
            const QString name = accessibleName(widget);
            QVERIFY2(!name.trimmed().isEmpty(), qPrintable("no accessible name: " + describe(widget)));
            QVERIFY2(!name.startsWith("launcher."), qPrintable("untranslated name: " + name));
            QVERIFY2(!name.contains('<'), qPrintable("markup read out: " + name));
        }
        // Icon-only buttons say what they do, in this language.
        QCOMPARE(accessibleName(window.settingsButton()), qtTrId("launcher.settings.title"));
        QCOMPARE(accessibleDescription(window.settingsButton()), qtTrId("launcher.settings.button_description"));
        QCOMPARE(accessibleName(window.findChild<QWidget*>("socialLink_discord")), qtTrId("launcher.social.discord"));
        QCOMPARE(accessibleDescription(window.findChild<QWidget*>("socialLink_discord")),
                 qtTrId("launcher.accessible.opens_browser"));
        QCOMPARE(accessibleName(fixture.item(0)->actionButton()), qtTrId("launcher.status.ready_to_play"));
        QVERIFY(accessibleDescription(fixture.item(0)->actionButton()).contains("Package 0"));
        QCOMPARE(accessibleName(fixture.item(1)->actionButton()), qtTrId("launcher.status.click_to_download"));

        // The ring shows where the focus is.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), fixture.item(0)->autoLaunchCheckBox());
        QCOMPARE(window.focusRing()->target(), fixture.item(0)->autoLaunchCheckBox());
        const QRect ring = window.focusRing()->geometry();
        const QRect box(fixture.item(0)->autoLaunchCheckBox()->mapTo(&window, QPoint(0, 0)),
                        fixture.item(0)->autoLaunchCheckBox()->size());
        // The ring must contain the box without matching it exactly, so it is drawn around the box
        // rather than over it.
        QVERIFY(ring.contains(box) && ring != box);

        // Picking another language renames them.
        const QString other = language == "uk" ? QStringLiteral("de") : QStringLiteral("uk");
        const QString before = accessibleName(window.settingsButton());
        QComboBox* dropdown = window.languageDropdown();
        dropdown->setCurrentIndex(dropdown->findData(other));
        emit dropdown->activated(dropdown->currentIndex());
        QCOMPARE(accessibleName(window.settingsButton()), qtTrId("launcher.settings.title"));
        // Proves the name actually changed, not only that it matches the current translation.
        QVERIFY(accessibleName(window.settingsButton()) != before);
        QCOMPARE(accessibleName(window.findChild<QWidget*>("socialLink_youtube")), qtTrId("launcher.social.youtube"));
        QCOMPARE(window.findChild<QWidget*>("socialLink_youtube")->toolTip(), qtTrId("launcher.social.youtube"));
        QCOMPARE(accessibleName(fixture.item(1)->actionButton()), qtTrId("launcher.status.click_to_download"));
    }

    // Enter and Space work what Tab reaches: the package button, a link, the
    // settings page there and back.
    void enterAndSpaceWorkTheStops()
    {
        TWindowFixture fixture(QStringLiteral("en"));
        TLauncherMainWindow& window = *fixture.window;
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy play(&window, &TLauncherMainWindow::clientPackageButtonClicked);

        fixture.item(0)->actionButton()->setFocus(Qt::TabFocusReason);
        // Space on the focused package button must click it once.
        QTest::keyClick(fixture.item(0)->actionButton(), Qt::Key_Space);
        QCOMPARE(play.count(), 1);

        QWidget* discord = window.findChild<QWidget*>("socialLink_discord");
        discord->setFocus(Qt::TabFocusReason);
        // Return on the link must open exactly one https address with the discord.gg host, caught
        // by m_urls.
        QTest::keyClick(discord, Qt::Key_Return);
        QCOMPARE(m_urls.opened.size(), 1);
        QCOMPARE(m_urls.opened.first().host(), QStringLiteral("discord.gg"));

        window.settingsButton()->setFocus(Qt::TabFocusReason);
        // Opening the page hides the package buttons.
        QTest::keyClick(window.settingsButton(), Qt::Key_Space);
        QVERIFY(window.settingsShown());
        QVERIFY(fixture.page()->isVisible());
        QVERIFY(!fixture.item(0)->actionButton()->isVisible());
        // The page takes the focus, and Tab walks it in order.
        QCOMPARE(QApplication::focusWidget(), fixture.page()->languageChoice());
        QList<QWidget*> pageStops;
        // Five Tabs from the language choice.
        for (int step = 0; step < 5; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            pageStops << QApplication::focusWidget();
        }
        // Nothing to pause: that button is skipped.
        QCOMPARE(pageStops,
                 (QList<QWidget*>{fixture.page()->rateLimitChoice(), fixture.page()->autoLaunchCheckBox(),
                                  fixture.page()->libraryChoice(), fixture.page()->reportProblemButton(),
                                  fixture.page()->backButton()}));
        // Leaving the page returns focus to the settings button, so a keyboard user keeps their
        // place.
        QTest::keyClick(fixture.page()->backButton(), Qt::Key_Space);
        QVERIFY(!window.settingsShown());
        QVERIFY(fixture.item(0)->actionButton()->isVisible());
        QCOMPARE(QApplication::focusWidget(), window.settingsButton());

        // Escape leaves the page too.
        QTest::keyClick(window.settingsButton(), Qt::Key_Space);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!window.settingsShown());
    }

    // The download error box offers the report, which writes the file and
    // shows its folder; a report that cannot be written is said in a box
    // naming the folder.
    void errorBoxesOfferTheReport()
    {
        TWindowFixture fixture(QStringLiteral("en"));
        TLauncherMainWindow& window = *fixture.window;
        QStringList opened;
        // The opener is static, and this lambda captures a local list, so it is reset at the end
        // of the test.
        TProblemReporter::setFolderOpener([&opened](const QString& folder) { opened << folder; });
        const QString reports = window.problemReporter().reportsFolder();
        // Removes old reports so this run writes a fresh one.
        QDir(reports).removeRecursively();

        window.showDownloadErrorMessage(QStringLiteral("Package 0"));
        auto* report = window.errorBox()->findChild<QPushButton*>("reportProblem");
        QVERIFY(report && report->isVisible());
        QCOMPARE(report->text(), qtTrId("launcher.settings.report_problem"));
        QSignalSpy written(&window.problemReporter(), &TProblemReporter::reportWritten);
        report->click();
        // Waits, since the report is written asynchronously.
        QTRY_COMPARE(written.count(), 1);
        QCOMPARE(opened, QStringList{reports});
        window.errorBox()->hide();

        QDir(reports).removeRecursively();
        // A plain file at the folder's path keeps the report folder from being created, forcing
        // the failure box.
        korvane::test::writeFile(reports, "in the way");
        window.settingsPage()->reportProblemButton()->click();
        QMessageBox* failed = nullptr;
        // Waits for the failure box by its object name.
        QTRY_VERIFY((failed = window.findChild<QMessageBox*>("problemReportFailed")) != nullptr);
        // The folder must appear with native separators, as a user would see it.
        QVERIFY(failed->text().contains(QDir::toNativeSeparators(reports)));
        // A failed report must not open any folder.
        QCOMPARE(opened.size(), 1);
        // Removes the blocking file so later runs can create the folder.
        QFile::remove(reports);
        TProblemReporter::setFolderOpener(nullptr);
    }

private:
    // Holds the isolated settings home for the whole run and removes it when the test object is
    // destroyed.
    QTemporaryDir m_home;
    TUrlCatcher m_urls;
};

// A full QApplication, since these tests create and show widgets.
QTEST_MAIN(SettingsPageTest)
#include "tst_settingspage.moc"
