#include "configuration/launcherconfigurationhandler.h"
#include "configuration/launcherconfigurationreader.h"
#include "configuration/launcherfilesystemhelper.h"
#include "configuration/packageconfigurationreader.h"
#include "contentfixture.h"
#include "shared/downloadpool.h"
#include "shared/machineidentifier.h"
#include "shared/qnetworkaccessmanagerwrapper.h"
#include "testhttpserver.h"

#include <QNetworkAccessManager>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

using namespace korvane::launcher;
using namespace korvane::test;

namespace {

QString localOs()
{
    switch (shared::TMachineIdentifier::getOperatingSystem()) {
    case 1: return "windows";
    case 2: return "macos";
    case 3: return "linux";
    default: return "unknown";
    }
}

QString localArchitecture()
{
    return shared::TMachineIdentifier::getBuildArchitecture() == 1 ? "i386" : "x86_64";
}

QString otherOs()
{
    return localOs() == "windows" ? "macos" : "windows";
}

// A client package with one build for this machine.
FixturePackage localPackage(const QString& name, const QString& url, const QString& assetsUrl = QString())
{
    return FixturePackage(name).build(localOs(), localArchitecture(), url, assetsUrl);
}

// Records what is submitted, so tests see order, retries and time-outs.
class TRecordingPool : public shared::TDownloadPool
{
public:
    using TDownloadPool::TDownloadPool;

    struct TSubmit
    {
        QUrl url;
        int retries;
        shared::TMilliseconds timeout;
    };

    void Submit(const QUrl& url, int retries, shared::TMilliseconds timeout) override
    {
        submits.push_back({url, retries, timeout});
        TDownloadPool::Submit(url, retries, timeout);
    }

    QList<QUrl> submittedUrls() const
    {
        QList<QUrl> urls;
        for (const TSubmit& submit : submits) {
            urls << submit.url;
        }
        return urls;
    }

    std::vector<TSubmit> submits;
};

QUrl withoutQuery(QUrl url)
{
    url.setQuery(QString());
    return url;
}

} // namespace

class TestConfigurationHandler : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyConfigurationBody();
    void configurationFailures_data();
    void configurationFailures();
    void unparsableDocumentKeepsHeldConfiguration();
    void loadWritesBackupBeforeReporting();
    void backupWriteFailureReachesDiskAccessFailed();
    void noPackageForThisMachineFinishesAtOnce();
    void manifestsOfEveryBuildForThisMachine();
    void nocacheOnManifestUrlsOnly_data();
    void nocacheOnManifestUrlsOnly();
    void failedManifestDropsOnlyThatEntry_data();
    void failedManifestDropsOnlyThatEntry();
    void unparsableManifestStillEndsTheWait();
    void sameManifestUrlFeedsBothBuilds();
    void unrelatedDownloadsAreIgnored();
    void maintenanceRefresh_data();
    void maintenanceRefresh();
    void unparsableRefreshOnlyWarns();
    void failedRefreshIsSilentAndRetried();
    void refreshTimerUsesOneRetry();
    void hints_data();
    void hints();

private:
    void createHandler(bool appendNocache = false);
    void loadConfiguration(const FixtureConfiguration& configuration);
    void loadManifests();
    QStringList signalsSoFar() const { return m_signals; }

    QTemporaryDir m_home;
    std::unique_ptr<TestHttpServer> m_pServer;
    std::unique_ptr<ContentFixture> m_pContent;
    std::unique_ptr<QTemporaryDir> m_pExecutableDir;
    std::shared_ptr<QNetworkAccessManager> m_pManager;
    std::shared_ptr<TRecordingPool> m_pPool;
    std::shared_ptr<TLauncherFilesystemHelper> m_pFilesystem;
    std::unique_ptr<TLauncherConfigurationHandler> m_pHandler;
    QStringList m_signals;
};

void TestConfigurationHandler::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("HOME", m_home.path().toUtf8());
    qunsetenv("XDG_DATA_HOME");
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Halvrin GmbH"));
    QCoreApplication::setApplicationName(QStringLiteral("Korvane Online"));
}

void TestConfigurationHandler::init()
{
    m_pServer = std::make_unique<TestHttpServer>();
    m_pContent = std::make_unique<ContentFixture>(*m_pServer);
    m_pExecutableDir = std::make_unique<QTemporaryDir>();
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    m_signals.clear();
}

