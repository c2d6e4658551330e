// The headless command line installing from two nginx mirrors that the
// configuration document names, while the first one fails in various ways,
// and from several configuration URLs of which the first fails.
#include "localmachine.h"
#include "nginxserver.h"
#include "packagepublisher.h"
#include "programrun.h"
#include "testsupport.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace korvane::test;

namespace {

// Installs a package of a little over 4 MB from nginx mirrors while the first mirror fails, and
// checks nginx's request logs to see which mirror served each chunk. initTestCase builds and
// publishes the package once, recording each chunk's URI and size in m_chunks. For each test, init
// gives a fresh root. startConfiguration then packages a configuration naming the mirrors in
// order, serves it from a server of its own and writes the settings file; it must run before any
// command-line run. The command line runs either through install() or as a QProcess that
// startAndCatchHalfWay catches mid-download, so the test can stop servers while it is running.
// EFault selects how the first mirror goes wrong.
enum class EFault
{
    StoppedHalfWay,
    CorruptChunks,
    MissingChunks
};

// Splits the bytes into 4096-byte blocks: even blocks are seeded random bytes and odd blocks are
// all 'a'. For example, byte 5000 is in block 1 and is 'a'. The same seed always gives the same
// bytes.
QByteArray mixedBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        bytes[i] = (i / 4096) % 2 == 0 ? static_cast<char>(generator.generate()) : 'a';
    }
    return bytes;
}

// Relative paths of the files below root, sorted.
QStringList filesBelow(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(QDir(root).relativeFilePath(it.next()));
    }
    files.sort();
    return files;
}

void copyTree(const QString& from, const QString& to)
{
    for (const QString& path : filesBelow(from)) {
        QDir().mkpath(QFileInfo(to + "/" + path).absolutePath());
        // Copy failures are not checked. QFile::copy does not overwrite a file that already
        // exists.
        QFile::copy(from + "/" + path, to + "/" + path);
    }
}

// Only files present in expected are compared, so extra files in installed go unnoticed. Stops at
// the first difference.
bool sameFiles(const QString& expected, const QString& installed)
{
    for (const QString& path : filesBelow(expected)) {
        if (readFile(expected + "/" + path) != readFile(installed + "/" + path)) {
            qWarning() << "content differs:" << path;
            return false;
        }
    }
    return true;
}

// A chunk counts as served whole only if the status was 200 and the body had the chunk's full
// size. A transfer cut off when a server stopped does not count. The URI is compared again so that
// only exact matches count.
bool servedWhole(const TNginxServer& server, const QString& uri, qint64 size)
{
    for (const TNginxServer::TLoggedRequest& request : server.requests(uri)) {
        if (request.uri == uri && request.status == 200 && request.bodyBytes == size) {
            return true;
        }
    }
    return false;
}

// A status of 0 accepts any status.
bool asked(const TNginxServer& server, const QString& uri, int status = 0)
{
    for (const TNginxServer::TLoggedRequest& request : server.requests(uri)) {
        if (request.uri == uri && (status == 0 || request.status == status)) {
            return true;
        }
    }
    return false;
}

} // namespace

// Needed so that addColumn and QFETCH can carry EFault.
Q_DECLARE_METATYPE(EFault)

class TestMirrors : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void firstMirrorFails_secondServesTheRest_data();
    void firstMirrorFails_secondServesTheRest();
    void everyMirrorDown_failsClearly_data();
    void everyMirrorDown_failsClearly();
    void configurationUrls_triedInOrder_data();
    void configurationUrls_triedInOrder();

private:
    // Serves the configuration (naming the mirrors in this order) from a
    // server of its own, which holds nothing else.
    bool startConfiguration(const QStringList& mirrors);
    void writeSettings(const QString& configurationUrls);
    // The arguments are taken by value so root and settings can be appended without touching the
    // caller's list.
    TRun install(QStringList arguments);
    // Starts an install and returns once it is between 5 % and 50 %
    // downloaded (the speed limit makes it take seconds).
    bool startAndCatchHalfWay(QProcess& cli);
    // Big.app sits under packages, matching packages=packages in the settings.
    QString installed() const { return m_root->path() + "/packages/Big.app"; }

    QTemporaryDir m_folder;
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_source, m_content, m_settings;
    // The chunks' URIs on the mirrors with their sizes.
    QList<QPair<QString, qint64>> m_chunks;
    // Replaced by each startConfiguration call and kept here so the server outlives that call.
    std::unique_ptr<TNginxServer> m_configurationServer;
};

