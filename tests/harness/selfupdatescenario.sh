# shellcheck shell=bash
# The self-update scenario of interrupt.sh (sourced, not run): two versions of a
# launcher folder published as the launcher package, `korvane-launcher-cli
# self-update --launcher` killed with SIGKILL at random moments, then the
# launcher's next starts, and checks of the folder after the kill and at the end.
# Expects WORK, CLI, PACKAGER, URL, KILLS, AVERAGE, SEED and FAILED from
# interrupt.sh, and harnesslib.sh sourced.

SU_EXECUTABLE=korvane-launcher
# The self-update's staging folder and swap journal, inside the launcher folder.
SU_STAGING=.selfupdate
SU_JOURNAL=.selfupdate/swap.json

# selfupdate_generate FOLDER: FOLDER/v1 and FOLDER/v2 of a launcher folder of a
# few MiB. v2 edits the executable stand-in and a library (bytes changed and
# inserted), keeps the big library and the plug-in, drops a library and a file
# at the top, adds a library and a translation, changes a third of the many
# small resources, so that the swap has a few hundred files to move, and
# changes the type of two paths: a file becomes a folder with a file two levels
# down, and a folder of plug-ins (one in a subfolder) becomes a file.
selfupdate_generate() {
    python3 - "$1" "$SEED" <<'PY'
import os, random, sys
folder, rng = sys.argv[1], random.Random(int(sys.argv[2]) + 27)
def blob(n):
    out = bytearray()
    while len(out) < n:
        if rng.random() < 0.5:
            out += rng.randbytes(4096)
        else:
            word = rng.randbytes(8).hex().encode()
            out += (word * 300)[:4096]
    return bytes(out[:n])
def edit(data, edits=3):
    e = bytearray(data)
    for _ in range(edits):
        at = rng.randrange(len(e))
        e[at:at] = rng.randbytes(rng.randrange(1, 3000))
        at = rng.randrange(len(e) - 2000)
        e[at:at + 2000] = rng.randbytes(2000)
    return bytes(e)
v1, v2 = {}, {}
executable = blob(1536 * 1024)
v1["korvane-launcher"], v2["korvane-launcher"] = executable, edit(executable)
v1["lib/libQt6Core.so.6"] = v2["lib/libQt6Core.so.6"] = blob(1024 * 1024)
core = blob(768 * 1024)
v1["lib/libkorvanecore.so.1"], v2["lib/libkorvanecore.so.1"] = core, edit(core)
v1["lib/libretired.so"] = blob(100 * 1024)
v2["lib/libadded.so"] = blob(200 * 1024)
v1["plugins/platforms/libqoffscreen.so"] = v2["plugins/platforms/libqoffscreen.so"] = blob(150 * 1024)
for i, language in enumerate("de en es fr it ja ko pl pt ru sv tr".split()):
    text = blob(20 * 1024)
    v1["translations/launcher.%s.qm" % language] = text
    v2["translations/launcher.%s.qm" % language] = edit(text, 1) if i % 2 else text
v2["translations/launcher.uk.qm"] = blob(20 * 1024)
for i in range(240):
    image = blob(rng.randrange(1024, 8192))
    name = "resources/images/tile%03d.png" % i
    v1[name] = image
    if i % 17 != 0:
        v2[name] = blob(len(image)) if i % 3 == 0 else image
v1["retired.txt"] = b"removed by version 2\n"
v1["docs"] = b"a file in version 1, a folder in version 2\n"
v2["docs/manual/en.txt"] = blob(6 * 1024)
v1["plugins/imageformats/libqjpeg.so"] = blob(40 * 1024)
v1["plugins/imageformats/extra/libqgif.so"] = blob(30 * 1024)
v2["plugins/imageformats"] = blob(50 * 1024)
v1["README.txt"], v2["README.txt"] = b"Korvane Online launcher 0.0.26\n", b"Korvane Online launcher 0.0.28\n"
for version, files in (("v1", v1), ("v2", v2)):
    for path, data in files.items():
        full = os.path.join(folder, version, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        os.chmod(full, 0o755 if path == "korvane-launcher" or ".so" in path else 0o644)
PY
}

# selfupdate_command FOLDER: sets SU_COMMAND to the launcher's start as the
# command line does it for a launcher folder: update when the package's version
# differs from the folder's, else finish what an interrupted update left and
# remove its backups. Its home is a folder of the harness, watched like the rest.
selfupdate_command() {
    SU_COMMAND=(env HOME="$WORK/su/home" "$CLI" self-update --launcher "$1/$SU_EXECUTABLE" --root "$WORK/su/data"
                --config "$URL/launcher.json")
}

selfupdate_run() {
    selfupdate_command "$1"
    "${SU_COMMAND[@]}"
}

# selfupdate_killer MODE DELAY_MS FOLDER ERRORS -- COMMAND...: runs COMMAND
# (its standard error into the file ERRORS) and kills
# it with SIGKILL DELAY_MS after its start (MODE time), or DELAY_MS after the
# swap journal appeared in FOLDER (MODE swap); MODE measure kills nothing and
# prints how long the run (ms) and the swap (µs) took. Prints "killed",
# "finished" or the two durations.
selfupdate_killer() {
    python3 - "$@" <<'PY'
import os, signal, subprocess, sys, time
mode, delay, folder, command = sys.argv[1], float(sys.argv[2]) / 1000, sys.argv[3], sys.argv[6:]
journal = os.path.join(folder, ".selfupdate", "swap.json")
errors = open(sys.argv[4], "wb")
start = time.monotonic()
process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=errors)
if mode == "time":
    deadline = start + delay
    while process.poll() is None and time.monotonic() < deadline:
        time.sleep(min(0.002, max(0.0, deadline - time.monotonic())))
else:
    # Polled without sleeping: the swap of a few hundred files takes milliseconds.
    while process.poll() is None and not os.path.exists(journal):
        os.sched_yield()
    appeared = time.monotonic()
    if mode == "measure":
        while process.poll() is None and os.path.exists(journal):
            os.sched_yield()
        process.wait()
        print("%d %d" % ((time.monotonic() - start) * 1000, (time.monotonic() - appeared) * 1000000))
        sys.exit(0 if process.returncode == 0 else 1)
    deadline = appeared + delay
    while process.poll() is None and time.monotonic() < deadline:
        pass
if process.poll() is None:
    process.send_signal(signal.SIGKILL)
process.wait()
print("killed" if process.returncode == -signal.SIGKILL else "finished")
PY
}

