// Pausing runs of the installation manager at several moments against a real
// nginx on 127.0.0.1, resuming them, and changing the bandwidth limit while a
// download is under way.
#include "configuration/launcherconfigurationreader.h"
#include "configuration/launcherfilesystemhelper.h"
#include "configuration/package.h"
#include "installation/installationmanager.h"
#include "installation/packagefiledownloader.h"
#include "installation/packagefolderlock.h"
#include "installation/packageinstallation.h"
#include "localmachine.h"
#include "nginxserver.h"
#include "packagepublisher.h"
#include "packagetree.h"
#include "shared/bandwidthlimiter.h"
#include "shared/qnetworkreplywrapper.h"
#include "testsupport.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <set>

using namespace korvane::launcher;
using namespace korvane::test;

Q_DECLARE_METATYPE(std::shared_ptr<korvane::launcher::TPackage>)

namespace {

const QStringList MARKER_FILES{"package.json", "partial-package.json", "assets.json", "default"};
constexpr int CONCURRENT_DOWNLOADS = 4;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The launcher's settings and data folder in a temporary folder, a manager over
// one package whose manifest was published to www/pkg and is served by nginx.
struct TPauseFixture
{
    TPauseFixture(const QString& www, const TNginxServer& server, bool skipVerification)
    {
        writeFile(folder.path() + "/launcher/launchersettings.ini",
                  QStringLiteral("[DIRECTORIES]\npackages=packages\nsettingsTarget=Client_Data/Settings\n"
                                 "[FILES]\npackageFile=package.json\npartialPackageFile=partial-package.json\n"
                                 "assetFile=assets.json\naccountGroupFile=accountgroup.json\n"
                                 "[OPTIONS]\nmaxConcurrentDownloads=%1\nskipVerification=%2\nfastScan=true\n"
                                 "ipV4Mode=false\nretries=0\nchunkTransportTimeOut=20000\n")
                      .arg(CONCURRENT_DOWNLOADS)
                      .arg(skipVerification ? "true" : "false")
                      .toUtf8());
        filesystem = std::make_shared<TLauncherFilesystemHelper>(folder.path() + "/launcher/launcher");
        filesystem->setWritableBaseDirectory(folder.path() + "/data");
        const QJsonObject build{
            {"os", localOperatingSystemName()}, {"architecture", localArchitectureName()}, {"url", "pkg/package.json"}};
        const QJsonObject package{{"name", "Big"}, {"directoryname", "Big"}, {"builds", QJsonArray{build}}};
        configuration = std::make_shared<TLauncherConfigurationReader>(
            QJsonDocument(QJsonObject{{"packages", QJsonArray{package}}}).toJson(), server.url("/"));
        manifest = std::make_unique<TPackageConfigurationReader>(readFile(www + "/pkg/package.json"), QByteArray(),
                                                                 server.url("/pkg/"), server.url("/pkg/"));
        this->package()->findBuildMatchingLocalArchitectureAndOS()->setPackageConfiguration(
            std::make_unique<TPackageConfigurationReader>(*manifest));
        manager = std::make_unique<TInstallationManager>(configuration, networkAccessManager, filesystem);
        // Each test sets the limit it wants; the player's saved one does not count here.
        manager->setDownloadRateLimit(0);
        finished = std::make_unique<QSignalSpy>(manager.get(), &TInstallationManager::installationOrUpdateFinished);
        paused = std::make_unique<QSignalSpy>(manager.get(), &TInstallationManager::installationPaused);
        diskAccessFailed = std::make_unique<QSignalSpy>(manager.get(), &TInstallationManager::diskAccessFailed);
        QObject::connect(manager.get(), &TInstallationManager::installationOrUpdateFinished, manager.get(),
                         [this](const TPackageInstallation& run) { reasons << run.installationErrorReason(); });
    }

