// Signed releases through the shipped command line, against what a server that
// controls the content but not the publisher's key can try: replay an older
// configuration after a restart, serve an older or another package's signed
// manifest, stay frozen on one release, and settings that would switch the
// check off. Each command runs in its own process with one throw-away home, as
// a player's launcher starts again and again.
#include "contentfixture.h"
#include "localmachine.h"
#include "nginxserver.h"
#include "programrun.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace korvane::test;

namespace {

bool setModificationTime(const QString& path, const QDateTime& time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

const QString CONFIGURATION = "launcher/hlvmetadata.json";
const QString MANIFEST = "launcher/client/package.json";
const QString VERSION_FILE = "data/version.txt";

} // namespace

class TestSignedCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void olderConfiguration_isRefusedAfterARestart();
    void substitutedManifest_isRefusedBeforeItIsRead_data();
    void substitutedManifest_isRefusedBeforeItIsRead();
    void expiry_data();
    void expiry();
    void keys_data();
    void keys();

private:
    bool publishClient(const QString& name, const QString& version, const QString& output);
    bool publishConfiguration(const QStringList& extraArguments, const QString& key);
    void writeSettings(const QString& signingSection);
    TRun cli(const QString& command, const QString& program = "tools/cli/korvane-launcher-cli");
    QString installedVersion() const;

    QTemporaryDir m_folder;
    QTemporaryDir m_home;
    TNginxServer m_nginx;
    QString m_www, m_key, m_publicKey, m_builtInKey, m_root, m_settings;
    QByteArray m_manifestV1, m_signatureV1, m_otherManifest, m_otherSignature, m_manifestV2, m_signatureV2;
};

bool TestSignedCli::publishClient(const QString& name, const QString& version, const QString& output)
{
    const QString source = m_folder.filePath("source-" + name + version);
    writeFile(source + "/bin/game", QByteArray(30000, 'g') + name.toUtf8());
    QFile::setPermissions(source + "/bin/game", QFile::permissions(source + "/bin/game") | QFile::ExeOwner);
    writeFile(source + "/" + VERSION_FILE, (name + " " + version).toUtf8());
    return packager({"publish", source, output, "--version", version, "--executable", "bin/game", "--level", "0",
                     "--average", "65536", "--quiet", "--signing-key", m_key});
}

bool TestSignedCli::publishConfiguration(const QStringList& extraArguments, const QString& key)
{
    const QString description = m_folder.filePath("description.json");
    writeFile(description,
              QJsonDocument(
                  QJsonObject{{"packages",
                               QJsonArray{QJsonObject{{"name", "Client"},
                                                      {"directoryname", "Client"},
                                                      {"installautomatically", true},
                                                      {"builds",
                                                       QJsonArray{QJsonObject{{"os", localOperatingSystemName()},
                                                                              {"architecture", localArchitectureName()},
                                                                              {"url", "client/package.json"}}}}}}}})
                  .toJson());
    return packager(QStringList{"configuration", description, m_www + "/" + CONFIGURATION, "--signing-key", key} +
                    extraArguments);
}

void TestSignedCli::writeSettings(const QString& signingSection)
{
    FixtureSettings settings;
    settings.configurationUrl = m_nginx.url("/" + CONFIGURATION);
    settings.configurationTransportTimeOutMs = 5000;
    const QString folder = m_folder.filePath("settings");
    writeFixtureSettings(folder, settings);
    QFile file(folder + "/launchersettings.ini");
    QVERIFY(file.open(QIODevice::Append));
    file.write(signingSection.toUtf8());
    m_settings = folder + "/launchersettings.ini";
}

TRun TestSignedCli::cli(const QString& command, const QString& program)
{
    return run(program, {command, "--root", m_root, "--settings", m_settings});
}

QString TestSignedCli::installedVersion() const
{
    return QString::fromUtf8(readFile(m_root + "/packages/Client.app/" + VERSION_FILE));
}

