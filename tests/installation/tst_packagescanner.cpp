/*
 * Tests the package scanner end to end against real files in temporary directories. Each case
 * builds a target package (and sometimes an installed manifest) with TPackageFixture, writes bytes
 * on disk, runs the scanner and checks what it schedules for download, what it leaves or rewrites
 * on disk, and the progress it reports. Most scan cases go through the private scan helper, which
 * records every scanProgress emission in m_progress. They then finish the job with applyDownloads
 * and compare the result with the target content. Further cases drive TChunkMatcher,
 * TChunkRelocation, VerifyPackage and TChunksToDownloadVector directly, and TFileSizeLimit makes
 * writes fail to stand in for a full disk.
 */
#include "lockedfilefilesystem.h"
#include "packagefixture.h"

#include "configuration/launcherfilesystemhelper.h"
#include "installation/chunkmatcher.h"
#include "installation/chunkrelocation.h"
#include "installation/chunktodownload.h"
#include "installation/packagescanner.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <limits>
#include <numeric>
#include <stdexcept>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace korvane::launcher;
using korvane::test::applyDownloads;
using korvane::test::randomBytes;
using korvane::test::readFile;
using korvane::test::TPackageFixture;
using korvane::test::writeFile;

namespace {

// Relative path of the single file in most cases; it also ends the full-file URL expected when a
// file is scheduled whole.
const QString FILE_NAME = QStringLiteral("data/file.pak");

// Sums the unpacked sizes of the chunks whose indices the scan listed for download, so a case can
// bound how much would be fetched; each index must lie within the file's chunk list.
quint64 bytesToDownload(const TFileToDownload& file)
{
    quint64 bytes = 0;
    for (const int index : file.chunksToDownload()) {
        bytes += file.fileData().chunks()[size_t(index)].unpackedFileMetadata().fileSize();
    }
    return bytes;
}

// Builds 0, 1, …, count-1 (empty for zero), the index list expected when every chunk of a file
// must be downloaded.
std::vector<int> allIndices(int count)
{
    std::vector<int> indices;
    for (int index = 0; index < count; ++index) {
        indices.push_back(index);
    }
    return indices;
}

// Every write past `limit` bytes fails in this process while it lives: a full disk.
class TFileSizeLimit
{
public:
    // Saves the current limit and SIGXFSZ handler first so the destructor can restore both.
    // SIGXFSZ is ignored so that a write past the limit fails with an error instead of ending the
    // process. Only the soft limit is lowered, and active() reports whether setrlimit accepted it,
    // which each case checks before relying on the limit.
    explicit TFileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_previous;
        lowered.rlim_cur = limit;
        m_active = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    // Restores the limit and handler, so the limit covers only the scope of the object; cases put
    // it in a block so that applyDownloads and later reads can write freely.
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    bool active() const { return m_active; }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
    bool m_active = false;
};

} // namespace

// Each private slot is a test case run by QTEST_GUILESS_MAIN, and each slot ending in _data
// supplies the rows for the slot of the same name; m_filesystem is created once in initTestCase
// and shared by all cases.
class TestPackageScanner : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<TLauncherFilesystemHelper> m_filesystem;
    // Pairs of (processed, total) bytes from the latest scan, oldest first; scan clears it before
    // each run, so last() is the final report of that run.
    QList<QPair<quint64, quint64>> m_progress;

    // Sets the scanner's chunk average to the fixture's AVERAGE so both cut files at the same
    // sizes. installedAtNs defaults to the largest qint64, which puts every file's change time
    // before the marker, so fast mode trusts every file whose size matches. The direct connection
    // runs the lambda in whichever thread emits, so progress is recorded without an event loop. A
    // null filesystem falls back to m_filesystem.
    TFileToDownloadVector scan(const QDir& directory, const TPackageFixture& target, const TPackageFixture& installed,
                               bool fastScan, std::shared_ptr<TLauncherFilesystemHelper> filesystem = nullptr,
                               qint64 installedAtNs = std::numeric_limits<qint64>::max())
    {
        const TPackageConfigurationReader targetReader = target.reader();
        const TPackageConfigurationReader installedReader = installed.reader();
        TPackageScanner scanner;
        scanner.setChunkAverageForTesting(TPackageFixture::AVERAGE);
        scanner.setInstalledFilesTrustedBefore(installedAtNs);
        m_progress.clear();
        connect(
            &scanner, &TPackageScanner::scanProgress, this,
            [this](qulonglong processed, qulonglong total) {
                // Appended in emission order; cases read only the last entry.
                m_progress.append({processed, total});
            },
            Qt::DirectConnection);
        return scanner.FindFilesInPackageBasedOnHashAndSizeThatNeedUpdate(
            targetReader.containedFiles(), targetReader.containedChunks(), installedReader.containedFiles(),
            installedReader.containedChunks(), fastScan, directory, filesystem ? filesystem : m_filesystem);
    }

    // Scan with an empty installed manifest and fast mode off, so every file on disk is judged by
    // reading it.
    TFileToDownloadVector scan(const QDir& directory, const TPackageFixture& target)
    {
        return scan(directory, target, TPackageFixture(), false);
    }

