// Installs and updates packages made by the packaging tool from a real nginx on
// 127.0.0.1, through the bench program (a whole run in its own process).
#include "nginxserver.h"
#include "patchcost.h"
#include "testsupport.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace korvane::test;

namespace {

// Seeded, so the same size and seed always give the same bytes. Version 1 and 2 rely on this to
// share identical files, such as bin/game with seed 3.
QByteArray mixedBytes(int size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        // Stretches of noise and of a small alphabet, like game data.
        const bool noisy = (i / 4096) % 3 == 0;
        bytes[i] = static_cast<char>(noisy ? generator.bounded(256) : 'a' + generator.bounded(6));
    }
    return bytes;
}

// QVERIFY and QCOMPARE inside a void helper only return from the helper, so the calling test goes
// on after a failed write and fails later when the trees are compared.
void writeTreeFile(const QString& root, const QString& path, const QByteArray& data, bool executable = false)
{
    const QString full = root + "/" + path;
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
    file.close();
    // Permissions are added after close so the write is complete first. All three execute bits are
    // set because compareTrees checks isExecutable on both sides.
    if (executable) {
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    }
}

// Paths are relative to root and sorted, so two trees compare equal whatever order the iterator
// walks them in. Empty files such as empty.txt are listed too.
QStringList filesBelow(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(QDir(root).relativeFilePath(it.next()));
    }
    files.sort();
    return files;
}

// Same files, same bytes, same executable bits.
void compareTrees(const QString& expected, const QString& actual)
{
    const QStringList expectedFiles = filesBelow(expected);
    // Comparing the file lists first catches extra or missing files, such as a leftover
    // old/remove.me, before any bytes are read.
    QCOMPARE(filesBelow(actual), expectedFiles);
    for (const QString& path : expectedFiles) {
        QFile left(expected + "/" + path), right(actual + "/" + path);
        QVERIFY(left.open(QIODevice::ReadOnly) && right.open(QIODevice::ReadOnly));
        QVERIFY2(left.readAll() == right.readAll(), qPrintable(path));
        QCOMPARE(QFileInfo(actual + "/" + path).isExecutable(), QFileInfo(expected + "/" + path).isExecutable());
    }
}

struct TBenchResult
{
    int exitCode = -1;
    QMap<QString, QString> figures;
};

// On timeout the process is killed and the default result, with exitCode -1 and no figures, is
// returned, so every test's exit code check fails.
TBenchResult runBench(const QStringList& arguments)
{
    QProcess bench;
    bench.start(binaryPath("bench/install/korvane_install_bench"), arguments);
    TBenchResult result;
    if (!bench.waitForFinished(120000)) {
        bench.kill();
        bench.waitForFinished();
        return result;
    }
    result.exitCode = bench.exitCode();
    // Only stdout lines of exactly two space-separated words become figures, for example
    // "bytes_received 12345". Lines with more or fewer words are dropped.
    for (const QByteArray& line : bench.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2) {
            result.figures.insert(QString::fromUtf8(parts[0]), QString::fromUtf8(parts[1]));
        }
    }
    // Standard error is printed only for a failed run, which keeps passing tests quiet.
    if (result.exitCode != 0) {
        qWarning().noquote() << bench.readAllStandardError();
    }
    return result;
}

// Every publish marks bin/game executable; callers add codec, level and chunk average options.
bool publish(const QString& source, const QString& output, const QString& version, const QStringList& options)
{
    QProcess packager;
    packager.start(binaryPath("tools/packager/korvane-packager"),
                   QStringList{"publish", source, output, "--version", version, "--executable", "bin/game", "--quiet"} +
                       options);
    const bool finished = packager.waitForFinished(120000);
    if (!finished || packager.exitStatus() != QProcess::NormalExit || packager.exitCode() != 0) {
        qWarning().noquote() << packager.readAllStandardError();
        return false;
    }
    return true;
}

// The manifest as a launcher that does not know the chunk average member reads it.
bool writeWithoutChunkAverage(const QString& from, const QString& to)
{
    // The output file is opened and truncated before the member is checked, so a false return can
    // leave an empty file at `to`.
    QFile input(from), output(to);
    if (!input.open(QIODevice::ReadOnly) || !output.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    QJsonObject root = QJsonDocument::fromJson(input.readAll()).object();
    // A manifest without the member returns false, which makes initTestCase fail instead of
    // producing a plain copy that tests nothing.
    if (!root.contains("chunkaverage")) {
        return false;
    }
    root.remove("chunkaverage");
    return output.write(QJsonDocument(root).toJson()) > 0;
}

// The codec byte of a chunk container as stored, -1 for plain bytes.
int storedCodec(const QString& path)
{
    // -2 means the file could not be opened, which no test expects, so it is kept apart from -1.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -2;
    }
    const QByteArray head = file.read(64);
    int position = 0;
    // Leading zero bytes in the first 64 bytes are skipped. The byte after a 'p' marker is read as
    // the codec. With no marker, or the marker as the last byte read, the result is -1.
    while (position < head.size() && head[position] == 0) {
        ++position;
    }
    return position + 1 < head.size() && head[position] == 'p' ? int(head[position + 1]) : -1;
}

} // namespace

class TestInstallRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void freshInstall_matchesTheSourceByteForByte();
    void update_fetchesOnlyWhatVersionOneLacks();
    void currentInstallation_downloadsNothing();
    void zstdPackage_installsByteForByte();
    void smallerAverageUpdate_data();
    void smallerAverageUpdate();
    void update_replacesAFolderByAFileOfTheSameName();

private:
    QStringList installArguments(const QString& manifest, const QString& directory,
                                 const QString& installedManifest = QString()) const;
    korvane::launcher::TPackageConfigurationReader published(const QString& manifest) const;

    QTemporaryDir m_folder;
    TNginxServer m_nginx;
    QString m_v1, m_v2, m_www;
};

void TestInstallRun::initTestCase()
{
    // Skipping in initTestCase skips every test of the class, since they all share this server.
    if (!TNginxServer::available()) {
        QSKIP("nginx is not installed (scripts/setup.sh installs it)");
    }
    m_v1 = m_folder.path() + "/v1";
    m_v2 = m_folder.path() + "/v2";
    m_www = m_folder.path() + "/www";

    // Large enough for several chunks at the smallest average players can use,
    // and for a few at 1 MiB.
    const QByteArray big = mixedBytes(6 * 1024 * 1024, 1);
    const QByteArray shifted = mixedBytes(2 * 1024 * 1024, 2);
    writeTreeFile(m_v1, "data/big.pak", big);
    writeTreeFile(m_v1, "data/sounds/shift.bank", shifted);
    writeTreeFile(m_v1, "bin/game", mixedBytes(20 * 1024, 3), true);
    writeTreeFile(m_v1, "config/settings.txt", "quality=high\n");
    writeTreeFile(m_v1, "empty.txt", QByteArray());
    writeTreeFile(m_v1, "old/remove.me", mixedBytes(5000, 4));

    // Version 2: bytes inserted into the middle of a large file, a region of
    // another overwritten, a rewritten small file, one file gone, one new.
    writeTreeFile(m_v2, "data/big.pak", big.left(3 * 1024 * 1024) + mixedBytes(3000, 5) + big.mid(3 * 1024 * 1024));
    QByteArray changed = shifted;
    // This is an overwrite of the same length: 2000 bytes at 1.5 MiB are replaced, and the file
    // size stays 2 MiB.
    changed.replace(1536 * 1024, 2000, mixedBytes(2000, 6));
    writeTreeFile(m_v2, "data/sounds/shift.bank", changed);
    writeTreeFile(m_v2, "bin/game", mixedBytes(20 * 1024, 3), true);
    writeTreeFile(m_v2, "config/settings.txt", "quality=ultra\n");
    writeTreeFile(m_v2, "empty.txt", QByteArray());
    writeTreeFile(m_v2, "new/added.bin", mixedBytes(30 * 1024, 7));

    const QStringList lzma{"--level", "0", "--average", "65536"};
    QVERIFY(publish(m_v1, m_www + "/pkg", "1", lzma));
    // The copy is taken before the second publish writes version 2's manifest to package.json, so
    // nginx serves both manifests side by side.
    QVERIFY(QFile::copy(m_www + "/pkg/package.json", m_www + "/pkg/v1.json"));
    QVERIFY(publish(m_v2, m_www + "/pkg", "2", lzma));

    const QStringList zstd{"--codec", "zstd", "--level", "3", "--average", "1048576"};
    QVERIFY(publish(m_v1, m_www + "/zstd1m", "1", zstd));
    QVERIFY(QFile::copy(m_www + "/zstd1m/package.json", m_www + "/zstd1m/v1.json"));
    QVERIFY(publish(m_v2, m_www + "/zstd1m", "2", zstd));
    // These plain copies feed the "member removed from both manifests" row of
    // smallerAverageUpdate.
    QVERIFY(writeWithoutChunkAverage(m_www + "/zstd1m/v1.json", m_www + "/zstd1m/v1-plain.json"));
    QVERIFY(writeWithoutChunkAverage(m_www + "/zstd1m/package.json", m_www + "/zstd1m/package-plain.json"));
    // Started last, so the served tree is complete before the first request.
    QVERIFY(m_nginx.start(m_www));
}

