// The application controller in-process, its boxes answered by a helper: a
// failed configuration offers a retry that carries on, a quick configuration
// shows no splash and a slow one does, patching an unknown executable informs,
// uninstall stays inside the package's folder and says when it could not remove
// everything, a disk-access failure ends with 1.
#include "application/launcherapplication.h"
#include "application/messageboxes.h"
#include "configuration/launcherconfigurationhandler.h"
#include "configuration/launcherconfigurationreader.h"
#include "configuration/launcherfilesystemhelper.h"
#include "configuration/package.h"
#include "installation/installationmanager.h"
#include "launcherstage.h"
#include "lockedfilefilesystem.h"
#include "logcapture.h"
#include "shared/networkproxychoice.h"
#include "testhttpserver.h"
#include "ui/launchermainwindow.h"

#include <QtTest>

#include <QAbstractButton>
#include <QMessageBox>
#include <QSplashScreen>
#include <QTemporaryDir>

using namespace korvane::launcher;
using namespace korvane::test;

namespace {

// What the answerer saw of each box, compared with translated texts.
struct TSeenBox
{
    QString title;
    QString text;
};

} // namespace

// Drives the single application created in main, whose command line asks it to patch an executable
// that belongs to no package. Boxes are answered through TMessageBoxes' answerer instead of being
// shown, and each one seen is recorded.
class TestController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void retryAfterFailedConfigurationCarriesOnToThePatchInformation();
    void configurationRefusedByTheProxyNamesIt();
    void slowConfigurationShowsTheSplash();
    void uninstallStaysInsideThePackageFolder_data();
    void uninstallStaysInsideThePackageFolder();
    void uninstallThatLeavesFilesSaysSoAndCarriesOn();
    void diskAccessFailureEndsWithExitCodeOne();

private:
    // Answers every box: the button whose text is pressText, else the one of
    // pressRole, else the first; records what it saw.
    void answerBoxes(const QString& pressText = QString(),
                     QMessageBox::ButtonRole pressRole = QMessageBox::InvalidRole);
    std::shared_ptr<TPackage> package(const QString& name) const;

    TLauncherApplication* m_pApplication = nullptr;
    QTemporaryDir m_root;
    TestHttpServer m_server;
    // Publishes the client and serves the configuration document from m_server.
    std::unique_ptr<LauncherStage> m_pStage;
    QList<TSeenBox> m_boxes;
    // A folder outside the packages that no uninstall may reach.
    QString m_victim;
};

// The configuration names five packages whose directory names are the client folder, its parent,
// its grandparent, an absolute path and a path climbing out through Client. This lets uninstall be
// tried against each of them.
void TestController::initTestCase()
{
    m_pApplication = TLauncherApplication::Instance;
    m_pStage = std::make_unique<LauncherStage>(m_server, m_root.filePath("stage"));
    QVERIFY(m_pStage->publishClient("1"));
    // A folder outside the packages that nothing may touch.
    m_victim = m_root.filePath("victim");
    writeFile(m_victim + "/keep.txt", "keep");
    m_pStage->serveConfiguration(m_pStage->configuration({{"Client", "Client"},
                                                          {"Up", ".."},
                                                          {"UpTwice", "../.."},
                                                          {"Absolute", m_victim},
                                                          {"Sneaky", "Client/../../.."}}));
    // Every later configuration load goes to the stage's address, unless a test changes that
    // address and restores it.
    m_pApplication->configurationHandler().setConfigurationUrl(m_pStage->configurationUrl());
}

void TestController::cleanup()
{
    // Drops the answerer after each test, so the next test's boxes are not answered with stale
    // choices, and forgets the boxes seen.
    TMessageBoxes::setAnswerer(nullptr);
    m_boxes.clear();
}

