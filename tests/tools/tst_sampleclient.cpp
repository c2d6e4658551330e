/*
 * Tests the built sample client by installing a copy in a temporary package folder, running it as
 * its own process with a throw-away home, and checking the JSON report it produces against the
 * files the test left for it. run() is the shared path: it installs, starts and waits for the
 * client, then accepts the report only if the printed JSON equals the report file written beside
 * the executable. The data-driven test places the executable at two depths. The other two tests
 * cover missing or broken input files and a report path chosen through an environment variable.
 */
#include "configuration/gameclientcontract.h"
#include "testsupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace gameclient = korvane::launcher::gameclient;

using korvane::test::writeFile;

namespace {

// Standard locations of the client inside a throw-away home.
QProcessEnvironment clientEnvironment(const QString& home)
{
    // Everything else comes from the real environment. Only HOME and XDG_DATA_HOME point into the
    // temporary tree, so the identifier file written under home/data is the one the client
    // reports.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    return environment;
}

QString builtClient()
{
    // run() copies this binary into each package. writesReportWhereAsked instead starts it in
    // place.
    return korvane::test::binaryPath(QStringLiteral("tools/sampleclient/KorvaneOnlineClient"));
}

} // namespace

// The sample client started the way the launcher starts a game client: from its
// installed place, detached from any launcher state, in its own folder.
class TestSampleClient : public QObject
{
    Q_OBJECT

private slots:
    void reportsWhatTheLauncherLeftForIt_data();
    void reportsWhatTheLauncherLeftForIt();
    void runsWithoutAnyOfTheFiles();
    void writesReportWhereAsked();

private:
    // Installs the client at package/relativeExecutable, runs it and returns its report.
    QJsonObject run(const QDir& package, const QString& relativeExecutable, const QStringList& arguments,
                    const QString& home);
};

QJsonObject TestSampleClient::run(const QDir& package, const QString& relativeExecutable, const QStringList& arguments,
                                  const QString& home)
{
    const QString client = builtClient();
    const QString installed = package.filePath(relativeExecutable);
    // mkpath creates intermediate folders such as bin/x64. QFile::copy refuses to overwrite, which
    // is why each test uses a fresh QTemporaryDir. The empty object returned on failure makes
    // every later QCOMPARE in the caller fail.
    if (!QDir().mkpath(QFileInfo(installed).absolutePath()) || !QFile::copy(client, installed)) {
        qWarning() << "cannot install" << client << "as" << installed;
        return {};
    }

    QProcess process;
    process.setProcessEnvironment(clientEnvironment(home));
    // The working directory is the executable's own folder. reportsWhatTheLauncherLeftForIt checks
    // that the client reports exactly this path.
    process.setWorkingDirectory(QFileInfo(installed).absolutePath());
    process.start(installed, arguments);
    // A timeout and a non-zero exit code both count as failure, so a client that crashes on bad
    // input fails the test here.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        qWarning() << "client failed" << process.errorString() << process.readAllStandardError();
        return {};
    }
    const QJsonDocument printed = QJsonDocument::fromJson(process.readAllStandardOutput());
    QFile reportFile(QFileInfo(installed).absolutePath() + QStringLiteral("/sampleclient-report.json"));
    // The file must exist and match stdout as JSON, not byte for byte. This checks both of the
    // client's outputs at once.
    if (!reportFile.open(QIODevice::ReadOnly) || QJsonDocument::fromJson(reportFile.readAll()) != printed) {
        qWarning() << "report file missing or differing from what was printed";
        return {};
    }
    return printed.object();
}

void TestSampleClient::reportsWhatTheLauncherLeftForIt_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<bool>("upToDate");
    // In both rows packageDirectory stays the package root, while the expected working directory
    // follows the executable. For example, the second row expects packages/game/bin/x64.
    QTest::newRow("next to its data folder, updated in this run") << "KorvaneOnlineClient" << true;
    QTest::newRow("below the package folder") << "bin/x64/KorvaneOnlineClient" << false;
}