private slots:
    void initTestCase() { m_filesystem = std::make_shared<TLauncherFilesystemHelper>(); }

    void keepsIdenticalFiles_data()
    {
        QTest::addColumn<QByteArray>("onDisk");
        QTest::addColumn<int>("targetPieces"); // the target is the file's first pieces; 0: all of it
        QTest::newRow("single chunk") << randomBytes(1, 1500) << 0;
        QTest::newRow("several chunks") << randomBytes(2, 64 * 1024) << 0;
        // The target is only the first six pieces, so the file on disk carries a tail beyond it
        // that the scan must cut off without scheduling a download.
        QTest::newRow("several chunks, longer on disk") << randomBytes(3, 64 * 1024) << 6;
    }

    void keepsIdenticalFiles()
    {
        QFETCH(QByteArray, onDisk);
        QFETCH(int, targetPieces);
        QTemporaryDir directory;
        TPackageFixture target;
        if (targetPieces == 0) {
            target.addFile(FILE_NAME, onDisk);
        } else {
            target.addFileFromPieces(FILE_NAME, TPackageFixture::cut(onDisk).mid(0, targetPieces));
        }
        const QByteArray content = target.content(FILE_NAME);
        QVERIFY(onDisk.startsWith(content));
        const QString path = directory.filePath(FILE_NAME);
        writeFile(path, onDisk);
        // Setting the modification time 30 days back lets the check after the scan prove the file
        // was not rewritten, since a rewrite would stamp the current time.
        const QDateTime old = QDateTime::currentDateTimeUtc().addDays(-30);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(old, QFileDevice::FileModificationTime));
        }

        const TFileToDownloadVector result = scan(QDir(directory.path()), target);

        QVERIFY(result.empty());
        QCOMPARE(readFile(path), content);
        if (targetPieces == 0) {
            // Skipped for the longer-on-disk row, where the tail has to be removed from the file.
            QCOMPARE(QFileInfo(path).lastModified().toUTC(), old); // not rewritten
        }
        // Every byte on disk was processed, counted up to the total.
        QVERIFY(!m_progress.isEmpty());
        // Progress counts the bytes on disk, including the tail beyond the target in the third
        // row, and the final report has processed equal to total.
        QCOMPARE(m_progress.last().first, quint64(onDisk.size()));
        QCOMPARE(m_progress.last().second, quint64(onDisk.size()));
    }

    void movesChunksAfterAnInsertion()
    {
        // 1000 new bytes go in at offset 5000 of a 256 KiB file. The chunks after the insertion
        // keep their content but sit 1000 bytes later, so they should be moved on disk rather than
        // fetched.
        const QByteArray installed = randomBytes(5, 256 * 1024);
        const QByteArray inserted = randomBytes(6, 1000);
        const QByteArray wanted = installed.left(5000) + inserted + installed.mid(5000);
        QTemporaryDir directory;
        TPackageFixture target;
        target.addFile(FILE_NAME, wanted);
        writeFile(directory.filePath(FILE_NAME), installed);

        const TFileToDownloadVector result = scan(QDir(directory.path()), target);

        QCOMPARE(result.size(), size_t(1));
        const TFileToDownload& file = result.front();
        // Requiring more than 20 chunks makes the bound of at most two fetched chunks a meaningful
        // test.
        QVERIFY(file.fileData().chunks().size() > 20);
        // Only the chunks around the insertion are fetched.
        QVERIFY2(file.chunksToDownload().size() <= 2, qPrintable(QString::number(file.chunksToDownload().size())));
        // The fetched chunks together stay under 16 KiB out of the 256 KiB file.
        QVERIFY(bytesToDownload(file) < 2 * 8192);
        QVERIFY(std::is_sorted(file.chunksToDownload().begin(), file.chunksToDownload().end()));
        // Writing the fetched chunks and getting exactly the wanted bytes proves the moved chunks
        // ended at their new offsets.
        applyDownloads(QDir(directory.path()), result, target);
        QCOMPARE(readFile(directory.filePath(FILE_NAME)), wanted);
    }

    void rearrangesChunksInsideTheFile_data()
    {
        QTest::addColumn<QString>("arrangement");
        // Every move overlaps sources of later moves, which must survive in the temporary file.
        QTest::newRow("reversed") << "reversed";
        QTest::newRow("last piece first") << "rotated";
        // One piece on disk serves two identical chunks of the target.
        QTest::newRow("one piece twice") << "twice";
    }

    void rearrangesChunksInsideTheFile()
    {
        QFETCH(QString, arrangement);
        // 48 KiB is cut into at least six pieces, so reversing or rotating them moves several
        // pieces whose sources overlap other targets.
        const QByteArray installed = randomBytes(7, 48 * 1024);
        QList<QByteArray> pieces = TPackageFixture::cut(installed);
        QVERIFY(pieces.size() >= 6);
        if (arrangement == "reversed") {
            std::reverse(pieces.begin(), pieces.end());
        } else if (arrangement == "rotated") {
            pieces.prepend(pieces.takeLast());
        } else {
            // The "twice" row makes the target just piece 1 followed by piece 1 again.
            pieces = {pieces[1], pieces[1]};
        }
        QTemporaryDir directory;
        TPackageFixture target;
        target.addFileFromPieces(FILE_NAME, pieces);
        writeFile(directory.filePath(FILE_NAME), installed);

        const TFileToDownloadVector result = scan(QDir(directory.path()), target);

        // Every target chunk exists somewhere in the old file, so nothing is downloaded and the
        // file is rearranged in place.
        QVERIFY(result.empty());
        QCOMPARE(readFile(directory.filePath(FILE_NAME)), target.content(FILE_NAME));
    }

    // Target chunks and the pieces of the existing file are named by letters
    // (content) with one size each; the expected state per target chunk is
    // "." missing, "=" in place or the source offset of a misplaced copy.
    void matcherFindsEveryCopyByContent_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("pieces");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("unchanged") << "ABC"
                                   << "ABC" << QStringList{"=", "=", "="};
        // With size 10, the pieces A, B and C of the old file sit at offsets 0, 10 and 20, so
        // target B is found at 10, C at 20 and A at 0.
        QTest::newRow("moved") << "BCA"
                               << "ABC" << QStringList{"10", "20", "0"};
        // One piece serves every target chunk with its content.
        QTest::newRow("one piece, three places") << "AAA"
                                                 << "A" << QStringList{"=", "0", "0"};
        // A misplaced chunk keeps its first copy, but one at its own offset wins.
        QTest::newRow("later copy in place") << "BAA"
                                             << "AXA" << QStringList{".", "0", "="};
        // Target XA over pieces AA: X is missing; A at offset 10 is in place although an earlier
        // copy exists at 0.
        QTest::newRow("first copy elsewhere, then in place") << "XA"
                                                             << "AA" << QStringList{".", "="};
        QTest::newRow("nothing shared") << "ABC"
                                        << "XYZ" << QStringList{".", ".", "."};
    }

    void matcherFindsEveryCopyByContent()
    {
        QFETCH(QString, target);
        QFETCH(QString, pieces);
        QFETCH(QStringList, expected);
        // Every chunk and piece is 10 bytes, so the expected source offsets are ten times a
        // piece's position in the pieces string.
        const quint64 size = 10;
        TChunkInPackageVector chunks;
        for (const QChar letter : target) {
            // The hash is 32 copies of the letter, so equal letters mean equal content, and the
            // packed and unpacked metadata are the same.
            const QByteArray hash(32, letter.toLatin1());
            chunks.emplace_back(QUrl(QStringLiteral("http://127.0.0.1/") + letter), TFileMetadata(size, hash),
                                TFileMetadata(size, hash));
        }
        // Positions 0..n-1 lay the chunks out in the order of the target string.
        std::vector<int> positions(chunks.size());
        std::iota(positions.begin(), positions.end(), 0);
        const TFileInPackage file("f", TFileMetadata(), false, {}, positions, TChunkInPackage());
        const TChunkedFileInPackage targetFile(file, chunks);

        TChunkMatcher matcher(targetFile);
        for (const QChar letter : pieces) {
            // Pieces are fed in order, and each piece's offset follows from the sizes before it,
            // matching the offsets in the expected lists.
            matcher.addPiece(QByteArray(32, letter.toLatin1()), size);
        }

        QStringList states;
        for (const TChunkReuseInfo& info : matcher.chunks()) {
            states << (info.state == TChunkReuseInfo::Missing       ? QStringLiteral(".")
                           : info.state == TChunkReuseInfo::InPlace ? QStringLiteral("=")
                                                                    : QString::number(info.sourceOffset));
        }
        QCOMPARE(states, expected);
        // True exactly when some chunk is not missing, so the "nothing shared" row expects false
        // and every other row true.
        QCOMPARE(matcher.foundReusableChunk(), expected != QStringList(expected.size(), QStringLiteral(".")));
    }

    void relocationMovesChunksThatOverlapThemselves_data()
    {
        QTest::addColumn<quint64>("sourceOffset");
        QTest::addColumn<quint64>("targetOffset");
        // Larger than the copy buffer, moved by less than its own size.
        QTest::newRow("towards the end") << quint64(100) << quint64(1100);
        QTest::newRow("towards the start") << quint64(1100) << quint64(100);
    }

    void relocationMovesChunksThatOverlapThemselves()
    {
        QFETCH(quint64, sourceOffset);
        QFETCH(quint64, targetOffset);
        // The file has 1200 spare bytes past the chunk, so both 100 + chunkSize and 1100 +
        // chunkSize fit inside it, and a shift of 1000 bytes makes source and target overlap by
        // almost the whole chunk.
        const int chunkSize = 9 * 1024 * 1024 + 17;
        const QByteArray original = randomBytes(30, chunkSize + 1200);
        QTemporaryDir directory;
        const QString path = directory.filePath("large.pak");
        writeFile(path, original);
        std::vector<TChunkReuseInfo> chunks(1);
        chunks[0].state = TChunkReuseInfo::Misplaced;
        chunks[0].sourceOffset = sourceOffset;
        chunks[0].targetOffset = targetOffset;
        chunks[0].size = quint64(chunkSize);

        const shared::TFileSystemHelper filesystem;
        // The last argument is the file's current length, here the whole original buffer.
        TChunkRelocation relocation(filesystem, path, chunks, quint64(original.size()));
        QVERIFY2(relocation.run(), qPrintable(relocation.errorString()));

        // A successful run marks the chunk as in place.
        QCOMPARE(chunks[0].state, int(TChunkReuseInfo::InPlace));
        // The chunk's bytes now at the target offset must equal those at the source offset in the
        // untouched original.
        QVERIFY(readFile(path).mid(int(targetOffset), chunkSize) == original.mid(int(sourceOffset), chunkSize));
    }

    void schedulesUnreusableFilesWhole_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("fullChunkUrl");
        QTest::addColumn<bool>("onDisk");
        // The rows cover a missing file and one whose content is unrelated to the target (another
        // seed), each with or without a full-file URL in the package.
        QTest::newRow("missing, several chunks, full-file URL") << 40000 << true << false;
        QTest::newRow("missing, several chunks, chunks only") << 40000 << false << false;
        QTest::newRow("unrelated, several chunks, full-file URL") << 40000 << true << true;
        QTest::newRow("unrelated, several chunks, chunks only") << 40000 << false << true;
        QTest::newRow("unrelated, single chunk") << 1500 << true << true;
        QTest::newRow("missing, single chunk, chunks only") << 1500 << false << false;
    }

    void schedulesUnreusableFilesWhole()
    {
        QFETCH(int, size);
        QFETCH(bool, fullChunkUrl);
        QFETCH(bool, onDisk);
        QTemporaryDir directory;
        TPackageFixture target;
        target.addFile(FILE_NAME, randomBytes(8, size), fullChunkUrl);
        const QString path = directory.filePath(FILE_NAME);
        if (onDisk) {
            writeFile(path, randomBytes(9, size));
        }

        const TFileToDownloadVector result = scan(QDir(directory.path()), target);

        // Whether absent or unrelated, nothing stays at the path before the download, so an
        // unrelated file is removed by the scan.
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(result.size(), size_t(1));
        const TFileToDownload& file = result.front();
        const int chunkCount = int(file.fileData().chunks().size());
        QCOMPARE(file.chunksToDownload(), allIndices(chunkCount));
        if (fullChunkUrl) {
            // With a full-file URL the file is scheduled as a single chunk pointing at the file's
            // own URL under the fixture's package address.
            QCOMPARE(chunkCount, 1);
            QCOMPARE(file.fileData().chunks().front().fileUrl().toString(),
                     "http://127.0.0.1:1/package/files/" + FILE_NAME);
        } else {
            // Without one, every chunk the fixture cut from the content is scheduled.
            QCOMPARE(chunkCount, int(TPackageFixture::cut(target.content(FILE_NAME)).size()));
        }
        applyDownloads(QDir(directory.path()), result, target);
        QCOMPARE(readFile(path), target.content(FILE_NAME));
    }

    void differenceListsObsoleteFilesWithoutScanningThem()
    {
        QTemporaryDir directory;
        TPackageFixture installed;
        // old.dat appears only in the installed manifest, keep.dat is identical in both (same seed
        // and size), and new.dat appears only in the target and is absent on disk.
        installed.addFile("old.dat", randomBytes(10, 20000));
        installed.addFile("keep.dat", randomBytes(11, 3000));
        TPackageFixture target;
        target.addFile("keep.dat", randomBytes(11, 3000));
        target.addFile("new.dat", randomBytes(12, 5000));
        writeFile(directory.filePath("old.dat"), installed.content("old.dat"));
        writeFile(directory.filePath("keep.dat"), installed.content("keep.dat"));

        TPackageScanner scanner;
        scanner.setChunkAverageForTesting(TPackageFixture::AVERAGE);
        QSignalSpy progress(&scanner, &TPackageScanner::scanProgress);
        const TPackageDifference difference = scanner.FindDifferencesBetweenLocalPackageAndServerPackage(
            QDir(directory.path()), m_filesystem, target.reader(), installed.reader(), false);

        QCOMPARE(difference.filesToDelete.size(), size_t(1));
        QCOMPARE(difference.filesToDelete.front().relativeLocalPath(), QStringLiteral("old.dat"));
        QCOMPARE(difference.filesToDownload.size(), size_t(1));
        QCOMPARE(difference.filesToDownload.front().fileData().relativeLocalPath(), QStringLiteral("new.dat"));
        // Deleting obsolete files is only listed; old.dat stays on disk unchanged.
        QCOMPARE(readFile(directory.filePath("old.dat")), installed.content("old.dat"));
        QVERIFY(!progress.isEmpty());
        // The last reported total is keep.dat's 3000 bytes: neither old.dat's 20000 nor new.dat's
        // 5000 are counted.
        QCOMPARE(progress.last().at(1).toULongLong(), 3000ULL); // old.dat is not part of the scan
    }

    void fastModeTrustsTheInstalledManifest_data()
    {
        QTest::addColumn<bool>("fastScan");
        QTest::addColumn<QByteArray>("onDisk");
        // When the installed manifest was recorded, relative to the file's last change.
        QTest::addColumn<QString>("recorded");
        QTest::addColumn<bool>("keptAsItIs");
        // 32 KiB of zero bytes has exactly the listed size but not the listed content, so only a
        // read can tell it apart.
        const QByteArray stale(32 * 1024, '\0');
        QTest::newRow("fast, stale content of the listed size") << true << stale << "" << true;
        QTest::newRow("full, stale content of the listed size") << false << stale << "" << false;
        QTest::newRow("fast, file missing") << true << QByteArray() << "" << false;
        // 100 bytes short of the listed size, so the size check alone rejects it even in fast
        // mode.
        QTest::newRow("fast, file of another size") << true << randomBytes(13, 32 * 1024 - 100) << "" << false;
        // A file changed after its manifest was recorded is read, however
        // little changed; one unchanged since then is still trusted unread.
        QTest::newRow("fast, changed before the marker") << true << stale << "after" << true;
        QTest::newRow("fast, changed after the marker") << true << stale << "before" << false;
        QTest::newRow("fast, changed at the marker's time") << true << stale << "same time" << false;
        QTest::newRow("fast, changed after, modification time set back") << true << stale << "mtime reset" << false;
    }

    void fastModeTrustsTheInstalledManifest()
    {
        QFETCH(bool, fastScan);
        QFETCH(QByteArray, onDisk);
        QFETCH(QString, recorded);
        QFETCH(bool, keptAsItIs);
        const QByteArray content = randomBytes(13, 32 * 1024);
        TPackageFixture installed;
        installed.addFile(FILE_NAME, content);
        TPackageFixture target;
        target.addFile(FILE_NAME, content);
        QTemporaryDir directory;
        const QString path = directory.filePath(FILE_NAME);
        if (!onDisk.isNull()) {
            writeFile(path, onDisk);
        }
        // Rows with an empty recorded value keep the largest marker, under which every file counts
        // as unchanged since it.
        qint64 installedAt = std::numeric_limits<qint64>::max();
        // Modification time in nanoseconds; the marker is set relative to it, so "after" and
        // "before" stay a minute away from the file's real change.
        const qint64 changed = shared::TFileSystemHelper::entryStatus(path).modifiedNs;
        // 60 × 10^9 ns = one minute.
        const qint64 minute = qint64(60) * 1000 * 1000 * 1000;
        if (recorded == "after") {
            installedAt = changed + minute;
        } else if (recorded == "before") {
            installedAt = changed - minute;
        } else if (recorded == "same time") {
            // Equal to the change time: the row expects the file to be read, so trust requires a
            // change strictly before the marker.
            installedAt = changed;
        } else if (recorded == "mtime reset") {
            // The change time (which cannot be set back) still tells.
            installedAt = changed - minute;
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Moving the modification time back 30 days happens after the marker was fixed; the
            // file then looks old by modification time, yet the row still expects the file to be
            // read.
            QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-30), QFileDevice::FileModificationTime));
        }

        const TFileToDownloadVector result =
            scan(QDir(directory.path()), target, installed, fastScan, nullptr, installedAt);

        if (keptAsItIs) {
            // Matched from the manifest's hashes: the stale bytes were never read.
            QVERIFY(result.empty());
            QCOMPARE(readFile(path), onDisk);
            // Trusted bytes still count as processed, so the final report equals the content size
            // although nothing was read.
            QCOMPARE(m_progress.last().first, quint64(content.size()));
        } else {
            QCOMPARE(result.size(), size_t(1));
            applyDownloads(QDir(directory.path()), result, target);
            QCOMPARE(readFile(path), content);
        }
    }

    void failedRelocationSchedulesTheFileWhole_data()
    {
        QTest::addColumn<bool>("fullChunkUrl");
        QTest::newRow("full-file URL") << true;
        QTest::newRow("chunks only") << false;
    }

    void failedRelocationSchedulesTheFileWhole()
    {
        QFETCH(bool, fullChunkUrl);
        const QByteArray installed = randomBytes(14, 128 * 1024);
        // 1000 bytes inserted at offset 3000 make the wanted file 1000 bytes longer than the
        // installed one, so moving the later chunks must grow the file past its current size.
        const QByteArray wanted = installed.left(3000) + randomBytes(15, 1000) + installed.mid(3000);
        QTemporaryDir directory;
        TPackageFixture target;
        target.addFile(FILE_NAME, wanted, fullChunkUrl);
        const QString path = directory.filePath(FILE_NAME);
        writeFile(path, installed);

        TFileToDownloadVector result;
        {
            // The moved chunks need the file to grow, which the "disk" refuses.
            TFileSizeLimit limit(rlim_t(installed.size()));
            QVERIFY(limit.active());
            // The limit object ends with this block, before applyDownloads has to write the whole
            // file.
            result = scan(QDir(directory.path()), target);
        }

        // After the failed relocation the file is gone rather than left half-moved.
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(result.size(), size_t(1));
        const int chunkCount = int(result.front().fileData().chunks().size());
        // Scheduled whole: one chunk when the package has a full-file URL, otherwise every chunk.
        QCOMPARE(chunkCount == 1, fullChunkUrl);
        QCOMPARE(result.front().chunksToDownload(), allIndices(chunkCount));
        applyDownloads(QDir(directory.path()), result, target);
        QCOMPARE(readFile(path), wanted);
    }

    void fileThatCannotBeRemovedIsADiskAccessFailure_data()
    {
        QTest::addColumn<int>("size");
        QTest::newRow("single chunk") << 1500;
        QTest::newRow("several chunks, needing moves") << 40000;
    }

    void fileThatCannotBeRemovedIsADiskAccessFailure()
    {
        QFETCH(int, size);
        const QByteArray installed = randomBytes(16, size);
        QTemporaryDir directory;
        TPackageFixture target;
        const QString name = QStringLiteral("data/locked.bin");
        // 500 new bytes in front of the installed content: the single-chunk row has no reusable
        // piece, and in the several-chunk row the reused chunks must shift by 500 bytes.
        target.addFile(name, randomBytes(17, 500) + installed);
        const QString path = directory.filePath(name);
        writeFile(path, installed);

        QString message;
        {
            // Moving reused chunks into place needs writes, which the "disk"
            // refuses, so the scan falls back to deleting the file.
            TFileSizeLimit limit(0);
            QVERIFY(limit.active());
            try {
                // The case expects removal through this filesystem to fail and the scan to report
                // that by throwing std::runtime_error.
                scan(QDir(directory.path()), target, TPackageFixture(), false,
                     std::make_shared<korvane::test::TLockedFileFilesystem>());
            } catch (const std::runtime_error& error) {
                message = QString::fromUtf8(error.what());
            }
        }
        // If nothing is thrown the message stays empty and this comparison fails.
        QCOMPARE(message, "Failed to delete file " + path);
        // The installed bytes are still on disk, untouched by the failed relocation and removal.
        QCOMPARE(readFile(path), installed);
    }

    void specialEntriesAreReplacedWhole_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("fastScan");
        // Rows pair a FIFO or a symlink (to /dev/zero, or to a correct copy outside the package
        // directory) with sizes of one or several chunks, in fast or full mode.
        QTest::newRow("FIFO, single chunk") << "fifo" << 1500 << false;
        QTest::newRow("FIFO, several chunks, fast") << "fifo" << 40000 << true;
        QTest::newRow("FIFO, several chunks, full") << "fifo" << 40000 << false;
        QTest::newRow("link to /dev/zero, several chunks, fast") << "zero" << 40000 << true;
        QTest::newRow("link to a correct copy outside, single chunk") << "outside" << 1500 << false;
        QTest::newRow("link to a correct copy outside, several chunks, fast") << "outside" << 40000 << true;
    }

    // What stands where a file belongs is neither read nor followed: it goes,
    // and the file is fetched whole, within the scan's time (no block on a
    // FIFO, no endless read), leaving whatever a link pointed to alone.
    void specialEntriesAreReplacedWhole()
    {
        QFETCH(QString, entry);
        QFETCH(int, size);
        QFETCH(bool, fastScan);
        QTemporaryDir directory, outside;
        TPackageFixture target;
        target.addFile(FILE_NAME, randomBytes(18, size));
        const QString path = directory.filePath(FILE_NAME);
        // writeFile is never called for this path, so its parent directory has to be created
        // before mkfifo or link.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        const QString copy = outside.filePath("copy.pak");
        // The outside copy holds exactly the target content, so following the link would make the
        // file look correct.
        writeFile(copy, target.content(FILE_NAME));
        if (entry == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            QVERIFY(QFile::link(entry == "zero" ? QStringLiteral("/dev/zero") : copy, path));
        }

        const TFileToDownloadVector result =
            scan(QDir(directory.path()), target, fastScan ? target : TPackageFixture(), fastScan);

        // QFileInfo::exists follows links and reports false for a dangling one, so isSymLink is
        // checked as well to show the link itself is gone.
        QVERIFY(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink());
        QCOMPARE(result.size(), size_t(1));
        QCOMPARE(result.front().chunksToDownload(), allIndices(int(result.front().fileData().chunks().size())));
        applyDownloads(QDir(directory.path()), result, target);
        QCOMPARE(readFile(path), target.content(FILE_NAME));
        // The file a link pointed to keeps its content.
        QCOMPARE(readFile(copy), target.content(FILE_NAME));
    }

    void verification_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("expected");
        QTest::newRow("intact") << "" << true;
        QTest::newRow("file missing") << "missing" << false;
        QTest::newRow("file changed, same size") << "changed" << false;
        QTest::newRow("file shorter") << "shorter" << false;
        QTest::newRow("file longer") << "longer" << false;
        // Special entries end the check at once; a correct copy elsewhere is
        // not the package's file.
        QTest::newRow("FIFO") << "fifo" << false;
        QTest::newRow("link to /dev/zero") << "link /dev/zero" << false;
        QTest::newRow("link to a correct copy outside") << "link outside" << false;
        QTest::newRow("folder on the way is a link to a correct copy") << "folder link" << false;
    }

    void verification()
    {
        QFETCH(QString, damage);
        QFETCH(bool, expected);
        QTemporaryDir directory, outside;
        TPackageFixture package;
        // Eight files with their own seeds and sizes 10000 + 997 × index; only file5 is damaged in
        // each row.
        for (int index = 0; index < 8; ++index) {
            const QString name = QStringLiteral("dir/file%1.dat").arg(index);
            package.addFile(name, randomBytes(20 + index, 10000 + 997 * index));
            writeFile(directory.filePath(name), package.content(name));
        }
        const QString damaged = directory.filePath("dir/file5.dat");
        if (damage == "missing") {
            QVERIFY(QFile::remove(damaged));
        } else if (damage == "changed") {
            QByteArray bytes = readFile(damaged);
            // Flipping one bit keeps the size and changes the content, so only a hash comparison
            // can catch it.
            bytes[100] = char(bytes[100] ^ 1);
            writeFile(damaged, bytes);
        } else if (damage == "shorter") {
            writeFile(damaged, readFile(damaged).chopped(1));
        } else if (damage == "longer") {
            writeFile(damaged, readFile(damaged) + "x");
        } else if (damage == "fifo") {
            QVERIFY(QFile::remove(damaged));
            QCOMPARE(::mkfifo(QFile::encodeName(damaged).constData(), 0600), 0);
        } else if (damage == "link /dev/zero") {
            QVERIFY(QFile::remove(damaged));
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), damaged));
        } else if (damage == "link outside") {
            // The real file moves outside and a link to it takes its place, so its content is
            // still correct when read through the path.
            QVERIFY(QFile::rename(damaged, outside.filePath("file5.dat")));
            QVERIFY(QFile::link(outside.filePath("file5.dat"), damaged));
        } else if (damage == "folder link") {
            // The whole directory moves outside and a link replaces it, so the file is reached
            // through a linked folder.
            QVERIFY(QDir().rename(directory.filePath("dir"), outside.filePath("dir")));
            QVERIFY(QFile::link(outside.filePath("dir"), directory.filePath("dir")));
        }

        TPackageScanner scanner;
        QSignalSpy progress(&scanner, &TPackageScanner::verificationProgress);
        QCOMPARE(scanner.VerifyPackage(QDir(directory.path()), m_filesystem, package.reader().containedFiles()),
                 expected);
        if (expected) {
            // When verification succeeds, the last report has processed equal to total.
            QCOMPARE(progress.last().at(0), progress.last().at(1));
        }
    }

    void failedVerificationStopsTheOtherWorkers()
    {
        QTemporaryDir directory;
        TPackageFixture package;
        quint64 presentBytes = 0;
        package.addFile("a-missing.dat", randomBytes(40, 1000));
        for (int index = 0; index < 24; ++index) {
            const QString name = QStringLiteral("b%1.dat").arg(index, 2, 10, QLatin1Char('0'));
            // 24 files of 2 MiB, each filled with its own byte value, added as a single piece
            // each, give 48 MiB present on disk.
            const QByteArray content = QByteArray(2 * 1024 * 1024, char(index));
            package.addFileFromPieces(name, {content});
            writeFile(directory.filePath(name), content);
            presentBytes += quint64(content.size());
        }
        TPackageScanner scanner;
        quint64 processed = 0;
        connect(
            &scanner, &TPackageScanner::verificationProgress, this,
            [&processed](qulonglong done, qulonglong) { processed = std::max<quint64>(processed, done); },
            Qt::DirectConnection);

        QVERIFY(!scanner.VerifyPackage(QDir(directory.path()), m_filesystem, package.reader().containedFiles()));
        // The missing file is first in the queue; the others stop after their current file.
        QVERIFY2(processed < presentBytes / 2, qPrintable(QString::number(processed)));
    }

    void chunksToDownloadSortAndFind()
    {
        const auto chunk = [](const QString& name, quint64 size) {
            // Each chunk's URL path and hash come from its name, so equal names mean the same
            // chunk.
            return TChunkInPackage(QUrl("http://127.0.0.1/" + name), TFileMetadata(size, name.toUtf8()),
                                   TFileMetadata(size, name.toUtf8()));
        };
        const auto fileState = [](const TChunkInPackageVector& chunks) {
            // Positions 0..n-1 lay the chunks out in list order, so each chunk's offset is the sum
            // of the sizes before it in that file.
            std::vector<int> positions(chunks.size());
            std::iota(positions.begin(), positions.end(), 0);
            const TFileInPackage file("f", TFileMetadata(), false, {}, positions, TChunkInPackage());
            return std::make_shared<TChunkedFileState>(TChunkedFileInPackage(file, chunks));
        };
        // In first, a is at 0, b at 100 and c at 150; in second, b2 is at 0 and c at 5.
        const auto first = fileState({chunk("a", 100), chunk("b", 50), chunk("c", 10)});
        const auto second = fileState({chunk("b2", 5), chunk("c", 10)});

        TChunksToDownloadVector chunks;
        chunks.emplace_back(chunk("d", 1));
        chunks.emplace_back(chunk("b", 50));
        chunks.emplace_back(chunk("c", 10));
        chunks.emplace_back(chunk("a", 100));
        chunks[1].addFile(first);
        chunks[2].addFile(first);
        chunks[2].addFile(second);
        // d is added to no file, and c belongs to both files.
        chunks[3].addFile(first);

        chunks.sortByOffset(); // a at 0, c at 5 (second file), b at 100, d nowhere
        QStringList order;
        for (const TChunkToDownload& entry : chunks) {
            order << entry.chunkData().fileUrl().path();
        }
        // c sorts by its smaller offset (5 in second rather than 150 in first), and d, with no
        // file, comes last.
        QCOMPARE(order, QStringList({"/a", "/c", "/b", "/d"}));
        QVERIFY(ChunkToDownloadComparisonByOffset(chunks[0], chunks[1]));
        // The comparison is strict: an entry does not come before itself.
        QVERIFY(!ChunkToDownloadComparisonByOffset(chunks[3], chunks[3]));

        chunks.sortByUrl();
        QCOMPARE(chunks.front().chunkData().fileUrl().path(), QStringLiteral("/a"));
        const auto found = chunks.findByUrlWhenSortedByUrl(QUrl("http://127.0.0.1/c"));
        QVERIFY(found != chunks.end());
        // The entry found for c carries both files it was added to.
        QCOMPARE(found->files().size(), size_t(2));
        // "/bb" lies between "/b" and "/c", and "/z" lies past the last entry; neither exists, and
        // both searches give end().
        QVERIFY(chunks.findByUrlWhenSortedByUrl(QUrl("http://127.0.0.1/bb")) == chunks.end());
        QVERIFY(chunks.findByUrlWhenSortedByUrl(QUrl("http://127.0.0.1/z")) == chunks.end());
    }
};

// Runs the cases without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this source file.
QTEST_GUILESS_MAIN(TestPackageScanner)
#include "tst_packagescanner.moc"