void TestMirrors::initTestCase()
{
    if (!TNginxServer::available()) {
        QSKIP("nginx is not installed (scripts/setup.sh installs it)");
    }
    m_source = m_folder.path() + "/source";
    m_content = m_folder.path() + "/content";
    m_settings = m_folder.path() + "/settings/launchersettings.ini";
    // The three files total 64 KB + 3 MB + 1 MB, about 4.26 MB. The game binary is also made
    // executable.
    writeFile(m_source + "/bin/game", mixedBytes(64 * 1024, 1));
    QFile::setPermissions(m_source + "/bin/game", QFile::permissions(m_source + "/bin/game") | QFile::ExeOwner);
    writeFile(m_source + "/data/one.pak", mixedBytes(3 * 1024 * 1024, 2));
    writeFile(m_source + "/data/two.pak", mixedBytes(1024 * 1024, 3));
    korvane::packaging::TPublishOptions options;
    options.sourceDirectory = m_source;
    options.outputDirectory = m_content + "/big";
    options.version = "1";
    options.executable = "bin/game";
    // With no compression and an average of 64 KB, about 4,259,840 / 65,536 ≈ 65 chunks result.
    // That comfortably passes the check for more than 30 below.
    options.compressionLevel = 0;
    options.chunkAverage = 64 * 1024;
    korvane::packaging::TPackagePublisher(options).publish();
    // Chunk URIs are relative to a mirror's root, such as "/big/chunks/…", because the mirrors
    // serve the content folder.
    for (const QString& path : filesBelow(m_content + "/big/chunks")) {
        m_chunks.append({"/big/chunks/" + path, QFileInfo(m_content + "/big/chunks/" + path).size()});
    }
    QVERIFY(m_chunks.size() > 30);
}

void TestMirrors::init()
{
    m_root = std::make_unique<QTemporaryDir>();
}

bool TestMirrors::startConfiguration(const QStringList& mirrors)
{
    const QString folder = m_root->path() + "/configuration";
    const QString description = m_root->path() + "/description.json";
    writeFile(description,
              QJsonDocument(
                  QJsonObject{{"packages",
                               QJsonArray{QJsonObject{{"name", "Big"},
                                                      {"directoryname", "Big"},
                                                      {"installautomatically", true},
                                                      {"builds",
                                                       QJsonArray{QJsonObject{{"os", localOperatingSystemName()},
                                                                              {"architecture", localArchitectureName()},
                                                                              {"url", "big/package.json"}}}}}}}})
                  .toJson());
    // The mirrors are passed to the packager in the given order. The tests rely on that order to
    // make the first one fail.
    QStringList arguments{"configuration", description, folder + "/hlvmetadata.json"};
    for (const QString& mirror : mirrors) {
        arguments << "--mirror" << mirror;
    }
    // Served beside the real configuration so that configurationUrls_triedInOrder can point at
    // something that is not a configuration.
    writeFile(folder + "/broken.json", "this is no configuration");
    m_configurationServer = std::make_unique<TNginxServer>();
    // Fails if the packager fails or the server cannot start; the settings are left unwritten
    // then.
    if (!packager(arguments) || !m_configurationServer->start(folder)) {
        return false;
    }
    writeSettings(m_configurationServer->url("/hlvmetadata.json").toString());
    return true;
}

void TestMirrors::writeSettings(const QString& configurationUrls)
{
    // No retries: a transfer that fails on every mirror fails the run, so
    // nothing but the move to the next mirror can save it.
    writeFile(m_settings,
              QStringLiteral("[URLS]\nlauncherConfiguration=%1\n"
                             "[DIRECTORIES]\npackages=packages\nsettingsTarget=Client_Data/Settings\n"
                             "[FILES]\npackageFile=package.json\npartialPackageFile=partial-package.json\n"
                             "assetFile=assets.json\naccountGroupFile=accountgroup.json\n"
                             "[OPTIONS]\nmaxConcurrentDownloads=4\nskipVerification=true\nfastScan=true\n"
                             "ipV4Mode=false\nretries=0\nconfigurationTransportTimeOut=5000\n"
                             "chunkTransportTimeOut=5000\n")
                  .arg(configurationUrls)
                  .toUtf8());
}

TRun TestMirrors::install(QStringList arguments)
{
    arguments << "--root" << m_root->path() << "--settings" << m_settings;
    return run("tools/cli/korvane-launcher-cli", arguments);
}

