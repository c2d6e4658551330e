/*
 * Runs the built packager as a child process and checks what a publisher sees: exit codes,
 * standard output and the messages on standard error. runPackager returns each run as a TRun, and
 * pattern supplies repeatable input whose hashes the tests can recompute. Data-driven cases write
 * their inputs into a fresh temporary directory and replace the @file and @dir placeholders with
 * paths in it before the run. The chunk listing, publish, patch-cost and configuration commands
 * are each checked for what they print and for what they write or leave unwritten.
 */
#include "shared/sha256.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using korvane::test::writeFile;

namespace {

// Outcome of one packager run; exitCode stays -1 when the process timed out or crashed, and error
// then holds a fixed message in place of the real stream.
struct TRun
{
    int exitCode = -1;
    QString output;
    QString error;
};

// Waits up to 60 seconds and reads both streams only after the process has ended; a timeout or a
// crash returns early with exitCode -1, so every exit-code comparison fails and prints a readable
// reason.
TRun runPackager(const QStringList& arguments)
{
    QProcess process;
    process.start(korvane::test::binaryPath(QStringLiteral("tools/packager/korvane-packager")), arguments);
    TRun run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        run.error = QStringLiteral("the packager did not finish normally");
        return run;
    }
    run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.error = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Repeatable input: a linear congruential state seeded with 99 picks each piece, and the same size
// always yields the same bytes. When the state's top four bits are below 5 (5 of 16 values) the
// fixed word pair is appended, otherwise the state's decimal digits, so repeated runs alternate
// with varied digits. The last piece can overshoot, which is why the result is cut to size.
QByteArray pattern(int size)
{
    QByteArray data;
    quint32 state = 99;
    while (data.size() < size) {
        state = state * 1103515245u + 12345u;
        data += (state >> 28) < 5 ? QByteArray("level;castle;") : QByteArray::number(state);
    }
    return data.left(size);
}

} // namespace

// The command line as a publisher uses it: output formats, exit codes and the
// messages of bad input.
class TestPackagerCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void chunkListingCoversTheFile();
    void chunkListingDefaultsToProductionAverage();
    void badInputGivesMessageAndExitCode_data();
    void badInputGivesMessageAndExitCode();
    void publishAndPatchCost();
    void configurationMirrors_data();
    void configurationMirrors();
};

// With an average of 1024 on 40000 bytes, each output line must read "offset length hash", and the
// offsets must run on without gaps from 0. Each length must lie between 1 and 2048, twice the
// average, and each hash must be the SHA-256 of exactly that slice.
void TestPackagerCommandLine::chunkListingCoversTheFile()
{
    QTemporaryDir directory;
    const QByteArray content = pattern(40000);
    writeFile(directory.path() + "/file.bin", content);
    const TRun run = runPackager({"chunks", directory.path() + "/file.bin", "--average", "1024"});
    QCOMPARE(run.exitCode, 0);
    // Sixty-four lowercase hex digits is the length of a SHA-256 digest; the anchors reject any
    // extra text on a line.
    const QRegularExpression line(QStringLiteral("^(\\d+) (\\d+) ([0-9a-f]{64})$"));
    qint64 expectedOffset = 0;
    const QStringList lines = run.output.split('\n', Qt::SkipEmptyParts);
    // Roughly 40 chunks are expected at this average, so more than ten is a loose bound that still
    // rules out a single-chunk listing.
    QVERIFY(lines.size() > 10);
    for (const QString& text : lines) {
        const QRegularExpressionMatch match = line.match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text));
        const qint64 offset = match.captured(1).toLongLong();
        const qint64 length = match.captured(2).toLongLong();
        QCOMPARE(offset, expectedOffset);
        QVERIFY(length >= 1 && length <= 2048);
        QCOMPARE(match.captured(3).toLatin1(), shared::TSha256Helper::hash(content.mid(offset, length)).toHex());
        expectedOffset += length;
    }
    // The running offset must reach the file size, which proves the last chunk ends at the end of
    // the file.
    QCOMPARE(expectedOffset, qint64(content.size()));
}