QStringList TestInstallRun::installArguments(const QString& manifest, const QString& directory,
                                             const QString& installedManifest) const
{
    // A bare file name is taken under pkg/; a name with a slash is used as given. For example,
    // "v1.json" becomes /pkg/v1.json, while "zstd1m/package.json" stays as it is.
    const QString path = manifest.contains('/') ? manifest : "pkg/" + manifest;
    QStringList arguments{"--manifest", m_nginx.url("/" + path).toString(), "--dir", directory};
    // Without an installed manifest the bench gets no --installed-manifest argument, which is how
    // fresh installs are run.
    if (!installedManifest.isEmpty()) {
        arguments << "--installed-manifest" << installedManifest;
    }
    return arguments;
}

korvane::launcher::TPackageConfigurationReader TestInstallRun::published(const QString& manifest) const
{
    // Reads from the local www folder, not through nginx, so predictions add no bytes to the
    // server's counters.
    return korvane::packaging::TPatchCostCalculator::readManifests(m_www + "/" + manifest);
}

void TestInstallRun::freshInstall_matchesTheSourceByteForByte()
{
    const QString target = m_folder.path() + "/fresh";
    // Byte counts are taken as differences, because other tests share the same nginx and its
    // counters.
    const qint64 before = m_nginx.bytesSent("/pkg/chunks/");
    const TBenchResult result = runBench(installArguments("package.json", target) << "--verify");

    QCOMPARE(result.exitCode, 0);
    compareTrees(m_v2, target);
    QVERIFY(QFileInfo(target + "/bin/game").isExecutable());
    const auto cost = korvane::packaging::TPatchCostCalculator::freshInstall(
        korvane::packaging::TPatchCostCalculator::readManifests(m_www + "/pkg/package.json"));
    QCOMPARE(m_nginx.bytesSent("/pkg/chunks/") - before, qint64(cost.packedBytes));
    // The bench's own count must equal both what nginx sent for chunks and the calculator's packed
    // size.
    QCOMPARE(result.figures.value("bytes_received").toLongLong(), qint64(cost.packedBytes));
}

void TestInstallRun::update_fetchesOnlyWhatVersionOneLacks()
{
    const QString target = m_folder.path() + "/update";
    // Version 1 is installed first so the update starts from its exact files.
    QCOMPARE(runBench(installArguments("v1.json", target)).exitCode, 0);
    compareTrees(m_v1, target);

    const qint64 before = m_nginx.bytesSent("/pkg/chunks/");
    const TBenchResult result = runBench(installArguments("package.json", target, m_www + "/pkg/v1.json"));

    QCOMPARE(result.exitCode, 0);
    compareTrees(m_v2, target);
    const auto v1 = korvane::packaging::TPatchCostCalculator::readManifests(m_www + "/pkg/v1.json");
    const auto v2 = korvane::packaging::TPatchCostCalculator::readManifests(m_www + "/pkg/package.json");
    const auto update = korvane::packaging::TPatchCostCalculator::update(v1, v2);
    const qint64 served = m_nginx.bytesSent("/pkg/chunks/") - before;
    QCOMPARE(served, qint64(update.packedBytes));
    // The update must cost under a quarter of a fresh install of version 2, despite the inserted
    // and overwritten bytes.
    QVERIFY(served < qint64(korvane::packaging::TPatchCostCalculator::freshInstall(v2).packedBytes) / 4);
}

void TestInstallRun::currentInstallation_downloadsNothing()
{
    const QString target = m_folder.path() + "/current";
    QCOMPARE(runBench(installArguments("package.json", target)).exitCode, 0);

    const qint64 before = m_nginx.bytesSent("/pkg/chunks/");
    // The installed manifest is the one being installed, so the chunk counter must not move at all
    // and the bench must report the string "0".
    const TBenchResult result = runBench(installArguments("package.json", target, m_www + "/pkg/package.json"));

    QCOMPARE(result.exitCode, 0);
    QCOMPARE(m_nginx.bytesSent("/pkg/chunks/"), before);
    QCOMPARE(result.figures.value("bytes_received"), QStringLiteral("0"));
    compareTrees(m_v2, target);
}

void TestInstallRun::zstdPackage_installsByteForByte()
{
    const QString target = m_folder.path() + "/zstd";
    const qint64 before = m_nginx.bytesSent("/zstd1m/chunks/");
    const TBenchResult result = runBench(installArguments("zstd1m/package.json", target) << "--verify");

    QCOMPARE(result.exitCode, 0);
    compareTrees(m_v2, target);
    const auto manifest = published("zstd1m/package.json");
    QCOMPARE(m_nginx.bytesSent("/zstd1m/chunks/") - before,
             qint64(korvane::packaging::TPatchCostCalculator::freshInstall(manifest).packedBytes));
    int zstdChunks = 0;
    // Every chunk the manifest marks for unpacking after download must carry stored codec 9 in its
    // local file, and at least one such chunk must exist.
    for (const auto& chunk : manifest.containedChunks()) {
        if (chunk.unpackAfterDownload()) {
            QCOMPARE(storedCodec(chunk.fileUrl().toLocalFile()), 9);
            ++zstdChunks;
        }
    }
    QVERIFY(zstdChunks > 0);
}

