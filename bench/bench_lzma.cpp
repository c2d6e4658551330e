// LZMA container decoding throughput on typical 8 MiB chunks. With
// KORVANE_BENCH_EXPORT_DIR set, the raw LZMA streams of the same chunks are
// written there as chunk-N.lzma1 so that run_helpers.sh can time `xz -d` on
// exactly the data decoded here. KORVANE_BENCH_INPUT names a file to cut into
// chunks instead of the built-in package-like content.
#include "benchdata.h"
#include "shared/compressionhelper.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr qsizetype CHUNK_SIZE = qsizetype(8) << 20;
constexpr int CHUNK_COUNT = 3;

struct TChunks
{
    std::vector<QByteArray> containers;
    qint64 unpackedBytes = 0;
    qint64 packedBytes = 0;
};

QByteArray chunkSource()
{
    const QString inputPath = qEnvironmentVariable("KORVANE_BENCH_INPUT");
    if (inputPath.isEmpty()) {
        return korvane::bench::packageLikeBytes(CHUNK_SIZE * CHUNK_COUNT, 3);
    }
    QFile file(inputPath);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("cannot read %s", qPrintable(inputPath));
    }
    return file.read(CHUNK_SIZE * CHUNK_COUNT);
}

const TChunks& chunks()
{
    static const TChunks result = [] {
        TChunks made;
        const QByteArray source = chunkSource();
        const QString exportDirectory = qEnvironmentVariable("KORVANE_BENCH_EXPORT_DIR");
        for (qsizetype offset = 0, index = 0; offset < source.size(); offset += CHUNK_SIZE, ++index) {
            const QByteArray container = shared::TCompressionHelper::compressByteArray(
                source.mid(offset, CHUNK_SIZE), shared::ECompressionCodec::Lzma25);
            made.containers.push_back(container);
            made.unpackedBytes += qMin(CHUNK_SIZE, source.size() - offset);
            made.packedBytes += container.size();
            if (!exportDirectory.isEmpty()) {
                // The raw stream starts after the 32-byte header block and the 13
                // bytes of properties and stream length.
                QFile raw(QDir(exportDirectory).filePath(QString("chunk-%1.lzma1").arg(index)));
                raw.open(QIODevice::WriteOnly);
                raw.write(container.mid(shared::TCompressionHelper::HEADER_BLOCK_SIZE + 13));
            }
        }
        return made;
    }();
    return result;
}

void decodeChunks(benchmark::State& state)
{
    const TChunks& data = chunks();
    for (auto _ : state) {
        for (const QByteArray& container : data.containers) {
            benchmark::DoNotOptimize(
                shared::TCompressionHelper::DecompressLZMAByteArrayWithExceptionOnError(container));
        }
    }
    state.SetBytesProcessed(state.iterations() * data.unpackedBytes);
    state.counters["ratio"] = double(data.unpackedBytes) / double(data.packedBytes);
}
BENCHMARK(decodeChunks)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
