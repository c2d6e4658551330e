#!/usr/bin/env bash
# Space-check harness: installs version 1 on a tmpfs, then asks for the update
# to version 2 on a disk with too little room left. The update must be refused
# before it changes anything: every installed file keeps its bytes, size, mode
# and time, and the markers stay as they were. Given room (the tmpfs grown by
# what the refusal said was needed, plus a little for the file system's own
# bookkeeping), the same command must complete byte-identical to version 2.
#
#   tests/harness/spacecheck.sh --cli PATH --packager PATH --faultserver PATH
#       [--size-mib S] [--average BYTES] [--keep]
#
# Mounting needs root and the right to mount (CAP_SYS_ADMIN); without them the
# script says so and exits 77 (CTest counts that as skipped). Exits 0 when every
# step ended as expected, 1 otherwise.
set -euo pipefail

. "$(dirname "$0")/harnesslib.sh"
CLI= PACKAGER= FAULTSERVER= SIZE_MIB=16 AVERAGE=262144 KEEP=0
harness_parse_options spacecheck.sh --cli=CLI --packager=PACKAGER --faultserver=FAULTSERVER --size-mib=SIZE_MIB \
    --average=AVERAGE --keep=KEEP! -- "$@"
harness_require_tools spacecheck.sh CLI PACKAGER FAULTSERVER

harness_tmpfs_work spacecheck

harness_generate "$WORK" "$SIZE_MIB"
harness_publish "$WORK" "$AVERAGE"
harness_settings "$WORK/settings/launchersettings.ini" 1 10000 4
PACKAGE=$MOUNT/Harness.app

used_kib() { df -k --output=used "$MOUNT" | tail -1 | tr -d ' '; }

# run COMMAND VERSION: sets CODE and STATUS.
run() {
    CODE=0
    "$CLI" "$1" --root "$WORK/root" --settings "$WORK/settings/launchersettings.ini" \
        --config "http://127.0.0.1:$PORT/config$2.json" --progress-interval 1000 >"$WORK/out" 2>"$WORK/err" || CODE=$?
    STATUS=$(grep -E '^Harness: ' "$WORK/out" | tail -1 || true)
    [ -n "$STATUS" ] || STATUS=$(grep -E '^korvane-launcher-cli: ' "$WORK/err" | tail -1 || true)
}

# Everything in the package folder: each entry's path, type, size, mode and
# modification time, and the markers' bytes.
snapshot() {
    (cd "$PACKAGE" && find . -printf '%p %y %s %m %T@\n' | sort)
    local marker
    for marker in package.json partial-package.json assets.json default; do
        if [ -e "$PACKAGE/$marker" ]; then echo "$marker: $(sha256sum <"$PACKAGE/$marker")"; fi
    done
}

FAILED=0
fail() {
    echo "    unexpected: $*"
    FAILED=1
}

harness_start_server none chunks 0
harness_mount_kib $((SIZE_MIB * 4 * 1024))
run install 1
if [ "$CODE" != 0 ] || ! harness_identical "$WORK/v1" "$PACKAGE"; then
    echo "version 1 did not install: exit $CODE, $STATUS"
    exit 1
fi
snapshot >"$WORK/before"

# A little room, far less than the update needs.
USED=$(used_kib)
harness_mount_kib $((USED + 256))
run update 2
echo "update with 256 KiB free: exit $CODE, $STATUS"
snapshot >"$WORK/after"
if [ "$CODE" != 1 ] || [[ "$STATUS" != *"not enough disk space in $MOUNT"*"nothing was changed"* ]]; then
    fail "the update was not refused for want of space"
fi
if ! harness_identical "$WORK/v1" "$PACKAGE" || ! cmp -s "$WORK/before" "$WORK/after"; then
    fail "the refused update changed the installation:"
    diff "$WORK/before" "$WORK/after" | head -20 | sed 's/^/        /'
fi
if [[ "$STATUS" != "Harness: UpdateAvailable"* ]]; then
    fail "the package no longer reads as version 1 with an update available"
fi

# Room for what the refusal said the update needs, and a little for tmpfs's
# own pages (a marker written beside its old copy, the folder lock).
NEEDED=$(sed -n 's/.*needs \([0-9]*\) bytes.*/\1/p' <<<"$STATUS")
if [ -z "$NEEDED" ]; then
    fail "the refusal did not say how much the update needs"
    NEEDED=$((SIZE_MIB * 1024 * 1024))
fi
harness_mount_kib $((USED + NEEDED / 1024 + 256))
run update 2
echo "update with $((NEEDED / 1024 + 256)) KiB free (needs $NEEDED bytes): exit $CODE, $STATUS"
if [ "$CODE" != 0 ] || [ "$STATUS" != "Harness: UpToDate" ] || ! harness_identical "$WORK/v2" "$PACKAGE"; then
    fail "the update with room did not end byte-identical to version 2"
fi
exit "$FAILED"
