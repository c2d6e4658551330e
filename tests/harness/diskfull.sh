#!/usr/bin/env bash
# Disk-full harness: puts the package folder on a tmpfs and fills it up while a
# fresh install and an update download (the runs pass the space check made
# before they change anything, so the disk must fill behind their back, as
# another program would fill it), and checks that the run fails (a saving
# failure or a disk-access failure, never a success), then frees the disk and
# checks that the next run ends byte-identical. tests/harness/spacecheck.sh
# covers a disk that is too small from the start.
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

harness_tmpfs_work diskfull

harness_generate "$WORK" "$SIZE_MIB"
harness_publish "$WORK" "$AVERAGE"
harness_settings "$WORK/settings/launchersettings.ini" 1 10000 4
PACKAGE=$MOUNT/Harness.app

# run COMMAND VERSION [fill]: sets CODE and STATUS. With fill, the disk is
# filled up as soon as the run reports that it downloads; the downloads are
# held to 1 MiB/s so that the rest of them meet the full disk.
run() {
    CODE=0
    "$CLI" "$1" --root "$WORK/root" --settings "$WORK/settings/launchersettings.ini" \
        --config "http://127.0.0.1:$PORT/config$2.json" --progress-interval 50 --limit-rate 1M \
        >"$WORK/out" 2>"$WORK/err" &
    local pid=$!
    if [ "${3:-}" = fill ]; then
        for _ in $(seq 1200); do
            if grep -q downloading "$WORK/err" || ! kill -0 "$pid" 2>/dev/null; then break; fi
            sleep 0.05
        done
        dd if=/dev/zero of="$MOUNT/filler" bs=64k 2>/dev/null || true
    fi
    wait "$pid" || CODE=$?
    rm -f "$MOUNT/filler"
    STATUS=$(grep -E '^Harness: ' "$WORK/out" | tail -1 || true)
    [ -n "$STATUS" ] || STATUS=$(grep -E '^korvane-launcher-cli: ' "$WORK/err" | tail -1 || true)
}

FAILED=0
# full_then_freed NAME COMMAND VERSION: runs the command on a disk that fills
# up while it downloads, then again with the room back.
full_then_freed() {
    local name=$1 command=$2 version=$3
    run "$command" "$version" fill
    echo "$name on a disk filled while downloading: exit $CODE, $STATUS"
    # A saving failure ends the run with 1 and "saving failed"; a failure to
    # write the markers or the folder itself is a disk-access failure, 3.
    if [ "$CODE" = 0 ]; then
        echo "    unexpected: the run reported success on a full disk"
        FAILED=1
    elif ! { [ "$CODE" = 1 ] && [[ "$STATUS" == *"saving failed"* ]]; } && [ "$CODE" != 3 ]; then
        echo "    unexpected: neither a saving failure nor a disk-access failure"
        FAILED=1
    elif [[ "$STATUS" == *"nothing was changed"* ]]; then
        echo "    unexpected: refused before the download, the disk did not fill behind the run's back"
        FAILED=1
    fi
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
harness_mount_kib $((SIZE_MIB * 4 * 1024))
full_then_freed "fresh install" install 1
full_then_freed "update" update 2
exit "$FAILED"
