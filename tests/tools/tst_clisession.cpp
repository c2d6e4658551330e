// The command line's session in this process, with the file-system helper
// swapped for one on which single operations fail (as root, nothing on disk can
// make the shipped program fail so): a run that could not write its files tells
// a full disk from any other failure, which names the file and the system's
// reason; an uninstall that could not delete a file fails and the warnings name
// what is left.
#include "clisession.h"
#include "contentfixture.h"
#include "localmachine.h"
#include "lockedfilefilesystem.h"
#include "logcapture.h"
#include "packagetree.h"
#include "testhttpserver.h"
#include "testsupport.h"
#include "unwritablefilefilesystem.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

using namespace korvane::cli;
using namespace korvane::test;

namespace {

// Everything written to a temporary stream so far.
QString contentOf(FILE* stream)
{
    // Output may still sit in the stream's buffer. It is flushed, then the stream is rewound so
    // the read starts from the beginning.
    std::fflush(stream);
    std::rewind(stream);
    QByteArray content;
    char buffer[4096];
    // fread returning 0 ends the loop, at end of file or on a read error.
    for (std::size_t count = 0; (count = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) {
        content.append(buffer, qsizetype(count));
    }
    return QString::fromLocal8Bit(content);
}

// The configuration document naming one package, Sample, with its manifest at manifestPath.
QByteArray sampleConfiguration(const QString& manifestPath)
{
    // The build names the operating system and architecture of the machine running the test, so
    // the session picks this build.
    const QJsonObject build{
        {"os", localOperatingSystemName()}, {"architecture", localArchitectureName()}, {"url", manifestPath}};
    return QJsonDocument(QJsonObject{{"packages",
                                      QJsonArray{QJsonObject{{"name", "Sample"},
                                                             {"directoryname", "Sample"},
                                                             {"installautomatically", true},
                                                             {"builds", QJsonArray{build}}}}}})
        .toJson();
}

using TFile = std::unique_ptr<FILE, int (*)(FILE*)>;

TFile temporaryStream()
{
    // std::tmpfile may return null, and callers check for that. fclose runs when the pointer is
    // destroyed.
    return TFile(std::tmpfile(), &std::fclose);
}

} // namespace

class TestCliSession : public QObject
{
    Q_OBJECT

private slots:
    void writeFailure_reportedWithFileAndReason_data();
    void writeFailure_reportedWithFileAndReason();
    void uninstall_fileThatCannotBeDeletedFailsTheRunAndIsNamed();
};

void TestCliSession::writeFailure_reportedWithFileAndReason_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("fullDisk");
    // The file name alone selects the failure. The expected output pairs full.bin with a disk-full
    // report, and held.bin with the file's path and the helper's reason.
    QTest::newRow("full disk") << "full.bin" << true;
    QTest::newRow("file that cannot be opened") << "held.bin" << false;
}

