// The real launcher as a child process, in a throw-away home, against a loopback
// server that serves the sample client, the configuration document and the
// funnel and survey endpoints: first launch, a later plain start, FORCE_PATCH;
// then, each in a home of its own, how often and when the client is started,
// how the process ends after a failed run, documents without a catalogue and
// the funnel steps of a self-update.
#include "launcherstage.h"
#include "testhttpserver.h"
#include "testsupport.h"

#include <QtTest>

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

using namespace korvane::test;

namespace {

const QStringList FUNNEL_ORDER{"launcher_started", "download_started", "download_10pct",      "download_25pct",
                               "download_50pct",   "download_75pct",   "launcher_downloaded", "launcher_verified"};

} // namespace

class TestLauncher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstLaunchInstallsStartsTheClientAndWaitsForTheFunnel();
    void laterStartWithoutOptionsInstallsNothing();
    void forcePatchMarkerIsDeletedAndItsPackageUpdated();
    void clientStartsOnceWhileFunnelAnswersAreSlow_data();
    void clientStartsOnceWhileFunnelAnswersAreSlow();
    void failedRequestedRunStartsNothingAndEndsWithOne_data();
    void failedRequestedRunStartsNothingAndEndsWithOne();
    void documentWithoutCatalogueLeavesTheFirstRun_data();
    void documentWithoutCatalogueLeavesTheFirstRun();
    void forcePatchMarkerIsHonouredOnFirstLaunch();
    void selfUpdateDeliversItsFunnelStepsBeforeRelaunching();
    void proxyCredentialsStayOutOfTheLog();
    void announcedReleaseIsPreloadedThenInstalledFromTheCache();

private:
    // A launcher folder of its own below the root, with the default settings
    // pointing at the stage and the given settings changed; its executable.
    QString installLauncher(const QString& name, const QMap<QString, QString>& settings = {});
    // A new home: user settings, data folder, client report and start log.
    void useHome(const QString& name);
    std::unique_ptr<QProcess> startLauncher(const QStringList& arguments, const QString& launcher = QString());
    // Runs until the launcher ends by itself; its exit code (-1 when it had to be killed).
    int runToTheEnd(const QStringList& arguments, const QString& launcher = QString());
    static int exitCodeOf(QProcess& process);
    QString log() const { return QString::fromUtf8(LauncherStage::readAll(m_dataFolder + "/korvane-launcher.log")); }
    QString packageFolder(const QString& name = "Client") const { return m_dataFolder + "/packages/" + name + ".app"; }
    QString clientExecutable(const QString& name = "Client") const
    {
        return packageFolder(name) + "/" + LauncherStage::CLIENT_EXECUTABLE;
    }
    QByteArray installedVersion(const QString& name = "Client") const
    {
        return LauncherStage::readAll(packageFolder(name) + "/KorvaneOnlineClient_Data/Data/version.txt");
    }
    // One entry per start of the client stand-in: its arguments.
    QList<QStringList> clientStarts() const;
    QVariant storedFirstRun() const;
    int chunkRequests() const;
    // Publishes a version of the client stand-in once, then serves it again.
    void serveCountingClient(const QString& version);

    QTemporaryDir m_root;
    TestHttpServer m_server;
    std::unique_ptr<LauncherStage> m_pStage;
    QString m_launcher, m_home, m_dataFolder, m_report, m_starts;
};

void TestLauncher::initTestCase()
{
    QVERIFY(m_root.isValid());
    m_pStage = std::make_unique<LauncherStage>(m_server, m_root.filePath("stage"));
    QVERIFY(m_pStage->publishClient("1"));
    m_pStage->serveConfiguration(m_pStage->configuration());
    // Funnel answers come late, so the launcher has requests in flight when it
    // has started the client.
    TestHttpResponse slowFunnel = TestHttpResponse::ok(R"({"ok":true})");
    slowFunnel.delayBeforeHeadersMs = 400;
    m_server.setResponse("/funnel", slowFunnel);

    m_launcher = installLauncher("launcher");
    QVERIFY(QFileInfo(m_launcher).isExecutable());
    useHome("home");
}