// Both versions cut at 1 MiB: the scan cuts the installed files at the average
// the new manifest names and fetches exactly what the prediction says. A
// launcher that does not know the member cuts at 8 MiB, finds less to reuse,
// and still ends with the same files.
void TestInstallRun::smallerAverageUpdate_data()
{
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("next");
    QTest::addColumn<bool>("averageKnown");
    QTest::newRow("average named") << "v1.json"
                                   << "package.json" << true;
    QTest::newRow("member removed from both manifests") << "v1-plain.json"
                                                        << "package-plain.json" << false;
}

void TestInstallRun::smallerAverageUpdate()
{
    QFETCH(QString, previous);
    QFETCH(QString, next);
    QFETCH(bool, averageKnown);
    // The row flag, as "0" or "1", keeps the two rows in separate target folders.
    const QString target = m_folder.path() + "/update-1m-" + QString::number(averageKnown);
    QCOMPARE(runBench(installArguments("zstd1m/" + previous, target)).exitCode, 0);
    compareTrees(m_v1, target);

    const qint64 before = m_nginx.bytesSent("/zstd1m/chunks/");
    const TBenchResult result =
        runBench(installArguments("zstd1m/" + next, target, m_www + "/zstd1m/" + previous) << "--full-scan");
    QCOMPARE(result.exitCode, 0);
    compareTrees(m_v2, target);

    const qint64 served = m_nginx.bytesSent("/zstd1m/chunks/") - before;
    // The prediction always uses the manifests that name the average, so the plain row is measured
    // against what a launcher knowing the member would fetch.
    const auto predicted =
        korvane::packaging::TPatchCostCalculator::update(published("zstd1m/v1.json"), published("zstd1m/package.json"));
    QVERIFY(predicted.exact);
    const auto fresh = korvane::packaging::TPatchCostCalculator::freshInstall(published("zstd1m/package.json"));
    QVERIFY(predicted.packedBytes < fresh.packedBytes / 2);
    // With the member known, the served bytes match the prediction exactly. Without it, the
    // launcher reuses less, so strictly more is served, yet compareTrees above still requires the
    // same files.
    if (averageKnown) {
        QCOMPARE(served, qint64(predicted.packedBytes));
    } else {
        QVERIFY2(served > qint64(predicted.packedBytes), qPrintable(QString::number(served)));
    }
}

void TestInstallRun::update_replacesAFolderByAFileOfTheSameName()
{
    // Version 1 has a folder "sub", version 2 a file "sub" and nothing below it.
    const QString one = m_folder.path() + "/swap1", two = m_folder.path() + "/swap2";
    // Both trees get bin/game and keep.bin from the same seeds, so only the sub entry differs
    // between the versions.
    for (const QString& tree : {one, two}) {
        writeTreeFile(tree, "bin/game", mixedBytes(8 * 1024, 10), true);
        writeTreeFile(tree, "keep.bin", mixedBytes(40 * 1024, 11));
    }
    writeTreeFile(one, "sub/x.bin", mixedBytes(30 * 1024, 12));
    writeTreeFile(one, "sub/deeper/y.bin", mixedBytes(5000, 13));
    writeTreeFile(two, "sub", mixedBytes(30 * 1024, 14));
    const QStringList quick{"--level", "0", "--average", "65536"};
    QVERIFY(publish(one, m_www + "/swap", "1", quick));
    QVERIFY(QFile::copy(m_www + "/swap/package.json", m_www + "/swap/v1.json"));
    QVERIFY(publish(two, m_www + "/swap", "2", quick));

    const QString target = m_folder.path() + "/swapped";
    // The manifests live under /swap, so the arguments are built here directly.
    QStringList arguments{"--manifest", m_nginx.url("/swap/v1.json").toString(), "--dir", target};
    QCOMPARE(runBench(arguments).exitCode, 0);
    compareTrees(one, target);

    arguments = QStringList{"--manifest",
                            m_nginx.url("/swap/package.json").toString(),
                            "--dir",
                            target,
                            "--installed-manifest",
                            m_www + "/swap/v1.json",
                            "--verify"};
    // --verify is passed for the swap, and compareTrees then requires that sub/deeper and
    // sub/x.bin are gone and sub is a plain file.
    QCOMPARE(runBench(arguments).exitCode, 0);
    compareTrees(two, target);
}

QTEST_GUILESS_MAIN(TestInstallRun)
#include "tst_installrun.moc"
