#include "downloadfixture.h"

#include "configuration/package.h"
#include "installation/packagefiledownloader.h"
#include "installation/packageinstallation.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using namespace korvane::launcher;
using namespace korvane::test;

namespace {

struct TInstallationRun
{
    TInstallationRun(const QString& folder, const TTestSettings& settings = {})
        : TInstallationRun(folder, makeFilesystem(folder + "/launcher", settings))
    {
    }
    TInstallationRun(const QString& folder, const std::shared_ptr<TLauncherFilesystemHelper>& filesystemHelper)
        : filesystem(filesystemHelper)
        , package(std::make_shared<TPackage>(0, QJsonObject{{"name", "client"}}, QUrl()))
        , installation(std::make_unique<TPackageInstallation>(package, std::make_shared<QNetworkAccessManager>(),
                                                              filesystem))
        , scanProgress(installation.get(), &TPackageInstallation::scanProgress)
        , downloadFinished(installation.get(), &TPackageInstallation::downloadFinished)
        , verificationProgress(installation.get(), &TPackageInstallation::verificationProgress)
        , verificationFinished(installation.get(), &TPackageInstallation::verificationFinished)
        , diskAccessFailed(installation.get(), &TPackageInstallation::diskAccessFailed)
        , downloadProgress(installation->downloader(), &TPackageFileDownloader::progress)
    {
        installation->setInstallationBaseDirectory(QDir(folder + "/package"));
    }

    bool install(const TPackageConfigurationReader& installed, const TPackageConfigurationReader& target)
    {
        installation->startScan(installed, target, true);
        return QTest::qWaitFor([this] { return downloadFinished.count() + diskAccessFailed.count() > 0; }, 30000);
    }

    std::shared_ptr<TLauncherFilesystemHelper> filesystem;
    std::shared_ptr<TPackage> package;
    std::unique_ptr<TPackageInstallation> installation;
    QSignalSpy scanProgress;
    QSignalSpy downloadFinished;
    QSignalSpy verificationProgress;
    QSignalSpy verificationFinished;
    QSignalSpy diskAccessFailed;
    QSignalSpy downloadProgress;
};

QList<QByteArray> pieces(quint32 seed, int count, int size = 3000)
{
    QList<QByteArray> result;
    for (int i = 0; i < count; ++i) {
        result.append(compressibleBytes(size, seed * 100 + quint32(i)));
    }
    return result;
}

} // namespace

class TestPackageInstallation : public QObject
{
    Q_OBJECT

private slots:
    void diskSpaceMessage_usesDecimalGigabytesWithOneDigit();
    void diskSpaceRule_data();
    void diskSpaceRule();
    void freshInstall_downloadsWritesAndVerifies();
    void currentInstallation_downloadsNothing();
    void update_deletesObsoleteFilesAndFetchesOnlyMissingChunks();
    void failedDownload_keepsTheDownloadersReason();
    void undeletableObsoleteFile_abortsWithDiskAccessFailure();
    void verification_skippedOnlyWhenNotForced_data();
    void verification_skippedOnlyWhenNotForced();
};

void TestPackageInstallation::diskSpaceMessage_usesDecimalGigabytesWithOneDigit()
{
    QCOMPARE(TPackageInstallation::notEnoughDiskSpaceMessage(1500000000, 260000000),
             QStringLiteral("Not enough disk space. Need 1.5 GB, only 0.3 GB available."));
    QCOMPARE(TPackageInstallation::notEnoughDiskSpaceMessage(40000000, 0),
             QStringLiteral("Not enough disk space. Need 0.0 GB, only 0.0 GB available."));
}

void TestPackageInstallation::diskSpaceRule_data()
{
    QTest::addColumn<qint64>("availableMinusRequired");
    QTest::addColumn<bool>("unknown");
    QTest::addColumn<bool>("downloads");
    QTest::newRow("exactly enough") << qint64(0) << false << true;
    QTest::newRow("one byte short") << qint64(-1) << false << false;
    QTest::newRow("free space unknown") << qint64(0) << true << true;
}

