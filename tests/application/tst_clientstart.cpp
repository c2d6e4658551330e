// Starting the game client: the sample client, published by the packaging tool,
// installed by the installation manager or found installed, reports how the
// launcher started it.
#include "application/clientstart.h"
#include "application/launcherapplication.h"
#include "applicationfixture.h"
#include "configuration/launcherconfigurationreader.h"
#include "configuration/launcherfilesystemhelper.h"
#include "configuration/package.h"
#include "configuration/packageconfigurationreader.h"
#include "contentfixture.h"
#include "installation/installationmanager.h"
#include "logcapture.h"
#include "nginxserver.h"
#include "packagetree.h"
#include "testsupport.h"

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QWidget>

using namespace korvane::launcher;
using namespace korvane::test;

namespace {

// Relative path of the client inside the package folder; the reported executable and working
// directory are compared against it.
const QString CLIENT_EXECUTABLE = QStringLiteral("bin/KorvaneOnlineClient");
// Start parameters written into the published manifest; the third contains a space, so the
// comparison shows it reaches the client as one argument.
const QStringList MANIFEST_PARAMETERS{QStringLiteral("--realm=eu"), QStringLiteral("-windowed"),
                                      QStringLiteral("two words")};

} // namespace

// Starts the client through the application's start-and-exit path. It checks the client's
// arguments, working directory and executable against the report the sample client writes, and
// checks the exit codes and window state of the failure cases.
class TestClientStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void startsWithManifestParametersInItsFolder_data();
    void startsWithManifestParametersInItsFolder();
    void executableThatCannotStartEndsWithOne();
    void packageWithoutExecutableStartsNothing();
    void readGraphicsAPISetting_data();
    void readGraphicsAPISetting();

private:
    // The configuration with the one client package, its manifest attached.
    std::shared_ptr<TLauncherConfigurationReader> configuration(const QByteArray& manifest) const;
    // The configuration holds exactly one package, so the front is always the client.
    std::shared_ptr<TPackage> clientPackage() const { return m_pConfiguration->packages().front(); }
    // Runs the event loop around one start; returns the loop's exit code.
    int startAndRun(TInstallationManager& manager, QWidget* window);

    // Holds the source tree, the published web folder and the launcher's files; deleted together
    // with the test object.
    QTemporaryDir m_folder;
    // Runs only when the server program is installed; the tests that need a download skip
    // otherwise.
    TNginxServer m_nginx;
    // m_report is where the sample client writes its start report, taken from the variable main
    // sets.
    QString m_source, m_www, m_report;
    std::shared_ptr<TLauncherFilesystemHelper> m_pFilesystem;
    std::shared_ptr<TLauncherConfigurationReader> m_pConfiguration;
};

// Builds the client tree once from the sample client binary and publishes it under m_www/client
// with the manifest parameters. It starts the server only if one is available.
void TestClientStart::initTestCase()
{
    m_source = m_folder.filePath("source");
    m_www = m_folder.filePath("www");
    m_report = qEnvironmentVariable("KORVANE_SAMPLECLIENT_REPORT");
    // The last argument marks the file as executable, so the installed copy can actually be
    // started.
    writeTreeFile(m_source, CLIENT_EXECUTABLE, readFileBytes(binaryPath("tools/sampleclient/KorvaneOnlineClient")),
                  true);
    writeTreeFile(m_source, "KorvaneOnlineClient_Data/data.pak", mixedBytes(50000, 1));
    QVERIFY(publishPackage(m_source, m_www + "/client", "12", CLIENT_EXECUTABLE, MANIFEST_PARAMETERS));
    if (TNginxServer::available()) {
        QVERIFY(m_nginx.start(m_www));
    }
    m_pFilesystem = std::make_shared<TLauncherFilesystemHelper>(m_folder.filePath("launcher/korvane-launcher"));
}

// Each test starts without a report and with a fresh configuration that carries the published
// manifest. Any client folder an earlier test installed is removed first.
void TestClientStart::init()
{
    QFile::remove(m_report);
    m_pConfiguration = configuration(readFileBytes(m_www + "/client/package.json"));
    QDir(m_pFilesystem->getOrCreatePackagesDirectory().filePath("Client.app")).removeRecursively();
}

