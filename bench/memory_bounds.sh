#!/usr/bin/env bash
# Peak memory of the headless command line against two hostile packages, served
# on 127.0.0.1 by a small Python server:
#
#   big:  one chunk whose manifest declares 1 GiB (its container really holds
#         1 GiB of zeros, so a launcher that takes it in decodes all of it);
#   held: one file of --chunks chunks of --chunk-mib MiB each, whose first chunk
#         the server holds back for --delay seconds, so that every other chunk
#         arrives first and has to wait for it.
#
#   bench/memory_bounds.sh --cli build/tools/cli/korvane-launcher-cli
#       [--chunks 16] [--chunk-mib 60] [--delay 20] [--settings-extra LINE]... [--keep]
#
# Prints one line per case: exit code, the package's status line, wall time and
# the peak resident memory as /usr/bin/time -v reports it. Run it once with the
# command line of each build to compare them; the package is the same. Needs
# python3 and /usr/bin/time; exits 77 without them. Uses about 2 GiB of disk
# in a temporary folder for the default sizes (more where a build spills).
set -euo pipefail

CLI= CHUNKS=16 CHUNK_MIB=60 DELAY=20 KEEP=0 EXTRA=()
while [ $# -gt 0 ]; do
    case "$1" in
    --cli) CLI=$2; shift 2 ;;
    --chunks) CHUNKS=$2; shift 2 ;;
    --chunk-mib) CHUNK_MIB=$2; shift 2 ;;
    --delay) DELAY=$2; shift 2 ;;
    --settings-extra) EXTRA+=("$2"); shift 2 ;;
    --keep) KEEP=1; shift ;;
    *) echo "memory_bounds.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
if [ ! -x "$CLI" ]; then
    echo "memory_bounds.sh: --cli must name the built korvane-launcher-cli" >&2
    exit 2
fi
if ! command -v python3 >/dev/null || [ ! -x /usr/bin/time ]; then
    echo "memory_bounds.sh: needs python3 and /usr/bin/time (scripts/setup.sh installs them)" >&2
    exit 77
fi
CLI=$(realpath "$CLI")

WORK=$(mktemp -d "${TMPDIR:-/tmp}/korvane-memory.XXXXXX")
SERVER_PID=
cleanup() {
    if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
    if [ "$KEEP" = 1 ]; then echo "kept $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT

# The packages: chunk containers (marker, LZMA codec, both sizes, then the
# .lzma header and raw stream that the container's LZMA payload is) and
# hand-made manifests, since the packaging tool never cuts chunks this large.
python3 - "$WORK/www" "$CHUNKS" "$CHUNK_MIB" <<'PY'
import hashlib, json, lzma, os, sys
www, count, chunk_mib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])

def leb128(value):
    out = bytearray()
    while True:
        low = value & 0x7F
        value >>= 7
        out.append(low | (0x80 if value else 0))
        if not value:
            return bytes(out)

def container(size, head):
    # size bytes: head, then zeros; packed piece by piece to keep memory small.
    packer = lzma.LZMACompressor(format=lzma.FORMAT_ALONE, preset=0)
    digest = hashlib.sha256()
    parts = []
    block = 16 << 20
    for at in range(0, size, block):
        piece = bytearray(min(block, size - at))
        if at == 0:
            piece[:len(head)] = head
        digest.update(piece)
        parts.append(packer.compress(bytes(piece)))
    parts.append(packer.flush())
    payload = b"".join(parts)
    return b"\x70\x05" + leb128(size) + leb128(len(payload)) + payload, digest.hexdigest()

