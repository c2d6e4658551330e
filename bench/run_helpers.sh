#!/usr/bin/env bash
# Builds the helper benchmarks and runs them in one go next to the reference
# tools on the same data, then prints every figure and ratio:
#   SHA-256:  digest helper and QCryptographicHash vs `openssl speed -evp sha256 -bytes 16384`
#   chunking: FastCDC with an 8 MiB average on a 256 MiB file in the page cache
#   LZMA:     container decoding of 8 MiB chunks vs `xz -d` on the very same raw streams
# Throughput is given per CPU second (as `openssl speed` counts) and per wall-clock
# second; on a busy machine the CPU figures are the comparable ones. Every side is
# measured several times and its best run counts, the same rule for ours and theirs.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD_DIR=${KORVANE_BENCH_BUILD_DIR:-$ROOT/build-bench}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/korvane-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DKORVANE_BUILD_BENCHMARKS=ON -DKORVANE_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target bench_sha256 bench_chunker bench_lzma >/dev/null

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), load: $(cut -d' ' -f1-3 /proc/loadavg)"

openssl_speed() {
    # "sha256  <16 B> ... <16384 B>" in thousands of bytes per CPU second.
    openssl speed -evp sha256 -bytes 16384 -seconds "${1:-3}" 2>/dev/null | awk '/^sha256/ {sub("k", "", $2); print $2 * 1000}'
}

echo "== SHA-256"
OPENSSL_BEFORE=$(openssl_speed 3)
"$BUILD_DIR/bench/bench_sha256" --benchmark_min_time=1 --benchmark_repetitions=3 --benchmark_format=json --benchmark_out="$WORK/sha.json" >/dev/null
OPENSSL_AFTER=$(openssl_speed 3)

echo "== chunking"
"$BUILD_DIR/bench/bench_chunker" --benchmark_min_time=2 --benchmark_repetitions=3 --benchmark_format=json --benchmark_out="$WORK/chunker.json" >/dev/null

echo "== LZMA (packing the chunks first takes a minute)"
mkdir -p "$WORK/lzma"
KORVANE_BENCH_EXPORT_DIR="$WORK/lzma" "$BUILD_DIR/bench/bench_lzma" --benchmark_min_time=2 --benchmark_repetitions=3 \
    --benchmark_format=json --benchmark_out="$WORK/lzma.json" >/dev/null
# xz: the same streams, three rounds; the best round counts.
XZ_BYTES=0
XZ_CPU=0
XZ_WALL=0
for round in 1 2 3; do
    bytes=0
    cpu=0
    start=$(date +%s.%N)
    for stream in "$WORK"/lzma/chunk-*.lzma1; do
        times=$( { /usr/bin/time -f '%U %S' xz --format=raw --lzma1=lc=3,lp=0,pb=2,dict=32MiB -d -c "$stream" \
                   | wc -c > "$WORK/xz.size"; } 2>&1 | tail -1)
        bytes=$((bytes + $(cat "$WORK/xz.size")))
        cpu=$(echo "$cpu $times" | awk '{print $1 + $2 + $3}')
    done
    wall=$(echo "$start $(date +%s.%N)" | awk '{print $2 - $1}')
    if [ "$XZ_BYTES" -eq 0 ] || awk -v a="$cpu" -v b="$XZ_CPU" 'BEGIN {exit !(a < b)}'; then
        XZ_CPU=$cpu
    fi
    if [ "$XZ_BYTES" -eq 0 ] || awk -v a="$wall" -v b="$XZ_WALL" 'BEGIN {exit !(a < b)}'; then
        XZ_WALL=$wall
    fi
    XZ_BYTES=$bytes
done

python3 - "$WORK" "$OPENSSL_BEFORE" "$OPENSSL_AFTER" "$XZ_BYTES" "$XZ_CPU" "$XZ_WALL" <<'PY'
import json, sys
work, ossl_before, ossl_after = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
xz_bytes, xz_cpu, xz_wall = float(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6])
MB = 1e6

def load(name):
    """Best CPU and best wall-clock throughput of each benchmark over its repetitions."""
    rates = {}
    for b in json.load(open(f"{work}/{name}.json"))["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        timed = b["real_time"] if b["name"].endswith("/real_time") else b["cpu_time"]
        per_iteration = b["bytes_per_second"] * timed * scale
        key = b["name"].replace("/real_time", "")
        cpu, wall = per_iteration / (b["cpu_time"] * scale), per_iteration / (b["real_time"] * scale)
        best = rates.get(key, (0.0, 0.0))
        rates[key] = (max(best[0], cpu), max(best[1], wall))
    return rates

def show(label, rate, note=""):
    print(f"  {label:<44} {rate[0] / MB:9.1f} MB/s CPU  {rate[1] / MB:9.1f} MB/s wall  {note}")

ossl = max(ossl_before, ossl_after)
sha = load("sha")
print("SHA-256")
print(f"  {'openssl speed -evp sha256 -bytes 16384':<44} {ossl_before / MB:9.1f} MB/s CPU before, {ossl_after / MB:.1f} after")
for name, rate in sha.items():
    show(name, rate, f"= {rate[0] / ossl:6.1%} of openssl speed (best of both)")
print(f"  helper / QCryptographicHash (16 KiB blocks):  {sha['helperOneShot/16384'][0] / sha['qtCryptographicHash/16384'][0]:.1f}x")

print("Chunking, average 8 MiB, 256 MiB file")
for name, rate in load("chunker").items():
    show(name, rate)

print("LZMA decoding, 8 MiB chunks")
lzma = load("lzma")["decodeChunks"]
xz = (xz_bytes / xz_cpu, xz_bytes / xz_wall)
show("container decoder", lzma)
show("xz -d (same raw streams, incl. process start)", xz)
print(f"  decoder / xz -d: {lzma[0] / xz[0]:.1%} (CPU), {lzma[1] / xz[1]:.1%} (wall)")
PY
