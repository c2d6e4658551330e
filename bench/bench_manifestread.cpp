// Memory and time of reading a large package manifest: 500,000 chunks and
// 100,000 files (600,000 entries, about 92 MB of JSON).
//
//   bench_manifestread generate <file> [entries]   writes the manifest
//   bench_manifestread read <file>                  reads it and prints the figures
//
// "read" runs in a fresh process so that the peak resident size (VmHWM) it
// reports belongs to the reader alone: the peak while reading minus what the
// process held with the document bytes loaded, and what stays resident after.
// As the peer it runs python3's json.load over the same file and prints its
// peak resident size.

#include "configuration/packageconfigurationreader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <malloc.h>

using korvane::launcher::TPackageConfigurationReader;

namespace {

// Figures of /proc/self/status in KiB.
qint64 statusKiB(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

QByteArray hexOf(quint64 seed, int length)
{
    QByteArray text;
    text.reserve(length);
    quint64 state = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    static const char DIGITS[] = "0123456789abcdef";
    for (int i = 0; i < length; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        text += DIGITS[(state >> 59) & 0xF];
    }
    return text;
}

int generate(const QString& path, int entries)
{
    const int files = entries / 6;
    const int chunks = entries - files;
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    out.write("{\"version\":\"12\",\"executable\":\"bin/client\",\"chunks\":[\n");
    for (int i = 0; i < chunks; ++i) {
        QByteArray line = "{\"url\":\"c/" + hexOf(i, 24) + "\",\"packedsize\":" + QByteArray::number(40000 + i % 9000) +
            ",\"unpackedsize\":" + QByteArray::number(65536 + i % 7000) + ",\"unpackedhash\":\"" + hexOf(i + 7, 64) +
            "\"}";
        line += i + 1 < chunks ? ",\n" : "\n";
        out.write(line);
    }
    out.write("],\"files\":[\n");
    for (int i = 0; i < files; ++i) {
        QByteArray positions;
        qint64 size = 0; // what its chunks cover, as the reader demands
        for (int k = 0; k < 5; ++k) {
            const int position = (i * 5 + k) % chunks;
            positions += (k ? "," : "") + QByteArray::number(position);
            size += 65536 + position % 7000;
        }
        QByteArray line = "{\"localfile\":\"data/d" + QByteArray::number(i % 500) + "/f" + QByteArray::number(i) +
            ".bin\",\"unpackedsize\":" + QByteArray::number(size) + ",\"unpackedhash\":\"" + hexOf(i + 11, 64) +
            "\",\"chunks\":[" + positions + "]}";
        line += i + 1 < files ? ",\n" : "\n";
        out.write(line);
    }
    out.write("]}\n");
    std::printf("wrote %s: %d chunks, %d files, %lld bytes\n", qPrintable(path), chunks, files,
                static_cast<long long>(out.size()));
    return 0;
}

int read(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    QByteArray document = in.readAll();
    in.close();
    const qint64 documentBytes = document.size();
    const qint64 rssBefore = statusKiB("VmRSS");
    const size_t heapBefore = mallinfo2().uordblks;

    QElapsedTimer clock;
    clock.start();
    TPackageConfigurationReader reader(std::move(document), QByteArray(),
                                       QUrl(QStringLiteral("https://cdn.example/p/")), QUrl());
    const qint64 elapsedMs = clock.elapsed();
    const qint64 peak = statusKiB("VmHWM");
    const size_t heapAfter = mallinfo2().uordblks;
    // Freed memory the allocator still holds is not what the reader keeps.
    malloc_trim(0);
    const qint64 rssAfter = statusKiB("VmRSS");

    std::printf("document %.1f MB, %zu chunks, %zu files, initialized %s\n", documentBytes / 1e6,
                reader.containedChunks().size(), reader.containedFiles().size(),
                reader.initializedSuccessfully() ? "yes" : "no");
    std::printf("read time %lld ms\n", static_cast<long long>(elapsedMs));
    std::printf("resident with the document loaded %lld MiB\n", static_cast<long long>(rssBefore / 1024));
    std::printf("peak while reading, beyond that   %lld MiB\n", static_cast<long long>((peak - rssBefore) / 1024));
    std::printf("kept after reading, beyond that   %lld MiB resident, %lld MiB allocated\n",
                static_cast<long long>((rssAfter - rssBefore) / 1024),
                static_cast<long long>((qint64(heapAfter) - qint64(heapBefore)) / (1024 * 1024)));
    QProcess peer;
    peer.start(QStringLiteral("python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import json, resource, sys\n"
                               "json.load(open(sys.argv[1], 'rb'))\n"
                               "print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss // 1024)"),
                path});
    if (peer.waitForFinished(600000) && peer.exitCode() == 0) {
        std::printf("peer: python3 json.load, peak resident %s MiB (with its own copy of the text)\n",
                    peer.readAllStandardOutput().trimmed().constData());
    } else {
        std::printf("peer: python3 could not be run\n");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() >= 3 && arguments.at(1) == QLatin1String("generate")) {
        return generate(arguments.at(2), arguments.size() >= 4 ? arguments.at(3).toInt() : 600000);
    }
    if (arguments.size() >= 3 && arguments.at(1) == QLatin1String("read")) {
        return read(arguments.at(2));
    }
    std::fprintf(stderr, "usage: bench_manifestread generate <file> [entries] | read <file>\n");
    return 2;
}