// Without --average, 100000 bytes must come back as one chunk spanning the whole file, so the
// default average cuts nothing at this size. The output must be exactly that one line and its
// newline.
void TestPackagerCommandLine::chunkListingDefaultsToProductionAverage()
{
    QTemporaryDir directory;
    const QByteArray content = pattern(100000);
    writeFile(directory.path() + "/file.bin", content);
    const TRun run = runPackager({"chunks", directory.path() + "/file.bin"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.output,
             QStringLiteral("0 100000 %1\n").arg(QString::fromLatin1(shared::TSha256Helper::hash(content).toHex())));
}

// Each row gives the arguments, the expected exit code and a substring of the error output. Bad
// values, paths and codecs exit with 1, while a malformed command line exits with 2. An average of
// 511 passes the average minimum that 255 fails, yet is still refused for its maximum.
void TestPackagerCommandLine::badInputGivesMessageAndExitCode_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("average below the minimum")
        << QStringList{"chunks", "@file", "--average", "255"} << 1 << "average < AVERAGE_MIN";
    QTest::newRow("maximum below its minimum")
        << QStringList{"chunks", "@file", "--average", "511"} << 1 << "maximum < MAXIMUM_MIN";
    QTest::newRow("average above the maximum")
        << QStringList{"chunks", "@file", "--average", "268435457"} << 1 << "average > AVERAGE_MAX";
    QTest::newRow("average not a number")
        << QStringList{"chunks", "@file", "--average", "8M"} << 1 << "is not a number";
    QTest::newRow("missing file") << QStringList{"chunks", "@dir/none"} << 1 << "Cannot read file";
    QTest::newRow("missing source") << QStringList{"publish", "@dir/none", "@dir/out", "--version", "1"} << 1
                                    << "does not exist";
    // The path resolves to file.bin beside the tree, a file that exists but lies outside the
    // source directory.
    QTest::newRow("executable outside the tree")
        << QStringList{"publish", "@dir/tree", "@dir/out", "--version", "1", "--executable", "../file.bin"} << 1
        << "is not a file inside the source directory";
    QTest::newRow("missing version") << QStringList{"publish", "@dir/tree", "@dir/out"} << 1 << "version is needed";
    // The chunker could cut at these averages, but launchers would ignore them.
    QTest::newRow("publish average below what launchers use")
        << QStringList{"publish", "@dir/tree", "@dir/out", "--version", "1", "--average", "65535"} << 1
        << "outside the range launchers can use (65536 to 8388608 bytes)";
    QTest::newRow("publish average above what launchers use")
        << QStringList{"publish", "@dir/tree", "@dir/out", "--version", "1", "--average", "8388609"} << 1
        << "outside the range launchers can use";
    QTest::newRow("unknown codec") << QStringList{"publish", "@dir/tree", "@dir/out", "--version", "1", "--codec", "xz"}
                                   << 1 << "Unknown codec 'xz' (expected lzma or zstd)";
    QTest::newRow("zstd level out of range")
        << QStringList{"publish", "@dir/tree", "@dir/out", "--version", "1", "--codec", "zstd", "--level", "0"} << 1
        << "Compression level 0 is out of range for zstd (1 to 22)";
    // These three rows expect exit code 2: too few operands, an unknown command and an empty
    // command line.
    QTest::newRow("missing arguments") << QStringList{"publish", "@dir/tree"} << 2 << "expected: source output";
    QTest::newRow("unknown command") << QStringList{"pack"} << 2 << "unknown command 'pack'";
    QTest::newRow("no command") << QStringList() << 2 << "Usage:";
}

// A 5000-byte file and a one-file tree are always written, so only the flaw named by the row can
// cause the failure. Whatever the row, a refused run must leave no package.json in the output
// directory.
void TestPackagerCommandLine::badInputGivesMessageAndExitCode()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QTemporaryDir directory;
    writeFile(directory.path() + "/file.bin", pattern(5000));
    writeFile(directory.path() + "/tree/a.txt", "a");
    arguments.replaceInStrings(QStringLiteral("@file"), directory.path() + "/file.bin");
    arguments.replaceInStrings(QStringLiteral("@dir"), directory.path());
    const TRun run = runPackager(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.error.contains(message), qPrintable(run.error));
    QVERIFY(!QFile::exists(directory.path() + "/out/package.json"));
}

