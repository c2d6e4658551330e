// The settings page in the whole application, its downloads served on
// 127.0.0.1: a speed limit chosen there reaches the download under way and the
// next start, "pause all downloads" pauses it, and "Report a problem" writes a
// report with the survey that was sent.
#include "application/launcherapplication.h"
#include "configuration/launcherconfigurationhandler.h"
#include "configuration/launcherconfigurationreader.h"
#include "configuration/launcherfilesystemhelper.h"
#include "configuration/launcherusersettings.h"
#include "configuration/package.h"
#include "installation/installationmanager.h"
#include "launcherstage.h"
#include "shared/bandwidthlimiter.h"
#include "shared/launcheruserstore.h"
#include "testhttpserver.h"
#include "ui/downloadratelimitsetting.h"
#include "ui/launchermainwindow.h"
#include "ui/problemreport.h"
#include "ui/settingspage.h"

#include <QtTest>

#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QTemporaryDir>

using namespace korvane::launcher;
using namespace korvane::test;

// The slots run in declaration order against the one application object that main builds, so both
// share one launcher, one stage and one server. problemReportCarriesTheSurvey reads a rate limit
// that speedLimitReachesTheRunningDownloadAndTheNextStart has already changed.
class TestSettingsFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void speedLimitReachesTheRunningDownloadAndTheNextStart();
    void problemReportCarriesTheSurvey();

private:
    std::shared_ptr<TPackage> client() const;

    // Borrowed from TLauncherApplication::Instance and not owned; the application object lives on
    // main's stack for as long as qExec runs.
    TLauncherApplication* m_pApplication = nullptr;
    QTemporaryDir m_root;
    // Declared before m_pStage, which is built from it and from m_root; members are destroyed in
    // reverse order, so the stage goes first.
    TestHttpServer m_server;
    std::unique_ptr<LauncherStage> m_pStage;
    // Filled by the folder opener that initTestCase installs, so reporting a problem opens nothing
    // on the desktop; the report test expects exactly one entry here.
    QStringList m_openedFolders;
};

void TestSettingsFlow::initTestCase()
{
    m_pApplication = TLauncherApplication::Instance;
    m_pStage = std::make_unique<LauncherStage>(m_server, m_root.filePath("stage"));
    // Publishes the client under the label "1"; the chunk paths and the www folder below are
    // looked up by the same label.
    QVERIFY(m_pStage->publishClient("1"));
    // The chunks answer only after a long while: the download stays under way.
    for (const QString& path : m_pStage->clientChunkPaths("1")) {
        // Each chunk keeps its real bytes and only gets a 60000 ms delay before the headers, well
        // beyond the 10000 ms waits of the speed limit test, so the pause reaches a download that
        // has not finished.
        TestHttpResponse slow = TestHttpResponse::ok(LauncherStage::readAll(m_pStage->wwwFolder("1") + path));
        slow.delayBeforeHeadersMs = 60000;
        m_server.setResponse(path, slow);
    }
    // The configuration lists a single package named "Client", which is the name client() searches
    // for.
    m_pStage->serveConfiguration(m_pStage->configuration({{"Client", "Client"}}));
    m_pApplication->configurationHandler().setConfigurationUrl(m_pStage->configurationUrl());
    // The opener is static on TProblemReporter, so it is set before the main window and its
    // reporter exist.
    TProblemReporter::setFolderOpener([this](const QString& folder) { m_openedFolders << folder; });

    m_pApplication->startLoadingMainLauncherConfiguration();
    // Loading runs in the background; main passes --show-ui, which is why a visible window within
    // 30 s is the sign that start-up has finished.
    QTRY_VERIFY_WITH_TIMEOUT(m_pApplication->mainWindow() && m_pApplication->mainWindow()->isVisible(), 30000);
}

// Linear search by name through the main configuration, which initTestCase has waited for; returns
// nullptr when no package is called "Client", which the test rules out with QVERIFY before using
// it.
std::shared_ptr<TPackage> TestSettingsFlow::client() const
{
    for (const auto& package : m_pApplication->configurationHandler().getMainConfiguration()->packages()) {
        if (package->packageName() == QLatin1String("Client")) {
            return package;
        }
    }
    return nullptr;
}

