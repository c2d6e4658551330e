/*
 * Tests how the launcher configuration handler loads the main configuration document through a
 * shared download pool, keeps a backup copy of it on disk and then fetches the package and asset
 * manifests of the builds meant for this machine. The harness provides the handler, a local HTTP
 * server with content helpers, a filesystem and a recording pool. Each signal the handler emits is
 * appended to m_signals as a string, and every pool submission is kept with its URL, retry count
 * and timeout. A typical test calls createHandler, serves documents, calls loadMainConfiguration
 * or the manifest loader, and then checks the signals, the held reader, the backup file and the
 * submissions.
 */
#include "configurationhandlerharness.h"
#include "testsupport.h"

#include <QUrlQuery>

#include <sys/stat.h>

using namespace korvane::launcher;
using namespace korvane::test;

namespace {

// Takes the URL by value so the caller's copy keeps its query. Clearing the query lets a manifest
// URL be compared with its plain form whatever random nocache item was appended to it.
QUrl withoutQuery(QUrl url)
{
    url.setQuery(QString());
    return url;
}

} // namespace

// First load of the configuration document, its backup copy and the manifests.
class TestConfigurationHandler : public QObject, protected THandlerHarness
{
    Q_OBJECT
private slots:
    // The home setup runs once for the whole class, while init and cleanup give every test its own
    // handler, server and filesystem.
    void initTestCase() { setUpHome(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void emptyConfigurationBody();
    void configurationFailures_data();
    void configurationFailures();
    void unparsableDocumentKeepsHeldConfiguration();
    void documentWithoutCatalogueKeepsHeldConfiguration_data();
    void documentWithoutCatalogueKeepsHeldConfiguration();
    void loadWritesBackupBeforeReporting();
    void backupWriteFailureReachesDiskAccessFailed();
    void backupReplacesWhatIsNoRegularFile_data();
    void backupReplacesWhatIsNoRegularFile();
    void onlyWebUrlsAreFetched_data();
    void onlyWebUrlsAreFetched();
    void noPackageForThisMachineFinishesAtOnce();
    void manifestsOfEveryBuildForThisMachine();
    void nocacheOnManifestUrlsOnly_data();
    void nocacheOnManifestUrlsOnly();
    void failedManifestDropsOnlyThatEntry_data();
    void failedManifestDropsOnlyThatEntry();
    void unparsableManifestStillEndsTheWait();
    void sameManifestUrlServesBothBuilds_data();
    void sameManifestUrlServesBothBuilds();
    void unrelatedDownloadsAreIgnored();
};

// A 200 reply with no body is treated like a missing document and reported as
// ContentNotFoundError. No reader is held afterwards and no backup file is written.
void TestConfigurationHandler::emptyConfigurationBody()
{
    createHandler();
    m_pContent->serve(ContentFixture::CONFIGURATION_PATH, QByteArray());
    // The expected critical line has to be registered before the call that logs it. If the message
    // never appears, the test fails.
    QTest::ignoreMessage(QtCriticalMsg,
                         qPrintable("Download of configuration failed. ErrorCode: ContentNotFoundError; "
                                    "Error: Data stream is empty; URL: " +
                                    m_pContent->configurationUrl().toString()));
    m_pHandler->loadMainConfiguration();
    // The download completes asynchronously, so the macro keeps running the event loop until the
    // signal list matches or the timeout passes.
    QTRY_COMPARE(m_signals, QStringList{"mainConfigurationDownloadFailed"});
    QVERIFY(!m_pHandler->getMainConfiguration());
    QVERIFY(!QFile::exists(m_pFilesystem->getMainConfigurationPath()));
}

void TestConfigurationHandler::configurationFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // Each row gives the HTTP status and body served for the configuration, together with the
    // critical log line that the refusal must produce.
    QTest::addColumn<QString>("logPattern"); // empty: no critical line expected

    // A truncated document passes the transfer checks and fails only in the parser. Its empty
    // pattern selects the generic parse message.
    QTest::newRow("not JSON") << 200 << QByteArray("{\"launcher\": ") << QString();
    // The pattern fixes the configuration path on the local test server and accepts any port.
    QTest::newRow("HTTP 404") << 404 << QByteArray()
                              << QString("^Download of configuration failed\\. ErrorCode: ContentNotFoundError; "
                                         "Error: .+; URL: http://127\\.0\\.0\\.1:\\d+/launcher/hlvmetadata\\.json$");
    QTest::newRow("HTTP 500") << 500 << QByteArray("oops")
                              << QString("^Download of configuration failed\\. ErrorCode: "
                                         "InternalServerError; Error: .+; URL: .+$");
    // Refused as it arrives rather than held in memory whole.
    QTest::newRow("larger than any document")
        << 200 << QByteArray(TLauncherConfigurationHandler::MAX_DOCUMENT_BYTES + 1, ' ')
        << QString("^Download of configuration failed\\. ErrorCode: "
                   "UnknownContentError; Error: Reply announces 16777217 bytes, "
                   "more than the 16777216 expected; URL: .+$");
    // Well within the size limit, but each package would cost a manifest download.
    QByteArray manyPackages = "{\"packages\": [{}";
    // The list starts with one entry and the loop adds MAX_PACKAGES more, so it holds MAX_PACKAGES
    // + 1 packages. The refusal message names that as 1001 against 1000 allowed.
    for (qsizetype i = 0; i < TLauncherConfigurationReader::MAX_PACKAGES; ++i) {
        manyPackages += ", {}";
    }
    QTest::newRow("more packages than allowed")
        << 200 << manyPackages + "]}"
        << QString("^Refusing configuration http://127\\.0\\.0\\.1:\\d+/launcher/hlvmetadata\\.json because it "
                   "lists 1001 packages, more than the 1000 allowed$");
}

void TestConfigurationHandler::configurationFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, logPattern);

    createHandler();
    // setResponse sends any status with a body, which the plain serve helper cannot do.
    m_pServer->setResponse(ContentFixture::CONFIGURATION_PATH, TestHttpResponse::withStatus(status, body));
    if (!logPattern.isEmpty()) {
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(logPattern));
    } else {
        // With no row pattern, the only failure expected is the parser's.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Could not parse configuration:"));
    }
    m_pHandler->loadMainConfiguration();
    QTRY_COMPARE(m_signals, QStringList{"mainConfigurationDownloadFailed"});
    // This is the first load, so nothing was held before, and a refused document leaves no backup
    // behind.
    QVERIFY(!m_pHandler->getMainConfiguration());
    QVERIFY(!QFile::exists(m_pFilesystem->getMainConfigurationPath()));
}

