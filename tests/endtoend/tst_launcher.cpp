// The real launcher as a child process, in a throw-away home, against a loopback
// server that serves the sample client, the configuration document and the
// funnel and survey endpoints: first launch, a later plain start, FORCE_PATCH.
#include "launcherstage.h"
#include "testhttpserver.h"
#include "testsupport.h"

#include <QtTest>

#include <QProcess>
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

private:
    std::unique_ptr<QProcess> startLauncher(const QStringList& arguments);
    // Runs until the launcher ends by itself; its exit code (-1 when it had to be killed).
    int runToTheEnd(const QStringList& arguments);
    QString log() const { return QString::fromUtf8(LauncherStage::readAll(m_dataFolder + "/korvane-launcher.log")); }
    QString packageFolder() const { return m_dataFolder + "/packages/Client.app"; }
    int chunkRequests() const;

    QTemporaryDir m_root;
    TestHttpServer m_server;
    std::unique_ptr<LauncherStage> m_pStage;
    QString m_launcher, m_home, m_dataFolder, m_report;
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

    // The launcher in a folder of its own, with its settings next to it.
    const QString folder = m_root.filePath("launcher/Contents/MacOS");
    QVERIFY(QDir().mkpath(folder));
    m_launcher = folder + "/korvane-launcher";
    QVERIFY(QFile::copy(binaryPath("bin/korvane-launcher"), m_launcher));
    QFile::setPermissions(m_launcher, QFile::permissions(m_launcher) | QFileDevice::ExeOwner);
    QString settings =
        QString::fromUtf8(LauncherStage::readAll(sourcePath("launcher/resources/settings/launchersettings.ini")));
    settings.replace(QRegularExpression("launcherConfiguration=[^\n]*"),
                     "launcherConfiguration=" + m_pStage->configurationUrl().toString());
    writeFile(folder + "/launchersettings.ini", settings.toUtf8());

    m_home = m_root.filePath("home");
    m_dataFolder = m_home + "/data/Halvrin GmbH/Korvane Online";
    QVERIFY(QDir().mkpath(m_home + "/data/Halvrin GmbH"));
    m_report = m_root.filePath("client-report.json");
}

std::unique_ptr<QProcess> TestLauncher::startLauncher(const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", m_home);
    environment.insert("XDG_CONFIG_HOME", m_home + "/config");
    environment.insert("XDG_DATA_HOME", m_home + "/data");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("KORVANE_SAMPLECLIENT_REPORT", m_report);
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(m_launcher, arguments);
    return process;
}

int TestLauncher::runToTheEnd(const QStringList& arguments)
{
    auto process = startLauncher(arguments);
    if (!process->waitForFinished(120000)) {
        process->kill();
        process->waitForFinished();
        return -1;
    }
    return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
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
    QTRY_VERIFY_WITH_TIMEOUT(log().contains("onLauncherReadyForAction"), 60000);
    QTest::qWait(1500);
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

QTEST_GUILESS_MAIN(TestLauncher)

#include "tst_launcher.moc"
