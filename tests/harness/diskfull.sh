#!/usr/bin/env bash
# Disk-full harness: puts the package folder on a small tmpfs, so that the disk
# fills up during a fresh install and during an update, and checks that the run
# fails (a saving failure or a disk-access failure, never a success), then
# frees the disk (a larger tmpfs size) and checks that the next run ends
# byte-identical.
#
#   tests/harness/diskfull.sh --cli PATH --packager PATH --faultserver PATH
#       [--size-mib S] [--average BYTES] [--keep]
#
# Mounting needs root and the right to mount (CAP_SYS_ADMIN); without them the
# script says so and exits 77 (CTest counts that as skipped). Exits 0 when every
# case ended as expected, 1 otherwise.
set -euo pipefail

. "$(dirname "$0")/harnesslib.sh"
CLI= PACKAGER= FAULTSERVER= SIZE_MIB=16 AVERAGE=262144 KEEP=0
harness_parse_options diskfull.sh --cli=CLI --packager=PACKAGER --faultserver=FAULTSERVER --size-mib=SIZE_MIB \
    --average=AVERAGE --keep=KEEP! -- "$@"
harness_require_tools diskfull.sh CLI PACKAGER FAULTSERVER

WORK=$(mktemp -d "${TMPDIR:-/tmp}/korvane-diskfull.XXXXXX")
MOUNT=$WORK/root/packages
mkdir -p "$MOUNT"
cleanup() {
    harness_stop_server
    umount "$MOUNT" 2>/dev/null || true
    if [ "$KEEP" = 1 ]; then echo "kept $WORK"; else rm -rf "$WORK"; fi
}
trap cleanup EXIT
if [ "$(id -u)" != 0 ] || ! mount -t tmpfs -o size=1m korvane-diskfull "$MOUNT" 2>"$WORK/mount.err"; then
    echo "diskfull.sh: cannot mount a tmpfs here (needs root and the right to mount): $(cat "$WORK/mount.err"); skipped"
    exit 77
fi
umount "$MOUNT"

harness_generate "$WORK" "$SIZE_MIB"
harness_publish "$WORK" "$AVERAGE"
harness_settings "$WORK/settings/launchersettings.ini" 1 10000 4
PACKAGE=$MOUNT/Harness.app

# mount_kib KIB: (re)mounts the package folder's parent with that size.
mount_kib() {
    if mountpoint -q "$MOUNT"; then
        mount -o remount,size="$1"k "$MOUNT"
    else
        mount -t tmpfs -o size="$1"k korvane-diskfull "$MOUNT"
    fi
}

# run COMMAND VERSION: sets CODE and STATUS.
run() {
    CODE=0
    "$CLI" "$1" --root "$WORK/root" --settings "$WORK/settings/launchersettings.ini" \
        --config "http://127.0.0.1:$PORT/config$2.json" --progress-interval 1000 >"$WORK/out" 2>"$WORK/err" || CODE=$?
    STATUS=$(grep -E '^Harness: ' "$WORK/out" | tail -1 || true)
    [ -n "$STATUS" ] || STATUS=$(grep -E '^korvane-launcher-cli: ' "$WORK/err" | tail -1 || true)
}

FAILED=0
# full_then_freed NAME COMMAND VERSION KIB: runs the command on a disk of KIB
# KiB, which must not be enough, then again on a disk with room.
full_then_freed() {
    local name=$1 command=$2 version=$3 kib=$4
    mount_kib "$kib"
    run "$command" "$version"
    local used
    used=$(df -k --output=used "$MOUNT" | tail -1 | tr -d ' ')
    echo "$name on a $((kib / 1024)) MiB disk: exit $CODE, $STATUS (disk ${used} KiB used)"
    # A saving failure ends the run with 1 and "saving failed"; a failure to
    # write the markers or the folder itself is a disk-access failure, 3.
    if [ "$CODE" = 0 ]; then
        echo "    unexpected: the run reported success on a full disk"
        FAILED=1
    elif ! { [ "$CODE" = 1 ] && [[ "$STATUS" == *"saving failed"* ]]; } && [ "$CODE" != 3 ]; then
        echo "    unexpected: neither a saving failure nor a disk-access failure"
        FAILED=1
    fi
    mount_kib $((SIZE_MIB * 4 * 1024))
    run "$command" "$version"
    if [ "$CODE" = 0 ] && [ "$STATUS" = "Harness: UpToDate" ] && harness_identical "$WORK/v$version" "$PACKAGE"; then
        echo "$name again with room: byte-identical"
    else
        echo "    unexpected: the run with room ended with exit $CODE, $STATUS$(harness_identical "$WORK/v$version" \
            "$PACKAGE" || echo ', files differ')"
        FAILED=1
    fi
}

harness_start_server none chunks 0
V1_KIB=$(du -sk "$WORK/v1" | cut -f1)
# Half the package: the disk fills up half-way through the download.
full_then_freed "fresh install" install 1 $((V1_KIB / 2))
# Version 1 installed, and about a tenth of the package free: the update's new
# and changed files fill it.
INSTALLED_KIB=$(df -k --output=used "$MOUNT" | tail -1 | tr -d ' ')
full_then_freed "update" update 2 $((INSTALLED_KIB + V1_KIB / 10))
exit "$FAILED"