// A reload that fails to parse must leave both the configuration that is already held and its
// backup bytes as they were.
void TestConfigurationHandler::unparsableDocumentKeepsHeldConfiguration()
{
    createHandler();
    // A valid first load gives the handler a configuration and a backup that the failed reload
    // must keep.
    loadConfiguration(FixtureConfiguration().package(localPackage("Client", "client/package.json")));
    const auto held = m_pHandler->getMainConfiguration();
    const QByteArray backup = m_pFilesystem->loadBinaryFileIfExisting(m_pFilesystem->getMainConfigurationPath());

    m_pContent->serve(ContentFixture::CONFIGURATION_PATH, "not json");
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Could not parse configuration:"));
    m_pHandler->loadMainConfiguration();
    QTRY_COMPARE(m_signals, QStringList{"mainConfigurationDownloadFailed"});
    // The reader returned after the failure equals the one captured before the reload, so the
    // failure did not replace or clear it.
    QCOMPARE(m_pHandler->getMainConfiguration(), held);
    QCOMPARE(m_pFilesystem->loadBinaryFileIfExisting(m_pFilesystem->getMainConfigurationPath()), backup);
}

void TestConfigurationHandler::documentWithoutCatalogueKeepsHeldConfiguration_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("accepted");
    // An array, an error object and a packages value that is not a list name neither a launcher
    // package nor a package list. All four are refused.
    QTest::newRow("an array") << QByteArray("[]") << false;
    QTest::newRow("an array of packages") << QByteArray(R"([{"name":"A"}])") << false;
    QTest::newRow("an error page") << QByteArray(R"({"error":"Not Found","status":404})") << false;
    QTest::newRow("packages as an object") << QByteArray(R"({"packages":{"name":"A"}})") << false;
    // A document that only updates the launcher, and an empty list, still say what there is.
    QTest::newRow("launcher only") << QByteArray(R"({"launcher":{"name":"Launcher"}})") << true;
    // The refusal looks at the document's shape only, so an empty list counts as a catalogue.
    QTest::newRow("empty package list") << QByteArray(R"({"packages":[]})") << true;
}