void TestController::answerBoxes(const QString& pressText, QMessageBox::ButtonRole pressRole)
{
    TMessageBoxes::setAnswerer([this, pressText, pressRole](QMessageBox& box) -> QAbstractButton* {
        m_boxes.append({box.windowTitle(), box.text()});
        const QList<QAbstractButton*> buttons = box.buttons();
        for (QAbstractButton* button : buttons) {
            // The first button that matches either the text or the role wins, in the order
            // box.buttons() lists them.
            if ((!pressText.isEmpty() && button->text() == pressText) || box.buttonRole(button) == pressRole) {
                return button;
            }
        }
        // With no buttons, nullptr lets the box close without a choice.
        return buttons.isEmpty() ? nullptr : buttons.first();
    });
}

// Looks the package up by name in the main configuration the application currently holds; nullptr
// when there is none.
std::shared_ptr<TPackage> TestController::package(const QString& name) const
{
    for (const auto& package : m_pApplication->configurationHandler().getMainConfiguration()->packages()) {
        if (package->packageName() == name) {
            return package;
        }
    }
    return nullptr;
}

void TestController::retryAfterFailedConfigurationCarriesOnToThePatchInformation()
{
    // The first answer is no configuration document at all, the second a good one.
    const QByteArray good = m_pStage->configuration({{"Client", "Client"},
                                                     {"Up", ".."},
                                                     {"UpTwice", "../.."},
                                                     {"Absolute", m_victim},
                                                     {"Sneaky", "Client/../../.."}});
    // The first answer is an HTML page, not a configuration document, so the first load fails; the
    // second answer is the good document, so the retry succeeds.
    m_server.setResponses("/hlvmetadata.json",
                          {TestHttpResponse::ok("<html>maintenance</html>"), TestHttpResponse::ok(good)});
    // Each box that offers the retry button gets it pressed.
    answerBoxes(qtTrId("launcher.error.retry_button"));

    m_pApplication->startLoadingMainLauncherConfiguration();
    // Two boxes are expected: the connection error, then the patch information caused by main's
    // --patch argument.
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 2, 30000);
    QCOMPARE(m_boxes.at(0).title, qtTrId("launcher.error.connection_title"));
    QCOMPARE(m_boxes.at(0).text, qtTrId("launcher.error.connection_text"));
    // The retry loaded the document again and the start-up went on: the
    // executable given to --patch belongs to no package.
    QCOMPARE(m_server.requestCount("/hlvmetadata.json"), 2);
    QCOMPARE(m_boxes.at(1).title, qtTrId("launcher.error.patching_title"));
    QCOMPARE(m_boxes.at(1).text, qtTrId("launcher.error.patching_text"));
    QVERIFY(m_pApplication->mainWindow() && m_pApplication->mainWindow()->isVisible());
    QVERIFY(m_pApplication->installationManager());
    QVERIFY(m_pApplication->installationManager()->installationsInProgress().empty());
    QVERIFY(m_pApplication->quitOnLastWindowClosed());
    // Every answer came within the wait notification time.
    QVERIFY(!m_pApplication->splashScreen());
}

// A proxy that wants credentials is named in the box, with what to check,
// instead of the player's internet connection being blamed.
void TestController::configurationRefusedByTheProxyNamesIt()
{
    TestHttpServer proxy;
    const QUrl remote(QStringLiteral("http://content.korvane.test/launcher/hlvmetadata.json"));
    // The proxy answers the configuration address with 407 and a Basic challenge, as a proxy that
    // wants credentials does.
    proxy.setResponse(remote.toString(),
                      TestHttpResponse::withStatus(407).withHeader("Proxy-Authenticate", "Basic realm=\"korvane\""));
    // Sends the application's traffic through that proxy. The scope guard puts back the empty
    // proxy choice and the stage's address even when a check fails.
    shared::TNetworkProxyChoice::parse(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port()))->install();
    m_pApplication->configurationHandler().setConfigurationUrl(remote);
    const auto restore = qScopeGuard([this] {
        shared::TNetworkProxyChoice().install();
        m_pApplication->configurationHandler().setConfigurationUrl(m_pStage->configurationUrl());
    });
    TMessageBoxes::setAnswerer([this](QMessageBox& box) -> QAbstractButton* {
        m_boxes.append({box.windowTitle(), box.text()});
        return nullptr; // closed without a retry
    });

    m_pApplication->startLoadingMainLauncherConfiguration();
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), 1, 30000);
    // At least one request reached the proxy, so the box follows its refusal and not a failed
    // connection.
    QVERIFY(proxy.requestCount(remote.toString()) >= 1);
    QCOMPARE(m_boxes.at(0).title, qtTrId("launcher.error.connection_title"));
    QCOMPARE(m_boxes.at(0).text,
             qtTrId("launcher.error.proxy_auth_text").arg(QStringLiteral("127.0.0.1:%1").arg(proxy.port())));
}