void TestConfigurationHandler::cleanup()
{
    m_pHandler.reset();
    m_pPool.reset();
    m_pFilesystem.reset();
    m_pManager.reset();
    m_pContent.reset();
    m_pServer.reset();
}

void TestConfigurationHandler::createHandler(bool appendNocache)
{
    FixtureSettings settings;
    settings.configurationUrl = m_pContent->configurationUrl();
    settings.appendNocache = appendNocache;
    settings.retries = 0;
    settings.configurationTransportTimeOutMs = 3000;
    writeFixtureSettings(m_pExecutableDir->path(), settings);

    m_pFilesystem = std::make_shared<TLauncherFilesystemHelper>(m_pExecutableDir->filePath("launcher"));
    m_pManager = std::make_shared<QNetworkAccessManager>();
    m_pPool = std::make_shared<TRecordingPool>(6, std::make_shared<shared::QNetworkAccessManagerWrapper>(m_pManager),
                                               nullptr, true);
    m_pHandler = std::make_unique<TLauncherConfigurationHandler>(m_pPool, m_pFilesystem);

    auto record = [this](const char* name) { return [this, name]() { m_signals << name; }; };
    connect(m_pHandler.get(), &TLauncherConfigurationHandler::mainConfigurationLoaded, this,
            record("mainConfigurationLoaded"));
    connect(m_pHandler.get(), &TLauncherConfigurationHandler::mainConfigurationDownloadFailed, this,
            record("mainConfigurationDownloadFailed"));
    connect(m_pHandler.get(), &TLauncherConfigurationHandler::diskAccessFailed, this,
            [this](const QString& text) { m_signals << "diskAccessFailed:" + text; });
    connect(m_pHandler.get(), &TLauncherConfigurationHandler::packageConfigurationDownloadsFinished, this,
            record("packageConfigurationDownloadsFinished"));
    connect(m_pHandler.get(), &TLauncherConfigurationHandler::hintAreaDataReceived, this,
            [this](const shared::THint& hint) { m_signals << "hintAreaDataReceived:" + hint.title(); });
    connect(m_pHandler.get(), &TLauncherConfigurationHandler::hintsAreaDataReceived, this,
            [this](const std::vector<shared::THint>& hints) {
                m_signals << "hintsAreaDataReceived:" + QString::number(hints.size());
            });
    connect(m_pHandler.get(), &TLauncherConfigurationHandler::maintenanceStateChanged, this,
            record("maintenanceStateChanged"));
}

void TestConfigurationHandler::loadConfiguration(const FixtureConfiguration& configuration)
{
    m_pContent->serveConfiguration(configuration);
    m_pHandler->loadMainConfiguration();
    QTRY_COMPARE(m_signals, QStringList{"mainConfigurationLoaded"});
    m_signals.clear();
}

void TestConfigurationHandler::loadManifests()
{
    m_pHandler->loadPackageConfigurationsOfSameArchitectureAndOS();
    QTRY_VERIFY(!m_signals.isEmpty());
    QCOMPARE(m_signals, QStringList{"packageConfigurationDownloadsFinished"});
    // Nothing more may follow.
    QTest::qWait(50);
    QCOMPARE(m_signals, QStringList{"packageConfigurationDownloadsFinished"});
    m_signals.clear();
}

void TestConfigurationHandler::emptyConfigurationBody()
{
    createHandler();
    m_pContent->serve(ContentFixture::CONFIGURATION_PATH, QByteArray());
    QTest::ignoreMessage(QtCriticalMsg, qPrintable("Download of configuration failed. ErrorCode: ContentNotFoundError; "
                                                   "Error: Data stream is empty; URL: "
                                                   + m_pContent->configurationUrl().toString()));
    m_pHandler->loadMainConfiguration();
    QTRY_COMPARE(m_signals, QStringList{"mainConfigurationDownloadFailed"});
    QVERIFY(!m_pHandler->getMainConfiguration());
    QVERIFY(!QFile::exists(m_pFilesystem->getMainConfigurationPath()));
}