void TestConfigurationHandler::documentWithoutCatalogueKeepsHeldConfiguration()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, accepted);
    createHandler();
    loadConfiguration(FixtureConfiguration().package(localPackage("Client", "client/package.json")));
    const auto held = m_pHandler->getMainConfiguration();
    const QString backupPath = m_pFilesystem->getMainConfigurationPath();
    const QByteArray backup = m_pFilesystem->loadBinaryFileIfExisting(backupPath);

    m_pContent->serve(ContentFixture::CONFIGURATION_PATH, document);
    if (!accepted) {
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression("^Refusing .+ because it names neither a launcher "
                                                "package nor a package list$"));
    }
    m_pHandler->loadMainConfiguration();
    // Either outcome ends in exactly one signal. The test waits for the first signal and then
    // checks which one arrived.
    QTRY_VERIFY(!m_signals.isEmpty());
    if (accepted) {
        QCOMPARE(m_signals, QStringList{"mainConfigurationLoaded"});
        // An accepted document replaces the backup with the exact bytes served, not with a
        // re-serialised form.
        QCOMPARE(m_pFilesystem->loadBinaryFileIfExisting(backupPath), document);
        return;
    }
    QCOMPARE(m_signals, QStringList{"mainConfigurationDownloadFailed"});
    QCOMPARE(m_pHandler->getMainConfiguration(), held);
    QCOMPARE(m_pFilesystem->loadBinaryFileIfExisting(backupPath), backup);
}

// Shows that the backup is on disk by the time mainConfigurationLoaded is emitted, and that
// loading fetches nothing besides the document.
void TestConfigurationHandler::loadWritesBackupBeforeReporting()
{
    createHandler();
    const FixtureConfiguration configuration =
        FixtureConfiguration().package(localPackage("Client", "client/package.json")).hints(m_pContent->url("/h.json"));
    m_pContent->serveConfiguration(configuration);
    QByteArray backupWhenReported;
    // The lambda runs while the signal is emitted and reads the file at that moment. A backup
    // written after the emit would leave this copy empty or stale.
    connect(m_pHandler.get(), &TLauncherConfigurationHandler::mainConfigurationLoaded, this, [&] {
        backupWhenReported = m_pFilesystem->loadBinaryFileIfExisting(m_pFilesystem->getMainConfigurationPath());
    });
    m_pHandler->loadMainConfiguration();
    QTRY_COMPARE(m_signals, QStringList{"mainConfigurationLoaded"});

    QCOMPARE(backupWhenReported, configuration.toJson());
    // The backup is stored as launchermetadata.json, whatever the name of the downloaded document.
    QCOMPARE(QFileInfo(m_pFilesystem->getMainConfigurationPath()).fileName(), QString("launchermetadata.json"));
    const auto& reader = m_pHandler->getMainConfiguration();
    QVERIFY(reader);
    QCOMPARE(reader->packages().size(), std::size_t(1));
    // The relative manifest path client/package.json resolves against the folder of the
    // configuration URL, giving /launcher/client/package.json.
    QCOMPARE(reader->packages().front()->builds().front().packageUrl(),
             m_pContent->url("/launcher/client/package.json"));
    // The document has a hints URL, yet only the configuration is submitted. It is requested once,
    // with no retries and a 3000 ms timeout.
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
    // A failed backup write is reported but does not stop the load. diskAccessFailed comes first
    // and mainConfigurationLoaded follows it.
    QTRY_COMPARE(m_signals.size(), 2);
    // The prefix "diskAccessFailed:" is 17 characters long, so a size above 17 proves that a
    // non-empty detail follows the colon.
    QVERIFY2(m_signals.at(0).startsWith("diskAccessFailed:") && m_signals.at(0).size() > 17,
             qPrintable(m_signals.at(0)));
    QCOMPARE(m_signals.at(1), QString("mainConfigurationLoaded"));
}

void TestConfigurationHandler::backupReplacesWhatIsNoRegularFile_data()
{
    QTest::addColumn<QString>("entry");
    // One row puts a FIFO at the backup path, the other a symbolic link that points at a file
    // outside it.
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a file elsewhere") << "link";
}

