#include "downloadfixture.h"
#include "unwritablefilefilesystem.h"

#include "installation/packagefiledownloader.h"
#include "shared/chunklimits.h"
#include "shared/downloadpool.h"
#include "shared/qnetworkaccessmanagerwrapper.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>

using namespace korvane::launcher;
using namespace korvane::test;

namespace {

struct TDownloadRun
{
    explicit TDownloadRun(const std::shared_ptr<TLauncherFilesystemHelper>& filesystem, const QString& directory,
                          EFileRemovalStrategy strategy = EFileRemovalStrategy::Delete)
        : networkAccessManager(std::make_shared<QNetworkAccessManager>()),
          pool(std::make_shared<shared::TDownloadPool>(
              filesystem->launcherSettings()->maxConcurrentDownloads(),
              std::make_shared<shared::QNetworkAccessManagerWrapper>(networkAccessManager), nullptr, false)),
          downloader(std::make_unique<TPackageFileDownloader>(pool, filesystem)),
          completed(downloader.get(), &TPackageFileDownloader::downloadCompleted),
          failed(downloader.get(), &TPackageFileDownloader::downloadFailed),
          progress(downloader.get(), &TPackageFileDownloader::progress)
    {
        downloader->setDownloadDirectory(QDir(directory));
        downloader->setFileRemovalStrategy(strategy);
    }

    // Submits, starts and waits for the one final signal.
    bool run(const TFileToDownloadVector& files)
    {
        downloader->submitFiles(files);
        downloader->startDownload();
        if (!QTest::qWaitFor([this] { return completed.count() + failed.count() > 0; }, 30000)) {
            return false;
        }
        QTest::qWait(50); // a second final signal would show up here
        return completed.count() + failed.count() == 1;
    }

    EPackageDownloaderError failure() const
    {
        return failed.isEmpty() ? EPackageDownloaderError::NoError
                                : failed.first().first().value<EPackageDownloaderError>();
    }

    std::shared_ptr<QNetworkAccessManager> networkAccessManager;
    std::shared_ptr<shared::TDownloadPool> pool;
    std::unique_ptr<TPackageFileDownloader> downloader;
    QSignalSpy completed;
    QSignalSpy failed;
    QSignalSpy progress;
};

} // namespace

class TestPackageFileDownloader : public QObject
{
    Q_OBJECT

private slots:
    void submitFiles_downloadsEachUrlOnceAndCountsEveryPlace();
    void download_writesChunksInFileOrder_data();
    void download_writesChunksInFileOrder();
    void download_refetchesChunkWithWrongDigest_data();
    void download_refetchesChunkWithWrongDigest();
    void download_tellsFullDiskFromOtherWriteFailures_data();
    void download_tellsFullDiskFromOtherWriteFailures();
    void download_spillsHeldChunksPastMemoryBudget();
    void download_refusesChunkDeclaringMoreThanTheMaximum_data();
    void download_refusesChunkDeclaringMoreThanTheMaximum();
    void download_failsWhenBytesOfAFileAreUnaccountedFor_data();
    void download_failsWhenBytesOfAFileAreUnaccountedFor();
    void download_abortsRepliesBeyondTheirLimits_data();
    void download_abortsRepliesBeyondTheirLimits();
    void download_replacesFileThatCannotBeRemoved_data();
    void download_replacesFileThatCannotBeRemoved();
    void verificationMode_logsChecksBesideUpdatedFile();
    void speeds_ignoreDropsAndRebaseAfterFiftyTicks();
};

void TestPackageFileDownloader::submitFiles_downloadsEachUrlOnceAndCountsEveryPlace()
{
    QTemporaryDir folder;
    auto filesystem = makeFilesystem(folder.path(), {});
    TChunkServer chunks;
    const TChunkInPackage shared = chunks.addChunk(compressibleBytes(300, 1));
    const TChunkInPackage other = chunks.addChunk(compressibleBytes(300, 2));
    // The same content under a second URL: its own download, but one held copy.
    const TChunkInPackage sameContent = chunks.addChunk(compressibleBytes(300, 1), true, QStringLiteral("copy"));

    TDownloadRun run(filesystem, folder.path() + "/package");
    run.downloader->submitFiles({fileToDownload(chunkedFile("a.bin", {shared, other, shared})),
                                 fileToDownload(chunkedFile("b.bin", {shared})),
                                 fileToDownload(chunkedFile("c.bin", {sameContent}))});

    const TChunksToDownloadVector& toDownload = run.downloader->chunksToDownload();
    QCOMPARE(toDownload.size(), std::size_t(3));
    for (const TChunkToDownload& chunk : toDownload) {
        if (chunk.chunkData().fileUrl() == shared.fileUrl()) {
            QCOMPARE(chunk.files().size(), std::size_t(2)); // a.bin once, although it has it twice
        } else {
            QCOMPARE(chunk.files().size(), std::size_t(1));
        }
    }
    // a.bin twice, b.bin once, c.bin once under the other URL.
    QCOMPARE(run.downloader->pendingChunks().find(shared.unpackedFileMetadata().fileHash())->usageCount(), 4);
    QCOMPARE(run.downloader->totalSizeToWriteInBytes(), TFileSize(900));
}

