// Content-defined chunking throughput: from a file in the page cache (what the
// package scan does), from memory (the cut-point search alone), and with every
// chunk hashed as the scan hashes it.
#include "benchdata.h"
#include "installation/chunker.h"
#include "shared/sha256.h"

#include <QDir>

#include <benchmark/benchmark.h>

using namespace korvane::launcher;

namespace {

// The chunker is asked for an 8 MiB average cut on a file of 256 << 20 = 268,435,456 bytes, so the
// chunks counter below shows how many cuts that average yields on random data.
constexpr unsigned long AVERAGE = 8 * 1024 * 1024;
constexpr qsizetype FILE_SIZE = qsizetype(256) << 20;

// The function-local static generates the content once per process from seed 1, so chunkFile,
// chunkMemory and chunkFileAndHash all measure the same bytes and pay for generating them only on
// first use.
const QByteArray& fileContent()
{
    static const QByteArray content = korvane::bench::randomBytes(FILE_SIZE, 1);
    return content;
}

// The first call writes the content into the temporary directory through ensureFile, which skips
// the write when a file of the same size is already there, so repeated runs reuse the file.
const std::string& filePath()
{
    static const std::string path =
        korvane::bench::ensureFile(QDir::temp().filePath("korvane-bench-chunker-256m.bin"), fileContent())
            .toStdString();
    return path;
}

void chunkFile(benchmark::State& state)
{
    const std::string& path = filePath();
    // An untimed pass that throws the chunks away, so the timed loop reads the file from the page
    // cache instead of the disk.
    splitIntoChunks(AVERAGE, path, [](unsigned char*, unsigned long) {}); // into the page cache
    // The counter sums chunks over all iterations, and dividing by the iteration count gives
    // chunks per pass through the file.
    unsigned long chunks = 0;
    for (auto _ : state) {
        splitIntoChunks(AVERAGE, path, [&](unsigned char* data, unsigned long) {
            benchmark::DoNotOptimize(data);
            ++chunks;
        });
    }
    // The bytes reported are FILE_SIZE per iteration, the size the file was written with, not a
    // count taken during the pass.
    state.SetBytesProcessed(state.iterations() * FILE_SIZE);
    state.counters["chunks"] = double(chunks) / double(state.iterations());
}
BENCHMARK(chunkFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void chunkMemory(benchmark::State& state)
{
    const QByteArray& content = fileContent();
    const TChunkerParameters parameters = TChunkerParameters::forAverage(AVERAGE);
    const auto* data = reinterpret_cast<const unsigned char*>(content.constData());
    for (auto _ : state) {
        unsigned long offset = 0;
        // Each call returns the length of the chunk that starts at offset, and the loop advances
        // by that length until the whole buffer is covered, so it only ends if every call returns
        // a positive length.
        while (offset < static_cast<unsigned long>(content.size())) {
            offset += findChunkLength(parameters, data + offset, content.size() - offset);
        }
        benchmark::DoNotOptimize(offset);
    }
    state.SetBytesProcessed(state.iterations() * FILE_SIZE);
}
BENCHMARK(chunkMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void chunkFileAndHash(benchmark::State& state)
{
    const std::string& path = filePath();
    for (auto _ : state) {
        // Each chunk is hashed in the callback while its bytes are still in the chunker's buffer,
        // so the time covers reading, cutting and hashing together.
        splitIntoChunks(AVERAGE, path, [](unsigned char* data, unsigned long length) {
            benchmark::DoNotOptimize(shared::TSha256Helper::hash(reinterpret_cast<const char*>(data), qint64(length)));
        });
    }
    state.SetBytesProcessed(state.iterations() * FILE_SIZE);
}
BENCHMARK(chunkFileAndHash)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