void TestController::slowConfigurationShowsTheSplash()
{
    const int before = m_server.requestCount("/hlvmetadata.json");
    // The document is held back, so the splash must appear within 1400 ms, before the answer
    // arrives; afterwards exactly one more request is counted.
    m_pStage->serveConfiguration(m_pStage->configuration(), 1500);
    m_pApplication->startLoadingMainLauncherConfiguration();
    QTRY_VERIFY_WITH_TIMEOUT(m_pApplication->splashScreen() && m_pApplication->splashScreen()->isVisible(), 1400);
    QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount("/hlvmetadata.json"), before + 1, 10000);
}

// Only Client's own folder may be removed, and only after a yes. Every other directory name points
// at or above the packages folder and must be refused even when confirmed.
void TestController::uninstallStaysInsideThePackageFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("removed");
    QTest::newRow("own folder, link to the outside inside") << "Client" << true << true;
    QTest::newRow("own folder, the player says no") << "Client" << false << false;
    QTest::newRow("directory name ..") << "Up" << true << false;
    QTest::newRow("directory name ../..") << "UpTwice" << true << false;
    QTest::newRow("absolute directory name") << "Absolute" << true << false;
    QTest::newRow("directory name leading out") << "Sneaky" << true << false;
}

void TestController::uninstallStaysInsideThePackageFolder()
{
    QFETCH(QString, name);
    QFETCH(bool, confirm);
    QFETCH(bool, removed);
    QVERIFY(m_pApplication->installationManager());
    const auto target = package(name);
    QVERIFY(target);
    const QDir packages = m_pApplication->filesystemHelper()->getOrCreatePackagesDirectory();
    const QString folder = packages.filePath("Client.app");
    // The package folder gets a file and a link to the victim folder. The sibling file and the
    // victim must survive every row, including the one that removes the folder.
    writeFile(folder + "/data.pak", "data");
    writeFile(packages.filePath("other.txt"), "other");
    // Removes the link left by the previous row, so QFile::link can create it again.
    QFile::remove(folder + "/outside");
    QVERIFY(QFile::link(m_victim, folder + "/outside"));
    // Marks the package as installed, so that uninstall is offered.
    target->setLocalPackageStatus(EPackageStatus::UpToDate);

    answerBoxes(QString(), confirm ? QMessageBox::YesRole : QMessageBox::NoRole);
    m_pApplication->onClientUninstallTriggeredFromUI(target);

    // A confirmed removal that did not happen is reported.
    QCOMPARE(m_boxes.size(), confirm && !removed ? 2 : 1);
    QCOMPARE(m_boxes.first().title, qtTrId("launcher.action.uninstall"));
    QCOMPARE(m_boxes.first().text, qtTrId("launcher.uninstall.confirm_text").arg(name));
    if (m_boxes.size() == 2) {
        QCOMPARE(m_boxes.last().text, qtTrId("launcher.uninstall.failed_text").arg(name));
    }
    QCOMPARE(QFileInfo::exists(folder), !removed);
    // Only a real removal sets NotInstalled; refused or declined rows must leave some other
    // status.
    QCOMPARE(target->localPackageStatus() == EPackageStatus::NotInstalled, removed);
    // Nothing outside the package's own folder is touched.
    QVERIFY(QFileInfo::exists(m_victim + "/keep.txt"));
    QVERIFY(QFileInfo::exists(packages.filePath("other.txt")));
    // The launcher's own executable must survive as well.
    QVERIFY(QFileInfo::exists(m_pApplication->filesystemHelper()->getLauncherExecutablePath()));
}