void TestPackageFileDownloader::download_writesChunksInFileOrder_data()
{
    QTest::addColumn<QList<int>>("contentOfPosition"); // same number, same content
    QTest::addColumn<QList<int>>("delayOfPosition"); // ms before the server answers
    QTest::addColumn<int>("maxCachedChunks");
    QTest::addColumn<int>("spilledToTemporaryFiles");

    QTest::newRow("in order") << QList<int>{0, 1, 2, 3} << QList<int>{0, 0, 0, 0} << 100 << 0;
    // The first arrival is held in memory (0 is not more than 0), the rest spill.
    QTest::newRow("reverse, nothing cached")
        << QList<int>{0, 1, 2, 3, 4} << QList<int>{800, 600, 400, 200, 0} << 0 << 3;
    QTest::newRow("reverse, all cached") << QList<int>{0, 1, 2, 3, 4} << QList<int>{800, 600, 400, 200, 0} << 100 << 0;
    // Position 0 and 5 share their content; position 1 comes last.
    QTest::newRow("repeated content") << QList<int>{0, 1, 2, 3, 4, 0} << QList<int>{0, 800, 100, 100, 100, 0} << 100
                                      << 0;
}

void TestPackageFileDownloader::download_writesChunksInFileOrder()
{
    QFETCH(QList<int>, contentOfPosition);
    QFETCH(QList<int>, delayOfPosition);
    QFETCH(int, maxCachedChunks);
    QFETCH(int, spilledToTemporaryFiles);

    QTemporaryDir folder;
    TTestSettings settings;
    settings.maxCachedChunks = maxCachedChunks;
    auto filesystem = makeFilesystem(folder.path(), settings);
    TChunkServer chunks;
    TChunkInPackageVector fileChunks;
    QByteArray expected;
    for (int position = 0; position < contentOfPosition.size(); ++position) {
        const QByteArray content = compressibleBytes(1000 + contentOfPosition[position], contentOfPosition[position]);
        fileChunks.push_back(chunks.addChunk(content));
        TestHttpResponse response = TestHttpResponse::ok(TChunkServer::packedBytes(content));
        response.delayBeforeHeadersMs = delayOfPosition[position];
        chunks.server().setResponse(fileChunks.back().fileUrl().path(), response);
        expected += content;
    }
    // A small file that is a single chunk, stored as it is, and executable.
    const QByteArray script = "#!/bin/sh\necho ok\n";
    const TChunkInPackage scriptChunk = chunks.addChunk(script, false);

    LogCapture log;
    TDownloadRun run(filesystem, folder.path() + "/package");
    QVERIFY(run.run({fileToDownload(chunkedFile("data/file.bin", fileChunks)),
                     fileToDownload(chunkedFile("bin/start.sh", {scriptChunk}, true))}));

    QCOMPARE(run.completed.count(), 1);
    QCOMPARE(readFile(folder.path() + "/package/data/file.bin"), expected);
    QCOMPARE(readFile(folder.path() + "/package/bin/start.sh"), script);
    QVERIFY(QFileInfo(folder.path() + "/package/bin/start.sh").isExecutable());
    QVERIFY(!QFileInfo(folder.path() + "/package/data/file.bin").isExecutable());
    QCOMPARE(log.count(QStringLiteral("from temp file to")), spilledToTemporaryFiles);
    QCOMPARE(log.count(QStringLiteral("processDownloadedData decompress ")),
             int(std::set<int>(contentOfPosition.begin(), contentOfPosition.end()).size()));
    // Every held copy is given back once its places are written.
    QCOMPARE(run.downloader->pendingChunks().pendingChunkCount(), 0);
    QCOMPARE(run.downloader->pendingChunks().cachedChunkCount(), 0);

    // The last progress report, just before the final signal, is complete.
    const QList<QVariant> last = run.progress.last();
    QCOMPARE(last.at(3).value<TFileSize>(), run.downloader->totalSizeToWriteInBytes());
    QCOMPARE(last.at(2).value<TFileSize>(), run.downloader->totalSizeToWriteInBytes());
    QCOMPARE(last.at(0).value<TFileSize>(), run.downloader->totalSizeToDownloadInBytes());
    QCOMPARE(run.downloader->downloadedBytesPerSecond(), TFileSize(0));
}