void TestPackageInstallation::diskSpaceRule()
{
    QFETCH(qint64, availableMinusRequired);
    QFETCH(bool, unknown);
    QFETCH(bool, downloads);

    QTemporaryDir folder;
    TChunkServer chunks;
    TServedPackage target(chunks);
    target.addFile("a.bin", pieces(1, 3));
    target.addFile("sub/b.bin", pieces(2, 1));
    TInstallationRun run(folder.path());
    const qint64 available = unknown ? -1 : qint64(target.size()) + availableMinusRequired;
    QString askedPath;
    run.installation->setAvailableSpaceQuery([&](const QString& path) {
        askedPath = path;
        return available;
    });

    LogCapture log;
    QVERIFY(run.install(TPackageConfigurationReader(), target.reader()));

    QCOMPARE(run.downloadFinished.count(), 1);
    QCOMPARE(run.installation->isInstalledWithoutError(), downloads);
    QCOMPARE(run.installation->installationErrorReason(),
             downloads ? EPackageDownloaderError::NoError : EPackageDownloaderError::SavingFailed);
    QCOMPARE(chunks.server().totalRequestCount(), downloads ? 4 : 0);
    QCOMPARE(log.count(QStringLiteral("Not enough disk space. Need")), downloads ? 0 : 1);
    QCOMPARE(askedPath, QDir(folder.path() + "/package").absolutePath());
}

void TestPackageInstallation::freshInstall_downloadsWritesAndVerifies()
{
    QTemporaryDir folder;
    TChunkServer chunks;
    TServedPackage target(chunks);
    QList<QByteArray> big = pieces(1, 6);
    big.append(big.first()); // the same content twice in one file
    target.addFile("data/big.bin", big);
    target.addFile("bin/game", pieces(2, 1), true);
    target.addFile("readme.txt", {QByteArray("hello")});
    TInstallationRun run(folder.path());

    QVERIFY(run.install(TPackageConfigurationReader(), target.reader()));
    QVERIFY(run.installation->isInstalledWithoutError());
    for (const QString& path : {"data/big.bin", "bin/game", "readme.txt"}) {
        QCOMPARE(readFile(folder.path() + "/package/" + path), target.content(path));
    }
    QVERIFY(QFileInfo(folder.path() + "/package/bin/game").isExecutable());
    QCOMPARE(chunks.server().totalRequestCount(), 8); // one request per distinct chunk
    QVERIFY(!run.downloadProgress.isEmpty());

    // The manager asks for a forced verification after an install; it runs on
    // the pool and reports progress before it finishes.
    run.installation->verify(target.reader(), true);
    QVERIFY(QTest::qWaitFor([&] { return run.verificationFinished.count() == 1; }, 10000));
    QVERIFY(run.installation->isInstalledWithoutError());
    QVERIFY(!run.verificationProgress.isEmpty());
    QCOMPARE(run.verificationProgress.last().at(0).toULongLong(), target.size());
}

void TestPackageInstallation::currentInstallation_downloadsNothing()
{
    QTemporaryDir folder;
    TChunkServer chunks;
    TServedPackage target(chunks);
    target.addFile("a.bin", pieces(1, 4));
    target.addFile("b.bin", pieces(2, 1));
    for (const QString& path : {"a.bin", "b.bin"}) {
        writeFile(folder.path() + "/package/" + path, target.content(path));
    }
    TInstallationRun run(folder.path());
    // Even a full disk does not matter when nothing is needed.
    run.installation->setAvailableSpaceQuery([](const QString&) { return qint64(0); });

    QVERIFY(run.install(target.reader(), target.reader()));
    QVERIFY(run.installation->isInstalledWithoutError());
    QCOMPARE(chunks.server().totalRequestCount(), 0);
    QVERIFY(run.downloadProgress.isEmpty());
}