QString TestLauncher::installLauncher(const QString& name, const QMap<QString, QString>& settings)
{
    const QString folder = m_root.filePath(name + "/Contents/MacOS");
    QDir().mkpath(folder);
    const QString launcher = folder + "/korvane-launcher";
    QFile::copy(binaryPath("bin/korvane-launcher"), launcher);
    QFile::setPermissions(launcher, QFile::permissions(launcher) | QFileDevice::ExeOwner);
    QString text =
        QString::fromUtf8(LauncherStage::readAll(sourcePath("launcher/resources/settings/launchersettings.ini")));
    QMap<QString, QString> values = settings;
    values.insert("launcherConfiguration", m_pStage->configurationUrl().toString());
    for (auto value = values.cbegin(); value != values.cend(); ++value) {
        text.replace(QRegularExpression("\\b" + value.key() + "=[^\\n]*"), value.key() + "=" + value.value());
    }
    writeFile(folder + "/launchersettings.ini", text.toUtf8());
    return launcher;
}

void TestLauncher::useHome(const QString& name)
{
    m_home = m_root.filePath(name);
    m_dataFolder = m_home + "/data/Halvrin GmbH/Korvane Online";
    QDir().mkpath(m_home + "/data/Halvrin GmbH");
    QDir().mkpath(m_home + "/tmp");
    m_report = m_home + "/client-report.json";
    m_starts = m_home + "/client-starts.log";
}

std::unique_ptr<QProcess> TestLauncher::startLauncher(const QStringList& arguments, const QString& launcher)
{
    // The launcher starts its log afresh: a wait for a line must not find the last run's.
    QFile::remove(m_dataFolder + "/korvane-launcher.log");
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", m_home);
    environment.insert("XDG_CONFIG_HOME", m_home + "/config");
    environment.insert("XDG_DATA_HOME", m_home + "/data");
    // The single-instance segment is named after the temporary folder: a
    // launcher of another test run on this machine must not count as this one.
    environment.insert("TMPDIR", m_home + "/tmp");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("KORVANE_SAMPLECLIENT_REPORT", m_report);
    environment.insert(LauncherStage::CLIENT_STARTS_VARIABLE, m_starts);
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(launcher.isEmpty() ? m_launcher : launcher, arguments);
    return process;
}

int TestLauncher::exitCodeOf(QProcess& process)
{
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

int TestLauncher::runToTheEnd(const QStringList& arguments, const QString& launcher)
{
    auto process = startLauncher(arguments, launcher);
    return exitCodeOf(*process);
}

QList<QStringList> TestLauncher::clientStarts() const
{
    QList<QStringList> starts;
    const QString text = QString::fromUtf8(LauncherStage::readAll(m_starts));
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        starts << line.split('\t');
    }
    return starts;
}

QVariant TestLauncher::storedFirstRun() const
{
    // Store A of the launcher: the default store of "Halvrin GmbH", "Korvane Online".
    return QSettings(m_home + "/config/Halvrin GmbH/Korvane Online.conf", QSettings::IniFormat)
        .value("FirstRunCompleted");
}

int TestLauncher::chunkRequests() const
{
    // Everything but the documents and the endpoints is a chunk.
    return m_server.totalRequestCount() - m_server.requestCount("/hlvmetadata.json") -
        m_server.requestCount("/client/package.json") - m_server.requestCount("/funnel") -
        m_server.requestCount("/survey");
}