// Writing into a FIFO would block until someone reads it; through a link the
// copy would land elsewhere. Either is replaced by a regular file.
void TestConfigurationHandler::backupReplacesWhatIsNoRegularFile()
{
    QFETCH(QString, entry);
    createHandler();
    const QString path = m_pFilesystem->getMainConfigurationPath();
    // The backup's parent folder must exist before a FIFO or link can be created in it.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    const QString elsewhere = m_pExecutableDir->filePath("elsewhere.txt");
    // This file's content is checked at the end to prove that writing through the link did not
    // reach it.
    writeFile(elsewhere, "untouched");
    if (entry == "fifo") {
        // mkfifo returns 0 on success. 0600 limits the pipe to its owner.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        // QFile::link(target, linkName) creates the link at the backup path, pointing at the other
        // file.
        QVERIFY(QFile::link(elsewhere, path));
    }
    const FixtureConfiguration configuration =
        FixtureConfiguration().package(localPackage("Client", "client/package.json"));
    loadConfiguration(configuration);
    // After the load, the path holds a regular file that is not a link, and its content is exactly
    // the served document.
    QVERIFY(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
    QCOMPARE(m_pFilesystem->loadBinaryFileIfExisting(path), configuration.toJson());
    QFile other(elsewhere);
    QVERIFY(other.open(QIODevice::ReadOnly));
    QCOMPARE(other.readAll(), QByteArray("untouched"));
}

void TestConfigurationHandler::onlyWebUrlsAreFetched_data()
{
    // The where column chooses which URL slot receives the non-web URL: the configuration itself,
    // a package manifest, an asset manifest or the hints feed.
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("url");
    QTest::newRow("configuration, standard input") << "configuration"
                                                   << "file:///dev/stdin";
    QTest::newRow("configuration over ftp") << "configuration"
                                            << "ftp://127.0.0.1/launcher.json";
    QTest::newRow("package manifest, local file") << "manifest"
                                                  << "file:///etc/passwd";
    QTest::newRow("asset manifest, standard input") << "assets"
                                                    << "file:///dev/stdin";
    QTest::newRow("hints, local file") << "hints"
                                       << "file:///etc/passwd";
}

// Whatever names a URL that is not http or https, it is refused where it is
// read: nothing local is fetched, and a wait for it ends at once.
void TestConfigurationHandler::onlyWebUrlsAreFetched()
{
    QFETCH(QString, where);
    QFETCH(QString, url);
    createHandler();
    if (where == "configuration") {
        // The configuration URL is replaced before loading. The refusal is synchronous, so the
        // signal is checked without waiting and nothing reaches the pool.
        m_pHandler->setConfigurationUrl(QUrl(url));
        QTest::ignoreMessage(QtCriticalMsg,
                             qPrintable("Download of configuration failed. ErrorCode: ProtocolUnknownError; "
                                        "Error: Only http and https URLs are fetched; URL: " +
                                        url));
        m_pHandler->loadMainConfiguration();
        QCOMPARE(m_signals, QStringList{"mainConfigurationDownloadFailed"});
        QVERIFY(m_pPool->submits.empty());
        return;
    }
    FixtureConfiguration configuration;
    if (where == "manifest") {
        // localPackage takes the package manifest URL second and an optional asset manifest URL
        // third, so each branch places the URL in a different slot.
        configuration.package(localPackage("Client", url));
    } else if (where == "assets") {
        configuration.package(localPackage("Client", "client/package.json", url));
    } else {
        configuration.package(localPackage("Client", "client/package.json")).hints(QUrl(url));
    }
    // This package manifest is served for the rows that still name client/package.json. In the
    // manifest row it is never requested.
    m_pContent->serve("/launcher/client/package.json", R"({"version":"1"})");
    loadConfiguration(configuration);
    if (where == "hints") {
        // A non-web hints URL is dropped when the document is read and held as invalid. Asking for
        // hints afterwards adds no submission to the one made for the configuration.
        QVERIFY(!m_pHandler->getMainConfiguration()->hintsUrl().isValid());
        m_pHandler->loadHintAreaData();
        QCOMPARE(m_pPool->submits.size(), std::size_t(1));
        return;
    }
    loadManifests();
    // Only the configuration was submitted. In the asset row even the web package manifest is not
    // requested, and the build is left without a manifest.
    QCOMPARE(m_pPool->submittedUrls(), QList<QUrl>{m_pContent->configurationUrl()});
    QVERIFY(!m_pHandler->getMainConfiguration()->packages().front()->matchingPackageConfiguration());
}

void TestConfigurationHandler::noPackageForThisMachineFinishesAtOnce()
{
    createHandler();
    // The launcher and the client are built only for another OS, and the third package has no
    // builds at all, so nothing matches this machine.
    loadConfiguration(
        FixtureConfiguration()
            .launcher(FixturePackage("Launcher").build(otherOs(), localArchitectureName(), "l/package.json"))
            .package(FixturePackage("Client").build(otherOs(), localArchitectureName(), "c/package.json"))
            .package(FixturePackage("No builds")));
    const std::size_t submitsBefore = m_pPool->submits.size();
    // With nothing to fetch, the finish signal is emitted inside this call. That is why no waiting
    // macro is used, and the submission count stays the same.
    m_pHandler->loadPackageConfigurationsOfSameArchitectureAndOS();
    // Reported synchronously, from inside the call.
    QCOMPARE(m_signals, QStringList{"packageConfigurationDownloadsFinished"});
    QCOMPARE(m_pPool->submits.size(), submitsBefore);
    QVERIFY(!m_pHandler->getLauncherConfiguration());
}

void TestConfigurationHandler::manifestsOfEveryBuildForThisMachine()
{
    createHandler();
    // No launcher configuration exists before the configuration and manifests have been loaded.
    QVERIFY(!m_pHandler->getLauncherConfiguration());
    loadConfiguration(
        FixtureConfiguration()
            .launcher(FixturePackage("Launcher")
                          .build(localOperatingSystemName(), localArchitectureName(), "self/package.json",
                                 "self/assets.json"))
            .package(FixturePackage("Other machine").build(otherOs(), localArchitectureName(), "other/package.json"))
            .package(localPackage("With assets", "a/package.json", m_pContent->url("/cdn/a/assets.json").toString()))
            .package(localPackage("Without assets", "b/package.json")));
    m_pContent->serve("/launcher/self/package.json", fixturePackageManifest("27"));
    m_pContent->serve("/launcher/self/assets.json", fixtureAssetManifest(3));
    m_pContent->serve("/launcher/a/package.json", fixturePackageManifest("12"));
    m_pContent->serve("/cdn/a/assets.json", fixtureAssetManifest(7));
    m_pContent->serve("/launcher/b/package.json", fixturePackageManifest("5"));

    // Clearing the recorded submissions leaves only the manifest requests to check.
    m_pPool->submits.clear();
    loadManifests();

    // Launcher first, then the clients in document order; package before assets.
    QCOMPARE(m_pPool->submittedUrls(),
             (QList<QUrl>{m_pContent->url("/launcher/self/package.json"), m_pContent->url("/launcher/self/assets.json"),
                          m_pContent->url("/launcher/a/package.json"), m_pContent->url("/cdn/a/assets.json"),
                          m_pContent->url("/launcher/b/package.json")}));
    // Manifests are fetched like the configuration: no retries and a 3000 ms timeout.
    for (const auto& submit : m_pPool->submits) {
        QCOMPARE(submit.retries, 0);
        QCOMPARE(submit.timeout, shared::TMilliseconds(3000));
    }

    const auto& configuration = m_pHandler->getMainConfiguration();
    QVERIFY(m_pHandler->getLauncherConfiguration());
    // With the served manifests, the combined string is formed as P and the package version, then
    // A and the asset version: "P27 A3" here.
    QCOMPARE(m_pHandler->getLauncherConfiguration()->combinedPackageAndAssetVersion(), QString("P27 A3"));
    const TPackageVector& packages = configuration->packages();
    // The first package is built for another OS, so no manifest is fetched or attached for it.
    QVERIFY(!packages.at(0)->matchingPackageConfiguration());
    QCOMPARE(packages.at(1)->matchingPackageConfiguration()->combinedPackageAndAssetVersion(), QString("P12 A7"));
    // A build without an asset manifest still gets its package manifest, and the asset part reads
    // "A?".
    QCOMPARE(packages.at(2)->matchingPackageConfiguration()->combinedPackageAndAssetVersion(), QString("P5 A?"));
    // Relative entries of a manifest resolve against the manifest's own folder.
    QCOMPARE(packages.at(1)->matchingPackageConfiguration()->containedChunks().front().fileUrl(),
             m_pContent->url("/launcher/a/chunks/0001.lzma"));
    // The filtered list holds the two clients with builds for this machine. The launcher sits
    // outside the package list.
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

    // The flag decides whether the handler appends a nocache query item to manifest URLs.
    createHandler(appendNocache);
    loadConfiguration(FixtureConfiguration()
                          .package(localPackage("Client", "c/package.json", "c/assets.json"))
                          .package(localPackage("No assets", "d/package.json"))
                          .hints(m_pContent->url("/hints.json")));
    m_pContent->serve("/launcher/d/package.json", fixturePackageManifest("4"));
    m_pContent->serve("/launcher/c/package.json", fixturePackageManifest("1"));
    m_pContent->serve("/launcher/c/assets.json", fixtureAssetManifest(2));
    m_pContent->serve("/hints.json", fixtureHintsFeed({QJsonObject{{"title", "t"}, {"richText", "x"}}}));
    loadManifests();
    m_pHandler->loadHintAreaData();
    // Hints are loaded after the manifests. They produce one signal carrying the title and one
    // carrying the count, here 1.
    QTRY_COMPARE(m_signals, (QStringList{"hintAreaDataReceived:t", "hintsAreaDataReceived:1"}));

    const auto& submits = m_pPool->submits;
    // Five submissions: the configuration, the package and asset manifests of c, the package
    // manifest of d, and the hints feed.
    QCOMPARE(submits.size(), std::size_t(5));
    // The configuration and hints URLs are compared exactly, so they never carry the nocache item.
    QCOMPARE(submits.at(0).url, m_pContent->configurationUrl());
    QCOMPARE(submits.at(4).url, m_pContent->url("/hints.json"));
    // Only submissions 1 to 3, the manifests, get the item. Its value is 32 ASCII letters or
    // digits.
    for (int i : {1, 2, 3}) {
        const QUrl& url = submits.at(i).url;
        const QUrlQuery query(url);
        QCOMPARE(query.hasQueryItem("nocache"), appendNocache);
        if (appendNocache) {
            QVERIFY(QRegularExpression("^[A-Za-z0-9]{32}$").match(query.queryItemValue("nocache")).hasMatch());
        }
    }
    QCOMPARE(withoutQuery(submits.at(1).url), m_pContent->url("/launcher/c/package.json"));
    QCOMPARE(withoutQuery(submits.at(2).url), m_pContent->url("/launcher/c/assets.json"));
    // A build without asset manifest asks for its package manifest only.
    QCOMPARE(withoutQuery(submits.at(3).url), m_pContent->url("/launcher/d/package.json"));
    // The results arrived under the URLs with the extra item and reached the build;
    // the manifest's own entries do not inherit the item.
    const TPackageConfigurationReader* manifest =
        m_pHandler->getMainConfiguration()->packages().front()->matchingPackageConfiguration();
    QVERIFY(manifest);
    QCOMPARE(manifest->combinedPackageAndAssetVersion(), QString("P1 A2"));
    // The chunk URL resolves against the manifest's folder without the nocache query, so entries
    // of the manifest do not carry it.
    QCOMPARE(manifest->containedChunks().front().fileUrl(), m_pContent->url("/launcher/c/chunks/0001.lzma"));
    QCOMPARE(m_pHandler->getMainConfiguration()->packages().back()->matchingPackageConfiguration()->packageVersion(),
             QString("4"));
}

void TestConfigurationHandler::failedManifestDropsOnlyThatEntry_data()
{
    QTest::addColumn<QString>("failingPath");
    // True serves a 200 with an empty body; false answers 404. Either way the path named in the
    // row fails.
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
    // The critical line names the URL of the failing manifest, whether that is the package or the
    // asset manifest.
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression("^Download of package configuration/asset from configuration http://"
                                            "127\\.0\\.0\\.1:\\d+" +
                                            QRegularExpression::escape(failingPath) + " failed: .+$"));
    loadManifests();

    const TPackageVector& packages = m_pHandler->getMainConfiguration()->packages();
    // Package A loses its manifest whether its package or its asset manifest failed. B keeps its
    // own, so only one package remains in the filtered list.
    QVERIFY(!packages.at(0)->matchingPackageConfiguration());
    QVERIFY(packages.at(1)->matchingPackageConfiguration());
    QCOMPARE(m_pHandler->getMainConfiguration()->packagesFilteredByLocalArchitectureAndOS().size(), std::size_t(1));
}

