/*
 * Checks that TConfigurationWriter turns a description into a document the launcher's
 * configuration reader understands, and that it refuses mistakes the reader would otherwise turn
 * into defaults. withChange edits one value of the fixed DESCRIPTION at a dotted path. Each
 * refusal case therefore starts from a valid description and differs in a single place. The first
 * test also writes the document twice and requires identical bytes. Two tests cover pre-load
 * builds: the reader receives the upcoming manifest's URL and release time, and TManifestPins
 * records a SHA-256 for both the current and the upcoming manifest read from disk.
 */
#include "configurationwriter.h"
#include "manifestpins.h"
#include "packagingerror.h"

#include "configuration/launcherconfigurationreader.h"
#include "configuration/package.h"
#include "configuration/packagebuild.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using korvane::launcher::TLauncherConfigurationReader;
using korvane::launcher::TPackageBuild;
using korvane::packaging::TConfigurationWriter;

// The configuration document as the launcher will read it, and the mistakes
// the launcher would silently turn into defaults.
class TestConfigurationWriter : public QObject
{
    Q_OBJECT

private slots:
    void launcherReadsTheDocument();
    void mistakesAreRefused_data();
    void mistakesAreRefused();
    void upcomingReleaseReachesTheLauncher();
    void upcomingManifestIsPinned();
};

namespace {

// A description that the writer accepts as written. The os value appears as both "macos" and
// "MacOS", and the maintenance start is given as text while its end is given as epoch seconds. The
// Mac build URLs are relative and the Linux build URL is absolute, so both resolution paths are
// read back.
const char* const DESCRIPTION = R"({
    "launcher": {"name": "Launcher", "directoryname": "KorvaneLauncher",
                 "builds": [{"os": "macos", "architecture": "x86_64", "url": "launcher/package.json"}]},
    "packages": [
        {"name": "Korvane Online", "directoryname": "KorvaneOnline", "installautomatically": true,
         "logolinktarget": "https://korvane.example/news",
         "builds": [{"os": "MacOS", "architecture": "x86_64", "url": "client/mac/package.json",
                     "assetsurl": "client/mac/assets.json"},
                    {"os": "linux", "architecture": "x86_64", "url": "https://cdn.korvane.example/linux/package.json"}],
         "maintenance": {"active": true, "startDate": "2023-11-14T22:13:20Z", "estimatedEnd": 1700010000}},
        {"name": "Korvane Online Beta", "directoryname": "KorvaneOnlineBeta",
         "builds": [{"os": "windows", "architecture": "i386", "url": "beta/package.json"}]}
    ],
    "hints": "https://korvane.example/hints.xml",
    "funnel": "https://funnel.korvane.example/events",
    "hardwaresurvey": "https://survey.korvane.example/upload",
    "showpackagenames": true
})";

// Example: "packages.0.builds.1.os" descends through the root object, the packages array at index
// 0, and the builds array at index 1, then sets "os" there. QJson objects and arrays are values,
// so each level is changed as a copy and returned for its parent to store.
QByteArray withChange(const QString& path, const QJsonValue& value)
{
    // path: "key" or "packages.N.key" or "packages.N.builds.M.key" or "packages.N.maintenance.key"
    QJsonObject root = QJsonDocument::fromJson(DESCRIPTION).object();
    const QStringList parts = path.split('.');
    // The lambda is held in a std::function so that it can call itself.
    std::function<QJsonValue(QJsonValue, int)> apply = [&](QJsonValue node, int index) -> QJsonValue {
        const QString& part = parts.at(index);
        const bool last = index == parts.size() - 1;
        if (node.isArray()) {
            QJsonArray array = node.toArray();
            const int position = part.toInt();
            array[position] = last ? value : apply(array.at(position), index + 1);
            return array;
        }
        QJsonObject object = node.toObject();
        // A key missing on the way down reads as undefined, and toObject turns it into an empty
        // object that receives the remaining path.
        object[part] = last ? value : apply(object.value(part), index + 1);
        return object;
    };
    return QJsonDocument(apply(root, 0).toObject()).toJson();
}

} // namespace