void TestLauncher::firstLaunchInstallsStartsTheClientAndWaitsForTheFunnel()
{
    QCOMPARE(runToTheEnd({"--first-launch"}), 0);
    const QString log = this->log();

    // The client was started as the contract says.
    const QJsonObject report = QJsonDocument::fromJson(LauncherStage::readAll(m_report)).object();
    QVERIFY2(!report.isEmpty(), "the sample client did not report");
    QCOMPARE(report.value("arguments").toVariant().toStringList(),
             LauncherStage::CLIENT_PARAMETERS + QStringList{"--package-is-up-to-date"});
    QCOMPARE(LauncherStage::readAll(packageFolder() + "/KorvaneOnlineClient_Data/Data/version.txt"), QByteArray("1"));

    // Every step sent in its order, each arrived once, each answered before the end.
    QStringList sent;
    for (const QString& line : log.split('\n')) {
        const int at = line.indexOf("Sending funnel event for step ");
        if (at >= 0) {
            sent << line.mid(at + 30).remove(QLatin1Char('"')).trimmed();
        }
    }
    QCOMPARE(sent, FUNNEL_ORDER);
    QStringList arrived = m_pStage->funnelSteps();
    arrived.sort();
    QStringList expected = FUNNEL_ORDER;
    expected.sort();
    QCOMPARE(arrived, expected);
    QCOMPARE(log.count("Funnel response received"), FUNNEL_ORDER.size());
    QVERIFY(log.contains("Delaying exit, pending funnel requests:"));
    QCOMPARE(m_server.requestCount("/survey"), 1);
}

void TestLauncher::laterStartWithoutOptionsInstallsNothing()
{
    const int chunksBefore = chunkRequests();
    QFile::remove(m_report);
    auto process = startLauncher({});
    // The launcher decides what to start in the same turn of its event loop as
    // it shows the window; the answer to the window's first funnel event comes
    // in a later turn, so by then anything it would install has begun.
    QTRY_VERIFY_WITH_TIMEOUT(log().contains("Funnel response received"), 60000);
    QVERIFY(log().contains("onLauncherReadyForAction"));
    QCOMPARE(process->state(), QProcess::Running); // waits for the player
    QVERIFY(!log().contains("installOrUpdatePackage"));
    QCOMPARE(chunkRequests(), chunksBefore);
    QVERIFY(!QFile::exists(m_report));
    process->terminate();
    QVERIFY(process->waitForFinished(10000));
}

void TestLauncher::forcePatchMarkerIsDeletedAndItsPackageUpdated()
{
    QVERIFY(m_pStage->publishClient("2"));
    writeFile(packageFolder() + "/FORCE_PATCH", QByteArray());
    auto process = startLauncher({});
    QTRY_VERIFY_WITH_TIMEOUT(log().contains("onVerificationFinished found package: "), 60000);
    QVERIFY(!QFile::exists(packageFolder() + "/FORCE_PATCH"));
    QCOMPARE(LauncherStage::readAll(packageFolder() + "/KorvaneOnlineClient_Data/Data/version.txt"), QByteArray("2"));
    QVERIFY(log().contains("installOrUpdatePackage"));
    process->terminate();
    QVERIFY(process->waitForFinished(10000));
}

void TestLauncher::serveCountingClient(const QString& version)
{
    if (QFile::exists(m_pStage->wwwFolder(version) + "/client/package.json")) {
        m_pStage->serveClient(version);
    } else {
        QVERIFY(m_pStage->publishClient(version, LauncherStage::startCountingClient()));
    }
}

void TestLauncher::clientStartsOnceWhileFunnelAnswersAreSlow_data()
{
    QTest::addColumn<bool>("patch");
    QTest::newRow("first launch") << false;
    QTest::newRow("patch") << true;
}

void TestLauncher::clientStartsOnceWhileFunnelAnswersAreSlow()
{
    QFETCH(bool, patch);
    useHome(QStringLiteral("once-%1").arg(patch));
    serveCountingClient("11");
    m_pStage->serveConfiguration(m_pStage->configuration());
    // Later than the window's automatic start would come: the process is still
    // waiting for the funnel when it does.
    TestHttpResponse slowFunnel = TestHttpResponse::ok(R"({"ok":true})");
    slowFunnel.delayBeforeHeadersMs = 3000;
    m_server.setResponse("/funnel", slowFunnel);

    const QStringList arguments = patch ? QStringList{"--patch", clientExecutable()} : QStringList{"--first-launch"};
    QCOMPARE(runToTheEnd(arguments), 0);
    QCOMPARE(installedVersion(), QByteArray("11"));
    QTRY_VERIFY(!clientStarts().isEmpty());
    QCOMPARE(clientStarts(),
             QList<QStringList>{LauncherStage::CLIENT_PARAMETERS + QStringList{"--package-is-up-to-date"}});
}