void TestConfigurationHandler::configurationFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("logPattern"); // empty: no critical line expected

    QTest::newRow("not JSON") << 200 << QByteArray("{\"launcher\": ") << QString();
    QTest::newRow("HTTP 404") << 404 << QByteArray()
                              << QString("^Download of configuration failed\\. ErrorCode: ContentNotFoundError; "
                                         "Error: .+; URL: http://127\\.0\\.0\\.1:\\d+/launcher/hlvmetadata\\.json$");
    QTest::newRow("HTTP 500") << 500 << QByteArray("oops")
                              << QString("^Download of configuration failed\\. ErrorCode: "
                                         "InternalServerError; Error: .+; URL: .+$");
}

void TestConfigurationHandler::configurationFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, logPattern);

    createHandler();
    m_pServer->setResponse(ContentFixture::CONFIGURATION_PATH, TestHttpResponse::withStatus(status, body));
    if (!logPattern.isEmpty()) {
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(logPattern));
    } else {
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Could not parse configuration:"));
    }
    m_pHandler->loadMainConfiguration();
    QTRY_COMPARE(m_signals, QStringList{"mainConfigurationDownloadFailed"});
    QVERIFY(!m_pHandler->getMainConfiguration());
    QVERIFY(!QFile::exists(m_pFilesystem->getMainConfigurationPath()));
}

void TestConfigurationHandler::unparsableDocumentKeepsHeldConfiguration()
{
    createHandler();
    loadConfiguration(FixtureConfiguration().package(localPackage("Client", "client/package.json")));
    const auto held = m_pHandler->getMainConfiguration();
    const QByteArray backup = m_pFilesystem->loadBinaryFileIfExisting(m_pFilesystem->getMainConfigurationPath());

    m_pContent->serve(ContentFixture::CONFIGURATION_PATH, "not json");
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Could not parse configuration:"));
    m_pHandler->loadMainConfiguration();
    QTRY_COMPARE(m_signals, QStringList{"mainConfigurationDownloadFailed"});
    QCOMPARE(m_pHandler->getMainConfiguration(), held);
    QCOMPARE(m_pFilesystem->loadBinaryFileIfExisting(m_pFilesystem->getMainConfigurationPath()), backup);
}

void TestConfigurationHandler::loadWritesBackupBeforeReporting()
{
    createHandler();
    const FixtureConfiguration configuration =
        FixtureConfiguration().package(localPackage("Client", "client/package.json")).hints(m_pContent->url("/h.json"));
    m_pContent->serveConfiguration(configuration);
    QByteArray backupWhenReported;
    connect(m_pHandler.get(), &TLauncherConfigurationHandler::mainConfigurationLoaded, this, [&] {
        backupWhenReported = m_pFilesystem->loadBinaryFileIfExisting(m_pFilesystem->getMainConfigurationPath());
    });
    m_pHandler->loadMainConfiguration();
    QTRY_COMPARE(m_signals, QStringList{"mainConfigurationLoaded"});

    QCOMPARE(backupWhenReported, configuration.toJson());
    QCOMPARE(QFileInfo(m_pFilesystem->getMainConfigurationPath()).fileName(), QString("launchermetadata.json"));
    const auto& reader = m_pHandler->getMainConfiguration();
    QVERIFY(reader);
    QCOMPARE(reader->packages().size(), std::size_t(1));
    QCOMPARE(
        reader->packages().front()->builds().front().packageUrl(), m_pContent->url("/launcher/client/package.json"));
    QCOMPARE(m_pPool->submits.size(), std::size_t(1));
    QCOMPARE(m_pPool->submits.front().url, m_pContent->configurationUrl());
    QCOMPARE(m_pPool->submits.front().retries, 0);
    QCOMPARE(m_pPool->submits.front().timeout, shared::TMilliseconds(3000));
}

void TestConfigurationHandler::backupWriteFailureReachesDiskAccessFailed()
{
    createHandler();
    // A folder where the copy belongs makes the write fail.
    QVERIFY(QDir().mkpath(m_pFilesystem->getMainConfigurationPath()));
    m_pContent->serveConfiguration(FixtureConfiguration().package(localPackage("Client", "client/package.json")));
    m_pHandler->loadMainConfiguration();
    QTRY_COMPARE(m_signals.size(), 2);
    QVERIFY2(
        m_signals.at(0).startsWith("diskAccessFailed:") && m_signals.at(0).size() > 17, qPrintable(m_signals.at(0)));
    QCOMPARE(m_signals.at(1), QString("mainConfigurationLoaded"));
}