void TestConfigurationHandler::unparsableManifestStillEndsTheWait()
{
    createHandler();
    loadConfiguration(FixtureConfiguration().package(localPackage("A", "a/package.json")));
    m_pContent->serve("/launcher/a/package.json", "{ broken");
    // The parser logs this exact line, but the build is still left without any manifest.
    QTest::ignoreMessage(QtCriticalMsg, "JSON package configuration file could not be parsed, using default package.");
    loadManifests();
    // Left without a manifest, as when its download failed: an empty one would
    // offer a package without files, and an update to it would remove them all.
    QVERIFY(!m_pHandler->getMainConfiguration()->packages().front()->matchingPackageConfiguration());
    // With its only package left without a manifest, the filtered list is empty.
    QVERIFY(m_pHandler->getMainConfiguration()->packagesFilteredByLocalArchitectureAndOS().empty());
}

void TestConfigurationHandler::sameManifestUrlServesBothBuilds_data()
{
    // Status 0 serves the shared manifest normally, either non-empty or, with emptyBody, as an
    // empty 200.
    QTest::addColumn<int>("status"); // 0: the manifest is served
    QTest::addColumn<bool>("emptyBody");
    QTest::newRow("arrives") << 0 << false;
    QTest::newRow("missing") << 404 << false;
    QTest::newRow("empty") << 0 << true;
}