void TestPackageFileDownloader::download_refetchesChunkWithWrongDigest_data()
{
    QTest::addColumn<int>("wrongAnswers");
    // "digest": other content; "oversized": the container declares 4 MiB, not the
    // manifest's size; "undecodable": the right size, but the stream is damaged.
    QTest::addColumn<QString>("wrongKind");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("wrong twice, then right") << 2 << "digest" << true;
    QTest::newRow("wrong three times, then right") << 3 << "digest" << true;
    QTest::newRow("wrong four times") << 4 << "digest" << false;
    QTest::newRow("oversized container, then right") << 1 << "oversized" << true;
    QTest::newRow("oversized container four times") << 4 << "oversized" << false;
    QTest::newRow("undecodable container, then right") << 3 << "undecodable" << true;
    QTest::newRow("undecodable container four times") << 4 << "undecodable" << false;
}

// A wrong digest, a container that declares another size than the manifest
// (refused before anything is decoded), or one that does not decode is fetched
// again up to three times.
void TestPackageFileDownloader::download_refetchesChunkWithWrongDigest()
{
    QFETCH(int, wrongAnswers);
    QFETCH(QString, wrongKind);
    QFETCH(bool, succeeds);
    const bool oversized = wrongKind == "oversized";

    QTemporaryDir folder;
    auto filesystem = makeFilesystem(folder.path(), {});
    TChunkServer chunks;
    const QByteArray content = compressibleBytes(2000, 7);
    const TChunkInPackage served = chunks.addChunk(content);
    // Room for the wrong answers, whose packed sizes differ from the right one's.
    const TChunkInPackage flaky(served.fileUrl(),
                                TFileMetadata(served.packedFileMetadata().fileSize() + 4096, QByteArray()),
                                served.unpackedFileMetadata(), true);
    const QByteArray oversizedContainer =
        shared::TCompressionHelper::compressByteArray(QByteArray(4 << 20, 'a'), shared::ECompressionCodec::Lzma20, 0);
    // The right container with its stream's bytes past the header inverted.
    QByteArray undecodable = TChunkServer::packedBytes(content);
    for (qsizetype i = shared::TCompressionHelper::HEADER_BLOCK_SIZE + 13; i < undecodable.size(); ++i) {
        undecodable[i] = char(~undecodable[i]);
    }
    QList<TestHttpResponse> answers;
    for (int i = 0; i < wrongAnswers; ++i) {
        const QByteArray otherContent = TChunkServer::packedBytes(compressibleBytes(2000, 100 + i));
        answers.append(TestHttpResponse::ok(oversized                        ? oversizedContainer
                                                : wrongKind == "undecodable" ? undecodable
                                                                             : otherContent));
    }
    LogCapture log;
    answers.append(TestHttpResponse::ok(TChunkServer::packedBytes(content)));
    if (!succeeds) {
        answers.removeLast(); // the last wrong answer repeats
    }
    chunks.server().setResponses(flaky.fileUrl().path(), answers);

    // The other files arrive late: the run must still wait for them.
    TFileToDownloadVector files{fileToDownload(chunkedFile("flaky.bin", {flaky}))};
    QList<QByteArray> others;
    for (int i = 0; i < 3; ++i) {
        others.append(compressibleBytes(1500, 20 + i));
        const TChunkInPackage chunk = chunks.addChunk(others.last());
        TestHttpResponse late = TestHttpResponse::ok(TChunkServer::packedBytes(others.last()));
        late.delayBeforeHeadersMs = 700;
        chunks.server().setResponse(chunk.fileUrl().path(), late);
        files.push_back(fileToDownload(chunkedFile(QStringLiteral("other%1.bin").arg(i), {chunk})));
    }

    TDownloadRun run(filesystem, folder.path());
    QVERIFY(run.run(files));

    QCOMPARE(chunks.server().requestCount(flaky.fileUrl().path()), succeeds ? wrongAnswers + 1 : 4);
    QCOMPARE(run.failure(), succeeds ? EPackageDownloaderError::NoError : EPackageDownloaderError::DownloadFailed);
    QCOMPARE(log.count(QStringLiteral("Chunk container declares 4194304 bytes instead of the 2000 expected")),
             oversized ? qMin(wrongAnswers, 4) : 0);
    QCOMPARE(readFile(folder.path() + "/flaky.bin"), succeeds ? content : QByteArray());
    for (int i = 0; i < others.size(); ++i) {
        QCOMPARE(readFile(folder.path() + QStringLiteral("/other%1.bin").arg(i)), others[i]);
    }
}