bool TestMirrors::startAndCatchHalfWay(QProcess& cli)
{
    // The rate limit of 1M slows the roughly 4 MB download down, and the 20 progress interval
    // gives frequent progress lines to catch.
    cli.start(binaryPath("tools/cli/korvane-launcher-cli"),
              {"install", "--root", m_root->path(), "--settings", m_settings, "--progress-interval", "20",
               "--limit-rate", "1M"});
    if (!cli.waitForStarted()) {
        return false;
    }
    // Progress is read from standard error, while standard output keeps only the final status
    // line.
    cli.setReadChannel(QProcess::StandardError);
    const QRegularExpression downloading("Big: downloading +(\\d+)%");
    QString seen;
    // The loop ends when the process exits or nothing arrives for 10 s.
    while (cli.state() == QProcess::Running && cli.waitForReadyRead(10000)) {
        seen += QString::fromLocal8Bit(cli.readAllStandardError());
        // Everything received so far is split again on each read. The "%" in the pattern keeps a
        // partly received number, such as the "1" of "12%", from matching.
        const QStringList lines = seen.split('\n');
        for (const QString& line : lines) {
            const QRegularExpressionMatch match = downloading.match(line);
            // Accepts percentages from 5 to 50 inclusive. For example, "Big: downloading  17%"
            // returns true.
            if (match.hasMatch() && match.captured(1).toInt() >= 5 && match.captured(1).toInt() <= 50) {
                return true;
            }
        }
    }
    return false;
}

void TestMirrors::firstMirrorFails_secondServesTheRest_data()
{
    QTest::addColumn<EFault>("fault");
    QTest::newRow("first stopped half-way") << EFault::StoppedHalfWay;
    QTest::newRow("first serves wrong bytes for half the chunks") << EFault::CorruptChunks;
    QTest::newRow("first lacks a third of the chunks") << EFault::MissingChunks;
}

void TestMirrors::firstMirrorFails_secondServesTheRest()
{
    QFETCH(EFault, fault);
    const QString firstRoot = m_root->path() + "/first";
    copyTree(m_content, firstRoot);
    QList<int> damaged;
    for (int i = 0; i < m_chunks.size(); ++i) {
        const QString path = firstRoot + m_chunks[i].first;
        // Inverting every byte keeps each even-numbered chunk's size but makes its content wrong.
        // Removing every third chunk makes those requests answer 404; with 65 chunks that is
        // indices 0, 3, …, 63, which is 22 chunks.
        if (fault == EFault::CorruptChunks && i % 2 == 0) {
            QByteArray bytes = readFile(path);
            for (char& byte : bytes) {
                byte = static_cast<char>(~byte);
            }
            writeFile(path, bytes);
            damaged.append(i);
        } else if (fault == EFault::MissingChunks && i % 3 == 0) {
            QVERIFY(QFile::remove(path));
            damaged.append(i);
        }
    }
    TNginxServer first, second;
    QVERIFY(first.start(firstRoot));
    QVERIFY(second.start(m_content));
    const QString firstUrl = first.url("/").toString();
    // The damaged server is listed first, so it is tried first.
    QVERIFY(startConfiguration({firstUrl, second.url("/").toString()}));

    TRun result;
    if (fault == EFault::StoppedHalfWay) {
        QProcess cli;
        QVERIFY(startAndCatchHalfWay(cli));
        // The first mirror is stopped while the download is running and the second keeps serving.
        first.stop();
        QVERIFY(cli.waitForFinished(120000));
        // A crash is recorded as exit code -1 so that it cannot pass as success.
        result.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
        result.output = QString::fromLocal8Bit(cli.readAllStandardOutput());
        result.errors = QString::fromLocal8Bit(cli.readAllStandardError());
    } else {
        result = install({"install"});
    }
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    QCOMPARE(result.output, QStringLiteral("Big: UpToDate\n"));
    QVERIFY(sameFiles(m_source, installed()));
    // Nothing came from the configuration's own server but the configuration.
    for (const TNginxServer::TLoggedRequest& request : m_configurationServer->requests()) {
        QCOMPARE(request.uri, QStringLiteral("/hlvmetadata.json"));
    }

    int servedByFirst = 0;
    for (int i = 0; i < m_chunks.size(); ++i) {
        const auto& [uri, size] = m_chunks[i];
        // Every chunk must have come whole from one of the two mirrors, and every damaged chunk
        // must have come whole from the second. A corrupted chunk still has its full size, so it
        // can count as served by the first.
        const bool fromFirst = servedWhole(first, uri, size);
        servedByFirst += fromFirst ? 1 : 0;
        QVERIFY2(fromFirst || servedWhole(second, uri, size), qPrintable(uri));
        if (damaged.contains(i)) {
            QVERIFY2(servedWhole(second, uri, size), qPrintable(uri));
        }
    }
    // The fault was met: the first mirror was asked for what it could not serve.
    switch (fault) {
    case EFault::StoppedHalfWay:
        // Some chunks, but not all, came from the first mirror before it stopped.
        QVERIFY(servedByFirst > 0);
        QVERIFY(servedByFirst < m_chunks.size());
        // Set aside once for the rest of the run, however many transfers it refused.
        QCOMPARE(result.errors.count(
                     QRegularExpression("Setting the mirror " + QRegularExpression::escape(firstUrl) + " aside")),
                 1);
        break;
    case EFault::CorruptChunks:
        // At least one damaged chunk was requested from the first mirror.
        QVERIFY(std::any_of(damaged.begin(), damaged.end(), [&](int i) { return asked(first, m_chunks[i].first); }));
        break;
    case EFault::MissingChunks:
        QVERIFY(
            std::any_of(damaged.begin(), damaged.end(), [&](int i) { return asked(first, m_chunks[i].first, 404); }));
        break;
    }
}