void TestSignedCli::initTestCase()
{
    if (!TNginxServer::available()) {
        QSKIP("nginx is not installed (scripts/setup.sh installs it)");
    }
    // The highest accepted serial lives in the player's settings: one home for
    // every run of this suite, as for one player.
    qputenv("HOME", m_home.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    m_www = m_folder.filePath("www");
    // keygen prints the public half, as the settings take it.
    m_key = m_folder.filePath("keys/release.key");
    const TRun keygen = run("tools/packager/korvane-packager", {"keygen", m_key});
    QCOMPARE(keygen.exitCode, 0);
    m_publicKey = keygen.output.trimmed();
    QCOMPARE(m_publicKey.size(), 44);
    m_builtInKey = sourcePath("tests/endtoend/data/builtin-release.key");

    // Version 1 and another package, each signed, kept aside; then version 2 in
    // the folder the configuration names.
    QVERIFY(publishClient("Client", "1", m_www + "/launcher/client"));
    m_manifestV1 = readFile(m_www + "/" + MANIFEST);
    m_signatureV1 = readFile(m_www + "/" + MANIFEST + ".sig");
    QVERIFY(publishClient("Other", "7", m_www + "/launcher/other"));
    m_otherManifest = readFile(m_www + "/launcher/other/package.json");
    m_otherSignature = readFile(m_www + "/launcher/other/package.json.sig");
    QVERIFY(publishClient("Client", "2", m_www + "/launcher/client"));
    m_manifestV2 = readFile(m_www + "/" + MANIFEST);
    m_signatureV2 = readFile(m_www + "/" + MANIFEST + ".sig");
    QVERIFY(!m_signatureV1.isEmpty() && !m_otherSignature.isEmpty() && m_manifestV1 != m_manifestV2);
    QVERIFY(m_nginx.start(m_www));
}

void TestSignedCli::init()
{
    writeFile(m_www + "/" + MANIFEST, m_manifestV2);
    writeFile(m_www + "/" + MANIFEST + ".sig", m_signatureV2);
    m_root = m_folder.filePath(QString("root-%1").arg(QTest::currentTestFunction()) +
                               (QTest::currentDataTag() ? QString("-") + QTest::currentDataTag() : QString()));
    QDir(m_root).removeRecursively();
    writeSettings("[SIGNING]\npublicKeys=" + m_publicKey + "\n");
}

void TestSignedCli::olderConfiguration_isRefusedAfterARestart()
{
    QVERIFY(publishConfiguration({"--serial", "41"}, m_key));
    TRun result = cli("install");
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    QCOMPARE(installedVersion(), QString("Client 2"));

    // The server replays an older release, correctly signed, to the next start.
    QVERIFY(publishConfiguration({"--serial", "40"}, m_key));
    result = cli("update");
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.errors.contains("serial 40 is lower than the highest accepted 41"), qPrintable(result.errors));
    QCOMPARE(installedVersion(), QString("Client 2"));

    // The same serial again (a retry, another start) is taken.
    QVERIFY(publishConfiguration({"--serial", "41"}, m_key));
    result = cli("status");
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
}

void TestSignedCli::substitutedManifest_isRefusedBeforeItIsRead_data()
{
    QTest::addColumn<QByteArray>("manifest");
    QTest::addColumn<QByteArray>("signature");
    QTest::newRow("older manifest of the same package") << m_manifestV1 << m_signatureV1;
    QTest::newRow("another package's manifest") << m_otherManifest << m_otherSignature;
}

// Each substitute is correctly signed with the publisher's key: only the digest
// the configuration pins tells it apart.
void TestSignedCli::substitutedManifest_isRefusedBeforeItIsRead()
{
    QFETCH(QByteArray, manifest);
    QFETCH(QByteArray, signature);
    QVERIFY(publishConfiguration({}, m_key));
    TRun result = cli("install");
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    QCOMPARE(installedVersion(), QString("Client 2"));

    // The server sends the substitute as it is: no compressed copy of the
    // published manifest goes out in its place.
    QFile::remove(m_www + "/" + MANIFEST + ".gz");
    QVERIFY(!QFile::exists(m_www + "/" + MANIFEST + ".gz"));
    writeFile(m_www + "/" + MANIFEST, manifest);
    writeFile(m_www + "/" + MANIFEST + ".sig", signature);
    // nginx's validator is the file's time in seconds and its size: a substitute
    // of the same size written within the same second would be answered with a
    // 304, and the launcher would rightly keep the pinned copy it holds. A real
    // substitution is told apart by its validator, so this one gets a time of
    // its own.
    QVERIFY(setModificationTime(m_www + "/" + MANIFEST, QDateTime::currentDateTime().addSecs(60)));
    result = cli("update");
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.errors.contains("is not the one the configuration pins"), qPrintable(result.errors));
    QCOMPARE(installedVersion(), QString("Client 2"));
    QVERIFY(!QFile::exists(m_root + "/packages/Other.app"));

    // A configuration without pins is refused too where signatures are checked:
    // without them any manifest signed with the key would do.
    writeFile(m_www + "/" + MANIFEST, m_manifestV2);
    writeFile(m_www + "/" + MANIFEST + ".sig", m_signatureV2);
    QJsonObject document = QJsonDocument::fromJson(readFile(m_www + "/" + CONFIGURATION)).object();
    QJsonArray packages = document.value("packages").toArray();
    QJsonObject client = packages.at(0).toObject();
    QJsonArray builds = client.value("builds").toArray();
    QJsonObject build = builds.at(0).toObject();
    QVERIFY(build.contains("sha256"));
    build.remove("sha256");
    builds.replace(0, build);
    client.insert("builds", builds);
    packages.replace(0, client);
    document.insert("packages", packages);
    writeFile(m_www + "/" + CONFIGURATION, QJsonDocument(document).toJson());
    QVERIFY(packager({"sign", m_www + "/" + CONFIGURATION, "--signing-key", m_key}));
    result = cli("update");
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.errors.contains("pins no SHA-256"), qPrintable(result.errors));
}

