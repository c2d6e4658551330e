/*
 * Reads configuration documents, packages and builds straight from JSON and checks what the reader
 * makes of them, without any network. Most slots are data driven: a _data function lists the JSON
 * with its expected results, and the slot builds the reader, a TPackage or a TPackageBuild from
 * it. Builds meant for this machine come from buildFor with the local OS and architecture names.
 * initTestCase skips the whole suite when either name is missing, and it sets a fixed time zone.
 * Manifests are attached by hand through manifest(), in place of the downloads that would follow
 * reading a real document.
 */
#include "configuration/launcherconfigurationreader.h"
#include "localmachine.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <ctime>

using namespace korvane::launcher;
using korvane::test::localArchitectureName;
using korvane::test::localOperatingSystemName;

namespace {

// Ends in a slash; buildUrls shows how relative build URLs are put after it.
const QUrl BASE("https://cdn.test/launcher/");

// The architecture is always the local one, so whether a build matches depends on the os value
// alone.
QJsonObject buildFor(const QString& os, const QString& url)
{
    return QJsonObject{{"os", os}, {"architecture", localArchitectureName()}, {"url", url}};
}

QJsonObject packageWithBuilds(const QString& name, const QJsonArray& builds)
{
    return QJsonObject{{"name", name}, {"directoryname", name}, {"builds", builds}};
}

// Serializes the object back to bytes, because the reader takes raw document data.
TLauncherConfigurationReader readDocument(const QJsonObject& root, const QUrl& base = BASE)
{
    return TLauncherConfigurationReader(QJsonDocument(root).toJson(), base);
}

std::unique_ptr<TPackageConfigurationReader> manifest(const QByteArray& package, const QByteArray& assets = {})
{
    // Package and assets manifests share BASE as their base URL.
    return std::make_unique<TPackageConfigurationReader>(package, assets, BASE, BASE);
}

QDateTime utc(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

} // namespace

class TestConfigurationDocument : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void documentRoot_data();
    void documentRoot();
    void unparsableDocument();
    void oversizedCatalogue_data();
    void oversizedCatalogue();
    void packageFields_data();
    void packageFields();
    void buildCodes_data();
    void buildCodes();
    void buildUrls_data();
    void buildUrls();
    void firstMatchingBuildOnly();
    void filteringAndVersionLookup();
    void maintenance_data();
    void maintenance();
    void maintenanceStateIsOverwritten();
    void statusChangeSignal();
    void equalityByName_data();
    void equalityByName();
    void mirrors();
};

void TestConfigurationDocument::initTestCase()
{
    // Calling QSKIP from initTestCase skips every slot of the suite.
    if (localOperatingSystemName().isEmpty() || localArchitectureName().isEmpty()) {
        QSKIP("No build code for this machine");
    }
    // A fixed zone three hours east of UTC without daylight saving, so that
    // dates without a zone visibly read as local time.
    qputenv("TZ", "KVT-3");
    // tzset makes the C library take the new TZ before any local time is computed in this process.
    tzset();
}

void TestConfigurationDocument::documentRoot_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("hasLauncher");
    QTest::addColumn<QStringList>("clientNames");
    QTest::addColumn<QUrl>("hints");
    QTest::addColumn<QUrl>("survey");
    QTest::addColumn<QUrl>("funnel");
    QTest::addColumn<bool>("preventAutostart");
    QTest::addColumn<bool>("showNames");

    QTest::newRow("empty object") << QByteArray("{}") << false << QStringList() << QUrl() << QUrl() << QUrl() << false
                                  << false;
    // A root that is an array counts as no document content: every field keeps its default.
    QTest::newRow("root is an array") << QByteArray(R"([{"launcher":{}}])") << false << QStringList() << QUrl()
                                      << QUrl() << QUrl() << false << false;
    // Members of the wrong JSON kind are ignored: packages must be an array and launcher an
    // object.
    QTest::newRow("packages as an object") << QByteArray(R"({"packages":{"name":"A"},"launcher":[]})") << false
                                           << QStringList() << QUrl() << QUrl() << QUrl() << false << false;
    // Unknown members are ignored, and the survey URL keeps its query.
    QTest::newRow("complete") << QByteArray(R"({"launcher":{"name":"Launcher"},"packages":[{"name":"A"},{"name":"B"}],
                          "hints":"https://hints.test/feed.xml","hardwaresurvey":"https://survey.test/post?x=1",
                          "funnel":"https://funnel.test/","preventdefaultautostart":true,"showpackagenames":true,
                          "unknown":1})")
                              << true << QStringList({"A", "B"}) << QUrl("https://hints.test/feed.xml")
                              << QUrl("https://survey.test/post?x=1") << QUrl("https://funnel.test/") << true << true;
    // Every element of the packages array becomes a package, even one that is not an object, so
    // three elements give three unnamed packages. The two flags accept only real JSON booleans,
    // not a string or a number.
    QTest::newRow("wrong types give defaults")
        << QByteArray(R"({"packages":[3,"x",{"name":7}],"hints":5,"preventdefaultautostart":"true",
                          "showpackagenames":1})")
        << false << QStringList({"", "", ""}) << QUrl() << QUrl() << QUrl() << false << false;
    // Endpoint URLs are stored as written and not resolved against the base, unlike build URLs.
    QTest::newRow("endpoints are not resolved") << QByteArray(R"({"hints":"feed.xml"})") << false << QStringList()
                                                << QUrl("feed.xml") << QUrl() << QUrl() << false << false;
}