std::shared_ptr<TLauncherConfigurationReader> TestClientStart::configuration(const QByteArray& manifest) const
{
    const QUrl base = m_nginx.url("/");
    auto reader = std::make_shared<TLauncherConfigurationReader>(
        FixtureConfiguration()
            .package(FixturePackage("Client").build(localOperatingSystemName(), localArchitectureName(),
                                                    "client/package.json"))
            .toJson(),
        base);
    // An empty manifest leaves the build without a package configuration, the case in which no
    // executable is known.
    if (!manifest.isEmpty()) {
        // Relative paths in the manifest resolve against the client folder on the server.
        const QUrl manifestBase = base.resolved(QUrl("client/"));
        reader->packages().front()->findBuildMatchingLocalArchitectureAndOS()->setPackageConfiguration(
            std::make_unique<TPackageConfigurationReader>(manifest, QByteArray(), manifestBase, manifestBase));
    }
    return reader;
}

int TestClientStart::startAndRun(TInstallationManager& manager, QWidget* window)
{
    auto* application = TLauncherApplication::Instance;
    // The start is posted so that it runs inside exec. The 20-second timer ends a loop that never
    // exits with 99, which fails any comparison with an expected code.
    QTimer::singleShot(0, [&] { application->startPackageAndExit(manager, clientPackage(), window); });
    QTimer::singleShot(20000, [&] { application->exit(99); });
    return application->exec();
}

void TestClientStart::startsWithManifestParametersInItsFolder_data()
{
    // There are three rows. The client is copied in as if installed earlier, either with the
    // GraphicsAPI key or with settings that lack it, or it is installed by the manager in this
    // run, when no settings file exists yet. warning is the one expected log line, or empty for
    // none.
    QTest::addColumn<bool>("installInThisRun");
    QTest::addColumn<QByteArray>("clientSettings");
    QTest::addColumn<QString>("warning");
    QTest::newRow("installed earlier") << false << QByteArray(R"({"GraphicsAPI": 2})") << QString();
    QTest::newRow("installed earlier, settings without GraphicsAPI")
        << false << QByteArray(R"({"Quality": 3})") << "GraphicsAPI key not found!";
    QTest::newRow("installed in this run") << true << QByteArray() << "Could not open settings file:";
}

void TestClientStart::startsWithManifestParametersInItsFolder()
{
    QFETCH(bool, installInThisRun);
    QFETCH(QByteArray, clientSettings);
    QFETCH(QString, warning);
    // Installing needs the local server; the copied-in rows run without it.
    if (installInThisRun && !TNginxServer::available()) {
        QSKIP("nginx is not installed (scripts/setup.sh installs it)");
    }
    TInstallationManager manager(m_pConfiguration, std::make_shared<QNetworkAccessManager>(), m_pFilesystem);
    const QDir packageDirectory = manager.getPackageDirectory(clientPackage());
    if (installInThisRun) {
        // The spy exists before the install starts, so the finishing signal cannot be missed.
        QSignalSpy finished(&manager, &TInstallationManager::allStartedUpdatesFinished);
        manager.installOrUpdatePackage(clientPackage());
        QVERIFY(finished.wait(30000));
        QCOMPARE(clientPackage()->localPackageStatus(), EPackageStatus::UpToDate);
        // Only this row expects --package-is-up-to-date among the client's arguments, as added
        // below.
        QVERIFY(clientPackage()->isPatchedDuringThisLauncherExecution());
    } else {
        // Copies every file of the source tree, keeping its execute permission, and then the
        // manifest, as an earlier install would have left them.
        for (const QString& file : filesBelow(m_source)) {
            writeTreeFile(packageDirectory.absolutePath(), file, readFileBytes(m_source + "/" + file),
                          QFileInfo(m_source + "/" + file).isExecutable());
        }
        writeFile(packageDirectory.filePath("package.json"), readFileBytes(m_www + "/client/package.json"));
    }
    if (!clientSettings.isEmpty()) {
        writeFile(packageDirectory.filePath("KorvaneOnlineClient_Data/Data/Settings/settings.json"), clientSettings);
    }

    auto window = std::make_unique<QWidget>();
    window->show();
    LogCapture log;
    // Exit code 0 together with a hidden window means that the launcher started the client and
    // closed its window.
    QCOMPARE(startAndRun(manager, window.get()), 0);
    QVERIFY(!window->isVisible());
    if (warning.isEmpty()) {
        // Without an expected warning, neither the key warning nor the settings-file warning may
        // appear.
        QCOMPARE(log.count("GraphicsAPI"), 0);
        QCOMPARE(log.count("settings file"), 0);
    } else {
        // The expected warning must appear exactly once.
        QCOMPARE(log.count(warning), 1);
    }

    // The client runs as its own process, so its report is polled for up to 20 seconds until it
    // holds a complete JSON object.
    QTRY_VERIFY_WITH_TIMEOUT(QJsonDocument::fromJson(readFileBytes(m_report)).isObject(), 20000);
    const QJsonObject started = QJsonDocument::fromJson(readFileBytes(m_report)).object();
    QStringList expected = MANIFEST_PARAMETERS;
    if (installInThisRun) {
        expected << "--package-is-up-to-date";
    }
    QCOMPARE(started.value("arguments").toVariant().toStringList(), expected);
    // The working directory is the executable's own folder, bin below the package folder, not the
    // package folder itself.
    QCOMPARE(started.value("workingDirectory").toString(),
             QFileInfo(packageDirectory.filePath(CLIENT_EXECUTABLE)).absolutePath());
    QCOMPARE(started.value("executable").toString(), packageDirectory.absoluteFilePath(CLIENT_EXECUTABLE));
}

