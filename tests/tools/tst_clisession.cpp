// The command line's report of a run that could not write its files, with the
// file-system helper swapped for one on which writing fails: a full disk is
// told as one, any other failure names the file and the system's reason.
#include "clisession.h"
#include "localmachine.h"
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
    std::fflush(stream);
    std::rewind(stream);
    QByteArray content;
    char buffer[4096];
    for (std::size_t count = 0; (count = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) {
        content.append(buffer, qsizetype(count));
    }
    return QString::fromLocal8Bit(content);
}

} // namespace

class TestCliSession : public QObject
{
    Q_OBJECT

private slots:
    void writeFailure_reportedWithFileAndReason_data();
    void writeFailure_reportedWithFileAndReason();
};

void TestCliSession::writeFailure_reportedWithFileAndReason_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("fullDisk");
    QTest::newRow("full disk") << "full.bin" << true;
    QTest::newRow("file that cannot be opened") << "held.bin" << false;
}

void TestCliSession::writeFailure_reportedWithFileAndReason()
{
    QFETCH(QString, fileName);
    QFETCH(bool, fullDisk);

    TestHttpServer server;
    const QByteArray content = "abc";
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    server.setResponse("/chunks/abc", TestHttpResponse::ok(content));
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
    const QJsonObject build{
        {"os", localOperatingSystemName()}, {"architecture", localArchitectureName()}, {"url", "package.json"}};
    server.setResponse(
        "/config.json",
        TestHttpResponse::ok(QJsonDocument(QJsonObject{{"packages",
                                                        QJsonArray{QJsonObject{{"name", "Sample"},
                                                                               {"directoryname", "Sample"},
                                                                               {"installautomatically", true},
                                                                               {"builds", QJsonArray{build}}}}}})
                                 .toJson()));

    QTemporaryDir folder;
    const QString settings = folder.path() + "/settings/launchersettings.ini";
    writeFile(settings,
              "[DIRECTORIES]\npackages=packages\n"
              "[OPTIONS]\nskipVerification=true\nfastScan=true\nipV4Mode=false\nretries=0\n");
    std::unique_ptr<FILE, int (*)(FILE*)> output(std::tmpfile(), &std::fclose);
    std::unique_ptr<FILE, int (*)(FILE*)> errors(std::tmpfile(), &std::fclose);
    QVERIFY(output && errors);

    TCliOptions options;
    options.command = ECommand::Install;
    options.configurationUrl = server.url("/config.json");
    options.rootDirectory = folder.path() + "/root";
    options.settingsFile = settings;
    options.output = output.get();
    options.errors = errors.get();
    TCliSession session(options, [](const QString& executablePath) {
        return std::make_shared<TUnwritableFileFilesystem>(executablePath);
    });
    session.start();
    QVERIFY(QTest::qWaitFor([&session] { return session.finished(); }, 60000));

    const QString file = QDir::toNativeSeparators(folder.path() + "/root/packages/Sample.app/" + fileName);
    QCOMPARE(
        contentOf(output.get()),
        QStringLiteral("Sample: PartiallyInstalled (%1)\n")
            .arg(fullDisk
                     ? QStringLiteral("saving failed (disk full)")
                     : QStringLiteral("writing failed: %1: %2").arg(file, TUnwritableFileFilesystem::heldReason())));
    QCOMPARE(session.exitCode(), int(EXIT_RUN_FAILED));
}

QTEST_GUILESS_MAIN(TestCliSession)
#include "tst_clisession.moc"
