// Signed releases end to end: the packaging tool makes a key and signs what it
// publishes, nginx on 127.0.0.1 serves it, and the configuration handler with
// the public key in its settings takes the intact release and refuses every
// tampered one, so nothing of it can be installed.
#include "configuration/launcherconfigurationhandler.h"
#include "configuration/launcherconfigurationreader.h"
#include "configuration/launcherfilesystemhelper.h"
#include "configuration/packageconfigurationreader.h"
#include "contentfixture.h"
#include "logcapture.h"
#include "nginxserver.h"
#include "shared/downloadpool.h"
#include "shared/machineidentifier.h"
#include "shared/qnetworkaccessmanagerwrapper.h"
#include "testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace korvane::test;
using korvane::launcher::TLauncherConfigurationHandler;

namespace {

// Paths below the served root, in the layout the packaging tool writes. Each document also has a
// .gz and a .sig beside it, and m_pristine records all of them.
const QString CONFIGURATION = "launcher/hlvmetadata.json";
const QString MANIFEST = "launcher/client/package.json";
const QString HINTS = "launcher/hints.json";
// A rich-text hint with a link, the kind of content that must not be changed on the way.
const QByteArray HINTS_FEED =
    "[{\"title\":\"Patch notes\",\"richText\":\"<a href='https://example.com/notes'>notes</a>\"}]";

// Names the local operating system as the build entries spell it. The one build in the description
// then matches this machine, and the package passes the filter by local architecture and OS.
QString localOs()
{
    switch (shared::TMachineIdentifier::getOperatingSystem()) {
    case 1:
        return "windows";
    case 2:
        return "macos";
    default:
        return "linux";
    }
}

// Returns the whole content, or an empty array when the file cannot be opened. initTestCase relies
// on that empty result to notice a file the packaging tool did not produce.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A document written by hand is served as it is: the compressed copy the
// packaging tool left beside it goes, or the server would send that instead.
bool writeServedFile(const QString& path, const QByteArray& bytes)
{
    QFile::remove(path + ".gz");
    QFile file(path);
    // True only when every byte was written. Truncate lets a shorter tampered copy replace a
    // longer original without leaving its tail behind.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Runs the packaging tool; its standard output, or a null array on failure.
QByteArray packager(const QStringList& arguments)
{
    QProcess process;
    process.start(binaryPath("tools/packager/korvane-packager"), arguments);
    // Allows two minutes. A crash or a nonzero exit counts as failure, and standard error is
    // forwarded as a warning so the tool's reason shows in the test log.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << process.readAllStandardError();
        return QByteArray();
    }
    // Never null on success, even when nothing was printed.
    return process.readAllStandardOutput() + ' ';
}

} // namespace

// Each test starts from the release that init restores and builds a fresh handler trusting the
// keys its row names. It then checks which signals arrive and what is kept on disk. cleanup drops
// the handler before the pool and filesystem helper it was built on.
class TestSignedRelease : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void release_data();
    void release();
    void lowerSerial_isRefusedAfterAHigherOne();
    void hints_areCheckedLikeTheConfiguration_data();
    void hints_areCheckedLikeTheConfiguration();

private:
    // Writes launcher settings naming the served configuration and the trusted keys into a new
    // executable folder, then builds the handler on a fresh download pool. An empty list means no
    // signature checks.
    void createHandler(const QStringList& publicKeys);
    // Loads the configuration and the manifests; false when the configuration was refused.
    bool load();
    // Rewrites the description with the local OS, the architecture and the hints address, then
    // lets the packaging tool turn it into the served configuration. The extra arguments choose
    // the key and the serial.
    bool publishConfiguration(const QStringList& extraArguments);

    // Holds the keys, the package source, the description, the user settings file and the served
    // www tree for the whole run.
    QTemporaryDir m_folder;
    // Becomes HOME, so the launcher's data location ends up inside a temporary folder.
    QTemporaryDir m_home;
    TNginxServer m_nginx;
    QString m_www, m_key, m_otherKey;
    QString m_publicKey, m_otherPublicKey;
    // Bytes of every served file right after publishing, keyed by path below m_www. init writes
    // them back before each test, so one row's tampering never reaches the next.
    QMap<QString, QByteArray> m_pristine;

    // Replaced by each createHandler call. The settings file inside it holds the trusted keys.
    std::unique_ptr<QTemporaryDir> m_pExecutableDir;
    std::shared_ptr<QNetworkAccessManager> m_pManager;
    std::shared_ptr<shared::TDownloadPool> m_pPool;
    std::shared_ptr<korvane::launcher::TLauncherFilesystemHelper> m_pFilesystem;
    std::shared_ptr<QSettings> m_pUserSettings;
    std::unique_ptr<TLauncherConfigurationHandler> m_pHandler;
    // Names of the handler signals received, in order of arrival.
    QStringList m_signals;
};