// Chunks that arrive before the first one wait in memory only within the
// budget; the others wait in temporary files beside the package folder (not in
// the system's temporary folder, which may be memory itself), which are gone
// after the run, like those a killed run left there.
void TestPackageFileDownloader::download_spillsHeldChunksPastMemoryBudget()
{
    QTemporaryDir folder;
    TTestSettings settings;
    settings.maxCachedChunkMiB = 1;
    auto filesystem = makeFilesystem(folder.path(), settings);
    const QString spillFolder = folder.path() + "/package.spill";
    QVERIFY(QDir().mkpath(spillFolder));
    writeFile(spillFolder + "/chunk-Ab12Cd", "left by a killed run");

    TChunkServer chunks;
    TChunkInPackageVector fileChunks;
    QByteArray expected;
    for (int position = 0; position < 6; ++position) {
        const QByteArray content = compressibleBytes(400 * 1024, 40 + position);
        fileChunks.push_back(chunks.addChunk(content));
        expected += content;
    }
    // The first chunk comes last: each other one waits for it. Two of 400 KiB
    // fit into the 1 MiB budget, the other three do not.
    TestHttpResponse late = TestHttpResponse::ok(TChunkServer::packedBytes(expected.left(400 * 1024)));
    late.delayBeforeHeadersMs = 1500;
    chunks.server().setResponse(fileChunks.front().fileUrl().path(), late);

    LogCapture log;
    TDownloadRun run(filesystem, folder.path() + "/package");
    QVERIFY(run.run({fileToDownload(chunkedFile("data/file.bin", fileChunks))}));

    QCOMPARE(run.completed.count(), 1);
    QCOMPARE(readFile(folder.path() + "/package/data/file.bin"), expected);
    const auto spilled = log.matching(QStringLiteral("Holding chunk"));
    QCOMPARE(spilled.size(), 3);
    for (const auto& entry : spilled) {
        QVERIFY2(entry.message.contains(" in " + spillFolder + "/chunk-"), qPrintable(entry.message));
    }
    QCOMPARE(log.count(QStringLiteral("from temp file to")), 3);
    QCOMPARE(run.downloader->pendingChunks().cachedBytes(), quint64(0));
    QVERIFY(QDir(spillFolder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    run.downloader.reset(); // the run is over
    QVERIFY(!QFileInfo::exists(spillFolder));
}

void TestPackageFileDownloader::download_refusesChunkDeclaringMoreThanTheMaximum_data()
{
    QTest::addColumn<quint64>("unpackedSize"); // 0: the real one
    QTest::addColumn<quint64>("packedSize");
    QTest::addColumn<QString>("refusal"); // empty: fetched (and then found wrong)
    QTest::newRow("1 GiB") << (quint64(1) << 30) << quint64(0)
                           << "it declares 1073741824 bytes, more than the 67108864 a chunk may have";
    QTest::newRow("one byte above the largest chunk") << shared::TChunkLimits::MAX_UNPACKED_BYTES +
            1 << quint64(0) << "it declares 67108865 bytes, more than the 67108864 a chunk may have";
    QTest::newRow("packed beyond the largest container")
        << quint64(0) << shared::TChunkLimits::MAX_PACKED_BYTES + 1
        << "it declares 75497473 bytes packed, more than the 75497472 a chunk may have";
    QTest::newRow("the largest chunk") << shared::TChunkLimits::MAX_UNPACKED_BYTES << quint64(0) << QString();
}

// The manifest's sizes alone make such a chunk corrupt: it is not fetched (nor
// anything reserved for it), the run fails saying why, and the other chunks are
// still written.
void TestPackageFileDownloader::download_refusesChunkDeclaringMoreThanTheMaximum()
{
    QFETCH(quint64, unpackedSize);
    QFETCH(quint64, packedSize);
    QFETCH(QString, refusal);

    QTemporaryDir folder;
    auto filesystem = makeFilesystem(folder.path(), {});
    TChunkServer chunks;
    const TChunkInPackage served = chunks.addChunk(compressibleBytes(2000, 11));
    const TChunkInPackage declared(
        served.fileUrl(),
        TFileMetadata(packedSize > 0 ? packedSize : served.packedFileMetadata().fileSize(), QByteArray()),
        TFileMetadata(unpackedSize > 0 ? unpackedSize : served.unpackedFileMetadata().fileSize(),
                      served.unpackedFileMetadata().fileHash()),
        true);
    const QByteArray other = compressibleBytes(1500, 12);

    LogCapture log;
    TDownloadRun run(filesystem, folder.path());
    QVERIFY(run.run({fileToDownload(chunkedFile("huge.bin", {declared})),
                     fileToDownload(chunkedFile("other.bin", {chunks.addChunk(other)}))}));

    QCOMPARE(run.failure(), EPackageDownloaderError::DownloadFailed);
    QCOMPARE(readFile(folder.path() + "/other.bin"), other);
    const auto refused = log.matching(QStringLiteral("Refusing chunk"));
    if (refusal.isEmpty()) {
        QVERIFY(refused.isEmpty());
        QCOMPARE(chunks.server().requestCount(served.fileUrl().path()), 4);
        return;
    }
    QCOMPARE(chunks.server().requestCount(served.fileUrl().path()), 0);
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused.first().type, QtCriticalMsg);
    QCOMPARE(refused.first().message,
             QStringLiteral("Refusing chunk %1 as corrupt: %2").arg(served.fileUrl().toString(), refusal));
}

void TestPackageFileDownloader::download_abortsRepliesBeyondTheirLimits_data()
{
    QTest::addColumn<QString>("misbehaviour");
    QTest::addColumn<QString>("reason");
    // The time-out is short only where the rate rule is under test: on a
    // loaded machine a 300 ms time-out can end the retry before this
    // same-thread server has even read its request.
    QTest::addColumn<int>("timeOutMs");
    QTest::newRow("endless body") << "endless"
                                  << "Reply body exceeds the %1 bytes expected" << 3000;
    // Without a size in the manifest the largest container a chunk may have is the limit.
    QTest::newRow("endless body of a chunk without packed size") << "endless unsized"
                                                                 << "Reply body exceeds the %1 bytes expected" << 3000;
    QTest::newRow("longer length announced") << "announced"
                                             << "Reply announces %2 bytes, more than the %1 expected" << 3000;
    QTest::newRow("one byte at a time") << "drip"
                                        << "Transfer too slow" << 1000;
    QTest::newRow("nothing at all") << "silent"
                                    << "Transfer stalled: no data received for %3 ms" << 1000;
    // An error page longer than the chunk still fails as what it is.
    QTest::newRow("large error page") << "notfound"
                                      << "Not Found" << 3000;
    QTest::newRow("endless error page") << "notfound endless"
                                        << "Not Found" << 3000;
}

// A server that never stops sending, announces more than the chunk's packed
// size, or trickles bytes slower than the minimum rate (each byte well within
// the stall time-out) fails each attempt early, one that sends nothing fails
// it at the stall time-out; the pool retries, and the run then fails with the
// reason, having held no more than the chunk's size.
void TestPackageFileDownloader::download_abortsRepliesBeyondTheirLimits()
{
    QFETCH(QString, misbehaviour);
    QFETCH(QString, reason);
    QFETCH(int, timeOutMs);

    QTemporaryDir folder;
    TTestSettings settings;
    settings.retries = 1;
    settings.chunkTransportTimeOutMs = timeOutMs;
    auto filesystem = makeFilesystem(folder.path(), settings);
    TChunkServer chunks;
    const QByteArray content = compressibleBytes(2000, 9);
    const TChunkInPackage served = chunks.addChunk(content);
    const bool unsized = misbehaviour.endsWith("unsized");
    const TChunkInPackage chunk = unsized
        ? TChunkInPackage(served.fileUrl(), TFileMetadata(0, QByteArray()), served.unpackedFileMetadata(), true)
        : served;
    const qint64 packedSize =
        unsized ? qint64(shared::TChunkLimits::MAX_PACKED_BYTES) : qint64(chunk.packedFileMetadata().fileSize());
    TestHttpResponse answer = TestHttpResponse::ok(TChunkServer::packedBytes(content));
    const qint64 announced = packedSize + 100000;
    if (misbehaviour.startsWith("endless")) {
        answer.body = compressibleBytes(64 * 1024, 3);
        answer.streamBytes = qint64(256) << 20;
    } else if (misbehaviour == "announced") {
        answer.withHeader("Content-Length", QByteArray::number(announced));
    } else if (misbehaviour.startsWith("notfound")) {
        answer = TestHttpResponse::withStatus(404, compressibleBytes(64 * 1024, 5));
        if (misbehaviour.endsWith("endless")) {
            answer.streamBytes = qint64(256) << 20;
        }
    } else if (misbehaviour == "silent") {
        answer.delayBeforeHeadersMs = 60000;
    } else {
        answer.dripIntervalMs = 50;
    }
    chunks.server().setResponse(chunk.fileUrl().path(), answer);

    LogCapture log;
    TDownloadRun run(filesystem, folder.path());
    qint64 mostReceived = 0;
    QObject::connect(run.pool.get(), &shared::TDownloadPool::progress, run.pool.get(),
                     [&](const QUrl&, qint64 bytes) { mostReceived = std::max(mostReceived, bytes); });
    QElapsedTimer clock;
    clock.start();
    QVERIFY(run.run({fileToDownload(chunkedFile("chunk.bin", {chunk}))}));

    QCOMPARE(run.failure(), EPackageDownloaderError::DownloadFailed);
    QCOMPARE(chunks.server().requestCount(chunk.fileUrl().path()), 2);
    const auto failures = log.matching(QStringLiteral("Download of "));
    QCOMPARE(failures.size(), 1);
    reason.replace("%1", QString::number(packedSize))
        .replace("%2", QString::number(announced))
        .replace("%3", QString::number(timeOutMs));
    QVERIFY2(failures.first().message.contains(reason), qPrintable(failures.first().message));
    QVERIFY(mostReceived <= packedSize);
    QVERIFY(clock.elapsed() < 10000);
}

void TestPackageFileDownloader::download_tellsFullDiskFromOtherWriteFailures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<EPackageDownloaderError>("failure");
    QTest::addColumn<QString>("reason");

    QTest::newRow("full disk") << "full.bin" << EPackageDownloaderError::SavingFailed << QString();
    QTest::newRow("file that cannot be opened")
        << "held.bin" << EPackageDownloaderError::WriteFailed << TUnwritableFileFilesystem::heldReason();
    // A regular file where the target's folder should be.
    QTest::newRow("folder that cannot be made")
        << "blocked/file.bin" << EPackageDownloaderError::WriteFailed << qt_error_string(ENOTDIR);
}