void TestConfigurationDocument::documentRoot()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, hasLauncher);
    QFETCH(QStringList, clientNames);
    QFETCH(QUrl, hints);
    QFETCH(QUrl, survey);
    QFETCH(QUrl, funnel);
    QFETCH(bool, preventAutostart);
    QFETCH(bool, showNames);

    const TLauncherConfigurationReader reader(document, BASE);
    QCOMPARE(bool(reader.launcherPackage()), hasLauncher);
    if (hasLauncher) {
        QVERIFY(reader.launcherPackage()->isLauncherPackage());
        // The launcher takes the largest int as its identifier, so it never equals one of the
        // client identifiers, which count up from zero.
        QCOMPARE(reader.launcherPackage()->packageIdentifier(), std::numeric_limits<int>::max());
    }
    QStringList names;
    int expectedIdentifier = 0;
    for (const std::shared_ptr<TPackage>& package : reader.packages()) {
        names << package->packageName();
        // Client identifiers follow array order: 0, 1, 2 and so on.
        QCOMPARE(package->packageIdentifier(), expectedIdentifier++);
        QVERIFY(package->isClientPackage());
    }
    QCOMPARE(names, clientNames);
    QCOMPARE(reader.hintsUrl(), hints);
    QCOMPARE(reader.hardwareSurveyUrl(), survey);
    QCOMPARE(reader.funnelUrl(), funnel);
    QCOMPARE(reader.preventDefaultAutostart(), preventAutostart);
    QCOMPARE(reader.showPackageNames(), showNames);
    // The reader keeps the document's bytes unchanged.
    QCOMPARE(reader.rawJsonData(), document);
    // The filtered list needs attached manifests, and none are attached here, so it is empty even
    // for matching builds.
    QVERIFY(reader.packagesFilteredByLocalArchitectureAndOS().empty());
}

void TestConfigurationDocument::unparsableDocument()
{
    const QByteArray broken = R"({"packages":[)";
    QJsonParseError expected;
    // Parsing the same bytes with QJsonDocument gives the expected text: the exception message
    // must equal Qt's own parse error string.
    QJsonDocument::fromJson(broken, &expected);
    try {
        TLauncherConfigurationReader reader(broken, BASE);
        QFAIL("no exception");
    } catch (const TLauncherConfigurationException& exception) {
        QCOMPARE(QString::fromUtf8(exception.what()), expected.errorString());
    }
    // Empty data throws too, because it is not a JSON document either.
    QVERIFY_THROWS_EXCEPTION(TLauncherConfigurationException, TLauncherConfigurationReader(QByteArray(), BASE));
}

void TestConfigurationDocument::oversizedCatalogue_data()
{
    QTest::addColumn<int>("packages");
    QTest::addColumn<int>("buildsOfLast");
    QTest::addColumn<int>("launcherBuilds");
    QTest::addColumn<QString>("refusal"); // empty: read as usual

    // The limits appear in the refusal texts as 1000 packages and 64 builds per package, and each
    // row goes exactly one over a single limit.
    const int maxPackages = int(TLauncherConfigurationReader::MAX_PACKAGES);
    const int maxBuilds = int(TLauncherConfigurationReader::MAX_BUILDS_PER_PACKAGE);
    QTest::newRow("at the limits") << maxPackages << maxBuilds << maxBuilds << QString();
    QTest::newRow("one package too many")
        << maxPackages + 1 << 1 << 1 << QString("it lists 1001 packages, more than the 1000 allowed");
    // With two packages only the last one, P1, gets 65 builds, so the message must name that
    // package.
    QTest::newRow("one build too many") << 2 << maxBuilds + 1 << 1
                                        << QString("the package \"P1\" lists 65 builds, more than the 64 allowed");
    // The launcher's builds count against the same per-package limit as any client package's.
    QTest::newRow("one launcher build too many")
        << 1 << 1 << maxBuilds + 1 << QString("the package \"Launcher\" lists 65 builds, more than the 64 allowed");
}