bool TestSignedRelease::publishConfiguration(const QStringList& extraArguments)
{
    const QString description = m_folder.filePath("description.json");
    // The one build points at the manifest relative to the configuration. The hints field holds
    // the absolute server URL, which is why nginx must already be running.
    const QString text =
        QString(R"({"packages": [{"name": "Client", "directoryname": "Client",
        "builds": [{"os": "%1", "architecture": "%2", "url": "client/package.json"}]}], "hints": "%3"})")
            .arg(localOs(), shared::TMachineIdentifier::getBuildArchitecture() == 1 ? "i386" : "x86_64",
                 m_nginx.url("/" + HINTS).toString());
    // isNull, not isEmpty, tells success, because packager appends a space to its output.
    return writeServedFile(description, text.toUtf8()) &&
        !packager(QStringList{"configuration", description, m_www + "/" + CONFIGURATION} + extraArguments).isNull();
}

void TestSignedRelease::initTestCase()
{
    // QSKIP in initTestCase skips every test function of the class.
    if (!TNginxServer::available()) {
        QSKIP("nginx is not installed (scripts/setup.sh installs it)");
    }
    QVERIFY(m_home.isValid());
    // HOME is redirected and XDG_DATA_HOME cleared before test mode is enabled. AppDataLocation,
    // which init wipes, therefore resolves inside m_home.
    qputenv("HOME", m_home.path().toUtf8());
    qunsetenv("XDG_DATA_HOME");
    QStandardPaths::setTestModeEnabled(true);

    m_www = m_folder.filePath("www");
    // Served from the start: the configuration names the hints by the server's address.
    QDir().mkpath(m_www);
    QVERIFY(m_nginx.start(m_www));
    m_key = m_folder.filePath("keys/release.key");
    m_otherKey = m_folder.filePath("keys/other.key");
    // keygen prints the public key. trimmed removes the space packager appends and any surrounding
    // whitespace.
    m_publicKey = QString::fromLatin1(packager({"keygen", m_key}).trimmed());
    QCOMPARE(m_publicKey.size(), 44);
    m_otherPublicKey = QString::fromLatin1(packager({"keygen", m_otherKey}).trimmed());
    QCOMPARE(m_otherPublicKey.size(), 44);
    // The private key file must not be readable by group or others.
    QCOMPARE(QFile::permissions(m_key) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // A key is never overwritten.
    QVERIFY(packager({"keygen", m_key}).isNull());

    const QString source = m_folder.filePath("source");
    QDir().mkpath(source + "/bin");
    // 50000 bytes of one letter with the owner execute bit set, so that --executable bin/game
    // names an executable file.
    QVERIFY(writeServedFile(source + "/bin/game", QByteArray(50000, 'g')));
    QVERIFY(QFile::setPermissions(source + "/bin/game", QFile::permissions(source + "/bin/game") | QFile::ExeOwner));
    // The signed manifest and its compressed copy land under launcher/client, where MANIFEST and
    // its .gz and .sig are expected.
    QVERIFY(!packager({"publish", source, m_www + "/launcher/client", "--version", "1", "--executable", "bin/game",
                       "--level", "0", "--average", "65536", "--quiet", "--signing-key", m_key})
                 .isNull());
    QVERIFY(publishConfiguration({"--signing-key", m_key}));
    QVERIFY(writeServedFile(m_www + "/" + HINTS, HINTS_FEED));
    // The hints feed is signed on its own, with the same key as the configuration.
    QVERIFY(!packager({"sign", m_www + "/" + HINTS, "--signing-key", m_key}).isNull());
    // All nine files must exist and be non-empty, so every tamper row starts from a complete
    // signed release.
    for (const QString& path : {CONFIGURATION, CONFIGURATION + ".gz", CONFIGURATION + ".sig", MANIFEST,
                                MANIFEST + ".gz", MANIFEST + ".sig", HINTS, HINTS + ".gz", HINTS + ".sig"}) {
        m_pristine.insert(path, readFile(m_www + "/" + path));
        QVERIFY2(!m_pristine.value(path).isEmpty(), qPrintable(path));
    }
}

void TestSignedRelease::init()
{
    // QMap iterates in key order, so each document is written before its .gz. The .gz that
    // writeServedFile deletes for the document is written back right after it, and files a row
    // deleted come back too.
    for (auto it = m_pristine.cbegin(); it != m_pristine.cend(); ++it) {
        QVERIFY(writeServedFile(m_www + "/" + it.key(), it.value()));
    }
    // Clears the application data folder, so nothing a previous handler stored there carries over.
    QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    m_pUserSettings = std::make_shared<QSettings>(m_folder.filePath("user.ini"), QSettings::IniFormat);
    // Clearing the user settings also drops the highest accepted serial that the serial test
    // stores there.
    m_pUserSettings->clear();
    m_signals.clear();
}

void TestSignedRelease::cleanup()
{
    // The handler goes first, before the pool and helper it was given. m_pUserSettings stays until
    // init replaces it.
    m_pHandler.reset();
    m_pPool.reset();
    m_pFilesystem.reset();
}

void TestSignedRelease::createHandler(const QStringList& publicKeys)
{
    // A new folder each time, so files a previous handler wrote below its launcher folder are not
    // seen by the next one.
    m_pExecutableDir = std::make_unique<QTemporaryDir>();
    FixtureSettings settings;
    settings.configurationUrl = m_nginx.url("/" + CONFIGURATION);
    settings.configurationTransportTimeOutMs = 5000;
    settings.publicKeys = publicKeys;
    writeFixtureSettings(m_pExecutableDir->path(), settings);
    m_pFilesystem =
        std::make_shared<korvane::launcher::TLauncherFilesystemHelper>(m_pExecutableDir->filePath("launcher"));
    m_pManager = std::make_shared<QNetworkAccessManager>();
    m_pPool = std::make_shared<shared::TDownloadPool>(
        6, std::make_shared<shared::QNetworkAccessManagerWrapper>(m_pManager), nullptr, true);
    m_pHandler = std::make_unique<TLauncherConfigurationHandler>(m_pPool, m_pFilesystem);
    m_pHandler->setUserSettings(m_pUserSettings);
    TLauncherConfigurationHandler* handler = m_pHandler.get();
    // Each signal appends one word to m_signals. load and the tests compare that list, so both the
    // order and the count of emissions matter.
    connect(handler, &TLauncherConfigurationHandler::mainConfigurationLoaded, this,
            [this]() { m_signals << "loaded"; });
    connect(handler, &TLauncherConfigurationHandler::mainConfigurationDownloadFailed, this,
            [this]() { m_signals << "failed"; });
    connect(handler, &TLauncherConfigurationHandler::packageConfigurationDownloadsFinished, this,
            [this]() { m_signals << "manifests"; });
}

bool TestSignedRelease::load()
{
    m_signals.clear();
    m_pHandler->loadMainConfiguration();
    // Fails when nothing arrives within 10 s, or when the list is anything other than exactly one
    // "loaded", for example "failed".
    if (!QTest::qWaitFor([this]() { return !m_signals.isEmpty(); }, 10000) || m_signals != QStringList{"loaded"}) {
        return false;
    }
    // Manifests are requested only after the configuration was accepted. The result is true once
    // the manifests signal arrives, even when a manifest was refused, as the "manifest changed"
    // row expects.
    m_pHandler->loadPackageConfigurationsOfSameArchitectureAndOS();
    return QTest::qWaitFor([this]() { return m_signals.contains("manifests"); }, 10000);
}

void TestSignedRelease::release_data()
{
    // Whether the handler is given the release public key.
    QTest::addColumn<bool>("checked");
    // Served file → its new content; an empty content deletes the file.
    QTest::addColumn<QVariantMap>("changes");
    QTest::addColumn<bool>("configurationAccepted");
    QTest::addColumn<bool>("manifestAccepted");

    // Renaming the package breaks the configuration's signature, and changing the executable path
    // breaks the manifest's.
    QByteArray changedConfiguration = readFile(m_www + "/" + CONFIGURATION);
    changedConfiguration.replace("\"Client\"", "\"Clienz\"");
    QByteArray changedManifest = readFile(m_www + "/" + MANIFEST);
    changedManifest.replace("bin/game", "bin/gamf");
    // The configuration's own valid signature, reused below against the manifest.
    const QByteArray configurationSignature = readFile(m_www + "/" + CONFIGURATION + ".sig");
    // A changed manifest correctly signed, but by a key the launcher does not trust.
    const QString forged = m_folder.filePath("forged/package.json");
    QDir().mkpath(QFileInfo(forged).absolutePath());
    QVERIFY(writeServedFile(forged, changedManifest));
    QVERIFY(!packager({"sign", forged, "--signing-key", m_otherKey}).isNull());
    const QByteArray forgedSignature = readFile(forged + ".sig");

    QTest::newRow("intact release") << true << QVariantMap() << true << true;
    // A refused configuration means no manifest is fetched, so both columns are false.
    QTest::newRow("configuration changed")
        << true << QVariantMap{{CONFIGURATION, changedConfiguration}} << false << false;
    QTest::newRow("configuration signature missing")
        << true << QVariantMap{{CONFIGURATION + ".sig", QByteArray()}} << false << false;
    QTest::newRow("manifest changed") << true << QVariantMap{{MANIFEST, changedManifest}} << true << false;
    QTest::newRow("manifest signature missing")
        << true << QVariantMap{{MANIFEST + ".sig", QByteArray()}} << true << false;
    QTest::newRow("manifest carries the configuration's signature")
        << true << QVariantMap{{MANIFEST + ".sig", configurationSignature}} << true << false;
    QTest::newRow("manifest changed and signed with another key")
        << true << QVariantMap{{MANIFEST, changedManifest}, {MANIFEST + ".sig", forgedSignature}} << true << false;
    // Without a key nothing is checked, exactly as before signing existed.
    QTest::newRow("unchecked: manifest changed, no signatures")
        << false << QVariantMap{{MANIFEST, changedManifest}, {MANIFEST + ".sig", QByteArray()}} << true << true;
}

void TestSignedRelease::release()
{
    QFETCH(bool, checked);
    QFETCH(QVariantMap, changes);
    QFETCH(bool, configurationAccepted);
    QFETCH(bool, manifestAccepted);

    for (auto change = changes.cbegin(); change != changes.cend(); ++change) {
        const QByteArray content = change.value().toByteArray();
        // Empty content deletes the file. Otherwise writeServedFile also removes the .gz copy, so
        // the server returns the tampered bytes.
        QVERIFY(content.isEmpty() ? QFile::remove(m_www + "/" + change.key())
                                  : writeServedFile(m_www + "/" + change.key(), content));
    }
    // QTest fails a row when an expected message never arrives, so this also proves that the
    // refusal is logged.
    if (checked && !(configurationAccepted && manifestAccepted)) {
        // One critical line names the refused document and the reason, then the
        // ordinary failure of that download follows.
        const QString document = configurationAccepted ? MANIFEST : CONFIGURATION;
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression("^Refusing http://127.0.0.1:\\d+/" + document + " because .+"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("failed"));
    }
    createHandler(checked ? QStringList{m_publicKey} : QStringList());
    QCOMPARE(load(), configurationAccepted);
    // A refused configuration must leave neither a parsed configuration nor a file at its storage
    // path.
    if (!configurationAccepted) {
        QCOMPARE(m_signals, QStringList{"failed"});
        QVERIFY(!m_pHandler->getMainConfiguration());
        QVERIFY(!QFile::exists(m_pFilesystem->getMainConfigurationPath()));
        return;
    }
    const auto& packages = m_pHandler->getMainConfiguration()->packages();
    QCOMPARE(packages.size(), std::size_t(1));
    const korvane::launcher::TPackageConfigurationReader* manifest = packages.front()->matchingPackageConfiguration();
    // A refused manifest leaves the build without one: nothing to install.
    QCOMPARE(manifest != nullptr, manifestAccepted);
    // The filtered list counts the package only when its build has a manifest: 1 or 0 here.
    QCOMPARE(m_pHandler->getMainConfiguration()->packagesFilteredByLocalArchitectureAndOS().size(),
             std::size_t(manifestAccepted ? 1 : 0));
    if (checked && manifestAccepted) {
        // The signatures stay with what is kept on disk.
        QCOMPARE(manifest->packageSignature(), m_pristine.value(MANIFEST + ".sig"));
        QCOMPARE(readFile(m_pFilesystem->getMainConfigurationPath() + ".sig"),
                 m_pristine.value(CONFIGURATION + ".sig"));
        QCOMPARE(readFile(m_pFilesystem->getMainConfigurationPath()), m_pristine.value(CONFIGURATION));
    }
}

// The highest serial lives in m_pUserSettings under a key derived from the configuration URL.
// Every handler built here shares that settings object.
void TestSignedRelease::lowerSerial_isRefusedAfterAHigherOne()
{
    QVERIFY(publishConfiguration({"--signing-key", m_key, "--serial", "41"}));
    createHandler({m_publicKey});
    QVERIFY(load());
    QCOMPARE(m_pUserSettings
                 ->value(TLauncherConfigurationHandler::highestAcceptedSerialKey(m_nginx.url("/" + CONFIGURATION)))
                 .toLongLong(),
             41);

    // An older release, correctly signed, replayed to a later start of the launcher.
    QVERIFY(publishConfiguration({"--signing-key", m_key, "--serial", "40"}));
    m_pHandler.reset();
    // A new handler, as on a later start, still sees 41 through the shared user settings.
    createHandler({m_publicKey});
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("serial 40 is lower than the highest accepted 41"));
    QVERIFY(!load());
    QCOMPARE(m_signals, QStringList{"failed"});

    // The same serial again is fine (a retry, a second start), and so is a newer one
    // signed with the second key of a rotation.
    QVERIFY(publishConfiguration({"--signing-key", m_key, "--serial", "41"}));
    // Reuses the handler that just refused serial 40: a refusal leaves it able to load again.
    QVERIFY(load());
    // No --serial is given here. The check below requires the serial this publish carries to
    // exceed 41.
    QVERIFY(publishConfiguration({"--signing-key", m_otherKey}));
    m_pHandler.reset();
    // Trusting both keys lets the configuration signed with the other key be accepted.
    createHandler({m_publicKey, m_otherPublicKey});
    QVERIFY(load());
    QVERIFY(m_pUserSettings
                ->value(TLauncherConfigurationHandler::highestAcceptedSerialKey(m_nginx.url("/" + CONFIGURATION)))
                .toLongLong() > 41);
}