// Only a full disk is reported as one; any other file that cannot be written is
// a failure of its own, naming the file and the system's reason. The other
// files of the run are written all the same.
void TestPackageFileDownloader::download_tellsFullDiskFromOtherWriteFailures()
{
    QFETCH(QString, path);
    QFETCH(EPackageDownloaderError, failure);
    QFETCH(QString, reason);

    QTemporaryDir folder;
    auto filesystem = makeFilesystem<TUnwritableFileFilesystem>(folder.path(), {});
    TChunkServer chunks;
    writeFile(folder.path() + "/blocked", "x");
    TChunkInPackageVector pieces;
    for (quint32 seed = 10; seed < 13; ++seed) {
        pieces.push_back(chunks.addChunk(compressibleBytes(500, seed)));
    }

    LogCapture log;
    TDownloadRun run(filesystem, folder.path());
    QVERIFY(run.run({fileToDownload(chunkedFile(path, pieces)),
                     fileToDownload(chunkedFile("fine.bin", {chunks.addChunk(compressibleBytes(500, 4))}))}));

    QCOMPARE(run.failure(), failure);
    const TWriteFailure& written = run.downloader->writeFailure();
    if (failure == EPackageDownloaderError::WriteFailed) {
        QCOMPARE(written.filePath, folder.path() + "/" + path);
        QCOMPARE(written.reason, reason);
    } else {
        QVERIFY(written.filePath.isEmpty());
    }
    QCOMPARE(readFile(folder.path() + "/fine.bin"), compressibleBytes(500, 4));
    if (path.startsWith("blocked/")) {
        QCOMPARE(log.count(QStringLiteral("Failed to create folder")), 6 + 1); // five retries, the last, the step
    }
}