void TestSampleClient::reportsWhatTheLauncherLeftForIt()
{
    QFETCH(QString, executable);
    QFETCH(bool, upToDate);
    QTemporaryDir root;
    const QDir package(root.filePath(QStringLiteral("packages/game")));
    const QString home = root.filePath(QStringLiteral("home"));
    // "Extra" is not part of the key. It checks that the client passes the whole file content
    // through under accountGroup.content.
    writeFile(gameclient::accountGroupCopyPath(package), R"({"Key": "beta-eu", "Extra": true})");
    writeFile(gameclient::clientSettingsFilePath(package), R"({"GraphicsAPI": 2})");
    writeFile(home + QStringLiteral("/data") + gameclient::SHARED_IDENTIFIER_RELATIVE_PATH,
              R"({"DeviceIdentifier": "6f1c2a52-3b7e-4f0e-9a51-0c2d9f3e8b11"})");

    // "--name=with space" must reach the client as one element, because the whole array is
    // compared below.
    const QStringList manifestParameters{QStringLiteral("-screen-fullscreen"), QStringLiteral("1"),
                                         QStringLiteral("--name=with space")};
    const QStringList arguments = gameclient::clientStartArguments(manifestParameters, upToDate);
    const QJsonObject report = run(package, executable, arguments, home);

    // The expected value is what clientStartArguments produced, not the manifest list. Whatever
    // that function adds for upToDate is therefore covered.
    QCOMPARE(report.value("arguments").toArray(), QJsonArray::fromStringList(arguments));
    QCOMPARE(report.value("packageIsUpToDate").toBool(), upToDate);
    QCOMPARE(report.value("workingDirectory").toString(), QFileInfo(package.filePath(executable)).absolutePath());
    QCOMPARE(report.value("packageDirectory").toString(), package.absolutePath());
    QCOMPARE(report.value("accountGroupKey").toString(), QStringLiteral("beta-eu"));
    QCOMPARE(report.value("accountGroup").toObject().value("content").toObject().value("Extra"), QJsonValue(true));
    QCOMPARE(report.value("deviceIdentifier").toString(), QStringLiteral("6f1c2a52-3b7e-4f0e-9a51-0c2d9f3e8b11"));
    QCOMPARE(report.value("graphicsApi").toInt(), 2);
}

void TestSampleClient::runsWithoutAnyOfTheFiles()
{
    QTemporaryDir root;
    const QDir package(root.filePath(QStringLiteral("packages/bare")));
    const QString home = root.filePath(QStringLiteral("home"));
    // The settings file is unparsable and the other two files are absent. The client must still
    // exit 0, because run() requires it. It reports the account group as not present, leaves out
    // both keys, and records an error under settings.
    writeFile(gameclient::clientSettingsFilePath(package), "not json");
    const QJsonObject report = run(package, QStringLiteral("KorvaneOnlineClient"), {}, home);

    QCOMPARE(report.value("arguments").toArray(), QJsonArray());
    QCOMPARE(report.value("accountGroup").toObject().value("present"), QJsonValue(false));
    QVERIFY(!report.contains("accountGroupKey"));
    QVERIFY(!report.contains("deviceIdentifier"));
    QVERIFY(report.value("settings").toObject().contains("error"));
}

void TestSampleClient::writesReportWhereAsked()
{
    QTemporaryDir root;
    const QString reportPath = root.filePath(QStringLiteral("elsewhere/report.json"));
    QVERIFY(QDir().mkpath(QFileInfo(reportPath).absolutePath()));
    QProcess process;
    QProcessEnvironment environment = clientEnvironment(root.filePath(QStringLiteral("home")));
    // Only this variable redirects the report, here into a folder outside the client's own. The
    // test creates that folder first. Only finishing is required; the exit code is not checked.
    environment.insert(QStringLiteral("KORVANE_SAMPLECLIENT_REPORT"), reportPath);
    process.setProcessEnvironment(environment);
    process.start(builtClient(), {QStringLiteral("--x")});
    QVERIFY(process.waitForFinished(30000));
    QFile report(reportPath);
    QVERIFY(report.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(report.readAll()).object().value("arguments").toArray(),
             QJsonArray{QStringLiteral("--x")});
}

QTEST_GUILESS_MAIN(TestSampleClient)
#include "tst_sampleclient.moc"