# selfupdate_moment FOLDER: what the files show of the moment the kill hit.
selfupdate_moment() {
    local folder=$1 staged=$1/$SU_STAGING/bundle
    if [ -e "$folder/$SU_JOURNAL" ]; then
        echo swap
    elif [ -d "$folder/$SU_STAGING" ]; then
        if [ -f "$staged/package.json" ] && cmp -s "$staged/package.json" "$WORK/www/launcher/package.json"; then
            echo installed-not-swapped
        elif [ -f "$staged/partial-package.json" ]; then
            echo scan-or-download
        else
            echo staging
        fi
    elif cmp -s "$folder/package.json" "$WORK/www/launcher/package.json"; then
        echo after-swap
    else
        echo before-staging
    fi
}

# selfupdate_check WHAT FOLDER: with WHAT "whole", right after a kill: every file
# of FOLDER (beside the staging folder, its lock and backups) holds its old or its new
# bytes and the executable is there, whole and executable. With WHAT 1 or 2:
# FOLDER holds exactly that version (its files and bytes, its manifest as the
# installed marker, the deployment settings unchanged, the executable
# executable), nothing else; "2+backups" allows backups directly in FOLDER, which
# wait there for the next start. Prints what is wrong and fails.
selfupdate_check() {
    python3 - "$1" "$2" "$WORK" "$SU_EXECUTABLE" <<'PY'
import os, sys
what, folder, work, executable = sys.argv[1:5]
def read(path):
    with open(path, "rb") as f:
        return f.read()
def tree(root):
    found = {}
    for directory, folders, files in os.walk(root):
        for name in files + [f for f in folders if os.path.islink(os.path.join(directory, f))]:
            path = os.path.join(directory, name)
            found[os.path.relpath(path, root)] = None if os.path.islink(path) else read(path)
    return found
versions = {v: tree(os.path.join(work, "su", "v" + v)) for v in ("1", "2")}
markers = {"1": read(os.path.join(work, "www/launcher/v1.json")),
           "2": read(os.path.join(work, "www/launcher/package.json"))}
actual = tree(folder)
settings = actual.pop("launchersettings.ini", None)
problems = []
exe = os.path.join(folder, executable)
if not os.path.isfile(exe) or os.path.islink(exe) or not os.access(exe, os.X_OK):
    problems.append("the executable is missing or not executable")
if what == "whole":
    for path, data in sorted(actual.items()):
        if path.startswith(".selfupdate/") or path == ".selfupdate.lock" or path.endswith(".old"):
            continue
        known = [markers[v] if path == "package.json" else versions[v].get(path) for v in ("1", "2")]
        if data is None or data not in known:
            problems.append("neither version: " + path)
else:
    version, backups = what.split("+")[0], what.endswith("+backups")
    if backups:
        actual = {p: d for p, d in actual.items() if "/" in p or not p.endswith(".old")}
    expected = dict(versions[version], **{"package.json": markers[version]})
    problems += ["left over: " + p for p in sorted(set(actual) - set(expected))]
    problems += ["missing: " + p for p in sorted(set(expected) - set(actual))]
    problems += ["bytes differ: " + p for p in sorted(set(actual) & set(expected)) if actual[p] != expected[p]]
    if settings != read(os.path.join(work, "su/launchersettings.ini")):
        problems.append("the settings changed")
for problem in problems[:10]:
    print("    " + problem)
sys.exit(1 if problems else 0)
PY
}