// One download serves every build that names the URL; its failure must end the
// wait of all of them, or the load never finishes.
void TestConfigurationHandler::sameManifestUrlServesBothBuilds()
{
    QFETCH(int, status);
    QFETCH(bool, emptyBody);
    // The manifest counts as arriving only when it is served with a non-empty body.
    const bool arrives = status == 0 && !emptyBody;

    createHandler();
    // Packages A and B name the same manifest URL, while C has its own that always arrives.
    loadConfiguration(FixtureConfiguration()
                          .package(localPackage("A", "shared/package.json"))
                          .package(localPackage("B", "shared/package.json"))
                          .package(localPackage("C", "c/package.json")));
    m_pContent->serve("/launcher/c/package.json", fixturePackageManifest("3"));
    if (status != 0) {
        m_pServer->setResponse("/launcher/shared/package.json", TestHttpResponse::withStatus(status));
    } else {
        m_pContent->serve("/launcher/shared/package.json", emptyBody ? QByteArray() : fixturePackageManifest("9"));
    }
    if (!arrives) {
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression("^Download of package configuration/asset from configuration "
                                                ".*/launcher/shared/package.json failed: .+$"));
    }
    loadManifests();

    // The shared URL is requested once, even though two builds name it.
    QCOMPARE(m_pServer->requestCount("/launcher/shared/package.json"), 1);
    const TPackageVector& packages = m_pHandler->getMainConfiguration()->packages();
    // A and B share the outcome: both carry version 9, or both are left without a manifest while C
    // is unaffected.
    for (std::size_t i = 0; i < 2; ++i) {
        const TPackageConfigurationReader* manifest = packages.at(i)->matchingPackageConfiguration();
        QCOMPARE(manifest != nullptr, arrives);
        if (manifest != nullptr) {
            QCOMPARE(manifest->packageVersion(), QString("9"));
        }
    }
    QVERIFY(packages.at(2)->matchingPackageConfiguration());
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
    // Submissions the handler never made, one served and one missing, end with a result and a
    // failure that the handler must not match to a manifest.
    m_pPool->Submit(m_pContent->url("/trace"), 0, shared::TMilliseconds(1000));
    m_pPool->Submit(m_pContent->url("/missing.png"), 0, shared::TMilliseconds(1000));
    // A failure with an empty URL, emitted directly on the pool, must not be taken as the end of a
    // manifest either.
    emit m_pPool->failed(QUrl(), QNetworkReply::ProtocolInvalidOperationError, "Invalid URL");
    settle();
    // Nothing reached the handler's signals after the manifest load had finished.
    QCOMPARE(m_signals, QStringList());
}

// Runs the tests with a non-GUI application object. The moc include is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(TestConfigurationHandler)
#include "tst_configurationhandler.moc"