void TestPackageFileDownloader::download_failsWhenBytesOfAFileAreUnaccountedFor_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QString>("critical");
    // b.bin names a.bin's chunk URL with its own digest: the URL is fetched once,
    // for a.bin's content, and b.bin never gets a byte.
    QTest::newRow("one URL, two digests")
        << "shared url"
        << "The manifest is corrupt: file 'b.bin' got 0 of its 900 bytes; 1 of its chunks never arrived";
    QTest::newRow("chunks shorter than the file")
        << "short chunks"
        << "The manifest is corrupt: file 'b.bin' got 900 of its 1400 bytes; its chunks do not cover it";
    // The digest is over all the bytes, so the content is what the manifest
    // names; only its size is wrong, and fetching again cannot cure that.
    QTest::newRow("raw chunk longer than declared") << "long raw chunk"
                                                    << "The manifest is corrupt: chunk '%1' has 1000 bytes with its "
                                                       "digest, not the 900 declared";
}

// A run that leaves a byte of a file unwritten must not end as a success, even
// with the verification skipped (as shipped): every file's bytes are counted.
void TestPackageFileDownloader::download_failsWhenBytesOfAFileAreUnaccountedFor()
{
    QFETCH(QString, shape);
    QFETCH(QString, critical);

    QTemporaryDir folder;
    auto filesystem = makeFilesystem(folder.path(), {});
    TChunkServer chunks;
    const QByteArray first = compressibleBytes(1000, 1);
    const TChunkInPackage aChunk = chunks.addChunk(first);
    const QByteArray second = compressibleBytes(900, 2);
    TChunkInPackage bChunk = chunks.addChunk(second, false);
    TChunkedFileInPackage bFile = chunkedFile("b.bin", {bChunk});
    if (shape == "shared url") {
        bChunk = TChunkInPackage(aChunk.fileUrl(), bChunk.packedFileMetadata(), bChunk.unpackedFileMetadata(), false);
        bFile = chunkedFile("b.bin", {bChunk});
    } else if (shape == "short chunks") {
        const TFileInPackage declared("b.bin", TFileMetadata(1400, QByteArray()), false, {}, {0}, TChunkInPackage());
        bFile = TChunkedFileInPackage(declared, {bChunk});
    } else {
        const QByteArray longer = second + compressibleBytes(100, 3);
        chunks.server().setResponse(bChunk.fileUrl().path(), TestHttpResponse::ok(longer));
        bChunk = TChunkInPackage(bChunk.fileUrl(), TFileMetadata(longer.size(), QByteArray()),
                                 TFileMetadata(900, shared::TSha256Helper::hash(longer)), false);
        bFile = chunkedFile("b.bin", {bChunk});
        critical = critical.arg(bChunk.fileUrl().toString());
    }

    LogCapture log;
    TDownloadRun run(filesystem, folder.path());
    QVERIFY(run.run({fileToDownload(chunkedFile("a.bin", {aChunk})), fileToDownload(bFile)}));

    QCOMPARE(run.failure(), EPackageDownloaderError::CorruptManifest);
    QVERIFY2(log.count(critical) > 0, qPrintable(critical));
    QCOMPARE(readFile(folder.path() + "/a.bin"), first); // the sound file is written all the same
    QCOMPARE(chunks.server().requestCount(bChunk.fileUrl().path()), 1);
    if (shape == "long raw chunk") {
        QVERIFY(!QFileInfo::exists(folder.path() + "/b.bin")); // nothing cut to size was written
    }
}