// Each package costs a manifest download and its manifest in memory: a
// catalogue beyond the limits is refused whole, before anything of it is built.
void TestConfigurationDocument::oversizedCatalogue()
{
    QFETCH(int, packages);
    QFETCH(int, buildsOfLast);
    QFETCH(int, launcherBuilds);
    QFETCH(QString, refusal);

    // Each build matches this machine and gets its own URL, from b0/package.json upward.
    const auto builds = [](int count) {
        QJsonArray array;
        for (int i = 0; i < count; ++i) {
            array.append(buildFor(localOperatingSystemName(), QStringLiteral("b%1/package.json").arg(i)));
        }
        return array;
    };
    QJsonArray packageArray;
    for (int i = 0; i < packages; ++i) {
        // Only the last package gets buildsOfLast builds; all the others get one each.
        packageArray.append(
            packageWithBuilds(QStringLiteral("P%1").arg(i), builds(i == packages - 1 ? buildsOfLast : 1)));
    }
    const QJsonObject root{{"launcher", packageWithBuilds("Launcher", builds(launcherBuilds))},
                           {"packages", packageArray}};
    if (refusal.isEmpty()) {
        // The accepted row checks the package count and the last package's build count, the two
        // values pushed to their limits.
        const TLauncherConfigurationReader reader = readDocument(root);
        QCOMPARE(reader.packages().size(), std::size_t(packages));
        QCOMPARE(reader.packages().back()->builds().size(), std::size_t(buildsOfLast));
        return;
    }
    try {
        readDocument(root);
        QFAIL("no exception");
    } catch (const TLauncherConfigurationTooLargeException& exception) {
        QCOMPARE(QString::fromUtf8(exception.what()), refusal);
    }
}

void TestConfigurationDocument::packageFields_data()
{
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QUrl>("logoLink");
    QTest::addColumn<bool>("installAutomatically");
    QTest::addColumn<int>("buildCount");

    // The directory name read back carries an .app suffix, and the suffix is still added when the
    // member is missing or mistyped.
    QTest::newRow("complete")
        << QByteArray(
               R"({"name":"Korvane","directoryname":"KorvaneClient","logolinktarget":"https://korvane.test/x?y=1",
                          "installautomatically":true,"builds":[{},{"os":"linux"}]})")
        << "Korvane"
        << "KorvaneClient.app" << QUrl("https://korvane.test/x?y=1") << true << 2;
    QTest::newRow("missing directoryname") << QByteArray(R"({"name":"Korvane"})") << "Korvane"
                                           << ".app" << QUrl() << false << 0;
    QTest::newRow("wrong types")
        << QByteArray(R"({"name":1,"directoryname":["x"],"logolinktarget":3,"installautomatically":"yes","builds":{}})")
        << ""
        << ".app" << QUrl() << false << 0;
    // Elements of the builds array that are not objects still count as builds, so this row has
    // two.
    QTest::newRow("builds that are no objects") << QByteArray(R"({"builds":[1,"linux"]})") << ""
                                                << ".app" << QUrl() << false << 2;
}

void TestConfigurationDocument::packageFields()
{
    QFETCH(QByteArray, package);
    QFETCH(QString, name);
    QFETCH(QString, directory);
    QFETCH(QUrl, logoLink);
    QFETCH(bool, installAutomatically);
    QFETCH(int, buildCount);

    // The identifier 4 is passed through unchanged. Status and flags start at their defaults
    // whatever the JSON holds.
    const TPackage read(4, QJsonDocument::fromJson(package).object(), BASE);
    QCOMPARE(read.packageIdentifier(), 4);
    QCOMPARE(read.packageName(), name);
    QCOMPARE(read.directoryName(), directory);
    QCOMPARE(read.logoLinkTarget(), logoLink);
    QCOMPARE(read.isInstallAutomatically(), installAutomatically);
    QCOMPARE(int(read.builds().size()), buildCount);
    QCOMPARE(read.localPackageStatus(), EPackageStatus::Unknown);
    QVERIFY(!read.isDefaultPackage());
    QVERIFY(!read.isPatchedDuringThisLauncherExecution());
    QVERIFY(!read.maintenanceActiveOrUpcoming());
    QVERIFY(!read.maintenanceActive());
    QVERIFY(!read.maintenanceUpcoming());
}