void TestSettingsFlow::speedLimitReachesTheRunningDownloadAndTheNextStart()
{
    TLauncherMainWindow* window = m_pApplication->mainWindow();
    TInstallationManager* manager = m_pApplication->installationManager();
    QVERIFY(client());
    // No choice can be stored yet, because main moved the home and XDG folders into a fresh
    // temporary directory.
    QCOMPARE(manager->downloadRateLimit(), 0);

    // Emitting the window's signal directly stands in for a click on the client's button.
    emit window->clientPackageButtonClicked(client());
    QTRY_VERIFY_WITH_TIMEOUT(!manager->installationsInProgress().empty(), 10000);
    // Sums the requests over all chunk paths; a count above zero shows that the installation has
    // reached the delayed chunks, where it stays.
    const auto chunksAsked = [this] {
        int count = 0;
        for (const QString& path : m_pStage->clientChunkPaths("1")) {
            count += m_server.requestCount(path);
        }
        return count;
    };
    QTRY_VERIFY_WITH_TIMEOUT(chunksAsked() > 0, 10000);

    // The player opens the settings and picks a limit with the keyboard.
    window->settingsButton()->click();
    TSettingsPage* page = window->settingsPage();
    QVERIFY(page->isVisible());
    QVERIFY(page->pauseAllButton()->isEnabled());
    page->rateLimitChoice()->setFocus();
    // End moves the combo box to its last entry, so the expected value is the last preset; this
    // only holds while the box lists the presets in their own order.
    QTest::keyClick(page->rateLimitChoice(), Qt::Key_End);
    const qint64 chosen = TDownloadRateLimitSetting::presets().last();
    QCOMPARE(page->rateLimitChoice()->currentData().toLongLong(), chosen);
    // The download under way reads through the limiter that now holds it.
    QCOMPARE(manager->bandwidthLimiter()->bytesPerSecond(), chosen);

    // "Pause all downloads" pauses the run; it stays partly installed.
    QSignalSpy paused(manager, &TInstallationManager::installationPaused);
    // installationPaused must come exactly once. The list of running installations must then be
    // empty, and the button disables itself once nothing is left to pause.
    page->pauseAllButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(paused.count(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(manager->installationsInProgress().empty(), 10000);
    QTRY_VERIFY(!page->pauseAllButton()->isEnabled());
    QCOMPARE(client()->localPackageStatus(), EPackageStatus::PartiallyInstalled);

    // The next start reads the store from disk and limits from the first chunk.
    QSettings store(QSettings::NativeFormat, QSettings::UserScope,
                    QString::fromLatin1(shared::LAUNCHER_USER_SETTINGS_ORGANIZATION),
                    QString::fromLatin1(shared::LAUNCHER_USER_SETTINGS_APPLICATION));
    // The choice must already be on disk in the native store, under the same organization and
    // application names the launcher uses, before any restart.
    QCOMPARE(store.value(QString(SETTING_DOWNLOAD_RATE_LIMIT)).toLongLong(), chosen);
    // A second manager built from the same configuration and filesystem helper stands for the next
    // start; its limiter must take the stored value when it is constructed, before any chunk is
    // asked for.
    TInstallationManager nextStart(m_pApplication->configurationHandler().getMainConfiguration(),
                                   std::make_shared<QNetworkAccessManager>(), m_pApplication->filesystemHelper());
    QCOMPARE(nextStart.bandwidthLimiter()->bytesPerSecond(), chosen);
}

void TestSettingsFlow::problemReportCarriesTheSurvey()
{
    TLauncherMainWindow* window = m_pApplication->mainWindow();
    // The survey of this run went out to the stage's endpoint.
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requestCount(QStringLiteral("/survey")) > 0, 30000);

    // The spy sits on the reporter that the window owns; reportWritten carries the path of the
    // file it wrote.
    QSignalSpy written(&window->problemReporter(), &TProblemReporter::reportWritten);
    // Opening the settings explicitly makes the report button reachable, whatever state the
    // previous slot left the window in.
    window->showSettings(true);
    window->settingsPage()->reportProblemButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(written.count(), 1, 10000);
    // The first argument of the first emission is the report's path.
    const QString path = written.first().first().toString();
    // The opener must have been called once, with the folder that holds the report.
    QCOMPARE(m_openedFolders, QStringList{QFileInfo(path).absolutePath()});
    QVERIFY(path.startsWith(m_pApplication->filesystemHelper()->getWritableBaseDirectory().absolutePath()));
    const QString report = QString::fromUtf8(LauncherStage::readAll(path));
    // Takes the body of the first survey the server received and parses it as a JSON object; its
    // clientID must be present and must appear verbatim, as a JSON member, inside the report.
    const QJsonObject sent =
        QJsonDocument::fromJson(m_server.requests(QStringLiteral("/survey")).first().body).object();
    QVERIFY(!sent.value("clientID").toString().isEmpty());
    QVERIFY2(report.contains("\"clientID\": \"" + sent.value("clientID").toString() + "\""), qPrintable(report));
    // The report must also name the current limit in the form "downloadRateLimit = N". The value
    // comes from the setting singleton, which the earlier slot set to the last preset.
    QVERIFY(
        report.contains(QStringLiteral("downloadRateLimit = %1").arg(TDownloadRateLimitSetting::instance().value())));
}

int main(int argc, char** argv)
{
    // Every environment variable is set before the application object exists, so that standard
    // paths and QSettings resolve inside this temporary home; offscreen lets the window show
    // without a display.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The data folder is created in advance inside the temporary XDG_DATA_HOME.
    QDir().mkpath(home.path() + "/data/Halvrin GmbH/Korvane Online");
    // The application receives only the program name and --show-ui; the QByteArrays stay alive in
    // launcherArguments because launcherArgv points into their buffers.
    QList<QByteArray> launcherArguments{argv[0], "--show-ui"};
    std::vector<char*> launcherArgv;
    for (QByteArray& argument : launcherArguments) {
        launcherArgv.push_back(argument.data());
    }
    // launcherArgc is a named local that outlives the application, because the application object
    // keeps a reference to its argc.
    int launcherArgc = static_cast<int>(launcherArgv.size());
    TLauncherApplication application(launcherArgc, launcherArgv.data());
    TestSettingsFlow test;
    // QTest reads the real argc and argv, so options meant for the test runner never reach the
    // launcher.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingsflow.moc"
