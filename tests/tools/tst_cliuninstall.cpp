// The headless command line's uninstall in this process, with a file-system
// helper on which one file cannot be deleted (as root, nothing on disk can make
// the shipped program fail so): the run fails with exit code 1, says so, and the
// warnings name what is left.
#include "clisession.h"
#include "contentfixture.h"
#include "localmachine.h"
#include "lockedfilefilesystem.h"
#include "logcapture.h"
#include "packagetree.h"
#include "testhttpserver.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace korvane::test;
using korvane::cli::ECommand;
using korvane::cli::TCliOptions;
using korvane::cli::TCliSession;

namespace {

// Standard output of whatever runs in between, read back as text.
class TStandardOutputCapture
{
public:
    // The current standard output descriptor is duplicated first so it can be restored later.
    // stdout is flushed before the redirect, so text buffered earlier does not end up in the file.
    explicit TStandardOutputCapture(const QString& path) : m_path(path), m_saved(dup(STDOUT_FILENO))
    {
        std::fflush(stdout);
        const int file = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // dup2 points descriptor 1 at the file, truncated and readable only by its owner. The
        // descriptor returned by open is then closed, since descriptor 1 now holds the file.
        dup2(file, STDOUT_FILENO);
        close(file);
    }
    // Call this once, after the code under test has run. It flushes and restores the saved
    // descriptor, closes it, and returns the file's text, or an empty string if the file cannot be
    // read.
    QString finish()
    {
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

private:
    QString m_path;
    // The duplicate of the original standard output, valid until finish.
    int m_saved;
};

} // namespace

class TestCliUninstall : public QObject
{
    Q_OBJECT

private slots:
    void fileThatCannotBeDeleted_failsTheRunAndIsNamed();
};

void TestCliUninstall::fileThatCannotBeDeleted_failsTheRunAndIsNamed()
{
    QTemporaryDir folder;
    TestHttpServer server;
    // The build matches the machine running the test, so the session treats this package as its
    // own.
    const QJsonObject build{
        {"os", localOperatingSystemName()}, {"architecture", localArchitectureName()}, {"url", "sample/package.json"}};
    server.setResponse(
        "/config.json",
        TestHttpResponse::ok(QJsonDocument(QJsonObject{{"packages",
                                                        QJsonArray{QJsonObject{{"name", "Sample"},
                                                                               {"directoryname", "Sample"},
                                                                               {"installautomatically", true},
                                                                               {"builds", QJsonArray{build}}}}}})
                                 .toJson()));
    const QByteArray manifest = fixturePackageManifest("1");
    server.setResponse("/sample/package.json", TestHttpResponse::ok(manifest));
    const QString settings = folder.filePath("settings/launchersettings.ini");
    writeFile(settings,
              "[DIRECTORIES]\npackages=packages\n"
              "[FILES]\npackageFile=package.json\npartialPackageFile=partial-package.json\n"
              "assetFile=assets.json\n[OPTIONS]\nretries=0\n");
    const QString installed = folder.filePath("root/packages/Sample.app");
    writeFile(installed + "/package.json", manifest);
    writeFile(installed + "/game.pak", "game");
    // TLockedFileFilesystem will not delete this file, so the uninstall cannot finish completely.
    writeFile(installed + "/bin/locked.bin", "held by another program");

    TCliOptions options;
    options.command = ECommand::Uninstall;
    options.configurationUrl = server.url("/config.json");
    options.rootDirectory = folder.filePath("root");
    options.settingsFile = settings;
    TCliSession session(
        options, [](const QString& executablePath) { return std::make_shared<TLockedFileFilesystem>(executablePath); });
    LogCapture log;
    // Redirection starts just before the session starts, so everything it prints lands in the
    // file.
    TStandardOutputCapture output(folder.filePath("stdout"));
    session.start();
    // The test relies on the session ending the event loop with its own exit code, which is
    // checked against exitCode below.
    const int exitCode = QCoreApplication::exec();
    // Standard output is restored before any comparison, so QTest's own messages reach the
    // terminal again.
    const QString printed = output.finish();

    QCOMPARE(exitCode, int(korvane::cli::EXIT_RUN_FAILED));
    QCOMPARE(session.exitCode(), exitCode);
    QCOMPARE(printed,
             QStringLiteral("Sample: NotInstalled (could not be removed completely; the warnings name what "
                            "is left)\n"));
    QCOMPARE(filesBelow(installed), QStringList{"bin/locked.bin"});
    const auto named = log.matching("could not remove");
    QCOMPARE(named.size(), 1);
    QCOMPARE(named.first().type, QtWarningMsg);
    QVERIFY(named.first().message.contains(installed + "/bin/locked.bin"));
}

QTEST_GUILESS_MAIN(TestCliUninstall)
#include "tst_cliuninstall.moc"
