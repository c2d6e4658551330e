/*
 * Runs the built launcher executable as a child process, with HOME and the XDG data and config
 * folders pointed into a fresh temporary folder for each case. The cases check that a second start
 * ends by itself with code 0 and an "already running" note, that a killed launcher does not block
 * the next start, and that a relaunch after self-update keeps trying until its predecessor is
 * gone. A process counts as up once the first line of its log carries the version. init and
 * cleanup bracket every case: cleanup kills each process kept in m_processes and then clears a
 * leftover segment with a FirstInstanceTester.
 */
#include "configuration/launcherversion.h"
#include "shared/firstinstancetester.h"
#include "testsupport.h"

#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

// Starts the real launcher executable in a throw-away home folder. The launcher
// holds the process-wide single-instance segment, so these cases run one by one.
class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void testerOnOwnKey();
    void secondInstanceExitsAtOnce();
    void staleSegmentDoesNotBlockTheNextStart();
    void relaunchWaitsForThePredecessor();

private:
    std::unique_ptr<QProcess> startLauncher(const QStringList& arguments = {});
    QString logPath() const;
    QStringList logLines() const;
    void waitForVersionLine();

    // Made anew by init for each case; every launcher started in that case uses it as its home.
    std::unique_ptr<QTemporaryDir> m_home;
    // Launchers that cleanup must kill; processes that a case ends itself stay in locals instead.
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

void TestSingleInstance::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    // The parent of the launcher's log folder must exist beforehand, or the launcher writes no log
    // and waitForVersionLine times out.
    QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral(".local/share/Halvrin GmbH")));
}

void TestSingleInstance::cleanup()
{
    for (auto& process : m_processes) {
        process->kill();
        process->waitForFinished();
    }
    m_processes.clear();
    // A killed launcher leaves its segment behind; taking and releasing it once
    // removes it so the next case starts clean.
    shared::FirstInstanceTester sweeper;
}

std::unique_ptr<QProcess> TestSingleInstance::startLauncher(const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    // Starts from the system environment and redirects HOME, XDG_DATA_HOME and XDG_CONFIG_HOME
    // into m_home, so the launcher's files land in the temporary folder; the offscreen platform
    // lets its GUI start without a display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_home->path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home->path() + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->path() + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process->setProcessEnvironment(environment);
    process->start(korvane::test::binaryPath(QStringLiteral("bin/korvane-launcher")), arguments);
    // Waits only for the process to start; whether the launcher is ready is judged from its log.
    process->waitForStarted();
    return process;
}

QString TestSingleInstance::logPath() const
{
    // XDG_DATA_HOME from startLauncher, plus the folder made in init and the launcher's own log
    // folder below it.
    return m_home->path() + QStringLiteral("/.local/share/Halvrin GmbH/Korvane Online/korvane-launcher.log");
}

QStringList TestSingleInstance::logLines() const
{
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestSingleInstance::waitForVersionLine()
{
    // Polls for up to 10 s until the log has a line, then requires that first line to be the
    // version line.
    QTRY_VERIFY_WITH_TIMEOUT(!logLines().isEmpty(), 10000);
    QVERIFY2(
        logLines().first().contains(QStringLiteral("Info: Version:  \"%1\"").arg(korvane::launcher::LAUNCHER_VERSION)),
        qPrintable(logLines().first()));
}

void TestSingleInstance::testerOnOwnKey()
{
    // A random key keeps this check apart from the segment the launcher uses.
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto first = std::make_unique<shared::FirstInstanceTester>(key);
    QVERIFY(first->isFirstInstance());
    // A second tester on a key that is still held is not first; once the holder is destroyed the
    // key is free again.
    QVERIFY(!shared::FirstInstanceTester(key).isFirstInstance());
    first.reset();
    QVERIFY(shared::FirstInstanceTester(key).isFirstInstance());
}

void TestSingleInstance::secondInstanceExitsAtOnce()
{
    m_processes.push_back(startLauncher());
    waitForVersionLine();

    auto second = startLauncher();
    // Generous: the point is that it ends by itself with 0, not how fast a busy machine starts it.
    QVERIFY(second->waitForFinished(30000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QVERIFY(second->readAllStandardError().contains("already running"));
    // The first launcher must still be running, so the second one left without disturbing it.
    QCOMPARE(m_processes.front()->state(), QProcess::Running);
}

void TestSingleInstance::staleSegmentDoesNotBlockTheNextStart()
{
    auto killed = startLauncher();
    waitForVersionLine();
    killed->kill();
    killed->waitForFinished();

    // Removing the killed launcher's log makes the next waitForVersionLine wait for the new
    // process's own line.
    QFile::remove(logPath());
    m_processes.push_back(startLauncher());
    waitForVersionLine();
    QCOMPARE(m_processes.back()->state(), QProcess::Running);
}

void TestSingleInstance::relaunchWaitsForThePredecessor()
{
    auto predecessor = startLauncher();
    waitForVersionLine();

    // With these flags the launcher does not self-update, and it waits for the running instance
    // instead of leaving at once.
    m_processes.push_back(
        startLauncher({QStringLiteral("--skip-selfupdate"), QStringLiteral("--restart-after-self-update")}));
    auto& relaunched = *m_processes.back();
    // Still trying: one attempt every 200 ms, for up to 25 attempts.
    QTest::qWait(1000);
    QCOMPARE(relaunched.state(), QProcess::Running);

    // The predecessor's log goes first, so a log that appears now is the relaunched one's.
    QFile::remove(logPath());
    predecessor->kill();
    predecessor->waitForFinished();
    waitForVersionLine();
    QCOMPARE(relaunched.state(), QProcess::Running);
    // No "already running" note shows that it became the first instance once the predecessor was
    // gone, rather than giving up.
    QVERIFY(!relaunched.readAllStandardError().contains("already running"));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