void TestConfigurationWriter::launcherReadsTheDocument()
{
    const QByteArray document = TConfigurationWriter::fromDescription(DESCRIPTION);
    // Relative build URLs resolve against this base. The absolute Linux URL is kept as written.
    const TLauncherConfigurationReader reader(document, QUrl(QStringLiteral("https://korvane.example/launcher/")));
    QVERIFY(reader.launcherPackage());
    // The reader appends ".app" to the directory name given in the description.
    QCOMPARE(reader.launcherPackage()->directoryName(), QStringLiteral("KorvaneLauncher.app"));
    QCOMPARE(int(reader.packages().size()), 2);
    const auto& client = reader.packages().front();
    QCOMPARE(client->packageName(), QStringLiteral("Korvane Online"));
    QVERIFY(client->isInstallAutomatically());
    QCOMPARE(int(client->builds().size()), 2);
    QCOMPARE(client->builds().front().operatingSystem(), 2);
    QCOMPARE(client->builds().front().packageUrl(),
             QUrl(QStringLiteral("https://korvane.example/launcher/client/mac/package.json")));
    QCOMPARE(client->builds().front().assetsUrl(),
             QUrl(QStringLiteral("https://korvane.example/launcher/client/mac/assets.json")));
    QCOMPARE(client->builds().back().packageUrl(),
             QUrl(QStringLiteral("https://cdn.korvane.example/linux/package.json")));
    QVERIFY(client->maintenanceActiveOrUpcoming());
    // The text start date and the numeric end both come back as the same epoch seconds the
    // description means.
    QCOMPARE(client->maintenanceStartDate().toSecsSinceEpoch(), 1700000000);
    QCOMPARE(client->maintenanceEstimatedEnd().toSecsSinceEpoch(), 1700010000);
    QCOMPARE(reader.packages().back()->builds().front().architecture(), 1);
    QCOMPARE(reader.hintsUrl(), QUrl(QStringLiteral("https://korvane.example/hints.xml")));
    QCOMPARE(reader.funnelUrl(), QUrl(QStringLiteral("https://funnel.korvane.example/events")));
    QCOMPARE(reader.hardwareSurveyUrl(), QUrl(QStringLiteral("https://survey.korvane.example/upload")));
    QVERIFY(reader.showPackageNames());
    // The description does not set this flag, so the reader reports it off.
    QVERIFY(!reader.preventDefaultAutostart());
    // Writing the same description again gives identical bytes.
    QCOMPARE(TConfigurationWriter::fromDescription(DESCRIPTION), document);
}

// A build may announce its next release for pre-loading: the manifest and its time.
void TestConfigurationWriter::upcomingReleaseReachesTheLauncher()
{
    const QJsonObject build{{"os", "windows"},
                            {"architecture", "i386"},
                            {"url", "beta/v1.json"},
                            {"preloadurl", "beta/v2.json"},
                            {"preloadtime", "2027-01-01T12:00:00Z"}};
    // The whole first build of the second package is replaced by this one, which carries the
    // pre-load fields.
    const QByteArray document = TConfigurationWriter::fromDescription(withChange("packages.1.builds.0", build));
    const TLauncherConfigurationReader reader(document, QUrl(QStringLiteral("https://korvane.example/launcher/")));
    const TPackageBuild& written = reader.packages().back()->builds().front();
    QCOMPARE(written.preloadUrl(), QUrl(QStringLiteral("https://korvane.example/launcher/beta/v2.json")));
    // The text release time arrives as epoch seconds.
    QCOMPARE(written.preloadReleaseTime(), qint64(1798804800));
    // A build without a pre-load URL reads back an empty one.
    QVERIFY(reader.packages().front()->builds().front().preloadUrl().isEmpty());
}