void TestPackageFileDownloader::download_replacesFileThatCannotBeRemoved_data()
{
    QTest::addColumn<EFileRemovalStrategy>("strategy");
    QTest::newRow("delete") << EFileRemovalStrategy::Delete;
    QTest::newRow("delete or move to backup") << EFileRemovalStrategy::DeleteOrMoveToBackup;
}

void TestPackageFileDownloader::download_replacesFileThatCannotBeRemoved()
{
    QFETCH(EFileRemovalStrategy, strategy);

    QTemporaryDir folder;
    auto filesystem = makeFilesystem<TLockedFileFilesystem>(folder.path(), {});
    TChunkServer chunks;
    const QByteArray oldContent = QByteArray(5000, 'o'); // longer than the new file
    QFile old(folder.path() + "/locked.bin");
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(oldContent);
    old.close();
    const QByteArray content = compressibleBytes(1200, 5);

    TDownloadRun run(filesystem, folder.path(), strategy);
    QVERIFY(run.run({fileToDownload(chunkedFile("locked.bin", {chunks.addChunk(content)}))}));

    if (strategy == EFileRemovalStrategy::Delete) {
        // Held by another program, not a full disk.
        QCOMPARE(run.failure(), EPackageDownloaderError::WriteFailed);
        QCOMPARE(run.downloader->writeFailure().filePath, folder.path() + "/locked.bin");
        QCOMPARE(readFile(folder.path() + "/locked.bin"), oldContent);
    } else {
        QCOMPARE(run.completed.count(), 1);
        QCOMPARE(readFile(folder.path() + "/locked.bin"), content);
        QCOMPARE(readFile(folder.path() + "/locked.bin.old"), oldContent);
    }
}