void TestConfigurationDocument::buildCodes_data()
{
    QTest::addColumn<QJsonValue>("os");
    QTest::addColumn<QJsonValue>("architecture");
    QTest::addColumn<int>("osCode");
    QTest::addColumn<int>("architectureCode");

    // Names are compared without regard to case. "darwin" and "amd64" are not recognised and get
    // the same code as a missing or mistyped value.
    QTest::newRow("MacOS x86_64") << QJsonValue("MacOS") << QJsonValue("x86_64") << 2 << 2;
    QTest::newRow("macos X86_64") << QJsonValue("macos") << QJsonValue("X86_64") << 2 << 2;
    QTest::newRow("darwin") << QJsonValue("darwin") << QJsonValue("i386") << 0 << 1;
    QTest::newRow("Windows I386") << QJsonValue("Windows") << QJsonValue("I386") << 1 << 1;
    QTest::newRow("LINUX amd64") << QJsonValue("LINUX") << QJsonValue("amd64") << 3 << 0;
    QTest::newRow("wrong types") << QJsonValue(3) << QJsonValue(2) << 0 << 0;
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QJsonValue(QJsonValue::Undefined) << 0 << 0;
}

void TestConfigurationDocument::buildCodes()
{
    QFETCH(QJsonValue, os);
    QFETCH(QJsonValue, architecture);
    QFETCH(int, osCode);
    QFETCH(int, architectureCode);

    QJsonObject object;
    // Both members are left out together, so the missing row has neither an os nor an
    // architecture.
    if (!os.isUndefined()) {
        object.insert("os", os);
        object.insert("architecture", architecture);
    }
    const TPackageBuild build(object, BASE);
    QCOMPARE(build.operatingSystem(), osCode);
    QCOMPARE(build.architecture(), architectureCode);
    // Matching compares both codes with the machine identifier, so an unrecognised name can only
    // match where the machine itself reads the same code.
    QCOMPARE(build.matchesLocalArchitectureAndOS(),
             osCode == int(shared::TMachineIdentifier::getOperatingSystem()) &&
                 architectureCode == int(shared::TMachineIdentifier::getBuildArchitecture()));
    // A new build has no manifest until one is attached.
    QVERIFY(!build.packageConfiguration());
}

