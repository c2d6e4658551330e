// Installs and updates packages made by the packaging tool from a real nginx on
// 127.0.0.1, through the bench program (a whole run in its own process).
#include "nginxserver.h"
#include "patchcost.h"
#include "testsupport.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace korvane::test;

namespace {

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

void writeTreeFile(const QString& root, const QString& path, const QByteArray& data, bool executable = false)
{
    const QString full = root + "/" + path;
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
    file.close();
    if (executable) {
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    }
}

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
    for (const QByteArray& line : bench.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2) {
            result.figures.insert(QString::fromUtf8(parts[0]), QString::fromUtf8(parts[1]));
        }
    }
    if (result.exitCode != 0) {
        qWarning().noquote() << bench.readAllStandardError();
    }
    return result;
}

bool publish(const QString& source, const QString& output, const QString& version)
{
    QProcess packager;
    packager.start(binaryPath("tools/packager/korvane-packager"),
                   {"publish", source, output, "--version", version, "--executable", "bin/game", "--level", "0",
                    "--average", "16384", "--quiet"});
    return packager.waitForFinished(120000) && packager.exitStatus() == QProcess::NormalExit
           && packager.exitCode() == 0;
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
    void update_replacesAFolderByAFileOfTheSameName();

private:
    QStringList installArguments(const QString& manifest, const QString& directory,
                                 const QString& installedManifest = QString()) const;

    QTemporaryDir m_folder;
    TNginxServer m_nginx;
    QString m_v1, m_v2, m_www;
};

void TestInstallRun::initTestCase()
{
    if (!TNginxServer::available()) {
        QSKIP("nginx is not installed (scripts/setup.sh installs it)");
    }
    m_v1 = m_folder.path() + "/v1";
    m_v2 = m_folder.path() + "/v2";
    m_www = m_folder.path() + "/www";

    const QByteArray big = mixedBytes(400 * 1024, 1);
    const QByteArray shifted = mixedBytes(200 * 1024, 2);
    writeTreeFile(m_v1, "data/big.pak", big);
    writeTreeFile(m_v1, "data/sounds/shift.bank", shifted);
    writeTreeFile(m_v1, "bin/game", mixedBytes(20 * 1024, 3), true);
    writeTreeFile(m_v1, "config/settings.txt", "quality=high\n");
    writeTreeFile(m_v1, "empty.txt", QByteArray());
    writeTreeFile(m_v1, "old/remove.me", mixedBytes(5000, 4));

    // Version 2: bytes inserted into the middle of a large file, a region of
    // another overwritten, a rewritten small file, one file gone, one new.
    writeTreeFile(m_v2, "data/big.pak", big.left(200 * 1024) + mixedBytes(3000, 5) + big.mid(200 * 1024));
    QByteArray changed = shifted;
    changed.replace(150 * 1024, 2000, mixedBytes(2000, 6));
    writeTreeFile(m_v2, "data/sounds/shift.bank", changed);
    writeTreeFile(m_v2, "bin/game", mixedBytes(20 * 1024, 3), true);
    writeTreeFile(m_v2, "config/settings.txt", "quality=ultra\n");
    writeTreeFile(m_v2, "empty.txt", QByteArray());
    writeTreeFile(m_v2, "new/added.bin", mixedBytes(30 * 1024, 7));

    QVERIFY(publish(m_v1, m_www + "/pkg", "1"));
    QVERIFY(QFile::copy(m_www + "/pkg/package.json", m_www + "/pkg/v1.json"));
    QVERIFY(publish(m_v2, m_www + "/pkg", "2"));
    QVERIFY(m_nginx.start(m_www));
}

QStringList TestInstallRun::installArguments(const QString& manifest, const QString& directory,
                                             const QString& installedManifest) const
{
    QStringList arguments{"--manifest", m_nginx.url("/pkg/" + manifest).toString(), "--dir", directory};
    if (!installedManifest.isEmpty()) {
        arguments << "--installed-manifest" << installedManifest;
    }
    return arguments;
}

void TestInstallRun::freshInstall_matchesTheSourceByteForByte()
{
    const QString target = m_folder.path() + "/fresh";
    const qint64 before = m_nginx.bytesSent("/pkg/chunks/");
    const TBenchResult result = runBench(installArguments("package.json", target) << "--verify");

    QCOMPARE(result.exitCode, 0);
    compareTrees(m_v2, target);
    QVERIFY(QFileInfo(target + "/bin/game").isExecutable());
    const auto cost = korvane::packaging::TPatchCostCalculator::freshInstall(
        korvane::packaging::TPatchCostCalculator::readManifests(m_www + "/pkg/package.json"));
    QCOMPARE(m_nginx.bytesSent("/pkg/chunks/") - before, qint64(cost.packedBytes));
    QCOMPARE(result.figures.value("bytes_received").toLongLong(), qint64(cost.packedBytes));
}

void TestInstallRun::update_fetchesOnlyWhatVersionOneLacks()
{
    const QString target = m_folder.path() + "/update";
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
    QVERIFY(served < qint64(korvane::packaging::TPatchCostCalculator::freshInstall(v2).packedBytes) / 4);
}

void TestInstallRun::currentInstallation_downloadsNothing()
{
    const QString target = m_folder.path() + "/current";
    QCOMPARE(runBench(installArguments("package.json", target)).exitCode, 0);

    const qint64 before = m_nginx.bytesSent("/pkg/chunks/");
    const TBenchResult result = runBench(installArguments("package.json", target, m_www + "/pkg/package.json"));

    QCOMPARE(result.exitCode, 0);
    QCOMPARE(m_nginx.bytesSent("/pkg/chunks/"), before);
    QCOMPARE(result.figures.value("bytes_received"), QStringLiteral("0"));
    compareTrees(m_v2, target);
}

void TestInstallRun::update_replacesAFolderByAFileOfTheSameName()
{
    // Version 1 has a folder "sub", version 2 a file "sub" and nothing below it.
    const QString one = m_folder.path() + "/swap1", two = m_folder.path() + "/swap2";
    for (const QString& tree : {one, two}) {
        writeTreeFile(tree, "bin/game", mixedBytes(8 * 1024, 10), true);
        writeTreeFile(tree, "keep.bin", mixedBytes(40 * 1024, 11));
    }
    writeTreeFile(one, "sub/x.bin", mixedBytes(30 * 1024, 12));
    writeTreeFile(one, "sub/deeper/y.bin", mixedBytes(5000, 13));
    writeTreeFile(two, "sub", mixedBytes(30 * 1024, 14));
    QVERIFY(publish(one, m_www + "/swap", "1"));
    QVERIFY(QFile::copy(m_www + "/swap/package.json", m_www + "/swap/v1.json"));
    QVERIFY(publish(two, m_www + "/swap", "2"));

    const QString target = m_folder.path() + "/swapped";
    QStringList arguments{"--manifest", m_nginx.url("/swap/v1.json").toString(), "--dir", target};
    QCOMPARE(runBench(arguments).exitCode, 0);
    compareTrees(one, target);

    arguments = QStringList{"--manifest", m_nginx.url("/swap/package.json").toString(), "--dir", target,
                            "--installed-manifest", m_www + "/swap/v1.json", "--verify"};
    QCOMPARE(runBench(arguments).exitCode, 0);
    compareTrees(two, target);
}

QTEST_GUILESS_MAIN(TestInstallRun)
#include "tst_installrun.moc"