// A non-executable file stands in the executable's place. The start fails with exit code 1, the
// window stays visible and no report is ever written.
void TestClientStart::executableThatCannotStartEndsWithOne()
{
    TInstallationManager manager(m_pConfiguration, std::make_shared<QNetworkAccessManager>(), m_pFilesystem);
    // In place of the client lies a file without execute permission.
    writeFile(manager.getPackageDirectory(clientPackage()).filePath(CLIENT_EXECUTABLE), "not a program");
    auto window = std::make_unique<QWidget>();
    window->show();
    QCOMPARE(startAndRun(manager, window.get()), 1);
    QVERIFY(window->isVisible());
    QVERIFY(!QFileInfo::exists(m_report));
}

void TestClientStart::packageWithoutExecutableStartsNothing()
{
    // A configuration without a manifest gives the package no executable.
    m_pConfiguration = configuration(QByteArray());
    TInstallationManager manager(m_pConfiguration, std::make_shared<QNetworkAccessManager>(), m_pFilesystem);
    QVERIFY(manager.getPackageExecutable(clientPackage()).isEmpty());
    auto window = std::make_unique<QWidget>();
    window->show();
    // Nothing ends the loop but the test itself.
    QTimer::singleShot(500, [] { TLauncherApplication::Instance->exit(42); });
    // 42 shows that the start neither exited nor failed on its own: the loop was ended only by the
    // test's 500 ms timer, which fires before the 20-second one.
    QCOMPARE(startAndRun(manager, window.get()), 42);
    QVERIFY(window->isVisible());
}

void TestClientStart::readGraphicsAPISetting_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("warning");
    QTest::newRow("value") << QByteArray(R"({"GraphicsAPI": 3, "Other": true})") << 3 << QString();
    QTest::newRow("not a number") << QByteArray(R"({"GraphicsAPI": "vulkan"})") << 0 << QString();
    QTest::newRow("no file") << QByteArray() << 0 << "Could not open settings file:";
    QTest::newRow("broken") << QByteArray(R"({"GraphicsAPI": )") << 0 << "JSON parse error:";
    QTest::newRow("array") << QByteArray("[1, 2]") << 0 << "JSON is not an object!";
    QTest::newRow("no key") << QByteArray(R"({"Quality": 1})") << 0 << "GraphicsAPI key not found!";
}

void TestClientStart::readGraphicsAPISetting()
{
    QFETCH(QByteArray, content);
    QFETCH(int, value);
    QFETCH(QString, warning);
    QTemporaryDir folder;
    const QString path = folder.filePath("settings.json");
    // The "no file" row writes nothing, so the path does not exist.
    if (!content.isEmpty()) {
        writeFile(path, content);
    }
    LogCapture log;
    QCOMPARE(TClientStart::readGraphicsAPISetting(path), value);
    // Exactly one message per failure; a second message would mean that the case was reported
    // twice.
    QCOMPARE(log.entries().size(), warning.isEmpty() ? 0 : 1);
    if (!warning.isEmpty()) {
        QVERIFY(log.entries().first().message.startsWith(warning));
        QCOMPARE(log.entries().first().type, QtWarningMsg);
    }
}

// The environment must be set before the application object exists, because the user settings and
// data folders are taken from HOME and the XDG variables.
int main(int argc, char** argv)
{
    QTemporaryDir home;
    useThrowAwayHome(home.path());
    // The sample client reports how it was started here (its environment is ours).
    qputenv("KORVANE_SAMPLECLIENT_REPORT", (home.path() + "/client-report.json").toUtf8());
    // The application is created once and shared by all tests through
    // TLauncherApplication::Instance.
    TLauncherApplication application(argc, argv);
    TestClientStart test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_clientstart.moc"