void TestPackageFileDownloader::verificationMode_logsChecksBesideUpdatedFile()
{
    QTemporaryDir folder;
    TTestSettings settings;
    settings.chunkVerification = true;
    auto filesystem = makeFilesystem(folder.path(), settings);
    TChunkServer chunks;
    const QByteArray first = compressibleBytes(1000, 1), second = compressibleBytes(1000, 2),
                     third = compressibleBytes(1000, 3);
    // The first two chunks are in place already; only the third is missing.
    QFile existing(folder.path() + "/file.bin");
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write(first + second);
    existing.close();
    const auto file =
        chunkedFile("file.bin", {chunks.addChunk(first), chunks.addChunk(second), chunks.addChunk(third)});

    TDownloadRun run(filesystem, folder.path());
    QVERIFY(run.run({fileToDownload(file, {2})}));

    QCOMPARE(run.completed.count(), 1);
    QCOMPARE(readFile(folder.path() + "/file.bin"), first + second + third);
    QCOMPARE(readFile(folder.path() + "/file.bin.log"),
             QByteArray("0: check succeeded\n1000: check succeeded\n2000: write succeeded\n"));
    QCOMPARE(chunks.server().totalRequestCount(), 1);
}

void TestPackageFileDownloader::speeds_ignoreDropsAndRebaseAfterFiftyTicks()
{
    QTemporaryDir folder;
    auto filesystem = makeFilesystem(folder.path(), {});
    TChunkServer chunks;
    const TChunkInPackage chunk = chunks.addChunk(compressibleBytes(100, 1));
    TestHttpResponse slow = TestHttpResponse::ok(TChunkServer::packedBytes(compressibleBytes(100, 1)));
    slow.delayBeforeHeadersMs = 10000;
    chunks.server().setResponse(chunk.fileUrl().path(), slow);

    TDownloadRun run(filesystem, folder.path());
    run.downloader->submitFiles({fileToDownload(chunkedFile("f.bin", {chunk}))});
    run.downloader->startDownload();
    TPackageFileDownloader& downloader = *run.downloader;
    // Ticks are driven by hand here; the event loop does not run in between.
    downloader.onDownloadProgress(chunk.fileUrl(), 1);
    downloader.onProgressTick();
    QCOMPARE(downloader.downloadedBytesPerSecond(), TFileSize(10));
    downloader.onDownloadProgress(chunk.fileUrl(), 0); // the pool retried the transfer
    for (int tick = 2; tick <= 51; ++tick) {
        downloader.onProgressTick();
        QCOMPARE(downloader.downloadedBytesPerSecond() % 10, TFileSize(0));
    }
    // Tick 51 rebased the mean to its whole part, 0, as its only sample.
    downloader.onDownloadProgress(chunk.fileUrl(), 100);
    downloader.onProgressTick();
    QCOMPARE(downloader.downloadedBytesPerSecond(), TFileSize(500));
    QCOMPARE(downloader.writtenBytesPerSecond(), TFileSize(0));
}

QTEST_GUILESS_MAIN(TestPackageFileDownloader)
#include "tst_packagefiledownloader.moc"