void TestSignedRelease::hints_areCheckedLikeTheConfiguration_data()
{
    QTest::addColumn<QString>("changedFile");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("shown");
    QByteArray changed = HINTS_FEED;
    changed.replace("https://example.com/notes", "https://elsewhere.example/");
    // An empty changedFile leaves the release intact; an empty content deletes the named file.
    QTest::newRow("intact") << QString() << QByteArray() << true;
    QTest::newRow("link changed") << HINTS << changed << false;
    QTest::newRow("signature missing") << HINTS + ".sig" << QByteArray() << false;
}

// The hints feed is rich text with links shown in the window: with signing on
// it is taken only as the publisher signed it.
void TestSignedRelease::hints_areCheckedLikeTheConfiguration()
{
    QFETCH(QString, changedFile);
    QFETCH(QByteArray, content);
    QFETCH(bool, shown);
    if (!changedFile.isEmpty()) {
        QVERIFY(content.isEmpty() ? QFile::remove(m_www + "/" + changedFile)
                                  : writeServedFile(m_www + "/" + changedFile, content));
    }
    createHandler({m_publicKey});
    QVERIFY(load());
    LogCapture log;
    // Connected only now. m_signals still holds "loaded" and "manifests" from load.
    connect(m_pHandler.get(), &TLauncherConfigurationHandler::hintsAreaDataReceived, this,
            [this]() { m_signals << "hints"; });
    m_pHandler->loadHintAreaData();
    // Waits for either outcome: the hints signal or a refusal in the log.
    QVERIFY(QTest::qWaitFor([&]() { return m_signals.contains("hints") || log.count("Refusing") > 0; }, 10000));
    QCOMPARE(m_signals.contains("hints"), shown);
    // Exactly one refusal line naming the full hints URL when refused, none when shown.
    QCOMPARE(log.count("Refusing " + m_nginx.url("/" + HINTS).toString() + " because"), shown ? 0 : 1);
}

// Runs without a GUI application object. The network replies still need the event loop that
// qWaitFor spins.
QTEST_GUILESS_MAIN(TestSignedRelease)
#include "tst_signedrelease.moc"