void TestLauncher::failedRequestedRunStartsNothingAndEndsWithOne_data()
{
    QTest::addColumn<bool>("verificationFails");
    QTest::newRow("chunk missing on the server") << false;
    QTest::newRow("updated file fails the verification") << true;
}

void TestLauncher::failedRequestedRunStartsNothingAndEndsWithOne()
{
    QFETCH(bool, verificationFails);
    useHome(QStringLiteral("failed-%1").arg(verificationFails));
    serveCountingClient("11");
    m_pStage->serveConfiguration(m_pStage->configuration());
    m_server.setResponse("/funnel", TestHttpResponse::ok(R"({"ok":true})"));
    QCOMPARE(runToTheEnd({"--patch", clientExecutable()}), 0);
    QTRY_COMPARE(clientStarts().size(), 1);

    serveCountingClient("12");
    QString launcher = m_launcher;
    if (verificationFails) {
        launcher = installLauncher("launcher-verifying", {{"skipVerification", "false"}});
        // The manifest's digest of one file no longer matches what its chunks make.
        QJsonObject manifest =
            QJsonDocument::fromJson(LauncherStage::readAll(m_pStage->wwwFolder("12") + "/client/package.json"))
                .object();
        QJsonArray files = manifest.value("files").toArray();
        for (qsizetype i = 0; i < files.size(); ++i) {
            QJsonObject file = files.at(i).toObject();
            if (file.value("localfile").toString().endsWith("data.pak")) {
                QVERIFY(file.contains("unpackedhash"));
                file.insert("unpackedhash", QString(64, QLatin1Char('0')));
                files.replace(i, file);
            }
        }
        manifest.insert("files", files);
        m_server.setResponse("/client/package.json", TestHttpResponse::ok(QJsonDocument(manifest).toJson()));
    } else {
        const QStringList oldChunks = m_pStage->clientChunkPaths("11");
        QStringList newChunks = m_pStage->clientChunkPaths("12");
        newChunks.removeIf([&](const QString& chunk) { return oldChunks.contains(chunk); });
        QVERIFY(!newChunks.isEmpty());
        m_server.setResponse(newChunks.last(), TestHttpResponse::withStatus(404));
    }

    auto process = startLauncher({"--patch", clientExecutable()}, launcher);
    QTRY_VERIFY_WITH_TIMEOUT(log().contains("onInstallationOrUpdateFinished package:"), 60000);
    // The window shows the error; the player reads it and closes the launcher.
    process->terminate();
    QCOMPARE(exitCodeOf(*process), 1);
    QVERIFY(!log().contains("error reason:  0"));
    QCOMPARE(clientStarts().size(), 1);
    QVERIFY(QFile::exists(packageFolder() + "/partial-package.json"));
    QVERIFY(!QFile::exists(packageFolder() + "/package.json"));
}

void TestLauncher::documentWithoutCatalogueLeavesTheFirstRun_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("refused");
    QTest::newRow("an array") << QByteArray("[]") << true;
    QTest::newRow("an error page") << QByteArray(R"({"code":"NoSuchKey","message":"The key does not exist."})") << true;
    QTest::newRow("no package in the list") << QByteArray(R"({"packages":[]})") << false;
}