    std::shared_ptr<TPackage> package() const { return configuration->packages().front(); }
    QString directory() const { return folder.path() + "/data/packages/" + package()->directoryName(); }
    TPackageInstallation* run() const
    {
        const auto& runs = manager->installationsInProgress();
        return runs.empty() ? nullptr : runs.front().get();
    }
    bool waitForRuns(int count) const
    {
        return QTest::qWaitFor([&] { return finished->count() >= count || diskAccessFailed->count() > 0; }, 60000);
    }

    // Every distinct chunk once: what a fresh install has to fetch.
    qint64 downloadSize() const
    {
        std::set<QString> seen;
        qint64 total = 0;
        for (const TChunkInPackage& chunk : manifest->containedChunks()) {
            if (seen.insert(chunk.fileUrl().toString()).second) {
                total += qint64(chunk.packedFileMetadata().fileSize());
            }
        }
        return total;
    }
    qint64 largestChunk() const
    {
        qint64 largest = 0;
        for (const TChunkInPackage& chunk : manifest->containedChunks()) {
            largest = std::max(largest, qint64(chunk.packedFileMetadata().fileSize()));
        }
        return largest;
    }

    QTemporaryDir folder;
    std::shared_ptr<TLauncherFilesystemHelper> filesystem;
    std::shared_ptr<TLauncherConfigurationReader> configuration;
    std::unique_ptr<TPackageConfigurationReader> manifest;
    std::shared_ptr<QNetworkAccessManager> networkAccessManager = std::make_shared<QNetworkAccessManager>();
    std::unique_ptr<TInstallationManager> manager;
    std::unique_ptr<QSignalSpy> finished, paused, diskAccessFailed;
    QList<EPackageDownloaderError> reasons;
};

} // namespace

class TestPauseResume : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pauseThenResume_data();
    void pauseThenResume();
    void pause_withNothingToPauseOrTwice();
    void rateLimit_changedWhileDownloading();

private:
    QTemporaryDir m_folder;
    QString m_source, m_www;
};

void TestPauseResume::initTestCase()
{
    if (!TNginxServer::available()) {
        QSKIP("nginx is not installed (scripts/setup.sh installs it)");
    }
    m_source = m_folder.path() + "/source";
    m_www = m_folder.path() + "/www";
    writeTreeFile(m_source, "bin/game", mixedBytes(64 * 1024, 1), true);
    writeTreeFile(m_source, "data/one.pak", mixedBytes(6 * 1024 * 1024, 2));
    writeTreeFile(m_source, "data/two.pak", mixedBytes(3 * 1024 * 1024, 3));
    for (int i = 0; i < 8; ++i) {
        writeTreeFile(m_source, QStringLiteral("data/small%1.txt").arg(i), mixedBytes(20000 + i * 3000, 10 + i));
    }
    korvane::packaging::TPublishOptions options;
    options.sourceDirectory = m_source;
    options.outputDirectory = m_www + "/pkg";
    options.version = "1";
    options.executable = "bin/game";
    options.compressionLevel = 0;
    options.chunkAverage = 64 * 1024;
    korvane::packaging::TPackagePublisher(options).publish();
}

void TestPauseResume::pauseThenResume_data()
{
    QTest::addColumn<QString>("phase");
    QTest::addColumn<int>("percent"); // of the download, for the download phase
    QTest::newRow("while scanning") << "scan" << 0;
    QTest::newRow("early in the download") << "download" << 5;
    QTest::newRow("half-way through the download") << "download" << 50;
    QTest::newRow("late in the download") << "download" << 90;
    QTest::newRow("while verifying") << "verification" << 0;
}