// Publishes a 30000-byte file and an empty file at level 0 with average 65536, the lowest average
// launchers accept. The empty file counts among the 2 files and adds no bytes. With --quiet,
// standard error must stay empty.
void TestPackagerCommandLine::publishAndPatchCost()
{
    QTemporaryDir directory;
    writeFile(directory.path() + "/tree/data.bin", pattern(30000));
    writeFile(directory.path() + "/tree/empty", QByteArray());
    const QString output = directory.path() + "/out";
    const TRun publish = runPackager({"publish", directory.path() + "/tree", output, "--version", "5", "--level", "0",
                                      "--average", "65536", "--quiet"});
    QCOMPARE(publish.exitCode, 0);
    QVERIFY2(publish.output.contains("published 2 files, 30000 bytes"), qPrintable(publish.output));
    QVERIFY(publish.error.isEmpty());
    // The same manifest is passed as both the old and the new version, so an update must cost
    // nothing, while a fresh install still reports chunk and byte counts for both files.
    const TRun cost = runPackager({"patch-cost", output + "/package.json", output + "/package.json"});
    QCOMPARE(cost.exitCode, 0);
    QVERIFY2(cost.output.startsWith("update: 0 chunks, 0 bytes"), qPrintable(cost.output));
    QVERIFY2(cost.output.contains(QRegularExpression("fresh install: \\d+ chunks, \\d+ bytes .* in 2 files")),
             qPrintable(cost.output));
}

// Mirrors stand in for the configuration's folder: only absolute http(s)
// URLs name one, and what is refused never reaches a document.
void TestPackagerCommandLine::configurationMirrors_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message"); // empty: the document is written
    const QString mustBe = QStringLiteral("must be an absolute http or https URL without query or fragment");
    QTest::newRow("relative") << QStringList{"--mirror", "copy/of/here/"} << "mirror 'copy/of/here/' " + mustBe;
    QTest::newRow("absolute path") << QStringList{"--mirror", "/srv/copy/"} << "mirror '/srv/copy/' " + mustBe;
    QTest::newRow("ftp") << QStringList{"--mirror", "ftp://cdn.example/k/"} << mustBe;
    QTest::newRow("file") << QStringList{"--mirror", "file:///srv/k/"} << mustBe;
    QTest::newRow("no host") << QStringList{"--mirror", "https:///k/"} << mustBe;
    QTest::newRow("query") << QStringList{"--mirror", "https://cdn.example/k/?token=1"} << mustBe;
    QTest::newRow("listed twice") << QStringList{"--mirror", "https://a.example/", "--mirror", "https://a.example/"}
                                  << "mirror 'https://a.example/' is listed twice";
    QTest::newRow("per package, bad") << QStringList{"--mirror-for", "Game=ftp://cdn.example/"} << mustBe;
    QTest::newRow("per package, unknown package")
        << QStringList{"--mirror-for", "Nonesuch=https://a.example/"} << "the description has no such package";
    QTest::newRow("per package, no package")
        << QStringList{"--mirror-for", "https://a.example/"} << "is not <package>=<url>";
    QTest::newRow("written") << QStringList{"--mirror",     "https://a.example/k/",
                                            "--mirror",     "http://b.example:8080/",
                                            "--mirror-for", "Game=https://c.example/game/"}
                             << QString();
}

// The description gives Game a mirror of its own and Tool none. A refused row must exit with 1,
// print its message and leave no document behind. A valid row must write the global mirrors in
// command-line order.
void TestPackagerCommandLine::configurationMirrors()
{
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    QTemporaryDir directory;
    const QString output = directory.path() + "/out/hlvmetadata.json";
    writeFile(directory.path() + "/description.json",
              R"({"packages": [{"name": "Game", "directoryname": "Game", "builds": [
                      {"os": "linux", "architecture": "x86_64", "url": "game/package.json",
                       "mirrors": ["https://d.example/"]}]},
                  {"name": "Tool", "directoryname": "Tool", "builds": [
                      {"os": "linux", "architecture": "x86_64", "url": "tool/package.json"}]}]})");
    const TRun run =
        runPackager(QStringList{"configuration", directory.path() + "/description.json", output} + options);
    if (!message.isEmpty()) {
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.error.contains(message), qPrintable(run.error));
        // A refused option must not leave a partly written document at the output path.
        QVERIFY(!QFile::exists(output));
        return;
    }
    QVERIFY2(run.exitCode == 0, qPrintable(run.error));
    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(document.value("mirrors").toArray(), (QJsonArray{"https://a.example/k/", "http://b.example:8080/"}));
    const QJsonArray packages = document.value("packages").toArray();
    // The description's own list comes first, the command line's after it.
    QCOMPARE(packages.at(0)["builds"][0]["mirrors"].toArray(),
             (QJsonArray{"https://d.example/", "https://c.example/game/"}));
    // A package with no mirrors gets no "mirrors" key at all rather than an empty array.
    QVERIFY(!packages.at(1)["builds"][0].toObject().contains("mirrors"));
}

// The GUI-less main runs the tests without a window system.
QTEST_GUILESS_MAIN(TestPackagerCommandLine)
#include "tst_packagercli.moc"