# What lies around the launcher folder (the user's home included), to show that
# nothing there is touched.
selfupdate_surroundings() {
    (cd "$WORK/su" &&
        find . \( -path ./launcher -o -path ./data \) -prune -o -type f -print0 | sort -z | xargs -0 -r sha256sum &&
        find . \( -path ./launcher -o -path ./data \) -prune -o -print | sort)
}

# selfupdate_failing_start FOLDER: the launcher's start while the server has lost
# a chunk only version 2 has. A start that finds version 2 installed (the kill
# came after the swap had moved the marker) cleans up; one that finds a recorded
# swap finishes it and needs no chunk; any other must fail and leave version 1
# whole. Sets problem when it does not.
selfupdate_failing_start() {
    local folder=$1 status=0
    mv "$SU_NEW_CHUNK" "$SU_NEW_CHUNK.away"
    selfupdate_run "$folder" >"$WORK/out" 2>"$WORK/err" || status=$?
    mv "$SU_NEW_CHUNK.away" "$SU_NEW_CHUNK"
    if [ "$status" = 0 ] && grep -qx 'Launcher: UpToDate' "$WORK/out"; then
        selfupdate_check 2 "$folder" >"$WORK/problem" ||
            problem="the start without the chunk left a mix: $(cat "$WORK/problem")"
    elif [ "$status" = 0 ] && grep -q '^Launcher: Updated' "$WORK/out"; then
        selfupdate_check 2+backups "$folder" >"$WORK/problem" ||
            problem="the start without the chunk left a mix: $(cat "$WORK/problem")"
    elif [ "$status" = 1 ] && grep -q '^Launcher: UpdateFailed' "$WORK/out"; then
        selfupdate_check 1 "$folder" >"$WORK/problem" ||
            problem="the failed start left a mix: $(cat "$WORK/problem")"
    else
        problem="the start without the chunk ended with $status: $(cat "$WORK/out" "$WORK/err" | tail -3 | tr '\n' ' ')"
    fi
}