void TestSignedCli::expiry_data()
{
    QTest::addColumn<qint64>("expiresInSeconds");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("a day left: taken with a warning") << qint64(86400) << true << 0 << "expires on";
    QTest::newRow("expired: refused") << qint64(-60) << true << 1 << "expired on";
    QTest::newRow("expired, signatures not checked") << qint64(-60) << false << 0 << "";
}

// A server frozen on one release (an attacker's, or a stale mirror) cannot keep
// a launcher that checks signatures from learning of a newer one for ever.
void TestSignedCli::expiry()
{
    QFETCH(qint64, expiresInSeconds);
    QFETCH(bool, checked);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QVERIFY(publishConfiguration({"--expires-in", "30"}, m_key));
    QJsonObject document = QJsonDocument::fromJson(readFile(m_www + "/" + CONFIGURATION)).object();
    QVERIFY(document.value("expires").toInteger() > QDateTime::currentSecsSinceEpoch() + 29 * 86400);
    document.insert("expires", QDateTime::currentSecsSinceEpoch() + expiresInSeconds);
    writeFile(m_www + "/" + CONFIGURATION, QJsonDocument(document).toJson());
    QVERIFY(packager({"sign", m_www + "/" + CONFIGURATION, "--signing-key", m_key}));
    if (!checked) {
        writeSettings(QString());
    }
    const TRun result = cli("status");
    QVERIFY2(result.exitCode == exitCode, qPrintable(result.errors));
    QVERIFY2(result.errors.contains(message), qPrintable(result.errors));
}

void TestSignedCli::keys_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("signingSection");
    QTest::addColumn<bool>("signedWithBuiltInKey");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    const QString cliProgram = "tools/cli/korvane-launcher-cli";
    const QString builtIn = "tests/korvane-launcher-cli-builtinkey";
    QTest::newRow("separators only: everything refused") << cliProgram << "[SIGNING]\npublicKeys=,\n"
                                                         << false << 1 << "no usable public key";
    QTest::newRow("separators and blanks: everything refused") << cliProgram << "[SIGNING]\npublicKeys= , ,\n"
                                                               << false << 1 << "no usable public key";
    QTest::newRow("built-in key, settings without keys: its release taken") << builtIn << "" << true << 0 << "";
    QTest::newRow("built-in key, settings without keys: another key refused")
        << builtIn << "" << false << 1 << "does not match any trusted public key";
    QTest::newRow("built-in key, settings switching signing off: still refused")
        << builtIn << "[SIGNING]\npublicKeys=\n"
        << false << 1 << "does not match any trusted public key";
}

void TestSignedCli::keys()
{
    QFETCH(QString, program);
    QFETCH(QString, signingSection);
    QFETCH(bool, signedWithBuiltInKey);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    writeSettings(signingSection);
    QVERIFY(publishConfiguration({}, signedWithBuiltInKey ? m_builtInKey : m_key));
    if (signedWithBuiltInKey) {
        // The manifest too, as the publisher holding that key would have signed it.
        QVERIFY(packager({"sign", m_www + "/" + MANIFEST, "--signing-key", m_builtInKey}));
    }
    const TRun result = cli("status", program);
    QVERIFY2(result.exitCode == exitCode, qPrintable(result.errors));
    QVERIFY2(result.errors.contains(message), qPrintable(result.errors));
}

QTEST_GUILESS_MAIN(TestSignedCli)
#include "tst_signedcli.moc"