void TestController::uninstallThatLeavesFilesSaysSoAndCarriesOn()
{
    const auto target = package("Client");
    QVERIFY(target);
    const QString executable = m_pApplication->filesystemHelper()->getLauncherExecutablePath();
    // The same folders as the controller's manager, with a file another program holds.
    TInstallationManager manager(m_pApplication->configurationHandler().getMainConfiguration(),
                                 m_pApplication->networkAccessManager(),
                                 std::make_shared<TLockedFileFilesystem>(executable));
    const QString folder = m_pApplication->filesystemHelper()->getOrCreatePackagesDirectory().filePath("Client.app");
    writeFile(folder + "/data.pak", "data");
    writeFile(folder + "/bin/locked.bin", "held by another program");

    answerBoxes(QString(), QMessageBox::YesRole);
    LogCapture log;
    // Uninstalls through this manager, which removes what it can and reports the rest.
    m_pApplication->uninstallPackage(manager, target);

    // The confirmation box, then the box saying that not everything was removed.
    QCOMPARE(m_boxes.size(), 2);
    QCOMPARE(m_boxes.last().title, qtTrId("launcher.action.uninstall"));
    QCOMPARE(m_boxes.last().text, qtTrId("launcher.uninstall.failed_text").arg("Client"));
    // What could be removed is gone, what could not is named in the log.
    QVERIFY(!QFileInfo::exists(folder + "/data.pak"));
    QVERIFY(QFileInfo::exists(folder + "/bin/locked.bin"));
    const auto named = log.matching("could not remove");
    QCOMPARE(named.size(), 1);
    QVERIFY(named.first().message.contains(folder + "/bin/locked.bin"));
    // The package counts as uninstalled although a file remained.
    QCOMPARE(target->localPackageStatus(), EPackageStatus::NotInstalled);
    QVERIFY(m_pApplication->mainWindow() && m_pApplication->mainWindow()->isVisible());
    // Clears the leftover folder, so the following tests start without it.
    QDir(folder).removeRecursively();
}

void TestController::diskAccessFailureEndsWithExitCodeOne()
{
    // The copy of the configuration cannot be written where a folder stands.
    const QString backup = m_pApplication->filesystemHelper()->getMainConfigurationPath();
    QFile::remove(backup);
    // Writing a file inside it makes the folder exist at the copy's path.
    writeFile(backup + "/in-the-way", "x");
    m_pStage->serveConfiguration(m_pStage->configuration());
    answerBoxes();

    // The load starts inside exec, so the failure's exit code reaches the comparison. The
    // 30-second timer ends a stuck loop with 99.
    QTimer::singleShot(0, m_pApplication, [this] { m_pApplication->startLoadingMainLauncherConfiguration(); });
    QTimer::singleShot(30000, m_pApplication, [this] { m_pApplication->exit(99); });
    QCOMPARE(m_pApplication->exec(), 1);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.first().title, qtTrId("launcher.error.critical_title"));
    // Only the text before the %1 placeholder is compared, because the rest names the failing
    // path.
    QVERIFY(m_boxes.first().text.startsWith(qtTrId("launcher.error.disk_access_failed").section("%1", 0, 0)));
    // Removes the folder, so later loads can write the copy again.
    QDir(backup).removeRecursively();
}

// Sets the same throw-away home and offscreen platform as useThrowAwayHome, and also creates the
// application's data folder in advance.
int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QDir().mkpath(home.path() + "/data/Halvrin GmbH/Korvane Online");
    // The launcher is asked to patch an executable that belongs to no package.
    QList<QByteArray> launcherArguments{argv[0], "--patch", "/nowhere/KorvaneOnlineClient"};
    // The launcher gets its own argument list while QTest keeps the real argc and argv.
    // launcherArguments lives until main returns, so the pointers in launcherArgv stay valid for
    // the application's whole lifetime.
    std::vector<char*> launcherArgv;
    for (QByteArray& argument : launcherArguments) {
        launcherArgv.push_back(argument.data());
    }
    int launcherArgc = static_cast<int>(launcherArgv.size());
    TLauncherApplication application(launcherArgc, launcherArgv.data());
    TestController test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_controller.moc"