void TestLauncher::documentWithoutCatalogueLeavesTheFirstRun()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, refused);
    useHome(QStringLiteral("catalogue-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
    serveCountingClient("11");
    m_pStage->serveConfiguration(document);

    auto process = startLauncher({});
    // Refused, or shown (the window's first funnel event fails: no endpoint).
    QTRY_VERIFY_WITH_TIMEOUT(log().contains("names neither a launcher package nor a package list") ||
                                 log().contains("Error funnel sending"),
                             60000);
    process->terminate();
    exitCodeOf(*process);
    QCOMPARE(storedFirstRun().toBool(), false);
    QCOMPARE(QFile::exists(m_dataFolder + "/launchermetadata.json"), !refused);
    QCOMPARE(log().contains("names neither"), refused);

    // The right document: this start is still the first and installs by itself.
    m_pStage->serveConfiguration(m_pStage->configuration());
    QCOMPARE(runToTheEnd({}), 0);
    QCOMPARE(storedFirstRun().toBool(), true);
    QCOMPARE(installedVersion(), QByteArray("11"));
    QTRY_COMPARE(clientStarts().size(), 1);
}

void TestLauncher::forcePatchMarkerIsHonouredOnFirstLaunch()
{
    useHome("forcepatch-first-launch");
    serveCountingClient("11");
    // Extra is not installed automatically: only its marker asks for its update.
    QJsonObject configuration = m_pStage->configurationObject({{"Client", "Client"}, {"Extra", "Extra"}});
    QJsonArray packages = configuration.value("packages").toArray();
    QJsonObject extra = packages.at(1).toObject();
    extra.insert("installautomatically", false);
    packages.replace(1, extra);
    configuration.insert("packages", packages);
    m_pStage->serveConfiguration(QJsonDocument(configuration).toJson());
    QCOMPARE(runToTheEnd({"--patch", clientExecutable("Extra")}), 0);
    QCOMPARE(installedVersion("Extra"), QByteArray("11"));

    serveCountingClient("12");
    writeFile(packageFolder("Extra") + "/FORCE_PATCH", QByteArray());
    QCOMPARE(runToTheEnd({"--first-launch"}), 0);
    QCOMPARE(installedVersion("Extra"), QByteArray("12"));
    QVERIFY(!QFile::exists(packageFolder("Extra") + "/FORCE_PATCH"));
    QCOMPARE(installedVersion("Client"), QByteArray("12"));
    QTRY_COMPARE(clientStarts().size(), 2);
}

void TestLauncher::selfUpdateDeliversItsFunnelStepsBeforeRelaunching()
{
    useHome("selfupdate");
    const QString launcher = installLauncher("launcher-selfupdate");
    // The new version is a stand-in that only notes how it was started.
    const QString executable = "Contents/MacOS/korvane-launcher";
    const QString source = m_root.filePath("launcher-next");
    writeTreeFile(source, executable, LauncherStage::startCountingClient(), true);
    const QString www = m_root.filePath("www-launcher");
    QVERIFY(publishPackage(source, www + "/launcher", "0.0.99", executable));
    m_pStage->serveFolder(www);
    serveCountingClient("11");
    QJsonObject configuration = m_pStage->configurationObject();
    configuration.insert("launcher",
                         QJsonObject{{"name", "Launcher"},
                                     {"directoryname", "Launcher"},
                                     {"builds",
                                      QJsonArray{QJsonObject{{"os", localOperatingSystemName()},
                                                             {"architecture", localArchitectureName()},
                                                             {"url", "launcher/package.json"}}}}});
    m_pStage->serveConfiguration(QJsonDocument(configuration).toJson());
    // The answers come after the update has finished.
    TestHttpResponse slowFunnel = TestHttpResponse::ok(R"({"ok":true})");
    slowFunnel.delayBeforeHeadersMs = 400;
    m_server.setResponse("/funnel", slowFunnel);
    const int stepsBefore = m_pStage->funnelSteps().size();

    QCOMPARE(runToTheEnd({}, launcher), 0);
    const QList<QStringList> relaunch{{"--skip-selfupdate", "--restart-after-self-update"}};
    QTRY_COMPARE(clientStarts(), relaunch);
    const QStringList steps = m_pStage->funnelSteps().mid(stepsBefore);
    for (const QString step : {"download_started", "launcher_downloaded", "launcher_verified"}) {
        QVERIFY2(steps.contains(step), qPrintable(step + " missing from " + steps.join(' ')));
    }
    QCOMPARE(log().count("Funnel response received"), steps.size());
}

// The proxy of the settings is named in the log, its credentials never. (The
// stage is on this machine, which is never reached through a proxy.)
void TestLauncher::proxyCredentialsStayOutOfTheLog()
{
    useHome(QStringLiteral("proxy"));
    m_pStage->serveConfiguration(m_pStage->configuration());
    const QString launcher =
        installLauncher("launcher-proxy", {{"proxy", "http://proxyuser7:s3cret-word@127.0.0.1:1"}});
    auto process = startLauncher({"--show-ui", "--skip-selfupdate"}, launcher);
    QTRY_VERIFY2_WITH_TIMEOUT(log().contains("onLauncherReadyForAction"), qPrintable(log().right(3000)), 60000);
    process->terminate();
    QVERIFY(process->waitForFinished(10000));
    QVERIFY2(log().contains("Proxy: http://***:***@127.0.0.1:1"), qPrintable(log().left(3000)));
    QVERIFY(!log().contains("s3cret-word"));
    QVERIFY(!log().contains("proxyuser7"));
}

// A release announced in the configuration is fetched while the launcher waits
// for the player, without touching the installed version; once it is the
// current one, its update fetches no chunk again and leaves no cache.
void TestLauncher::announcedReleaseIsPreloadedThenInstalledFromTheCache()
{
    useHome("preload");
    QVERIFY(m_pStage->publishClient("1"));
    m_pStage->serveConfiguration(m_pStage->configuration());
    QCOMPARE(runToTheEnd({"--first-launch"}), 0);
    QCOMPARE(installedVersion(), QByteArray("1"));

    // Version 2 served below /next/ beside the current version 1.
    QVERIFY(m_pStage->publishClient("2"));
    m_pStage->serveClient("1");
    const QString www = m_pStage->wwwFolder("2") + "/client";
    QDirIterator files(www, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        m_server.setResponse("/next/" + QDir(www).relativeFilePath(path),
                             TestHttpResponse::ok(LauncherStage::readAll(path)));
    }
    QStringList fetched; // what version 1 lacks
    const QStringList v1Chunks = m_pStage->clientChunkPaths("1");
    for (const QString& chunk : m_pStage->clientChunkPaths("2")) {
        if (!v1Chunks.contains(chunk)) {
            fetched << QString(chunk).replace("/client/", "/next/");
        }
    }
    QVERIFY(!fetched.isEmpty());
    QJsonObject document = m_pStage->configurationObject();
    QJsonArray packages = document["packages"].toArray();
    QJsonObject client = packages[0].toObject();
    QJsonObject build = client["builds"].toArray()[0].toObject();
    build.insert("preloadurl", "next/package.json");
    build.insert("preloadtime", 1798804800.0);
    client["builds"] = QJsonArray{build};
    packages[0] = client;
    document["packages"] = packages;
    m_pStage->serveConfiguration(QJsonDocument(document).toJson(QJsonDocument::Compact));

    const QString record = packageFolder() + ".preload/release.json";
    auto process = startLauncher({});
    QTRY_VERIFY_WITH_TIMEOUT(QJsonDocument::fromJson(LauncherStage::readAll(record))["complete"].toBool(), 60000);
    for (const QString& chunk : fetched) {
        QCOMPARE(m_server.requestCount(chunk), 1);
    }
    QCOMPARE(installedVersion(), QByteArray("1"));
    QVERIFY(!log().contains("installOrUpdatePackage"));
    process->terminate();
    QVERIFY(process->waitForFinished(10000));

    // Release day: version 2 is the current one.
    build.remove("preloadurl");
    build.remove("preloadtime");
    build.insert("url", "next/package.json");
    client["builds"] = QJsonArray{build};
    packages[0] = client;
    document["packages"] = packages;
    m_pStage->serveConfiguration(QJsonDocument(document).toJson(QJsonDocument::Compact));
    writeFile(packageFolder() + "/FORCE_PATCH", QByteArray());
    process = startLauncher({});
    QTRY_VERIFY_WITH_TIMEOUT(log().contains("onVerificationFinished found package: "), 60000);
    QCOMPARE(installedVersion(), QByteArray("2"));
    for (const QString& chunk : fetched) {
        QCOMPARE(m_server.requestCount(chunk), 1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(packageFolder() + ".preload"), 10000);
    process->terminate();
    QVERIFY(process->waitForFinished(10000));
}

QTEST_GUILESS_MAIN(TestLauncher)

#include "tst_launcher.moc"
