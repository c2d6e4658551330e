// Wall time of the package scan on a generated installation of a few hundred MiB:
//  1. an unchanged installation (full scan, files in the page cache) next to
//     `sha256sum` over the same files;
//  2. the same installation where one large file got 1 MiB inserted near its
//     start: scan time and the bytes left to download.
// Usage: bench_packagescan [work directory] [scale of the generated package, 0.6 = ~320 MiB]

#include "configuration/launcherfilesystemhelper.h"
#include "installation/chunker.h"
#include "installation/packagescanner.h"
#include "shared/sha256.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <vector>

using namespace korvane::launcher;

namespace {

// Three runs make the median the middle value of the sorted times.
constexpr int RUNS = 3;
constexpr qint64 INSERTED_BYTES = 1024 * 1024;
// 3 * 1,048,576 + 12,345 = 3,157,728 bytes, an offset that is not a multiple of any power-of-two
// block size.
constexpr qint64 INSERT_OFFSET = 3 * 1024 * 1024 + 12345;

// Each file lists its chunks as indices into the chunks vector of the same manifest, so the two
// vectors must be built together.
struct TManifest
{
    TFileInPackageVector files;
    TChunkInPackageVector chunks;
};

// Drops info and debug messages and prints everything else to stderr, so the scanner's logging
// stays out of the printed figures.
void quietInfo(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtInfoMsg && type != QtDebugMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

// Paths are relative to root and include hidden files, and sorting keeps the manifest order and
// the sha256sum argument list the same on every run.
QStringList listFiles(const QString& root)
{
    QStringList files;
    QDirIterator iterator(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (iterator.hasNext()) {
        files << QDir(root).relativeFilePath(iterator.next());
    }
    files.sort();
    return files;
}

// What the packaging side would publish for a file: its chunks at the scan's average.
void addToManifest(TManifest& manifest, const QString& root, const QString& relativePath, const QString& contentPath)
{
    // Each chunk's index in manifest.chunks is recorded as it is appended, so positions lists this
    // file's chunks in file order.
    std::vector<int> positions;
    splitIntoChunks(
        TPackageScanner::SCAN_CHUNK_AVERAGE, contentPath.toUtf8().toStdString(),
        [&](unsigned char* data, unsigned long length) {
            const QByteArray hash = shared::TSha256Helper::hash(reinterpret_cast<const char*>(data), qint64(length));
            // The chunk URL is built from the hex digest of the chunk, so chunks with the same
            // content get the same URL.
            const QUrl url("http://127.0.0.1:1/chunks/" + QString::fromLatin1(hash.toHex()));
            positions.push_back(int(manifest.chunks.size()));
            manifest.chunks.emplace_back(url, TFileMetadata(length, hash), TFileMetadata(length, hash), false);
        });
    Q_UNUSED(root);
    // The whole file is described a second time as one full chunk, with the size and hash of the
    // entire file.
    const qint64 size = QFileInfo(contentPath).size();
    const QByteArray hash = shared::TSha256Helper::hashFile(contentPath);
    const TChunkInPackage fullChunk(QUrl("http://127.0.0.1:1/files/" + relativePath),
                                    TFileMetadata(quint64(size), hash), TFileMetadata(quint64(size), hash), false);
    manifest.files.emplace_back(relativePath, TFileMetadata(quint64(size), hash), false, std::vector<TPatchFile>(),
                                positions, fullChunk);
}

// Reads every file to the end in 8 MiB pieces and discards the data, only to bring the files into
// the page cache.
void readAll(const QString& root, const QStringList& files)
{
    std::vector<char> buffer(8 << 20);
    for (const QString& file : files) {
        QFile device(QDir(root).filePath(file));
        if (device.open(QIODevice::ReadOnly)) {
            while (device.read(buffer.data(), qint64(buffer.size())) > 0) { }
        }
    }
}

// Seconds of CPU this process has used (all threads).
double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // The nanosecond part is scaled by 1e9 and added to the seconds, e.g. 2 s and 500,000,000 ns
    // give 2.5 s.
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Seconds of CPU used by finished child processes.
double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    // User and system time are added, and the microsecond parts are summed before dividing by 1e6.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The argument is taken by value so sorting leaves the caller's vector alone, and index size / 2
// picks index 1 of three values. The vector must hold at least one value.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The working directory is root so the relative paths resolve, and output goes to the null device.
// CPU time is the change in finished children's usage across the run, so it counts only after
// waitForFinished has reaped the process.
double timeSha256sum(const QString& root, const QStringList& files, double& cpuSeconds)
{
    const double cpuBefore = childrenCpuSeconds();
    QProcess process;
    process.setWorkingDirectory(root);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start("sha256sum", files);
    process.waitForFinished(-1);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    cpuSeconds = childrenCpuSeconds() - cpuBefore;
    return seconds;
}

QByteArray loadAverage()
{
    QFile file("/proc/loadavg");
    // Gives "?" when /proc/loadavg cannot be opened, so the printed line always has a value.
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("?");
}

bool copyFile(const QString& from, const QString& to)
{
    // QFile::copy does not overwrite an existing file, so the target is removed first.
    QFile::remove(to);
    return QFile::copy(from, to);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    qInstallMessageHandler(quietInfo);
    // The defaults are a folder in the temporary directory and a scale of 0.6. The scale is passed
    // to gen_package.py as a string without parsing.
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + "/korvane-bench-scan";
    const QString scale = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("0.6");
    const QString installation = work + "/v1";
    // The package is generated only when v1 is missing, so later runs reuse the installation from
    // an earlier one.
    if (!QDir(installation).exists()) {
        if (!QFileInfo::exists(KORVANE_BENCH_DIR "/gen_package.py")) {
            std::fprintf(stderr, "bench_packagescan: skipped: %s is missing (it holds gen_package.py)\n",
                         qPrintable(QDir::cleanPath(KORVANE_BENCH_DIR)));
            // Returns 77, a code that test runners such as CTest can be set to count as a skip.
            return 77;
        }
        std::printf("generating the package (scale %s) in %s\n", qPrintable(scale), qPrintable(work));
        const int exitCode = QProcess::execute("python3",
                                               {KORVANE_BENCH_DIR "/gen_package.py", "--v1", installation, "--v2",
                                                work + "/v2", "--seed", "1", "--scale", scale});
        if (exitCode != 0) {
            std::fprintf(stderr, "package generation failed\n");
            return 1;
        }
    }
    const QStringList files = listFiles(installation);
    TManifest manifest;
    qint64 totalBytes = 0;
    QString largest;
    // The manifest is built from the files as they are on disk, so a scan of the unchanged
    // installation must find nothing to update. The strict comparison keeps the first file in
    // sorted order when two largest files have the same size.
    for (const QString& file : files) {
        const QString path = QDir(installation).filePath(file);
        addToManifest(manifest, installation, file, path);
        if (largest.isEmpty() || QFileInfo(path).size() > QFileInfo(QDir(installation).filePath(largest)).size()) {
            largest = file;
        }
        totalBytes += QFileInfo(path).size();
    }
    std::printf("installation: %d files, %.1f MiB, %zu chunks of %lu KiB average, %d workers, %d cores\n",
                int(files.size()), double(totalBytes) / (1 << 20), manifest.chunks.size(),
                TPackageScanner::SCAN_CHUNK_AVERAGE / 1024, TPackageScanner::WORKER_COUNT, QThread::idealThreadCount());

    const auto filesystem = std::make_shared<TLauncherFilesystemHelper>();
    TPackageScanner scanner;
    // Warms the page cache before the first timed run, so every run reads from memory.
    readAll(installation, files); // page cache

    // 1. Unchanged installation.
    std::vector<double> scanTimes;
    std::vector<double> sumTimes;
    std::vector<double> scanCpu;
    std::vector<double> sumCpu;
    // Each run times the scan and then sha256sum over the same files, keeping wall time and CPU
    // time apart so that work spread over threads shows up.
    for (int run = 0; run < RUNS; ++run) {
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        const TFileToDownloadVector result = scanner.FindFilesInPackageBasedOnHashAndSizeThatNeedUpdate(
            manifest.files, manifest.chunks, {}, {}, false, QDir(installation), filesystem);
        scanTimes.push_back(double(timer.nsecsElapsed()) / 1e9);
        scanCpu.push_back(processCpuSeconds() - cpuBefore);
        // Any scheduled file means the scan disagrees with a manifest built from these exact
        // files, and the benchmark ends with exit code 1.
        if (!result.empty()) {
            std::fprintf(stderr, "unchanged installation scheduled %zu files\n", result.size());
            return 1;
        }
        double cpu = 0;
        sumTimes.push_back(timeSha256sum(installation, files, cpu));
        sumCpu.push_back(cpu);
    }
    const double scanTime = median(scanTimes);
    const double sumTime = median(sumTimes);
    std::printf(
        "unchanged: scan %.3f s (%.0f MiB/s), sha256sum %.3f s (%.0f MiB/s), scan/sha256sum %.2f (median of %d)\n",
        scanTime, double(totalBytes) / (1 << 20) / scanTime, sumTime, double(totalBytes) / (1 << 20) / sumTime,
        scanTime / sumTime, RUNS);
    std::printf("unchanged, CPU time: scan %.3f s, sha256sum %.3f s (median of %d); load average: %s\n",
                median(scanCpu), median(sumCpu), RUNS, qPrintable(QString::fromLatin1(loadAverage())));

    // 2. 1 MiB inserted near the start of the largest file.
    const QString largestPath = QDir(installation).filePath(largest);
    // pristine keeps the original largest file, and updated is that file with random bytes
    // inserted at INSERT_OFFSET, standing for the new version.
    const QString pristine = work + "/pristine.bin";
    const QString updated = work + "/updated.bin";
    if (!copyFile(largestPath, pristine)) {
        std::fprintf(stderr, "could not copy %s\n", qPrintable(largestPath));
        return 1;
    }
    {
        QFile source(pristine);
        QFile target(updated);
        if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return 1;
        }
        QByteArray inserted(INSERTED_BYTES, Qt::Uninitialized);
        QRandomGenerator generator(42);
        // The seed 42 makes the inserted bytes the same on every run, and size / 4 = 262,144 words
        // fill the whole 1 MiB.
        generator.fillRange(reinterpret_cast<quint32*>(inserted.data()), inserted.size() / 4);
        // The first INSERT_OFFSET bytes are copied, then the inserted block, then the rest of the
        // file in 8 MiB pieces.
        target.write(source.read(INSERT_OFFSET));
        target.write(inserted);
        while (!source.atEnd()) {
            target.write(source.read(8 << 20));
        }
    }
    // Only the largest file is chunked again from updated.bin. Every other file copies its chunks
    // into the new vector and gets renumbered positions, e.g. a file whose chunks were at 40 and
    // 41 gets 0 and 1 if it comes first.
    TManifest updatedManifest;
    for (const QString& file : files) {
        if (file == largest) {
            addToManifest(updatedManifest, installation, file, updated);
        } else {
            // The file list is the same one that built manifest, so each file other than largest
            // has an entry.
            const TFileInPackage& known =
                *std::find_if(manifest.files.begin(), manifest.files.end(),
                              [&](const TFileInPackage& entry) { return entry.relativeLocalPath() == file; });
            std::vector<int> positions;
            for (const int position : known.chunks()) {
                positions.push_back(int(updatedManifest.chunks.size()));
                updatedManifest.chunks.push_back(manifest.chunks[size_t(position)]);
            }
            updatedManifest.files.emplace_back(known.relativeLocalPath(), known.unpackedFileMetadata(), false,
                                               std::vector<TPatchFile>(), positions, known.fullChunk());
        }
    }
    std::vector<double> updateTimes;
    quint64 bytesToDownload = 0;
    size_t chunksToDownload = 0;
    size_t chunksInFile = 0;
    bool correct = true;
    for (int run = 0; run < RUNS; ++run) {
        // Each run puts the pristine file back, so every scan compares the old content against the
        // updated manifest. Reading everything again brings the newly copied file into the page
        // cache.
        if (!copyFile(pristine, largestPath)) {
            return 1;
        }
        readAll(installation, files);
        QElapsedTimer timer;
        timer.start();
        const TFileToDownloadVector result = scanner.FindFilesInPackageBasedOnHashAndSizeThatNeedUpdate(
            updatedManifest.files, updatedManifest.chunks, {}, {}, false, QDir(installation), filesystem);
        updateTimes.push_back(double(timer.nsecsElapsed()) / 1e9);
        // Only the largest file changed, so exactly one scheduled file is expected.
        if (result.size() != 1) {
            std::fprintf(stderr, "update scheduled %zu files\n", result.size());
            return 1;
        }
        // Fill in what the downloader would write and check the file against the target.
        const TFileToDownload& file = result.front();
        // The counters are reset on each run, so the printed figures come from the last run.
        bytesToDownload = 0;
        chunksToDownload = file.chunksToDownload().size();
        chunksInFile = file.fileData().chunks().size();
        QFile target(updated);
        QFile written(largestPath);
        if (!target.open(QIODevice::ReadOnly) || !written.open(QIODevice::ReadWrite)) {
            return 1;
        }
        // A chunk's offset is the sum of the sizes of the chunks before it in the file's list,
        // e.g. with chunks of 8 MiB and 7 MiB before it, index 2 starts at 15 MiB. Those bytes are
        // copied from the target into the installed file, which is opened ReadWrite so the bytes
        // in between are kept.
        for (const int index : file.chunksToDownload()) {
            quint64 offset = 0;
            for (int before = 0; before < index; ++before) {
                offset += file.fileData().chunks()[size_t(before)].unpackedFileMetadata().fileSize();
            }
            const quint64 size = file.fileData().chunks()[size_t(index)].unpackedFileMetadata().fileSize();
            bytesToDownload += size;
            target.seek(qint64(offset));
            written.seek(qint64(offset));
            written.write(target.read(qint64(size)));
        }
        written.close();
        // correct stays true only if the rebuilt file matches the target hash after every run.
        correct = correct &&
            shared::TSha256Helper::hashFile(largestPath) == file.fileData().unpackedFileMetadata().fileHash();
    }
    const double updateTime = median(updateTimes);
    std::printf("update (%s, %.1f MiB, 1 MiB inserted at %lld): scan %.3f s (median of %d); "
                "%zu of %zu chunks left to download = %.2f MiB; file after download %s\n",
                qPrintable(largest), double(QFileInfo(updated).size()) / (1 << 20), INSERT_OFFSET, updateTime, RUNS,
                chunksToDownload, chunksInFile, double(bytesToDownload) / (1 << 20),
                correct ? "matches the target" : "DIFFERS");
    // The original file is put back and the temporary copies are removed, and the exit code
    // reports whether the rebuilt file matched.
    copyFile(pristine, largestPath);
    QFile::remove(pristine);
    QFile::remove(updated);
    return correct ? 0 : 1;
}