void TestConfigurationHandler::noPackageForThisMachineFinishesAtOnce()
{
    createHandler();
    loadConfiguration(FixtureConfiguration()
                          .launcher(FixturePackage("Launcher").build(otherOs(), localArchitecture(), "l/package.json"))
                          .package(FixturePackage("Client").build(otherOs(), localArchitecture(), "c/package.json"))
                          .package(FixturePackage("No builds")));
    const std::size_t submitsBefore = m_pPool->submits.size();
    m_pHandler->loadPackageConfigurationsOfSameArchitectureAndOS();
    // Reported synchronously, from inside the call.
    QCOMPARE(m_signals, QStringList{"packageConfigurationDownloadsFinished"});
    QCOMPARE(m_pPool->submits.size(), submitsBefore);
    QVERIFY(!m_pHandler->getLauncherConfiguration());
}

void TestConfigurationHandler::manifestsOfEveryBuildForThisMachine()
{
    createHandler();
    QVERIFY(!m_pHandler->getLauncherConfiguration());
    loadConfiguration(
        FixtureConfiguration()
            .launcher(FixturePackage("Launcher").build(localOs(), localArchitecture(), "self/package.json",
                                                       "self/assets.json"))
            .package(FixturePackage("Other machine").build(otherOs(), localArchitecture(), "other/package.json"))
            .package(localPackage("With assets", "a/package.json", m_pContent->url("/cdn/a/assets.json").toString()))
            .package(localPackage("Without assets", "b/package.json")));
    m_pContent->serve("/launcher/self/package.json", fixturePackageManifest("27"));
    m_pContent->serve("/launcher/self/assets.json", fixtureAssetManifest(3));
    m_pContent->serve("/launcher/a/package.json", fixturePackageManifest("12"));
    m_pContent->serve("/cdn/a/assets.json", fixtureAssetManifest(7));
    m_pContent->serve("/launcher/b/package.json", fixturePackageManifest("5"));

    m_pPool->submits.clear();
    loadManifests();

    // Launcher first, then the clients in document order; package before assets.
    QCOMPARE(m_pPool->submittedUrls(),
             (QList<QUrl>{m_pContent->url("/launcher/self/package.json"), m_pContent->url("/launcher/self/assets.json"),
                          m_pContent->url("/launcher/a/package.json"), m_pContent->url("/cdn/a/assets.json"),
                          m_pContent->url("/launcher/b/package.json")}));
    for (const auto& submit : m_pPool->submits) {
        QCOMPARE(submit.retries, 0);
        QCOMPARE(submit.timeout, shared::TMilliseconds(3000));
    }

    const auto& configuration = m_pHandler->getMainConfiguration();
    QVERIFY(m_pHandler->getLauncherConfiguration());
    QCOMPARE(m_pHandler->getLauncherConfiguration()->combinedPackageAndAssetVersion(), QString("P27 A3"));
    const TPackageVector& packages = configuration->packages();
    QVERIFY(!packages.at(0)->matchingPackageConfiguration());
    QCOMPARE(packages.at(1)->matchingPackageConfiguration()->combinedPackageAndAssetVersion(), QString("P12 A7"));
    QCOMPARE(packages.at(2)->matchingPackageConfiguration()->combinedPackageAndAssetVersion(), QString("P5 A?"));
    // Relative entries of a manifest resolve against the manifest's own folder.
    QCOMPARE(packages.at(1)->matchingPackageConfiguration()->containedChunks().front().fileUrl(),
             m_pContent->url("/launcher/a/chunks/0001.lzma"));
    QCOMPARE(configuration->packagesFilteredByLocalArchitectureAndOS().size(), std::size_t(2));
}

void TestConfigurationHandler::nocacheOnManifestUrlsOnly_data()
{
    QTest::addColumn<bool>("appendNocache");
    QTest::newRow("nocache on") << true;
    QTest::newRow("nocache off") << false;
}