void TestMirrors::everyMirrorDown_failsClearly_data()
{
    QTest::addColumn<bool>("halfWay");
    QTest::newRow("down from the start") << false;
    QTest::newRow("both stopped half-way") << true;
}

void TestMirrors::everyMirrorDown_failsClearly()
{
    QFETCH(bool, halfWay);
    TNginxServer first, second;
    // Both servers serve intact content. The only fault in this test is stopping them.
    QVERIFY(first.start(m_content));
    QVERIFY(second.start(m_content));
    QVERIFY(startConfiguration({first.url("/").toString(), second.url("/").toString()}));
    TRun result;
    if (halfWay) {
        QProcess cli;
        QVERIFY(startAndCatchHalfWay(cli));
        first.stop();
        second.stop();
        // Ends by itself, well within what run() would wait.
        QVERIFY(cli.waitForFinished(120000));
        result.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
        result.output = QString::fromLocal8Bit(cli.readAllStandardOutput());
        result.errors = QString::fromLocal8Bit(cli.readAllStandardError());
        // The run reports the partial installation instead of hanging or claiming success.
        QCOMPARE(result.output, QStringLiteral("Big: PartiallyInstalled (download failed)\n"));
    } else {
        first.stop();
        second.stop();
        result = install({"install"});
        // With every mirror down from the start, the error names the package manifest that could
        // not be fetched.
        QVERIFY2(result.errors.contains("big/package.json"), qPrintable(result.errors));
    }
    QCOMPARE(result.exitCode, 1);
}

void TestMirrors::configurationUrls_triedInOrder_data()
{
    QTest::addColumn<QString>("first");
    // Rows separate the configuration URLs with a comma and space or with a single space.
    QTest::addColumn<QString>("separator");
    QTest::newRow("first server down") << "down"
                                       << ", ";
    QTest::newRow("first serves no configuration") << "broken"
                                                   << " ";
}

void TestMirrors::configurationUrls_triedInOrder()
{
    QFETCH(QString, first);
    QFETCH(QString, separator);
    TNginxServer mirror, down;
    QVERIFY(mirror.start(m_content));
    // Starting a server and stopping it again yields a URL that nothing answers any more.
    QVERIFY(down.start(m_content));
    const QString downUrl = down.url("/hlvmetadata.json").toString();
    down.stop();
    QVERIFY(startConfiguration({mirror.url("/").toString()}));
    // The "broken" row uses broken.json, which the server delivers but which is no configuration.
    const QString firstUrl = first == "down" ? downUrl : m_configurationServer->url("/broken.json").toString();
    writeSettings(firstUrl + separator + m_configurationServer->url("/hlvmetadata.json").toString());
    // status needs the configuration but downloads nothing, so it is enough to show the second URL
    // was used.
    const TRun result = install({"status"});
    QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    QCOMPARE(result.output, QStringLiteral("Big: NotInstalled\n"));
    QVERIFY(result.errors.contains("Trying the next configuration URL"));
}

QTEST_GUILESS_MAIN(TestMirrors)
#include "tst_mirrors.moc"