selfupdate_scenario() {
    local name="self-update" folder="$WORK/su/launcher" took swap identical=0 interrupted=0 i delay mode outcome
    local moment moments="" output runs problem
    echo "generating and publishing two versions of a launcher folder"
    mkdir -p "$WORK/su/home" "$WORK/su/neighbour"
    selfupdate_generate "$WORK/su"
    local publish=(--executable "$SU_EXECUTABLE" --level 1 --quiet)
    if [ -n "$AVERAGE" ]; then publish+=(--average "$AVERAGE"); fi
    "$PACKAGER" publish "$WORK/su/v1" "$WORK/www/launcher" --version 0.0.26 "${publish[@]}" >/dev/null
    cp "$WORK/www/launcher/package.json" "$WORK/www/launcher/v1.json"
    "$PACKAGER" publish "$WORK/su/v2" "$WORK/www/launcher" --version 0.0.28 "${publish[@]}" >/dev/null
    # The last chunk that version 2 has and version 1 has not.
    SU_NEW_CHUNK=$WORK/www/launcher/$(python3 - "$WORK/www/launcher/v1.json" "$WORK/www/launcher/package.json" <<'PY'
import json, sys
def chunks(path):
    with open(path) as f:
        return {chunk["url"] for chunk in json.load(f)["chunks"]}
print(sorted(chunks(sys.argv[2]) - chunks(sys.argv[1]))[-1])
PY
)
    cat >"$WORK/www/launcher.json" <<JSON
{"launcher": {"name": "Launcher", "directoryname": "Launcher",
  "builds": [{"os": "linux", "architecture": "$ARCHITECTURE", "url": "launcher/package.json"}]},
 "packages": []}
JSON
    # Version 1 as its installer left it, with the deployment settings beside the
    # executable; a neighbour folder and a file named like a backup beside it.
    harness_settings "$WORK/su/launchersettings.ini" 2 10000 4 30000
    mkdir -p "$WORK/su/installed-v1"
    cp -a "$WORK/su/v1/." "$WORK/su/installed-v1/"
    cp "$WORK/www/launcher/v1.json" "$WORK/su/installed-v1/package.json"
    cp "$WORK/su/launchersettings.ini" "$WORK/su/installed-v1/"
    printf 'not the launcher\n' >"$WORK/su/neighbour/korvane-launcher"
    printf 'a backup of something else\n' >"$WORK/su/launcher.old"
    selfupdate_surroundings >"$WORK/su-surroundings"

    # fresh_folder: version 1 in place of whatever the last try left.
    fresh_folder() { rm -rf "$folder" "$WORK/su/data"; cp -a "$WORK/su/installed-v1" "$folder"; }

    # Two uninterrupted runs: each must update (then start as the new version and
    # clean up); the faster run bounds the moments of the kills, and the shorter
    # swap the moments of the swap kills.
    local run_ms swap_us
    took='' swap=''
    selfupdate_command "$folder"
    for i in 1 2; do
        fresh_folder
        if ! output=$(selfupdate_killer measure 0 "$folder" "$WORK/err" -- "${SU_COMMAND[@]}"); then
            echo "$name: the uninterrupted run failed"; cat "$WORK/err"; FAILED=1; return
        fi
        if ! selfupdate_run "$folder" >"$WORK/out" 2>"$WORK/err" || ! grep -qx 'Launcher: UpToDate' "$WORK/out" ||
           ! selfupdate_check 2 "$folder"; then
            echo "$name: the uninterrupted run did not end at version 2"; cat "$WORK/out" "$WORK/err"; FAILED=1; return
        fi
        read -r run_ms swap_us <<<"$output"
        if [ -z "$took" ] || [ "$run_ms" -lt "$took" ]; then took=$run_ms; fi
        if [ -z "$swap" ] || [ "$swap_us" -lt "$swap" ]; then swap=$swap_us; fi
    done
    echo "$name: an uninterrupted run takes ${took} ms, its swap $((swap / 1000)) ms; killing at random moments"
    for i in $(seq "$KILLS"); do
        fresh_folder
        # Every third kill lands within the swap; the others anywhere in the run.
        if [ $((i % 3)) = 0 ]; then
            delay=$(( ((RANDOM << 15) | RANDOM) % (swap + 1) ))
            mode=swap delay=$((delay / 1000)).$(printf %03d $((delay % 1000)))
        else
            mode=time delay=$(( ((RANDOM << 15) | RANDOM) % (took + 1) ))
        fi
        outcome=$(selfupdate_killer "$mode" "$delay" "$folder" "$WORK/killed.err" -- "${SU_COMMAND[@]}")
        if [ "$outcome" = killed ]; then
            interrupted=$((interrupted + 1))
            moment=$(selfupdate_moment "$folder")
        else
            moment=finished
        fi
        moments="$moments $moment"
        problem= runs=0
        if ! selfupdate_check whole "$folder" >"$WORK/problem"; then
            problem="after the kill: $(cat "$WORK/problem")"
        else
            # Every other try, the next start meets a server without chunks: it
            # must finish or undo what the kill left, fail, and leave one version.
            if [ $((i % 2)) = 0 ]; then
                selfupdate_failing_start "$folder"
            fi
            # The launcher's next start, and the start of the version it leaves
            # (as after the relaunch), until one finds nothing to update.
            while [ -z "$problem" ]; do
                runs=$((runs + 1))
                if ! selfupdate_run "$folder" >"$WORK/out" 2>"$WORK/err"; then
                    problem="start $runs failed: $(cat "$WORK/out" "$WORK/err" | tail -3 | tr '\n' ' ')"
                elif grep -qx 'Launcher: UpToDate' "$WORK/out"; then
                    break
                elif ! grep -q '^Launcher: Updated' "$WORK/out" || [ "$runs" -ge 3 ]; then
                    problem="start $runs: $(cat "$WORK/out")"
                elif ! selfupdate_check 2+backups "$folder" >"$WORK/problem"; then
                    problem="after start $runs, not version 2: $(cat "$WORK/problem")"
                fi
            done
            if [ -z "$problem" ] && ! selfupdate_check 2 "$folder" >"$WORK/problem"; then
                problem="not version 2 after $runs starts: $(cat "$WORK/problem")"
            fi
        fi
        if [ -z "$problem" ] && ! cmp -s <(selfupdate_surroundings) "$WORK/su-surroundings"; then
            problem="something outside the launcher folder changed"
        fi
        # The data folder keeps the configuration and the manifests of earlier
        # starts (manifests/), nothing else.
        if [ -z "$problem" ] && [ -n "$(cd "$WORK/su/data" && find . -type f ! -name launchermetadata.json \
                ! -path './manifests/*')" ]; then
            problem="unexpected files in the data folder: $(cd "$WORK/su/data" && find . -type f | tr '\n' ' ')"
        fi
        if [ -z "$problem" ]; then
            identical=$((identical + 1))
            echo "  kill $i/$KILLS ($mode, after ${delay} ms, $moment): byte-identical after $runs start(s)"
        else
            echo "  kill $i ($mode, after ${delay} ms, $moment): $problem"
        fi
    done
    echo "$name: $identical/$KILLS byte-identical ($interrupted killed mid-run; moments:$(echo "$moments" |
        tr ' ' '\n' | sed '/^$/d' | sort | uniq -c | awk '{printf " %s %s", $2, $1}'))"
    if [ "$identical" -ne "$KILLS" ]; then FAILED=1; fi
}