void TestConfigurationHandler::nocacheOnManifestUrlsOnly()
{
    QFETCH(bool, appendNocache);

    createHandler(appendNocache);
    loadConfiguration(FixtureConfiguration()
                          .package(localPackage("Client", "c/package.json", "c/assets.json"))
                          .hints(m_pContent->url("/hints.json")));
    m_pContent->serve("/launcher/c/package.json", fixturePackageManifest("1"));
    m_pContent->serve("/launcher/c/assets.json", fixtureAssetManifest(2));
    m_pContent->serve("/hints.json", fixtureHintsFeed({QJsonObject{{"title", "t"}, {"richText", "x"}}}));
    loadManifests();
    m_pHandler->loadHintAreaData();
    QTRY_COMPARE(m_signals, (QStringList{"hintAreaDataReceived:t", "hintsAreaDataReceived:1"}));

    const auto& submits = m_pPool->submits;
    QCOMPARE(submits.size(), std::size_t(4));
    QCOMPARE(submits.at(0).url, m_pContent->configurationUrl());
    QCOMPARE(submits.at(3).url, m_pContent->url("/hints.json"));
    for (int i : {1, 2}) {
        const QUrl& url = submits.at(i).url;
        const QUrlQuery query(url);
        QCOMPARE(query.hasQueryItem("nocache"), appendNocache);
        if (appendNocache) {
            QVERIFY(QRegularExpression("^[A-Za-z0-9]{32}$").match(query.queryItemValue("nocache")).hasMatch());
        }
    }
    QCOMPARE(withoutQuery(submits.at(1).url), m_pContent->url("/launcher/c/package.json"));
    QCOMPARE(withoutQuery(submits.at(2).url), m_pContent->url("/launcher/c/assets.json"));
    // The results arrived under the URLs with the extra item and reached the build;
    // the manifest's own entries do not inherit the item.
    const TPackageConfigurationReader* manifest =
        m_pHandler->getMainConfiguration()->packages().front()->matchingPackageConfiguration();
    QVERIFY(manifest);
    QCOMPARE(manifest->combinedPackageAndAssetVersion(), QString("P1 A2"));
    QCOMPARE(manifest->containedChunks().front().fileUrl(), m_pContent->url("/launcher/c/chunks/0001.lzma"));
}

void TestConfigurationHandler::failedManifestDropsOnlyThatEntry_data()
{
    QTest::addColumn<QString>("failingPath");
    QTest::addColumn<bool>("emptyBody"); // else HTTP 404
    QTest::newRow("package manifest missing") << "/launcher/a/package.json" << false;
    QTest::newRow("asset manifest missing") << "/launcher/a/assets.json" << false;
    QTest::newRow("package manifest empty") << "/launcher/a/package.json" << true;
    QTest::newRow("asset manifest empty") << "/launcher/a/assets.json" << true;
}

void TestConfigurationHandler::failedManifestDropsOnlyThatEntry()
{
    QFETCH(QString, failingPath);
    QFETCH(bool, emptyBody);

    createHandler();
    loadConfiguration(FixtureConfiguration()
                          .package(localPackage("A", "a/package.json", "a/assets.json"))
                          .package(localPackage("B", "b/package.json")));
    m_pContent->serve("/launcher/a/package.json", fixturePackageManifest("1"));
    m_pContent->serve("/launcher/a/assets.json", fixtureAssetManifest(1));
    m_pContent->serve("/launcher/b/package.json", fixturePackageManifest("2"));
    if (emptyBody) {
        m_pContent->serve(failingPath, QByteArray());
    } else {
        m_pServer->setResponse(failingPath, TestHttpResponse::withStatus(404));
    }
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression("^Download of package configuration/asset from configuration http://"
                                            "127\\.0\\.0\\.1:\\d+"
                                            + QRegularExpression::escape(failingPath) + " failed: .+$"));
    loadManifests();

    const TPackageVector& packages = m_pHandler->getMainConfiguration()->packages();
    QVERIFY(!packages.at(0)->matchingPackageConfiguration());
    QVERIFY(packages.at(1)->matchingPackageConfiguration());
    QCOMPARE(m_pHandler->getMainConfiguration()->packagesFilteredByLocalArchitectureAndOS().size(), std::size_t(1));
}

void TestConfigurationHandler::unparsableManifestStillEndsTheWait()
{
    createHandler();
    loadConfiguration(FixtureConfiguration().package(localPackage("A", "a/package.json")));
    m_pContent->serve("/launcher/a/package.json", "{ broken");
    QTest::ignoreMessage(QtCriticalMsg, "JSON package configuration file could not be parsed, using default package.");
    loadManifests();
    const TPackageConfigurationReader* manifest =
        m_pHandler->getMainConfiguration()->packages().front()->matchingPackageConfiguration();
    QVERIFY(manifest);
    QVERIFY(!manifest->initializedSuccessfully());
    QVERIFY(manifest->containedFiles().empty());
}

