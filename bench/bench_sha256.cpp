// SHA-256 throughput of the digest helper against Qt's own implementation, on
// the 16 KiB blocks that `openssl speed -bytes 16384` uses and on whole chunks.
#include "benchdata.h"
#include "shared/sha256.h"

#include <QBuffer>
#include <QCryptographicHash>

#include <benchmark/benchmark.h>

namespace {

// One 8 MiB random buffer from seed 2 is made once, and slices[0] holds its first 16,384 bytes.
// Any size other than 16,384 returns the whole buffer.
const QByteArray& input(qsizetype size)
{
    static const QByteArray data = korvane::bench::randomBytes(qsizetype(8) << 20, 2);
    static QByteArray slices[2] = {data.left(16384), data};
    return size == 16384 ? slices[0] : slices[1];
}

void helperOneShot(benchmark::State& state)
{
    const QByteArray& data = input(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(shared::TSha256Helper::hash(data));
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
// The two arguments are 16,384 bytes and 8 << 20 = 8,388,608 bytes.
BENCHMARK(helperOneShot)->Arg(16384)->Arg(8 << 20);

void qtCryptographicHash(benchmark::State& state)
{
    const QByteArray& data = input(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(QCryptographicHash::hash(data, QCryptographicHash::Sha256));
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(qtCryptographicHash)->Arg(16384)->Arg(8 << 20);

void helperDevice(benchmark::State& state)
{
    // A local QByteArray is needed because QBuffer takes a non-const pointer to its data.
    QByteArray data = input(8 << 20);
    for (auto _ : state) {
        // A fresh buffer on each iteration starts reading at position 0, so every hash covers the
        // full 8 MiB.
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(shared::TSha256Helper::hash(buffer));
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(helperDevice);

} // namespace

BENCHMARK_MAIN();
