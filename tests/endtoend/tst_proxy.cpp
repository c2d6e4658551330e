// The headless command line through a real Squid in front of a real nginx, all
// on 127.0.0.1. The content host's name resolves only inside Squid, so every
// install that ends byte-identical went through the proxy: chosen by the
// system's variable, the settings or --proxy. A second install is served from
// Squid's cache (nginx's own settings say what may be kept), and a proxy that
// wants credentials, or is not there, is named in the error.
#include "localmachine.h"
#include "nginxserver.h"
#include "packagepublisher.h"
#include "samplepackage.h"
#include "squidproxy.h"
#include "testsupport.h"
#include "treecompare.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace korvane::test;
using korvane::packaging::TSamplePackage;

namespace {

const QString CONTENT_HOST = QStringLiteral("content.korvane.test");
const QString PROXY_PASSWORD = QStringLiteral("s3cret-proxy-word");
const QStringList MARKER_FILES{"package.json", "partial-package.json", "assets.json", "default"};

struct TCliRun
{
    int exitCode = -1;
    QString output;
    QString errors;
};

// Same files with the same bytes as the source tree, the launcher's markers left out.
bool sameTree(const QString& expected, const QString& actual)
{
    return korvane::test::sameTree(expected, actual, MARKER_FILES);
}

quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

} // namespace

class TestProxy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void installThroughTheProxy_data();
    void installThroughTheProxy();
    void secondInstallIsServedFromTheCache();
    void proxyFailureIsNamed_data();
    void proxyFailureIsNamed();
    void credentialsInTheSettingGetThroughAndStayOutOfTheLog();

private:
    // Runs the command line's install into a new data folder, with the given
    // proxy setting and environment; --verbose prints the engine's log.
    TCliRun install(const QString& root, const QString& proxySetting, const QStringList& extraArguments = {},
                    const QStringList& environment = {}) const;
    QString contentUrl(const QString& path) const
    {
        return QStringLiteral("http://%1:%2%3").arg(CONTENT_HOST).arg(m_nginx.url("/").port()).arg(path);
    }
    QString installed(const QString& root) const { return root + "/packages/Sample.app"; }
    QStringList chunkPaths() const;
    bool startSquid(TSquidProxy& squid) const;

    QTemporaryDir m_folder;
    TNginxServer m_nginx;
    QString m_www, m_v1;
    int m_runs = 0;
};

void TestProxy::initTestCase()
{
    if (!TNginxServer::available()) {
        QSKIP("nginx is not installed (scripts/setup.sh installs it)");
    }
    if (!TSquidProxy::available()) {
        QSKIP("squid is not installed (scripts/setup.sh installs it)");
    }
    m_www = m_folder.path() + "/www";
    m_v1 = m_folder.path() + "/v1";
    const QString client = binaryPath("tools/sampleclient/KorvaneOnlineClient");
    TSamplePackage::stage(client, m_v1, "1");
    TSamplePackage::publish(client, m_www + "/sample", "1", 1);
    const QJsonObject package{{"name", "Sample"},
                              {"directoryname", "Sample"},
                              {"installautomatically", true},
                              {"builds",
                               QJsonArray{QJsonObject{{"os", localOperatingSystemName()},
                                                      {"architecture", localArchitectureName()},
                                                      {"url", "sample/package.json"}}}}};
    writeFile(m_www + "/config.json", QJsonDocument(QJsonObject{{"packages", QJsonArray{package}}}).toJson());
    QVERIFY(m_nginx.start(m_www));
    QVERIFY(!chunkPaths().isEmpty());
}

void TestProxy::init()
{
    // Nothing of the machine's own proxy settings may steer a run by accident.
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"}) {
        qunsetenv(name);
    }
}

QStringList TestProxy::chunkPaths() const
{
    QStringList paths;
    QDirIterator it(m_www + "/sample/chunks", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        paths << "/" + QDir(m_www).relativeFilePath(it.next());
    }
    paths.sort();
    return paths;
}

bool TestProxy::startSquid(TSquidProxy& squid) const
{
    squid.setHostNames({CONTENT_HOST});
    return squid.start();
}

TCliRun TestProxy::install(const QString& root, const QString& proxySetting, const QStringList& extraArguments,
                           const QStringList& environment) const
{
    const QString settings = QStringLiteral("%1/settings-%2/launchersettings.ini").arg(m_folder.path()).arg(m_runs);
    const_cast<TestProxy*>(this)->m_runs++;
    writeFile(settings,
              QStringLiteral("[URLS]\nlauncherConfiguration=%1\n"
                             "[DIRECTORIES]\npackages=packages\nsettingsTarget=Client_Data/Settings\n"
                             "[FILES]\npackageFile=package.json\npartialPackageFile=partial-package.json\n"
                             "assetFile=assets.json\naccountGroupFile=accountgroup.json\n"
                             "[OPTIONS]\nmaxConcurrentDownloads=4\nskipVerification=true\nfastScan=true\n"
                             "ipV4Mode=false\nretries=1\nconfigurationTransportTimeOut=10000\n"
                             "chunkTransportTimeOut=20000\n"
                             "[NETWORK]\nproxy=%2\n")
                  .arg(contentUrl("/config.json"), proxySetting)
                  .toUtf8());
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& variable : environment) {
        env.insert(variable.section('=', 0, 0), variable.section('=', 1));
    }
    cli.setProcessEnvironment(env);
    cli.start(binaryPath("tools/cli/korvane-launcher-cli"),
              QStringList{"install", "--root", root, "--settings", settings} + extraArguments);
    TCliRun result;
    if (!cli.waitForFinished(120000)) {
        cli.kill();
        cli.waitForFinished();
        return result;
    }
    result.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    result.output = QString::fromLocal8Bit(cli.readAllStandardOutput());
    result.errors = QString::fromLocal8Bit(cli.readAllStandardError());
    if (result.exitCode != 0) {
        qInfo().noquote() << "->" << result.exitCode << result.output << result.errors;
    }
    return result;
}