void TestConfigurationHandler::sameManifestUrlFeedsBothBuilds()
{
    createHandler();
    loadConfiguration(FixtureConfiguration()
                          .package(localPackage("A", "shared/package.json"))
                          .package(localPackage("B", "shared/package.json")));
    m_pContent->serve("/launcher/shared/package.json", fixturePackageManifest("9"));
    loadManifests();

    QCOMPARE(m_pServer->requestCount("/launcher/shared/package.json"), 1);
    for (const auto& package : m_pHandler->getMainConfiguration()->packages()) {
        QVERIFY(package->matchingPackageConfiguration());
        QCOMPARE(package->matchingPackageConfiguration()->packageVersion(), QString("9"));
    }
}

void TestConfigurationHandler::unrelatedDownloadsAreIgnored()
{
    createHandler();
    loadConfiguration(FixtureConfiguration().package(localPackage("A", "a/package.json")));
    m_pContent->serve("/launcher/a/package.json", fixturePackageManifest("1"));
    loadManifests();

    // Other users of the shared pool (trace, images) report through the same
    // signals; neither a result nor a failure of theirs may be taken as a
    // manifest or end a load a second time.
    m_pContent->serve("/trace", "fl=1");
    m_pPool->Submit(m_pContent->url("/trace"), 0, shared::TMilliseconds(1000));
    m_pPool->Submit(m_pContent->url("/missing.png"), 0, shared::TMilliseconds(1000));
    emit m_pPool->failed(QUrl(), QNetworkReply::ProtocolInvalidOperationError, "Invalid URL");
    QTRY_COMPARE(m_pPool->getNumberOfUnfinishedDownloads(), quint64(0));
    QTest::qWait(20);
    QCOMPARE(m_signals, QStringList());
}

void TestConfigurationHandler::maintenanceRefresh_data()
{
    QTest::addColumn<QList<bool>>("heldActive");
    QTest::addColumn<QList<bool>>("refreshedActive");
    QTest::addColumn<qint64>("refreshedEnd"); // seconds; 0: none
    QTest::addColumn<int>("emitted");
    QTest::addColumn<QList<bool>>("activeAfter");

    const qint64 end = 1900000000;
    QTest::newRow("identical") << QList<bool>{false, true} << QList<bool>{false, true} << qint64(0) << 0
                               << QList<bool>{false, true};
    QTest::newRow("two packages start, one signal")
        << QList<bool>{false, false, false} << QList<bool>{true, false, true} << qint64(0) << 1
        << QList<bool>{true, false, true};
    QTest::newRow("maintenance ends") << QList<bool>{true} << QList<bool>{false} << qint64(0) << 1
                                      << QList<bool>{false};
    QTest::newRow("only the estimated end changes")
        << QList<bool>{true} << QList<bool>{true} << end << 1 << QList<bool>{true};
    QTest::newRow("shorter document leaves the rest alone")
        << QList<bool>{false, true} << QList<bool>{false} << qint64(0) << 0 << QList<bool>{false, true};
    QTest::newRow("shorter document, first changes")
        << QList<bool>{false, false} << QList<bool>{true} << qint64(0) << 1 << QList<bool>{true, false};
    QTest::newRow("longer document") << QList<bool>{false} << QList<bool>{true, true} << qint64(0) << 1
                                     << QList<bool>{true};
}

