/*
 * Checks the launcher's log output: the text of each line, that nothing is written before
 * setupLogger has opened a file or when the log folder can't be made, that lines written by many
 * threads at once stay whole, and that each setup starts the file afresh. The cases share the
 * global logFile and the process-wide message handler. So each case that sets up a logger
 * uninstalls the handler with qInstallMessageHandler(nullptr) and resets logFile before it ends.
 * messagesBeforeSetupAreDropped depends on that, because slots run in declaration order.
 */
#include "main/logging.h"

#include <QtConcurrent>
#include <QtTest>

#include <QRegularExpression>
#include <QTemporaryDir>

using namespace korvane::launcher;

class TestLogging : public QObject
{
    Q_OBJECT
private slots:
    void lineFormat_data();
    void lineFormat();
    void messagesBeforeSetupAreDropped();
    void missingParentFolderMeansNoLog();
    void linesFromManyThreadsNeverInterleave();
    void eachStartReplacesTheLog();

private:
    static QStringList readLines(const QString& path);
};

// Returns the file's non-empty lines, or an empty list if it can't be opened, so a missing log
// shows up as a wrong line count rather than as an error.
QStringList TestLogging::readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// One row per QtMsgType value, each paired with the level label and message that must end the
// formatted line.
void TestLogging::lineFormat_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::newRow("debug") << int(QtDebugMsg) << "Debug: m";
    QTest::newRow("info") << int(QtInfoMsg) << "Info: m";
    QTest::newRow("warning") << int(QtWarningMsg) << "Warning: m";
    QTest::newRow("critical") << int(QtCriticalMsg) << "Critical: m";
    QTest::newRow("fatal") << int(QtFatalMsg) << "Fatal: m";
}

void TestLogging::lineFormat()
{
    QFETCH(int, type);
    QFETCH(QString, text);

    const QMessageLogContext launcherContext; // the launcher's own messages carry no location
    const QString line = formatLogLine(QtMsgType(type), launcherContext, QStringLiteral("m"));
    const QRegularExpression pattern(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\(:0\\) 0x[0-9a-f]+ ") +
        QRegularExpression::escape(text) + QLatin1Char('$'));
    QVERIFY2(pattern.match(line).hasMatch(), qPrintable(line));

    // A context that carries a file and line must show them as file:line in the same place.
    const QMessageLogContext located("src/file.cpp", 42, "f()", "default");
    QVERIFY(formatLogLine(QtMsgType(type), located, QStringLiteral("m")).contains(" (src/file.cpp:42) "));
}

void TestLogging::messagesBeforeSetupAreDropped()
{
    // Holds only because no earlier case leaves logFile set.
    QVERIFY(!logFile);
    QTemporaryDir dir;
    // Not installed yet: the handler itself must drop the line when there is no log.
    messageHandler(QtInfoMsg, QMessageLogContext(), QStringLiteral("too early"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 0);
}

void TestLogging::missingParentFolderMeansNoLog()
{
    QTemporaryDir dir;
    // Two missing folder levels below the temporary folder; the setup must fail and must leave no
    // part of the path behind.
    const QString logDirectory = dir.path() + QStringLiteral("/Halvrin GmbH/Korvane Online");
    // The case fails unless exactly this warning is printed, and the warning is kept out of the
    // test output.
    QTest::ignoreMessage(QtWarningMsg, "couldn't setup logging. exception:  Failed to create subdirectory.");
    setupLogger(logDirectory, QStringLiteral("launcher"));
    QVERIFY(!logFile);
    QVERIFY(!QFileInfo::exists(logDirectory));
}

void TestLogging::linesFromManyThreadsNeverInterleave()
{
    QTemporaryDir dir;
    // Only the last level is missing, so setupLogger can create it.
    const QString logDirectory = dir.path() + QStringLiteral("/Korvane Online");
    setupLogger(logDirectory, QStringLiteral("launcher"));
    QVERIFY(logFile);

    // 8 × 400 = 3200 lines of over 70 characters each; a torn or mixed line breaks the count or
    // the pattern below.
    constexpr int threads = 8;
    constexpr int linesPerThread = 400;
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    QList<QFuture<void>> futures;
    for (int t = 0; t < threads; ++t) {
        futures << QtConcurrent::run(&pool, [t] {
            for (int i = 0; i < linesPerThread; ++i) {
                qInfo().noquote() << QStringLiteral("thread %1 line %2 ").arg(t).arg(i) + QString(60, QLatin1Char('x'));
            }
        });
    }
    for (auto& future : futures) {
        future.waitForFinished();
    }
    // Stops further messages from going into the file while it is read and checked.
    qInstallMessageHandler(nullptr);

    const QStringList lines = readLines(logDirectory + QStringLiteral("/launcher.log"));
    QCOMPARE(lines.size(), threads * linesPerThread);
    // The location part accepts any file:line that qInfo records in this build.
    const QRegularExpression pattern(QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\(.*:\\d+\\) 0x[0-9a-f]+ Info: thread \\d line \\d+ x{60}$"));
    for (const QString& line : lines) {
        QVERIFY2(pattern.match(line).hasMatch(), qPrintable(line));
    }
    // Closes the log so the following case starts with no logFile.
    logFile.reset();
}

void TestLogging::eachStartReplacesTheLog()
{
    QTemporaryDir dir;
    const QString logDirectory = dir.path() + QStringLiteral("/Korvane Online");
    // Each pass sets up, writes one line and tears down both the handler and the file, as a fresh
    // process start would.
    for (const QString& run : {QStringLiteral("first run"), QStringLiteral("second run")}) {
        setupLogger(logDirectory, QStringLiteral("launcher"));
        qInfo() << run;
        qInstallMessageHandler(nullptr);
        logFile.reset();
    }
    const QStringList lines = readLines(logDirectory + QStringLiteral("/launcher.log"));
    // One line means the second setup truncated the file instead of appending; qInfo quotes a
    // QString, hence the quotes in the expected text.
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().endsWith(QStringLiteral("Info: \"second run\"")));
}

QTEST_GUILESS_MAIN(TestLogging)
#include "tst_logging.moc"