void TestProxy::installThroughTheProxy_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("environment");
    // PROXY stands for the running Squid's URL.
    QTest::newRow("http_proxy variable") << "" << QStringList() << QStringList{"http_proxy=PROXY"};
    QTest::newRow("setting") << "PROXY" << QStringList() << QStringList();
    QTest::newRow("--proxy over the setting")
        << "http://127.0.0.1:1" << QStringList{"--proxy", "PROXY"} << QStringList();
    QTest::newRow("setting over http_proxy")
        << "PROXY" << QStringList() << QStringList{"http_proxy=http://127.0.0.1:1"};
}

void TestProxy::installThroughTheProxy()
{
    QFETCH(QString, setting);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, environment);
    TSquidProxy squid;
    QVERIFY(startSquid(squid));
    setting.replace("PROXY", squid.url());
    arguments.replaceInStrings("PROXY", squid.url());
    environment.replaceInStrings("PROXY", squid.url());
    QTemporaryDir root;

    const TCliRun run = install(root.path(), setting, arguments, environment);

    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.output, QStringLiteral("Sample: UpToDate\n"));
    QVERIFY(sameTree(m_v1, installed(root.path())));
    // Everything went through Squid, by the host name only it can resolve.
    QCOMPARE(squid.requests(contentUrl("/config.json")).size(), 1);
    QCOMPARE(squid.requests(contentUrl("/sample/chunks/")).size(), chunkPaths().size());
}

void TestProxy::secondInstallIsServedFromTheCache()
{
    TSquidProxy squid;
    QVERIFY(startSquid(squid));
    const int before = m_nginx.requests("/sample/chunks/").size();
    QTemporaryDir first, second;

    QCOMPARE(install(first.path(), squid.url()).exitCode, 0);
    QCOMPARE(install(second.path(), squid.url()).exitCode, 0);

    QVERIFY(sameTree(m_v1, installed(first.path())));
    QVERIFY(sameTree(m_v1, installed(second.path())));
    // nginx sent each chunk once: the second install's came from Squid's memory.
    const QStringList chunks = chunkPaths();
    QCOMPARE(m_nginx.requests("/sample/chunks/").size() - before, chunks.size());
    const QList<TSquidProxy::TLoggedRequest> served = squid.requests(contentUrl("/sample/chunks/"));
    QCOMPARE(served.size(), 2 * chunks.size());
    for (qsizetype i = chunks.size(); i < served.size(); ++i) {
        QVERIFY2(served[i].result.endsWith("HIT") && served[i].status == 200,
                 qPrintable(served[i].result + " " + served[i].url));
    }
    // The documents were kept too, but asked for again each time: a new
    // release is never hidden by a cache.
    const QList<TNginxServer::TLoggedRequest> documents = m_nginx.requests("/config.json");
    QVERIFY(documents.size() >= 2);
    QCOMPARE(squid.requests(contentUrl("/config.json")).last().result, QStringLiteral("TCP_REFRESH_UNMODIFIED"));
}

void TestProxy::proxyFailureIsNamed_data()
{
    QTest::addColumn<QString>("setting"); // PROXY: the running Squid, CLOSED: a port nobody listens on
    QTest::addColumn<QString>("said");
    QTest::newRow("no credentials") << "PROXY"
                                    << "asks for a user name and password";
    QTest::newRow("wrong credentials") << "http://player:wrong@PROXY"
                                       << "asks for a user name and password";
    QTest::newRow("nothing listens") << "http://127.0.0.1:CLOSED"
                                     << "could not be reached";
}

void TestProxy::proxyFailureIsNamed()
{
    QFETCH(QString, setting);
    QFETCH(QString, said);
    if (!QFileInfo::exists(TSquidProxy::basicAuthHelper())) {
        QSKIP("squid's basic authentication helper is missing");
    }
    TSquidProxy squid;
    squid.requireCredentials("player", PROXY_PASSWORD);
    QVERIFY(startSquid(squid));
    setting.replace("http://player:wrong@PROXY", squid.url("player:wrong"))
        .replace("PROXY", squid.url())
        .replace("CLOSED", QString::number(closedPort()));
    QTemporaryDir root;

    const TCliRun run = install(root.path(), setting);

    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains("could not load the configuration document: the proxy 127.0.0.1:") &&
                 run.errors.contains(said),
             qPrintable(run.errors));
    QVERIFY(!QFileInfo::exists(installed(root.path())));
}

void TestProxy::credentialsInTheSettingGetThroughAndStayOutOfTheLog()
{
    if (!QFileInfo::exists(TSquidProxy::basicAuthHelper())) {
        QSKIP("squid's basic authentication helper is missing");
    }
    TSquidProxy squid;
    squid.requireCredentials("player", PROXY_PASSWORD);
    QVERIFY(startSquid(squid));
    QTemporaryDir root;

    const TCliRun run = install(root.path(), squid.url("player:" + PROXY_PASSWORD), {"--verbose"});

    QCOMPARE(run.exitCode, 0);
    QVERIFY(sameTree(m_v1, installed(root.path())));
    QVERIFY2(run.errors.contains("Proxy: http://***:***@127.0.0.1:"), qPrintable(run.errors.left(2000)));
    QVERIFY(!run.errors.contains(PROXY_PASSWORD) && !run.output.contains(PROXY_PASSWORD));
    QVERIFY(!run.errors.contains("player:"));
}

QTEST_MAIN(TestProxy)
#include "tst_proxy.moc"