void TestConfigurationHandler::maintenanceRefresh()
{
    QFETCH(QList<bool>, heldActive);
    QFETCH(QList<bool>, refreshedActive);
    QFETCH(qint64, refreshedEnd);
    QFETCH(int, emitted);
    QFETCH(QList<bool>, activeAfter);

    createHandler();
    FixtureConfiguration held;
    for (int i = 0; i < heldActive.size(); ++i) {
        held.package(localPackage(QString("P%1").arg(i), "p/package.json").maintenance(heldActive.at(i)));
    }
    held.hints(m_pContent->url("/hints.json"));
    loadConfiguration(held);
    const QByteArray backup = m_pFilesystem->loadBinaryFileIfExisting(m_pFilesystem->getMainConfigurationPath());
    const auto configuration = m_pHandler->getMainConfiguration();

    FixtureConfiguration refreshed;
    for (int i = 0; i < refreshedActive.size(); ++i) {
        refreshed.package(
            localPackage(QString("R%1").arg(i), "r/package.json")
                .maintenance(refreshedActive.at(i), refreshedEnd > 0 ? QJsonValue(refreshedEnd) : QJsonValue()));
    }
    refreshed.hints(m_pContent->url("/other-hints.json"));
    m_pContent->serveConfiguration(refreshed);

    m_pPool->submits.clear();
    m_pHandler->onMaintenanceRefreshTimerExpired();
    QCOMPARE(m_pPool->submits.size(), std::size_t(1));
    QCOMPARE(m_pPool->submits.front().retries, 1);
    QCOMPARE(m_pPool->submits.front().timeout, shared::TMilliseconds(3000));
    QTRY_COMPARE(m_pServer->requestCount(ContentFixture::CONFIGURATION_PATH), 2);
    QTRY_COMPARE(m_pPool->getNumberOfUnfinishedDownloads(), quint64(0));
    QTest::qWait(20);

    QStringList expected;
    for (int i = 0; i < emitted; ++i) {
        expected << "maintenanceStateChanged";
    }
    QCOMPARE(m_signals, expected);
    // Only maintenance state is taken over; the held document stays.
    QCOMPARE(m_pHandler->getMainConfiguration(), configuration);
    const TPackageVector& packages = configuration->packages();
    QCOMPARE(int(packages.size()), activeAfter.size());
    for (int i = 0; i < activeAfter.size(); ++i) {
        QCOMPARE(packages.at(i)->packageName(), QString("P%1").arg(i));
        QCOMPARE(packages.at(i)->maintenanceActiveOrUpcoming(), activeAfter.at(i));
    }
    if (refreshedEnd > 0) {
        QCOMPARE(packages.front()->maintenanceEstimatedEnd(), QDateTime::fromSecsSinceEpoch(refreshedEnd, Qt::UTC));
    }
    QCOMPARE(configuration->hintsUrl(), m_pContent->url("/hints.json"));
    QCOMPARE(m_pFilesystem->loadBinaryFileIfExisting(m_pFilesystem->getMainConfigurationPath()), backup);

    // A second refresh with the same document finds nothing new.
    m_signals.clear();
    m_pHandler->onMaintenanceRefreshTimerExpired();
    QTRY_COMPARE(m_pServer->requestCount(ContentFixture::CONFIGURATION_PATH), 3);
    QTRY_COMPARE(m_pPool->getNumberOfUnfinishedDownloads(), quint64(0));
    QTest::qWait(20);
    QCOMPARE(m_signals, QStringList());
}

void TestConfigurationHandler::unparsableRefreshOnlyWarns()
{
    createHandler();
    loadConfiguration(FixtureConfiguration().package(localPackage("P", "p/package.json").maintenance(false)));
    m_pContent->serve(ContentFixture::CONFIGURATION_PATH, "garbage");
    QTest::ignoreMessage(QtWarningMsg, "Failed to parse refreshed configuration for maintenance check");
    m_pHandler->onMaintenanceRefreshTimerExpired();
    QTRY_COMPARE(m_pServer->requestCount(ContentFixture::CONFIGURATION_PATH), 2);
    QTRY_COMPARE(m_pPool->getNumberOfUnfinishedDownloads(), quint64(0));
    QTest::qWait(20);
    QCOMPARE(m_signals, QStringList());
    QVERIFY(m_pHandler->getMainConfiguration());

    // The refresh is over: a later first load is a first load again.
    m_pContent->serveConfiguration(FixtureConfiguration().package(localPackage("New", "n/package.json")));
    m_pHandler->loadMainConfiguration();
    QTRY_COMPARE(m_signals, QStringList{"mainConfigurationLoaded"});
    QCOMPARE(m_pHandler->getMainConfiguration()->packages().front()->packageName(), QString("New"));
}

void TestConfigurationHandler::failedRefreshIsSilentAndRetried()
{
    createHandler();
    loadConfiguration(FixtureConfiguration().package(localPackage("P", "p/package.json").maintenance(false)));

    // The refresh makes two attempts (1 retry); both fail.
    m_pServer->setResponse(ContentFixture::CONFIGURATION_PATH, TestHttpResponse::withStatus(503));
    m_pHandler->onMaintenanceRefreshTimerExpired();
    QTRY_COMPARE(m_pServer->requestCount(ContentFixture::CONFIGURATION_PATH), 3);
    QTRY_COMPARE(m_pPool->getNumberOfUnfinishedDownloads(), quint64(0));
    QTest::qWait(20);
    QCOMPARE(m_signals, QStringList());

    m_pContent->serveConfiguration(
        FixtureConfiguration().package(localPackage("P", "p/package.json").maintenance(true)));
    m_pHandler->onMaintenanceRefreshTimerExpired();
    QTRY_COMPARE(m_signals, QStringList{"maintenanceStateChanged"});
    QVERIFY(m_pHandler->getMainConfiguration()->packages().front()->maintenanceActive());
}

