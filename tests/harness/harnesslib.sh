# Shared by the harness scripts (sourced, not run): their command line, a
# generated package in two versions, the launcher settings and configuration
# document that point the headless command line at it, the loopback server and
# the byte comparison. Callers set WORK (their work folder), CLI, PACKAGER and
# FAULTSERVER.

# harness_parse_options SCRIPT OPTION... -- ARGUMENT...: reads the script's
# arguments into its variables. Each OPTION is --name=VARIABLE for an option
# that takes a value, or --name=VARIABLE! for a switch (sets VARIABLE to 1). An
# unknown argument, or an option without its value, ends the script with 2.
harness_parse_options() {
    local script=$1 option variable
    shift
    local -A takes_value=() switch=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        option=${1%%=*} variable=${1#*=}
        if [[ $variable == *! ]]; then switch[$option]=${variable%!}; else takes_value[$option]=$variable; fi
        shift
    done
    [ $# -gt 0 ] && shift
    while [ $# -gt 0 ]; do
        if [ -n "$1" ] && [ -n "${switch[$1]:-}" ]; then
            printf -v "${switch[$1]}" 1
            shift
        elif [ -n "$1" ] && [ -n "${takes_value[$1]:-}" ]; then
            if [ $# -lt 2 ]; then
                echo "$script: $1 needs a value" >&2
                exit 2
            fi
            printf -v "${takes_value[$1]}" '%s' "$2"
            shift 2
        else
            echo "$script: unknown argument $1" >&2
            exit 2
        fi
    done
}

# harness_require_tools SCRIPT VARIABLE...: checks that each of the variables
# (CLI, PACKAGER, FAULTSERVER) names a program, exits 2 otherwise, and makes
# their paths absolute.
harness_require_tools() {
    local script=$1 variable missing=() program
    shift
    for variable in "$@"; do
        if [ ! -x "${!variable}" ]; then
            case "$variable" in
            CLI) program=korvane-launcher-cli ;;
            PACKAGER) program=korvane-packager ;;
            FAULTSERVER) program=korvane_faultserver ;;
            *) program=$variable ;;
            esac
            missing+=("--${variable,,} must name the built $program")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "$script: $(IFS=';'; echo "${missing[*]}" | sed 's/;/; /g')" >&2
        exit 2
    fi
    for variable in "$@"; do
        printf -v "$variable" '%s' "$(realpath "${!variable}")"
    done
}

# harness_require_nginx SCRIPT: exits 77 (CTest counts it as skipped) without nginx.
harness_require_nginx() {
    if ! command -v nginx >/dev/null && [ ! -x /usr/sbin/nginx ]; then
        echo "$1: nginx is not installed (scripts/setup.sh installs it); skipped"
        exit 77
    fi
}