void TestCliSession::writeFailure_reportedWithFileAndReason()
{
    QFETCH(QString, fileName);
    QFETCH(bool, fullDisk);

    TestHttpServer server;
    const QByteArray content = "abc";
    // The SHA-256 of "abc" is used for both the chunk and the file. The content itself matches its
    // hash, so only the write can fail.
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    server.setResponse("/chunks/abc", TestHttpResponse::ok(content));
    // The manifest has one chunk stored as is, and one file built from chunk index 0. All sizes
    // are 3, the length of "abc".
    server.setResponse(
        "/package.json",
        TestHttpResponse::ok(QJsonDocument(QJsonObject{{"version", "1"},
                                                       {"chunks",
                                                        QJsonArray{QJsonObject{{"url", "chunks/abc"},
                                                                               {"packedsize", 3},
                                                                               {"unpackedsize", 3},
                                                                               {"unpackedhash", hash},
                                                                               {"unpack", false}}}},
                                                       {"files",
                                                        QJsonArray{QJsonObject{{"localfile", fileName},
                                                                               {"unpackedsize", 3},
                                                                               {"unpackedhash", hash},
                                                                               {"chunks", QJsonArray{0}}}}}})
                                 .toJson()));
    server.setResponse("/config.json", TestHttpResponse::ok(sampleConfiguration("package.json")));

    QTemporaryDir folder;
    const QString settings = folder.path() + "/settings/launchersettings.ini";
    // Packages are installed under "packages" below the root directory, which is why the expected
    // file path below runs through root/packages.
    writeFile(settings,
              "[DIRECTORIES]\npackages=packages\n"
              "[OPTIONS]\nskipVerification=true\nfastScan=true\nipV4Mode=false\nretries=0\n");
    const TFile output = temporaryStream();
    const TFile errors = temporaryStream();
    // Both streams are needed: output is read back, and errors keeps failure text out of the
    // terminal.
    QVERIFY(output && errors);

    TCliOptions options;
    options.command = ECommand::Install;
    options.configurationUrl = server.url("/config.json");
    options.rootDirectory = folder.path() + "/root";
    options.settingsFile = settings;
    options.output = output.get();
    options.errors = errors.get();
    // The session creates its file-system helper through this factory from the executable path.
    // The test substitutes the helper on which single writes fail.
    TCliSession session(options, [](const QString& executablePath) {
        return std::make_shared<TUnwritableFileFilesystem>(executablePath);
    });
    session.start();
    // qWaitFor keeps the event loop running until the session reports it has finished, for at most
    // 60 seconds.
    QVERIFY(QTest::qWaitFor([&session] { return session.finished(); }, 60000));

    // The reason text names the file with native separators, so the expected path is converted the
    // same way.
    const QString file = QDir::toNativeSeparators(folder.path() + "/root/packages/Sample.app/" + fileName);
    QCOMPARE(
        contentOf(output.get()),
        QStringLiteral("Sample: PartiallyInstalled (%1)\n")
            .arg(fullDisk
                     ? QStringLiteral("saving failed (disk full)")
                     : QStringLiteral("writing failed: %1: %2").arg(file, TUnwritableFileFilesystem::heldReason())));
    // A partial install caused by a write failure fails the whole run.
    QCOMPARE(session.exitCode(), int(EXIT_RUN_FAILED));
}

void TestCliSession::uninstall_fileThatCannotBeDeletedFailsTheRunAndIsNamed()
{
    QTemporaryDir folder;
    TestHttpServer server;
    server.setResponse("/config.json", TestHttpResponse::ok(sampleConfiguration("sample/package.json")));
    const QByteArray manifest = fixturePackageManifest("1");
    server.setResponse("/sample/package.json", TestHttpResponse::ok(manifest));
    const QString settings = folder.filePath("settings/launchersettings.ini");
    writeFile(settings,
              "[DIRECTORIES]\npackages=packages\n"
              "[FILES]\npackageFile=package.json\npartialPackageFile=partial-package.json\n"
              "assetFile=assets.json\n[OPTIONS]\nretries=0\n");
    // The directory name gets ".app" appended, so the package is treated as already installed
    // here.
    const QString installed = folder.filePath("root/packages/Sample.app");
    writeFile(installed + "/package.json", manifest);
    writeFile(installed + "/game.pak", "game");
    // The locked-file helper refuses to delete this file, as the expected tree after the run
    // shows.
    writeFile(installed + "/bin/locked.bin", "held by another program");
    const TFile output = temporaryStream();
    QVERIFY(output);

    TCliOptions options;
    options.command = ECommand::Uninstall;
    options.configurationUrl = server.url("/config.json");
    options.rootDirectory = folder.filePath("root");
    options.settingsFile = settings;
    options.output = output.get();
    TCliSession session(
        options, [](const QString& executablePath) { return std::make_shared<TLockedFileFilesystem>(executablePath); });
    // The capture starts before the session, so warnings logged during the uninstall are
    // collected.
    LogCapture log;
    session.start();
    QVERIFY(QTest::qWaitFor([&session] { return session.finished(); }, 60000));

    QCOMPARE(session.exitCode(), int(EXIT_RUN_FAILED));
    QCOMPARE(contentOf(output.get()),
             QStringLiteral("Sample: NotInstalled (could not be removed completely; the warnings name what "
                            "is left)\n"));
    // Every other file is gone, including the manifest. Only the locked file remains below the
    // package folder.
    QCOMPARE(filesBelow(installed), QStringList{"bin/locked.bin"});
    const auto named = log.matching("could not remove");
    // Exactly one warning is expected, naming the file by its full path.
    QCOMPARE(named.size(), 1);
    QCOMPARE(named.first().type, QtWarningMsg);
    QVERIFY(named.first().message.contains(installed + "/bin/locked.bin"));
}

QTEST_GUILESS_MAIN(TestCliSession)
#include "tst_clisession.moc"