// Whenever it is paused, the run ends as a pause (not a failure) with the
// partial marker in place and the folder free, and the resumed install brings
// the same files while fetching again at most the chunks that were in flight.
void TestPauseResume::pauseThenResume()
{
    QFETCH(QString, phase);
    QFETCH(int, percent);

    TNginxServer server;
    server.setRateLimit(1024 * 1024); // per connection: a few seconds for the whole package
    QVERIFY(server.start(m_www));
    TPauseFixture fixture(m_www, server, phase != "verification");

    int inFlightAtPause = -1;
    bool pauseRequested = false;
    const auto pauseNow = [&] {
        if (pauseRequested) {
            return;
        }
        pauseRequested = true;
        TPackageInstallation* run = fixture.run();
        // Chunks whose transfer is running or done but not yet written, and
        // chunks held in memory for a later place.
        inFlightAtPause = CONCURRENT_DOWNLOADS + (run ? run->downloader()->pendingChunks().cachedChunkCount() : 0);
        QVERIFY(fixture.manager->pauseInstallation(fixture.package()));
    };
    const EPackageStatus statusBefore = fixture.manager->determineInstallationStatus(fixture.package());
    const bool partialMarkerBefore = QFileInfo::exists(fixture.directory() + "/partial-package.json");
    fixture.manager->installOrUpdatePackage(fixture.package());
    TPackageInstallation* run = fixture.run();
    QVERIFY(run);
    if (phase == "scan") {
        pauseNow();
    } else if (phase == "download") {
        connect(run->downloader(), &TPackageFileDownloader::progress, this,
                [&](TFileSize downloaded, TFileSize total, TFileSize, TFileSize) {
                    if (total > 0 && downloaded * 100 >= total * TFileSize(percent)) {
                        pauseNow();
                    }
                });
    } else {
        connect(run, &TPackageInstallation::verificationProgress, this, [&] { pauseNow(); });
    }

    QVERIFY(fixture.waitForRuns(1));
    QCOMPARE(fixture.diskAccessFailed->count(), 0);
    QVERIFY(pauseRequested);
    QCOMPARE(fixture.paused->count(), 1);
    QCOMPARE(fixture.reasons, QList<EPackageDownloaderError>{EPackageDownloaderError::Paused});
    if (phase == "scan") {
        // The scan only reads until its plan is accepted: paused then, the
        // folder and its markers are as they were before the run.
        QCOMPARE(fixture.manager->determineInstallationStatus(fixture.package()), statusBefore);
        QCOMPARE(QFileInfo::exists(fixture.directory() + "/partial-package.json"), partialMarkerBefore);
    } else {
        QCOMPARE(fixture.package()->localPackageStatus(), EPackageStatus::PartiallyInstalled);
        QCOMPARE(fixture.manager->determineInstallationStatus(fixture.package()), EPackageStatus::PartiallyInstalled);
        QVERIFY(QFileInfo::exists(fixture.directory() + "/partial-package.json"));
    }
    QVERIFY(!QFileInfo::exists(fixture.directory() + "/package.json"));
    QVERIFY(fixture.manager->installationsInProgress().empty());
    {
        TPackageFolderLock lock{QDir(fixture.directory())};
        QVERIFY2(lock.tryLock(), qPrintable(lock.failureMessage()));
    }
    if (phase == "scan") {
        QCOMPARE(server.bytesSent(), qint64(0));
    }

    // Resumed by the normal update path.
    fixture.manager->installOrUpdatePackage(fixture.package());
    QVERIFY(fixture.waitForRuns(2));
    QCOMPARE(fixture.reasons.last(), EPackageDownloaderError::NoError);
    QCOMPARE(fixture.package()->localPackageStatus(), EPackageStatus::UpToDate);
    compareTrees(m_source, fixture.directory(), MARKER_FILES);

    server.stop(); // the log has every transfer, also the aborted ones
    const qint64 fetched = server.bytesSent("/pkg/");
    const qint64 allowedExtra = qint64(inFlightAtPause) * fixture.largestChunk();
    QVERIFY2(fetched <= fixture.downloadSize() + allowedExtra,
             qPrintable(QStringLiteral("fetched %1 bytes for a download of %2 with %3 chunks in flight")
                            .arg(fetched)
                            .arg(fixture.downloadSize())
                            .arg(inFlightAtPause)));
}