void TestPackageInstallation::update_deletesObsoleteFilesAndFetchesOnlyMissingChunks()
{
    QTemporaryDir folder;
    TChunkServer chunks;
    const QList<QByteArray> oldPieces = pieces(1, 5);
    TServedPackage installed(chunks);
    installed.addFile("a.bin", oldPieces);
    installed.addFile("gone.bin", pieces(3, 1));
    TServedPackage target(chunks);
    QList<QByteArray> newPieces = oldPieces;
    newPieces.insert(2, compressibleBytes(700, 99)); // inserted in the middle
    target.addFile("a.bin", newPieces);
    for (const QString& path : {"a.bin", "gone.bin"}) {
        writeFile(folder.path() + "/package/" + path, installed.content(path));
    }
    TInstallationRun run(folder.path());

    QVERIFY(run.install(installed.reader(), target.reader()));
    QVERIFY(run.installation->isInstalledWithoutError());
    QCOMPARE(readFile(folder.path() + "/package/a.bin"), target.content("a.bin"));
    QVERIFY(!QFileInfo::exists(folder.path() + "/package/gone.bin"));
    QCOMPARE(chunks.server().totalRequestCount(), 1);
}

void TestPackageInstallation::failedDownload_keepsTheDownloadersReason()
{
    QTemporaryDir folder;
    TChunkServer chunks;
    TServedPackage target(chunks);
    target.addFile("a.bin", pieces(1, 3));
    const QByteArray firstChunk = pieces(1, 3).first();
    chunks.server().setResponse(QStringLiteral("/chunks/") + shared::TSha256Helper::hash(firstChunk).toHex(),
                                TestHttpResponse::withStatus(404));
    TInstallationRun run(folder.path());

    QVERIFY(run.install(TPackageConfigurationReader(), target.reader()));
    QCOMPARE(run.downloadFinished.count(), 1);
    QVERIFY(!run.installation->isInstalledWithoutError());
    QCOMPARE(run.installation->installationErrorReason(), EPackageDownloaderError::DownloadFailed);
}

void TestPackageInstallation::undeletableObsoleteFile_abortsWithDiskAccessFailure()
{
    QTemporaryDir folder;
    TChunkServer chunks;
    TServedPackage installed(chunks);
    installed.addFile("locked.bin", pieces(1, 1));
    TServedPackage target(chunks);
    target.addFile("a.bin", pieces(2, 2));
    writeFile(folder.path() + "/package/locked.bin", installed.content("locked.bin"));
    TInstallationRun run(folder.path(), makeFilesystem<TLockedFileFilesystem>(folder.path() + "/launcher", {}));

    QVERIFY(run.install(installed.reader(), target.reader()));
    QCOMPARE(run.diskAccessFailed.count(), 1);
    QVERIFY(run.diskAccessFailed.first().first().toString().startsWith("Failed to delete file "));
    QTest::qWait(50);
    QCOMPARE(run.downloadFinished.count(), 0);
    QCOMPARE(chunks.server().totalRequestCount(), 0);
}

void TestPackageInstallation::verification_skippedOnlyWhenNotForced_data()
{
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("skipSetting");
    QTest::addColumn<bool>("verifies");
    QTest::newRow("skipped by the setting") << false << true << false;
    QTest::newRow("setting off") << false << false << true;
    QTest::newRow("forced") << true << true << true;
}

void TestPackageInstallation::verification_skippedOnlyWhenNotForced()
{
    QFETCH(bool, force);
    QFETCH(bool, skipSetting);
    QFETCH(bool, verifies);

    QTemporaryDir folder;
    TChunkServer chunks;
    TServedPackage manifest(chunks);
    manifest.addFile("a.bin", pieces(1, 2));
    writeFile(folder.path() + "/package/a.bin", "not what the manifest says");
    TTestSettings settings;
    settings.skipVerification = skipSetting;
    TInstallationRun run(folder.path(), settings);

    run.installation->verify(manifest.reader(), force);
    if (!verifies) {
        QCOMPARE(run.verificationFinished.count(), 1); // at once, inside the call
        QVERIFY(run.installation->isInstalledWithoutError());
        QVERIFY(run.verificationProgress.isEmpty());
        return;
    }
    QCOMPARE(run.verificationFinished.count(), 0);
    QVERIFY(QTest::qWaitFor([&] { return run.verificationFinished.count() == 1; }, 10000));
    QVERIFY(!run.installation->isInstalledWithoutError());
    QCOMPARE(run.installation->installationErrorReason(), EPackageDownloaderError::VerificationFailed);
}

QTEST_GUILESS_MAIN(TestPackageInstallation)
#include "tst_packageinstallation.moc"