void TestConfigurationHandler::refreshTimerUsesOneRetry()
{
    createHandler();
    loadConfiguration(FixtureConfiguration().package(localPackage("P", "p/package.json").maintenance(false)));
    m_pContent->serveConfiguration(
        FixtureConfiguration().package(localPackage("P", "p/package.json").maintenance(true)));
    m_pPool->submits.clear();
    m_pHandler->setMaintenanceRefreshInterval(shared::TMilliseconds(30));
    m_pHandler->startMaintenanceRefreshTimer();
    QTRY_COMPARE(m_signals, QStringList{"maintenanceStateChanged"});
    QVERIFY(!m_pPool->submits.empty());
    QCOMPARE(m_pPool->submits.front().url, m_pContent->configurationUrl());
    QCOMPARE(m_pPool->submits.front().retries, 1);
    QCOMPARE(TLauncherConfigurationHandler::MAINTENANCE_REFRESH_INTERVAL, shared::TMilliseconds(120000));
}

void TestConfigurationHandler::hints_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<QStringList>("expected");

    const QByteArray undated = fixtureHintsFeed({QJsonObject{{"title", "bodiless"}},
                                                 QJsonObject{{"title", "only"}, {"richText", "x"}}});
    QTest::newRow("one displayable hint") << 200 << undated
                                          << QStringList{"hintAreaDataReceived:only", "hintsAreaDataReceived:1"};
    QTest::newRow("emergency and the rest")
        << 200
        << fixtureHintsFeed({QJsonObject{{"title", "a"}, {"richText", "x"}},
                             QJsonObject{{"title", "e"}, {"richText", "x"}, {"emergency", true}},
                             QJsonObject{{"title", "f"}, {"richText", "x"}, {"emergency", false}}})
        << QStringList{"hintAreaDataReceived:e", "hintsAreaDataReceived:3"};
    QTest::newRow("nothing displayable now")
        << 200
        << fixtureHintsFeed(
               { QJsonObject { { "title", "old" }, { "richText", "x" }, { "displayUntil", "2000-01-01T00:00:00Z" } } })
        << QStringList {};
    QTest::newRow("empty feed") << 200 << QByteArray() << QStringList{};
    QTest::newRow("unparsable feed") << 200 << QByteArray("[{") << QStringList{};
    QTest::newRow("download fails") << 404 << QByteArray() << QStringList{};
}

void TestConfigurationHandler::hints()
{
    QFETCH(int, status);
    QFETCH(QByteArray, feed);
    QFETCH(QStringList, expected);

    createHandler();
    m_pHandler->loadHintAreaData(); // nothing to load before a configuration
    QCOMPARE(m_pPool->submits.size(), std::size_t(0));

    loadConfiguration(FixtureConfiguration().hints(m_pContent->url("/hints.json")));
    m_pServer->setResponse("/hints.json", TestHttpResponse::withStatus(status, feed));
    if (feed == "[{") {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not parse hints file at offset"));
    }
    m_pHandler->loadHintAreaData();
    QTRY_COMPARE(m_pServer->requestCount("/hints.json"), 1);
    QTRY_COMPARE(m_pPool->getNumberOfUnfinishedDownloads(), quint64(0));
    QTest::qWait(20);
    QCOMPARE(m_signals, expected);
    if (!expected.isEmpty()) {
        QCOMPARE("hintAreaDataReceived:" + m_pHandler->getHintAreaData().title(), expected.at(0));
        QCOMPARE("hintsAreaDataReceived:" + QString::number(m_pHandler->getHintsAreaData().size()), expected.at(1));
    } else {
        QVERIFY(m_pHandler->getHintsAreaData().empty());
    }
}

QTEST_GUILESS_MAIN(TestConfigurationHandler)
#include "tst_configurationhandler.moc"