# harness_generate FOLDER SIZE_MIB [SEED]: writes FOLDER/v1 and FOLDER/v2. The
# chunks compress unevenly, so nearly every one travels as a container; v2
# keeps one file, edits one in place and with bytes inserted, moves one, drops
# one and adds one.
harness_generate() {
    python3 - "$1" "$2" "${3:-20}" <<'PY'
import os, random, sys
folder, size, rng = sys.argv[1], int(float(sys.argv[2]) * 1024 * 1024), random.Random(int(sys.argv[3]))
def mixed(n):
    out = bytearray()
    while len(out) < n:
        word = rng.randbytes(24).hex().encode()
        out += (word * 200)[:8192] + rng.randbytes(2048)
    return bytes(out[:n])
def write(version, path, data, mode=0o644):
    full = os.path.join(folder, version, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(data)
    os.chmod(full, mode)
game, kept = mixed(max(size // 20, 4096)), mixed(size * 35 // 100)
edited, moved = mixed(size * 30 // 100), mixed(size * 30 // 100)
write("v1", "bin/game", game, 0o755)
write("v1", "data/kept.pak", kept)
write("v1", "data/edited.pak", edited)
write("v1", "data/old/moved.pak", moved)
write("v1", "data/dropped.pak", mixed(size * 5 // 100))
write("v1", "config/settings.txt", b"quality = high\n" * 40)
e = bytearray(edited)
for _ in range(4):
    at = rng.randrange(len(e))
    e[at:at] = rng.randbytes(rng.randrange(1, 9000))
    at = rng.randrange(len(e) - 5000)
    e[at:at + 5000] = rng.randbytes(5000)
write("v2", "bin/game", mixed(len(game)), 0o755)
write("v2", "data/kept.pak", kept)
write("v2", "data/edited.pak", bytes(e))
write("v2", "data/new/moved.pak", moved)
write("v2", "data/added.pak", mixed(size * 15 // 100))
write("v2", "config/settings.txt", b"quality = low\n" * 40)
PY
}

# harness_publish FOLDER AVERAGE [EXECUTABLE]: publishes FOLDER/v1 and
# FOLDER/v2 (executable bin/game unless given) into FOLDER/www/pkg (v1.json,
# v2.json and package.json) and writes FOLDER/www/config1.json and config2.json,
# each naming one version of the package "Harness".
harness_publish() {
    local folder=$1 average=$2 executable=${3:-bin/game} version architecture
    architecture=$(uname -m | sed 's/^i[3-6]86$/i386/')
    for version in 1 2; do
        if [ -d "$folder/v$version" ]; then
            "$PACKAGER" publish "$folder/v$version" "$folder/www/pkg" --version "$version" --executable "$executable" \
                --level 1 --average "$average" --quiet >/dev/null
            cp "$folder/www/pkg/package.json" "$folder/www/pkg/v$version.json"
        fi
        cat >"$folder/www/config$version.json" <<JSON
{"packages": [{"name": "Harness", "directoryname": "Harness", "installautomatically": true,
  "builds": [{"os": "linux", "architecture": "$architecture", "url": "pkg/v$version.json"}]}]}
JSON
    done
}

# harness_settings FILE RETRIES TIMEOUT_MS DOWNLOADS [CHUNK_TIMEOUT_MS]: a
# launchersettings.ini; the chunk time-out is TIMEOUT_MS unless given.
harness_settings() {
    mkdir -p "$(dirname "$1")"
    cat >"$1" <<INI
[DIRECTORIES]
packages=packages
settingsTarget=Client_Data/Settings
[FILES]
packageFile=package.json
partialPackageFile=partial-package.json
assetFile=assets.json
accountGroupFile=accountgroup.json
[OPTIONS]
maxConcurrentDownloads=$4
skipVerification=false
fastScan=true
ipV4Mode=false
retries=$2
configurationTransportTimeOut=$3
chunkTransportTimeOut=${5:-$3}
INI
}

HARNESS_MARKERS='^\./(package\.json|partial-package\.json|assets\.json|default)$'

# harness_identical EXPECTED ACTUAL: the same files with the same bytes, besides
# the launcher's markers in ACTUAL.
harness_identical() {
    local path
    diff -q <(cd "$1" && find . -type f | sort) \
            <(cd "$2" 2>/dev/null && find . -type f | grep -Ev "$HARNESS_MARKERS" | sort) >/dev/null || return 1
    while IFS= read -r path; do
        cmp -s "$1/$path" "$2/$path" || return 1
    done < <(cd "$1" && find . -type f)
}

HARNESS_SERVER_PID=
# harness_start_server FAULT TARGET TIMES: serves $WORK/www through the fault
# server; sets PORT. The request counts go to $WORK/counts.
harness_start_server() {
    rm -f "$WORK/port" "$WORK/counts"
    "$FAULTSERVER" --www "$WORK/www" --fault "$1" --target "$2" --times "$3" --port-file "$WORK/port" \
        --counts-file "$WORK/counts" 2>"$WORK/server.err" &
    HARNESS_SERVER_PID=$!
    for _ in $(seq 200); do
        if [ -s "$WORK/port" ] || ! kill -0 "$HARNESS_SERVER_PID" 2>/dev/null; then break; fi
        sleep 0.05
    done
    if [ ! -s "$WORK/port" ]; then
        echo "the fault server did not start: $(cat "$WORK/server.err")" >&2
        exit 1
    fi
    PORT=$(cat "$WORK/port")
}

harness_stop_server() {
    if [ -n "$HARNESS_SERVER_PID" ]; then
        kill "$HARNESS_SERVER_PID" 2>/dev/null || true
        wait "$HARNESS_SERVER_PID" 2>/dev/null || true
        HARNESS_SERVER_PID=
    fi
}

HARNESS_NGINX_PID=
# harness_start_nginx PREFIX ROOT [RATE_BYTES]: nginx on a free loopback port
# serving ROOT (configuration and logs in PREFIX), each connection limited to
# RATE_BYTES per second (0: none); sets PORT. Callers check for nginx first.
harness_start_nginx() {
    PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    bash "$(dirname "${BASH_SOURCE[0]}")/../../tools/nginx/make_conf.sh" --rate-limit "${3:-0}" --run "$1" "$2" "$PORT" &
    HARNESS_NGINX_PID=$!
    for _ in $(seq 100); do
        if (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; then break; fi
        sleep 0.05
    done
}

harness_stop_nginx() {
    if [ -n "$HARNESS_NGINX_PID" ]; then
        kill "$HARNESS_NGINX_PID" 2>/dev/null || true
        wait "$HARNESS_NGINX_PID" 2>/dev/null || true
        HARNESS_NGINX_PID=
    fi
}

# harness_tmpfs_work NAME: makes the work folder $WORK with $MOUNT
# ($WORK/root/packages) as the mount point of a tmpfs that harness_mount_kib
# sizes; on exit the fault server stops, the tmpfs is unmounted and $WORK
# removed (unless KEEP=1). Exits 77 (skipped) where no tmpfs can be mounted:
# that needs root and the right to mount (CAP_SYS_ADMIN).
harness_tmpfs_work() {
    HARNESS_TMPFS=korvane-$1
    WORK=$(mktemp -d "${TMPDIR:-/tmp}/$HARNESS_TMPFS.XXXXXX")
    MOUNT=$WORK/root/packages
    mkdir -p "$MOUNT"
    trap harness_tmpfs_cleanup EXIT
    if [ "$(id -u)" != 0 ] || ! mount -t tmpfs -o size=1m "$HARNESS_TMPFS" "$MOUNT" 2>"$WORK/mount.err"; then
        echo "$1.sh: cannot mount a tmpfs here (needs root and the right to mount): $(cat "$WORK/mount.err"); skipped"
        exit 77
    fi
    umount "$MOUNT"
}

harness_tmpfs_cleanup() {
    harness_stop_server
    umount "$MOUNT" 2>/dev/null || true
    if [ "${KEEP:-0}" = 1 ]; then echo "kept $WORK"; else rm -rf "$WORK"; fi
}

# harness_mount_kib KIB: (re)mounts the tmpfs of harness_tmpfs_work with that size.
harness_mount_kib() {
    if mountpoint -q "$MOUNT"; then
        mount -o remount,size="$1"k "$MOUNT"
    else
        mount -t tmpfs -o size="$1"k "$HARNESS_TMPFS" "$MOUNT"
    fi
}