void TestPauseResume::pause_withNothingToPauseOrTwice()
{
    TNginxServer server;
    server.setRateLimit(1024 * 1024);
    QVERIFY(server.start(m_www));
    TPauseFixture fixture(m_www, server, true);

    // No run: nothing happens, nothing is written.
    QVERIFY(!fixture.manager->pauseInstallation(fixture.package()));
    QVERIFY(!fixture.manager->pauseInstallation(nullptr));
    QCOMPARE(fixture.manager->pauseAllInstallations(), 0);
    QVERIFY(!QFileInfo::exists(fixture.directory() + "/partial-package.json"));
    QCOMPARE(fixture.package()->localPackageStatus(), EPackageStatus::NotInstalled);

    // Asked twice in a row, and once more before it has ended: one pause.
    fixture.manager->installOrUpdatePackage(fixture.package());
    QCOMPARE(fixture.manager->pauseAllInstallations(), 1);
    QVERIFY(fixture.manager->pauseInstallation(fixture.package()));
    QVERIFY(fixture.waitForRuns(1));
    QTest::qWait(100);
    QCOMPARE(fixture.paused->count(), 1);
    QCOMPARE(fixture.finished->count(), 1);
    QVERIFY(!fixture.manager->pauseInstallation(fixture.package()));
}

// Lowered while transfers run, the limit holds from then on (measured in bytes
// over the time that really passed, so a slow machine cannot fail it); lifted,
// the rest arrives at once.
void TestPauseResume::rateLimit_changedWhileDownloading()
{
    TNginxServer server;
    QVERIFY(server.start(m_www));
    TPauseFixture fixture(m_www, server, true);
    fixture.manager->setDownloadRateLimit(1024 * 1024);
    fixture.manager->installOrUpdatePackage(fixture.package());
    TPackageInstallation* run = fixture.run();
    QVERIFY(run);
    const std::shared_ptr<shared::TBandwidthLimiter> limiter = fixture.manager->bandwidthLimiter();
    QVERIFY(QTest::qWaitFor([&] { return limiter->bytesPassed() > 512 * 1024; }, 20000));
    QCOMPARE(fixture.finished->count(), 0);

    constexpr qint64 LOW_RATE = 64 * 1024;
    fixture.manager->setDownloadRateLimit(LOW_RATE);
    QCOMPARE(fixture.manager->downloadRateLimit(), LOW_RATE);
    QElapsedTimer clock;
    clock.start();
    const qint64 passedBefore = limiter->bytesPassed();
    const TFileSize receivedBefore = run->downloader()->downloadSizeInBytes();
    QTest::qWait(2000);
    const qint64 elapsedMs = clock.elapsed();
    const qint64 passed = limiter->bytesPassed() - passedBefore;
    const qint64 received = qint64(run->downloader()->downloadSizeInBytes() - receivedBefore);
    // Besides the rate: what was saved up, the rest of a reply taken when it ends,
    // and each reply's read-ahead on the network side.
    const qint64 slack = LOW_RATE * shared::TBandwidthLimiter::BURST_MS / 1000 +
        2 * CONCURRENT_DOWNLOADS * shared::QNetworkReplyWrapper::LIMITED_READ_AHEAD_BYTES;
    QVERIFY2(passed <= LOW_RATE * elapsedMs / 1000 + slack,
             qPrintable(QStringLiteral("%1 bytes in %2 ms").arg(passed).arg(elapsedMs)));
    QVERIFY2(received <= LOW_RATE * elapsedMs / 1000 + slack,
             qPrintable(QStringLiteral("%1 bytes received in %2 ms").arg(received).arg(elapsedMs)));
    QVERIFY(passed > 0); // still moving
    QCOMPARE(fixture.finished->count(), 0);

    fixture.manager->setDownloadRateLimit(0);
    QVERIFY(fixture.waitForRuns(1)); // 9 MiB at 64 KiB/s would take minutes
    QCOMPARE(fixture.reasons.last(), EPackageDownloaderError::NoError);
    compareTrees(m_source, fixture.directory(), MARKER_FILES);
}

QTEST_MAIN(TestPauseResume)
#include "tst_pauseresume.moc"