// A signed configuration binds the upcoming manifest like the current one.
void TestConfigurationWriter::upcomingManifestIsPinned()
{
    QTemporaryDir folder;
    const QByteArray current = "{\"version\": \"1\"}";
    const QByteArray upcoming = "{\"version\": \"2\"}";
    // pin reads the manifests from disk relative to the folder passed to it, so both files must
    // exist before the call.
    QVERIFY(QDir().mkpath(folder.filePath("beta")));
    QFile first(folder.filePath("beta/v1.json"));
    QVERIFY(first.open(QIODevice::WriteOnly));
    first.write(current);
    first.close();
    QFile second(folder.filePath("beta/v2.json"));
    QVERIFY(second.open(QIODevice::WriteOnly));
    second.write(upcoming);
    second.close();
    QJsonObject build;
    build.insert("url", "beta/v1.json");
    build.insert("preloadurl", "beta/v2.json");
    build.insert("preloadtime", 1798804800);
    QJsonObject package;
    package.insert("builds", QJsonArray{build});
    QJsonObject document;
    document.insert("packages", QJsonArray{package});
    korvane::packaging::TManifestPins::pin(document, folder.path(), true);
    // pin changes the document in place, adding the current manifest's hash and the upcoming
    // manifest's hash next to the build's URLs.
    const QJsonObject pinned = document["packages"][0]["builds"][0].toObject();
    QCOMPARE(pinned["sha256"].toString(),
             QString::fromLatin1(QCryptographicHash::hash(current, QCryptographicHash::Sha256).toHex()));
    QCOMPARE(pinned["preloadsha256"].toString(),
             QString::fromLatin1(QCryptographicHash::hash(upcoming, QCryptographicHash::Sha256).toHex()));
}

void TestConfigurationWriter::mistakesAreRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("misspelt key") << "packages.0.instalautomatically" << QJsonValue(true) << "unknown key";
    QTest::newRow("flag as text") << "showpackagenames" << QJsonValue("yes") << "wrong type";
    QTest::newRow("unknown system") << "packages.0.builds.0.os" << QJsonValue("darwin") << "unknown operating system";
    QTest::newRow("unknown architecture")
        << "packages.0.builds.0.architecture" << QJsonValue("arm64") << "unknown architecture";
    // Build 1 is Linux x86_64. Making it macos gives the package two builds for the same system
    // and architecture, so one of them could never be chosen.
    QTest::newRow("second build for a system")
        << "packages.0.builds.1.os" << QJsonValue("macos") << "would never be used";
    QTest::newRow("build URL from the root")
        << "packages.0.builds.0.url" << QJsonValue("/client/package.json") << "relative to the configuration";
    // An empty URL is refused for the same reason as a URL starting at the server root.
    QTest::newRow("empty build URL") << "packages.0.builds.0.url" << QJsonValue("") << "relative to the configuration";
    // Endpoint URLs such as hints must be absolute; only build URLs are relative.
    QTest::newRow("relative endpoint") << "hints" << QJsonValue("hints.xml") << "absolute URL";
    QTest::newRow("date without zone") << "packages.0.maintenance.startDate" << QJsonValue("2023-11-14T22:13:20")
                                       << "with a time zone";
    // The second package's build has no preloadtime, so adding only a pre-load URL leaves it
    // without a release time.
    QTest::newRow("pre-load without its time")
        << "packages.1.builds.0.preloadurl" << QJsonValue("beta/v2.json") << "needs its release time";
    QTest::newRow("date zero") << "packages.0.maintenance.estimatedEnd" << QJsonValue(0) << "after 1970";
    // The second package takes the first package's name.
    QTest::newRow("same name twice") << "packages.1.name" << QJsonValue("Korvane Online") << "used twice";
    QTest::newRow("directory with a path")
        << "packages.1.directoryname" << QJsonValue("../Other") << "plain directory name";
}

void TestConfigurationWriter::mistakesAreRefused()
{
    QFETCH(QString, path);
    QFETCH(QJsonValue, value);
    QFETCH(QString, message);
    QString error;
    try {
        // A description that is accepted leaves the error empty. Since every message is non-empty,
        // contains then fails the row. Any other exception type escapes the catch.
        TConfigurationWriter::fromDescription(withChange(path, value));
    } catch (const korvane::packaging::TPackagingError& exception) {
        error = QString::fromUtf8(exception.what());
    }
    QVERIFY2(error.contains(message), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestConfigurationWriter)
#include "tst_configurationwriter.moc"