def publish(name, sizes):
    folder = os.path.join(www, name)
    os.makedirs(os.path.join(folder, "chunks"), exist_ok=True)
    chunks, positions, whole = [], [], hashlib.sha256()
    total = 0
    for index, size in enumerate(sizes):
        head = ("%s chunk %d " % (name, index)).encode()
        data, unpacked_hash = container(size, head)
        path = "chunks/%04d" % index
        with open(os.path.join(folder, path), "wb") as out:
            out.write(data)
        chunks.append({"url": path, "packedsize": len(data),
                       "packedhash": hashlib.sha256(data).hexdigest(),
                       "unpackedsize": size, "unpackedhash": unpacked_hash, "unpack": True})
        positions.append(index)
        total += size
    # The file's digest is checked only by a verification, which the
    # settings below skip; the chunks' digests are real.
    manifest = {"version": "1", "chunks": chunks,
                "files": [{"localfile": "data.bin", "unpackedsize": total,
                           "unpackedhash": "0" * 64, "chunks": positions}]}
    with open(os.path.join(folder, "package.json"), "w") as out:
        json.dump(manifest, out)
    with open(os.path.join(www, name + ".json"), "w") as out:
        json.dump({"packages": [{"name": name, "directoryname": name, "installautomatically": True,
                                 "builds": [{"os": "linux", "architecture": os.uname().machine,
                                             "url": name + "/package.json"}]}]}, out)

publish("big", [1 << 30])
publish("held", [chunk_mib << 20] * count)
PY

# The server: every file below the folder, the first chunk of "held" after a
# delay; it writes its port once it listens.
python3 - "$WORK/www" "$DELAY" "$WORK/port" <<'PY' 2>"$WORK/server.err" &
import http.server, os, sys, time
root, delay, port_file = sys.argv[1], float(sys.argv[2]), sys.argv[3]

class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=root, **kwargs)
    def do_GET(self):
        if self.path == "/held/chunks/0000":
            time.sleep(delay)
        super().do_GET()
    def log_message(self, *args):
        pass

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".part", "w") as out:
    out.write(str(server.server_address[1]))
os.rename(port_file + ".part", port_file)
server.serve_forever()
PY
SERVER_PID=$!
for _ in $(seq 100); do [ -s "$WORK/port" ] && break; sleep 0.1; done
PORT=$(cat "$WORK/port")

mkdir -p "$WORK/settings"
{
    printf '[DIRECTORIES]\npackages=packages\nsettingsTarget=Client_Data/Settings\n'
    printf '[FILES]\npackageFile=package.json\npartialPackageFile=partial-package.json\n'
    printf 'assetFile=assets.json\naccountGroupFile=accountgroup.json\n'
    printf '[OPTIONS]\nmaxConcurrentDownloads=10\nskipVerification=true\nfastScan=true\nipV4Mode=false\n'
    printf 'retries=0\nconfigurationTransportTimeOut=10000\nchunkTransportTimeOut=120000\n'
    for line in "${EXTRA[@]}"; do printf '%s\n' "$line"; done
} >"$WORK/settings/launchersettings.ini"

echo "command line: $CLI"
echo "held: $CHUNKS chunks of $CHUNK_MIB MiB, the first $DELAY s late; big: one chunk of 1 GiB"
printf '%-5s %-5s %9s %10s  %s\n' case exit seconds "peak MiB" "status line"
for case in big held; do
    root="$WORK/root-$case"
    rm -rf "$root"
    mkdir -p "$root" "$WORK/tmp-$case"
    start=$(date +%s.%N)
    code=0
    TMPDIR="$WORK/tmp-$case" HOME="$root/home" XDG_DATA_HOME="$root/home/.local/share" \
        XDG_CONFIG_HOME="$root/home/.config" /usr/bin/time -v -o "$WORK/time-$case" \
        "$CLI" install --root "$root" --settings "$WORK/settings/launchersettings.ini" \
        --config "http://127.0.0.1:$PORT/$case.json" >"$WORK/out-$case" 2>"$WORK/err-$case" || code=$?
    seconds=$(python3 -c "import sys; print('%.1f' % (float(sys.argv[2]) - float(sys.argv[1])))" "$start" \
        "$(date +%s.%N)")
    kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$WORK/time-$case")
    status=$(grep -E "^$case: " "$WORK/out-$case" | tail -1 || true)
    [ -n "$status" ] || status=$(tail -1 "$WORK/err-$case")
    printf '%-5s %-5s %9s %10s  %s\n' "$case" "$code" "$seconds" "$((kib / 1024))" "$status"
    grep -m1 -E 'Refusing chunk' "$WORK/err-$case" | sed 's/^/      /' || true
done