void TestConfigurationDocument::buildUrls_data()
{
    QTest::addColumn<QUrl>("base");
    QTest::addColumn<QByteArray>("build");
    QTest::addColumn<QUrl>("packageUrl");
    QTest::addColumn<QUrl>("assetsUrl");

    QTest::newRow("relative") << BASE << QByteArray(R"({"url":"client/package.json","assetsurl":"client/assets.json"})")
                              << QUrl("https://cdn.test/launcher/client/package.json")
                              << QUrl("https://cdn.test/launcher/client/assets.json");
    // The URL is appended to the base rather than resolved, so a leading slash gives a double
    // slash instead of replacing the path.
    QTest::newRow("leading slash doubles") << BASE << QByteArray(R"({"url":"/client/package.json"})")
                                           << QUrl("https://cdn.test/launcher//client/package.json") << QUrl();
    // A base without a trailing slash gets one, and keeps its last path segment.
    QTest::newRow("base without trailing slash")
        << QUrl("https://cdn.test/launcher") << QByteArray(R"({"url":"client/package.json"})")
        << QUrl("https://cdn.test/launcher/client/package.json") << QUrl();
    // The base's query is dropped and the build's own query is kept.
    QTest::newRow("relative keeps its own query, not the base's")
        << QUrl("https://cdn.test/launcher/?nocache=5") << QByteArray(R"({"url":"client/package.json?v=2"})")
        << QUrl("https://cdn.test/launcher/client/package.json?v=2") << QUrl();
    QTest::newRow("absolute keeps its query")
        << BASE
        << QByteArray(R"({"url":"https://other.test/p.json?sig=abc","assetsurl":"http://other.test/a.json?sig=d"})")
        << QUrl("https://other.test/p.json?sig=abc") << QUrl("http://other.test/a.json?sig=d");
    // Without a url member, the package URL is the base itself.
    QTest::newRow("missing url is the base directory") << BASE << QByteArray("{}") << BASE << QUrl();
    // An empty or mistyped assetsurl gives an empty URL, which means there is no assets manifest.
    QTest::newRow("empty or mistyped assetsurl is none") << BASE << QByteArray(R"({"url":"p.json","assetsurl":""})")
                                                         << QUrl("https://cdn.test/launcher/p.json") << QUrl();
    QTest::newRow("mistyped assetsurl") << BASE << QByteArray(R"({"url":"p.json","assetsurl":4})")
                                        << QUrl("https://cdn.test/launcher/p.json") << QUrl();
}

void TestConfigurationDocument::buildUrls()
{
    QFETCH(QUrl, base);
    QFETCH(QByteArray, build);
    QFETCH(QUrl, packageUrl);
    QFETCH(QUrl, assetsUrl);

    const TPackageBuild read(QJsonDocument::fromJson(build).object(), base);
    QCOMPARE(read.packageUrl(), packageUrl);
    QCOMPARE(read.assetsUrl(), assetsUrl);
    // Also checks emptiness, which is how callers tell that there is no assets manifest.
    QCOMPARE(read.assetsUrl().isEmpty(), assetsUrl.isEmpty());
}

void TestConfigurationDocument::firstMatchingBuildOnly()
{
    const QString os = localOperatingSystemName();
    // The first build does not match. The second matches although its name is upper case, and the
    // third matches too.
    TPackage package(0,
                     packageWithBuilds("A",
                                       {buildFor("darwin-other", "other.json"), buildFor(os.toUpper(), "first.json"),
                                        buildFor(os, "second.json")}),
                     BASE);
    // Builds are searched in array order, so the upper-case one, first.json, is found.
    TPackageBuild* first = package.findBuildMatchingLocalArchitectureAndOS();
    QVERIFY(first);
    QCOMPARE(first->packageUrl(), QUrl("https://cdn.test/launcher/first.json"));

    // A manifest on a later matching build is never consulted. Only the first
    // matching build is reachable through the interface, hence the cast.
    std::vector<TPackageBuild>& builds = const_cast<std::vector<TPackageBuild>&>(package.builds());
    builds[2].setPackageConfiguration(manifest(R"({"version":"2"})"));
    // A manifest attached to any matching build other than the first is never consulted.
    QVERIFY(!package.matchingPackageConfiguration());

    first->setPackageConfiguration(manifest(R"({"version":"1"})"));
    QVERIFY(package.matchingPackageConfiguration());
    QCOMPARE(package.matchingPackageConfiguration()->packageVersion(), QStringLiteral("1"));
    // Attaching again replaces the earlier manifest.
    first->setPackageConfiguration(manifest(R"({"version":"3"})"));
    QCOMPARE(package.matchingPackageConfiguration()->packageVersion(), QStringLiteral("3"));

    // "darwin" is not recognised, so this package has no matching build and therefore no manifest.
    const TPackage elsewhere(1, packageWithBuilds("B", {buildFor("darwin", "x.json")}), BASE);
    QVERIFY(!elsewhere.findBuildMatchingLocalArchitectureAndOS());
    QVERIFY(!elsewhere.matchingPackageConfiguration());
}

void TestConfigurationDocument::filteringAndVersionLookup()
{
    const QString os = localOperatingSystemName();
    // B's os is not recognised, so B has no matching build and never gets a manifest.
    const QJsonObject root{{"launcher", packageWithBuilds("Launcher", {buildFor(os, "launcher.json")})},
                           {"packages",
                            QJsonArray{packageWithBuilds("A", {buildFor(os, "a.json")}),
                                       packageWithBuilds("B", {buildFor("windows-not", "b.json")}),
                                       packageWithBuilds("C", {buildFor(os, "c.json")}),
                                       packageWithBuilds("D", {buildFor(os, "d.json")})}}};
    const TLauncherConfigurationReader reader = readDocument(root);
    // Before any manifest is attached, no package qualifies for the filtered list.
    QVERIFY(reader.packagesFilteredByLocalArchitectureAndOS().empty());

    // The launcher gets a matching manifest too, but the filtered list and the lookup below work
    // on the client packages.
    reader.launcherPackage()->findBuildMatchingLocalArchitectureAndOS()->setPackageConfiguration(
        manifest(R"({"version":"12"})"));
    // A carries the package version "12" and an assets manifest whose numeric version 7 is
    // compared as the text "7".
    reader.packages()[0]->findBuildMatchingLocalArchitectureAndOS()->setPackageConfiguration(
        manifest(R"({"version":"12"})", R"({"version":7})"));
    reader.packages()[2]->findBuildMatchingLocalArchitectureAndOS()->setPackageConfiguration(
        manifest(R"({"version":"12"})"));
    // A manifest that failed to parse still counts as attached.
    QTest::ignoreMessage(QtCriticalMsg, "JSON package configuration file could not be parsed, using default package.");
    reader.packages()[3]->findBuildMatchingLocalArchitectureAndOS()->setPackageConfiguration(manifest("{"));

    QStringList filtered;
    for (const std::shared_ptr<TPackage>& package : reader.packagesFilteredByLocalArchitectureAndOS()) {
        filtered << package->packageName();
    }
    // A, C and D stay in document order; B drops out because it has no matching build.
    QCOMPARE(filtered, QStringList({"A", "C", "D"}));

    // The lookup compares both versions as exact strings. C has no assets manifest and matches the
    // assets version "?", and D's unparsable manifest matches "?" for both.
    QCOMPARE(reader.packageMatchingLocalArchitectureOsAndVersion("12", "7"), reader.packages()[0]);
    QCOMPARE(reader.packageMatchingLocalArchitectureOsAndVersion("12", "?"), reader.packages()[2]);
    QCOMPARE(reader.packageMatchingLocalArchitectureOsAndVersion("?", "?"), reader.packages()[3]);
    // A trailing space is enough to miss, and no package carries the version "13".
    QVERIFY(!reader.packageMatchingLocalArchitectureOsAndVersion("12", "7 "));
    QVERIFY(!reader.packageMatchingLocalArchitectureOsAndVersion("13", "7"));
}

void TestConfigurationDocument::maintenance_data()
{
    QTest::addColumn<QJsonValue>("maintenance");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("upcoming");
    QTest::addColumn<QDateTime>("startDate");
    QTest::addColumn<QDateTime>("estimatedEnd");

    // now is read once, so every relative row and its expected date use the same instant; numbers
    // in the JSON are seconds since the epoch.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QDateTime none;
    const QDateTime inOneHour = QDateTime::fromSecsSinceEpoch(now + 3600, Qt::UTC);
    const QDateTime oneHourAgo = QDateTime::fromSecsSinceEpoch(now - 3600, Qt::UTC);
    const QDateTime reference = utc(2023, 11, 14, 22, 13, 20);

    // Active without a start date means in maintenance now, not upcoming; the estimated end is
    // still read.
    QTest::newRow("active without start") << QJsonValue(QJsonObject{{"active", true}, {"estimatedEnd", now + 3600}})
                                          << true << true << false << none << inOneHour;
    // An active flag with a start ahead gives an upcoming maintenance that is not active yet;
    // announced is true either way.
    QTest::newRow("start one hour ahead") << QJsonValue(QJsonObject{{"active", true}, {"startDate", now + 3600}})
                                          << true << false << true << inOneHour << none;
    QTest::newRow("start one hour ago") << QJsonValue(QJsonObject{{"active", true}, {"startDate", now - 3600}}) << true
                                        << true << false << oneHourAgo << none;
    // An inactive entry announces nothing, but its dates are still read.
    QTest::newRow("inactive, start ahead") << QJsonValue(QJsonObject{{"active", false}, {"startDate", now + 3600}})
                                           << false << false << false << inOneHour << none;
    QTest::newRow("inactive, no dates") << QJsonValue(QJsonObject{{"active", false}}) << false << false << false << none
                                        << none;
    // The flag must be a JSON boolean; the string "true" counts as inactive.
    QTest::newRow("active as text") << QJsonValue(QJsonObject{{"active", "true"}}) << false << false << false << none
                                    << none;
    // Zero and negative seconds give no date, so the maintenance counts as active now.
    QTest::newRow("start 0 is no date") << QJsonValue(QJsonObject{{"active", true}, {"startDate", 0}}) << true << true
                                        << false << none << none;
    QTest::newRow("start -5 is no date") << QJsonValue(QJsonObject{{"active", true}, {"startDate", -5}}) << true << true
                                         << false << none << none;
    // Fractions are cut off, so 0.7 becomes 0 and gives no date, while 1700000000.9 below becomes
    // the reference second.
    QTest::newRow("fraction below one second")
        << QJsonValue(QJsonObject{{"active", true}, {"startDate", 0.7}}) << true << true << false << none << none;
    QTest::newRow("seconds") << QJsonValue(QJsonObject{{"active", true}, {"startDate", 1700000000}}) << true << true
                             << false << reference << none;
    QTest::newRow("seconds with fraction")
        << QJsonValue(QJsonObject{{"active", true}, {"startDate", 1700000000.9}, {"estimatedEnd", 1700003600}}) << true
        << true << false << reference << utc(2023, 11, 14, 23, 13, 20);
    // The three ISO rows name the same instant: one in UTC, one with an offset of +2 hours, and
    // one without a zone that is read in the local UTC+3 set by initTestCase.
    QTest::newRow("ISO with Z") << QJsonValue(QJsonObject{{"active", true}, {"startDate", "2023-11-14T22:13:20Z"}})
                                << true << true << false << reference << none;
    QTest::newRow("ISO with offset") << QJsonValue(
                                            QJsonObject{{"active", true}, {"startDate", "2023-11-15T00:13:20+02:00"}})
                                     << true << true << false << reference << none;
    // Local time of the test is UTC+3.
    QTest::newRow("ISO without zone is local")
        << QJsonValue(QJsonObject{{"active", true}, {"startDate", "2023-11-15T01:13:20"}}) << true << true << false
        << reference << none;
    QTest::newRow("ISO in the future") << QJsonValue(QJsonObject{{"active", true},
                                                                 {"startDate", inOneHour.toString(Qt::ISODate)}})
                                       << true << false << true << inOneHour << none;
    // Text that does not parse gives no date and leaves the maintenance active.
    QTest::newRow("unreadable text") << QJsonValue(QJsonObject{{"active", true}, {"startDate", "soon"}}) << true << true
                                     << false << none << none;
    QTest::newRow("empty text and other types")
        << QJsonValue(QJsonObject{{"active", true}, {"startDate", ""}, {"estimatedEnd", true}}) << true << true << false
        << none << none;
    // A number far outside the date range gives no date instead of a wrapped value.
    QTest::newRow("huge number") << QJsonValue(QJsonObject{{"active", true}, {"startDate", 1e300}}) << true << true
                                 << false << none << none;
    // A maintenance member that is not an object announces nothing.
    QTest::newRow("maintenance not an object")
        << QJsonValue(QJsonArray{true}) << false << false << false << none << none;
}

void TestConfigurationDocument::maintenance()
{
    QFETCH(QJsonValue, maintenance);
    QFETCH(bool, announced);
    QFETCH(bool, active);
    QFETCH(bool, upcoming);
    QFETCH(QDateTime, startDate);
    QFETCH(QDateTime, estimatedEnd);

    const TPackage package(0, QJsonObject{{"name", "A"}, {"maintenance", maintenance}}, BASE);
    QCOMPARE(package.maintenanceActiveOrUpcoming(), announced);
    QCOMPARE(package.maintenanceActive(), active);
    QCOMPARE(package.maintenanceUpcoming(), upcoming);
    // Validity is compared first; values only where a date exists, converted to UTC because a
    // parsed date may carry a local zone.
    QCOMPARE(package.maintenanceStartDate().isValid(), startDate.isValid());
    QCOMPARE(package.maintenanceEstimatedEnd().isValid(), estimatedEnd.isValid());
    if (startDate.isValid()) {
        QCOMPARE(package.maintenanceStartDate().toUTC(), startDate);
    }
    if (estimatedEnd.isValid()) {
        QCOMPARE(package.maintenanceEstimatedEnd().toUTC(), estimatedEnd);
    }
}

void TestConfigurationDocument::maintenanceStateIsOverwritten()
{
    TPackage package(0, QJsonObject{{"maintenance", QJsonObject{{"active", true}, {"startDate", 1700000000}}}}, BASE);
    QSignalSpy statusSpy(&package, &TPackage::localPackageStatusChanged);
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(600);

    package.setMaintenanceState(true, QDateTime(), later);
    QVERIFY(package.maintenanceUpcoming());
    QVERIFY(!package.maintenanceActive());
    QCOMPARE(package.maintenanceStartDate(), later);
    QVERIFY(!package.maintenanceEstimatedEnd().isValid());

    package.setMaintenanceState(false, later, QDateTime());
    QVERIFY(!package.maintenanceActiveOrUpcoming());
    QVERIFY(!package.maintenanceActive());
    QCOMPARE(package.maintenanceEstimatedEnd(), later);
    QVERIFY(!package.maintenanceStartDate().isValid());
    // Changing the maintenance state never emits the status signal.
    QCOMPARE(statusSpy.count(), 0);
}

void TestConfigurationDocument::statusChangeSignal()
{
    TPackage package(0, QJsonObject{{"name", "A"}}, BASE);
    QSignalSpy spy(&package, &TPackage::localPackageStatusChanged);

    package.setLocalPackageStatus(EPackageStatus::Unknown);
    QCOMPARE(spy.count(), 0);
    package.setLocalPackageStatus(EPackageStatus::UpToDate);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(package.localPackageStatus(), EPackageStatus::UpToDate);
    package.setLocalPackageStatus(EPackageStatus::UpToDate);
    QCOMPARE(spy.count(), 1);
    package.setLocalPackageStatus(EPackageStatus::PartiallyInstalled);
    QCOMPARE(spy.count(), 2);

    package.setIsDefaultPackage(true);
    package.setIsPatchedDuringThisLauncherExecution(true);
    // The default and patched flags are separate from the status and emit no status signal.
    QVERIFY(package.isDefaultPackage());
    QVERIFY(package.isPatchedDuringThisLauncherExecution());
    QCOMPARE(spy.count(), 2);
}

void TestConfigurationDocument::equalityByName_data()
{
    QTest::addColumn<QJsonObject>("left");
    QTest::addColumn<QJsonObject>("right");
    QTest::addColumn<bool>("equal");

    QTest::newRow("same name, other fields differ")
        << QJsonObject{{"name", "Korvane"}, {"directoryname", "a"}} << QJsonObject{{"name", "Korvane"}} << true;
    // Names are compared with case sensitivity.
    QTest::newRow("case differs") << QJsonObject{{"name", "Korvane"}} << QJsonObject{{"name", "korvane"}} << false;
    // A missing name and a mistyped one both read as empty and compare equal.
    QTest::newRow("both unnamed") << QJsonObject() << QJsonObject{{"name", 5}} << true;
    QTest::newRow("other name, same directory") << QJsonObject{{"name", "A"}, {"directoryname", "x"}}
                                                << QJsonObject{{"name", "B"}, {"directoryname", "x"}} << false;
}

void TestConfigurationDocument::equalityByName()
{
    QFETCH(QJsonObject, left);
    QFETCH(QJsonObject, right);
    QFETCH(bool, equal);

    // Identifiers differ on purpose: only the names count.
    const TPackage first(0, left, BASE);
    // The second package carries the launcher identifier, so equality cannot depend on
    // identifiers.
    const TPackage second(TPackage::LAUNCHER_PACKAGE_IDENTIFIER, right, BASE);
    QCOMPARE(first == second, equal);
    QCOMPARE(first != second, !equal);
}

// The document's list holds for every build without its own; a build's own
// list (also an empty one) replaces it. Entries that name no server are dropped.
void TestConfigurationDocument::mirrors()
{
    const QString os = localOperatingSystemName();
    QJsonObject own = buildFor(os, "own/package.json");
    own.insert("mirrors", QJsonArray{"http://own.test/"});
    QJsonObject none = buildFor(os, "none/package.json");
    // An empty list of its own still replaces the document's list, leaving this build without
    // mirrors.
    none.insert("mirrors", QJsonArray{});
    // The document lists five entries and keeps two; the relative one, the file URL and the number
    // 7 are dropped, with one warning each.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Ignoring the mirror relative/"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Ignoring the mirror file:///srv/"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Ignoring the mirror  - a mirror"));
    const TLauncherConfigurationReader reader = readDocument(
        QJsonObject{{"mirrors", QJsonArray{"https://a.test/k/", "relative/", "file:///srv/", 7, "http://b.test:8080/"}},
                    {"launcher", packageWithBuilds("Launcher", {buildFor(os, "launcher/package.json")})},
                    {"packages", QJsonArray{packageWithBuilds("Own", {own}), packageWithBuilds("None", {none})}}});
    // The kept mirrors stay in document order.
    const std::vector<QUrl> global{QUrl("https://a.test/k/"), QUrl("http://b.test:8080/")};
    QCOMPARE(reader.launcherPackage()->builds().at(0).mirrors(), global);
    QCOMPARE(reader.packages().at(0)->builds().at(0).mirrors(), std::vector<QUrl>{QUrl("http://own.test/")});
    QVERIFY(reader.packages().at(1)->builds().at(0).mirrors().empty());
    // A build without mirrors gets no mirror set at all.
    QVERIFY(!reader.packages().at(1)->builds().at(0).makeMirrorSet());
    // The mirrors stand for the folder the document came from.
    const auto set = reader.launcherPackage()->builds().at(0).makeMirrorSet();
    // Index 1 picks the second mirror. The part of the package URL after BASE,
    // launcher/package.json, is put after that mirror.
    QCOMPARE(set->locate(reader.launcherPackage()->builds().at(0).packageUrl(), 1),
             QUrl("http://b.test:8080/launcher/package.json"));
    // Without the member, no build has mirrors.
    QVERIFY(readDocument(QJsonObject{{"packages", QJsonArray{packageWithBuilds("Plain", {buildFor(os, "p.json")})}}})
                .packages()
                .at(0)
                ->builds()
                .at(0)
                .mirrors()
                .empty());
}

QTEST_GUILESS_MAIN(TestConfigurationDocument)
#include "tst_configurationdocument.moc"
