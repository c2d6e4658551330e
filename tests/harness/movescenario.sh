# shellcheck shell=bash
# The move scenario of interrupt.sh (sourced, not run): a whole installation of
# version 1 moved with `korvane-launcher-cli move` from the packages folder on
# the work folder's file system to a library on a tmpfs (mounted here when the
# system allows it, else /dev/shm when that is another file system), killed with
# SIGKILL at random moments; the next start (`status`) must leave exactly one
# whole, byte-identical installation, in one of the two libraries, with nothing
# else left in either (lock files aside), and say which one holds it.
# Expects WORK, CLI, URL, KILLS, FAILED and the functions cli and same_as from
# interrupt.sh.

move_scenario() {
    local target_fs="$WORK/tmpfs" library root home took i start delay pid waiter stage stages=""
    local identical=0 interrupted=0 inSource=0 inTarget=0 status where
    mkdir -p "$target_fs"
    if mount -t tmpfs -o size=$(( SIZE_MIB * 3 + 64 ))m tmpfs "$target_fs" 2>/dev/null; then
        MOVE_UNMOUNT="$target_fs"
    elif [ "$(stat -c %d /dev/shm 2>/dev/null)" != "" ] && [ "$(stat -c %d /dev/shm)" != "$(stat -c %d "$WORK")" ]; then
        target_fs=$(mktemp -d /dev/shm/korvane-move.XXXXXX)
        MOVE_REMOVE="$target_fs"
    else
        echo "move: no second file system here (not root, no /dev/shm); skipped"
        return
    fi
    library="$target_fs/library"
    root="$WORK/move-root"
    home="$WORK/move-home"
    # The move starts from a whole installation of version 1 in the packages folder.
    mkdir -p "$WORK/move-installed"
    HOME="$home" XDG_CONFIG_HOME="$home/config" cli "$WORK/move-installed" install 1 >/dev/null 2>"$WORK/err" ||
        { cat "$WORK/err"; FAILED=1; return; }

    # move_reset: the data folder, the user settings and the target as before the move.
    move_reset() {
        rm -rf "$root" "$home" "$library"
        mkdir -p "$root" "$home" "$library"
        cp -a "$WORK/move-installed/." "$root/"
    }
    move_cli() {
        HOME="$home" XDG_CONFIG_HOME="$home/config" "$CLI" "$@" --root "$root" \
            --settings "$WORK/settings/launchersettings.ini" --config "$URL/config1.json" --progress-interval 20
    }
    # What a library holds besides lock files.
    leftovers() { find "$1" -mindepth 1 -maxdepth 1 ! -name '*.lock' -printf '%f\n' | sort; }

    took=
    for i in 1 2; do
        move_reset
        start=$(now_ms)
        if ! move_cli move --package Harness --to "$library" >"$WORK/out" 2>"$WORK/err"; then
            echo "move: the uninterrupted run failed"; cat "$WORK/out" "$WORK/err"; FAILED=1; return
        fi
        i=$(( $(now_ms) - start ))
        if [ -z "$took" ] || [ "$i" -lt "$took" ]; then took=$i; fi
        if ! same_as "$WORK/v1" "$library/Harness.app" || [ -n "$(leftovers "$root/packages")" ]; then
            echo "move: the uninterrupted run did not end with the installation in the target alone"; FAILED=1; return
        fi
    done
    echo "move: an uninterrupted move of ${SIZE_MIB} MiB across file systems takes ${took} ms; killing at random moments within it"
    for i in $(seq "$KILLS"); do
        move_reset
        delay=$(( ((RANDOM << 15) | RANDOM) % (took + 1) ))
        rm -f "$WORK/pid"
        # The program itself in the background (not a function, whose subshell
        # would take the signal and leave the program running).
        ( export HOME="$home" XDG_CONFIG_HOME="$home/config"
          "$CLI" move --package Harness --to "$library" --root "$root" \
              --settings "$WORK/settings/launchersettings.ini" --config "$URL/config1.json" \
              --progress-interval 20 >/dev/null 2>"$WORK/killed.err" &
          echo $! >"$WORK/pid"; wait ) 2>/dev/null &
        waiter=$!
        until [ -s "$WORK/pid" ]; do sleep 0.001; done
        pid=$(cat "$WORK/pid")
        sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
        if kill -KILL "$pid" 2>/dev/null; then
            interrupted=$((interrupted + 1))
            stage=$(grep -Eo 'Harness: [a-z]+' "$WORK/killed.err" | tail -1 | cut -d' ' -f2 || true)
            stages="$stages ${stage:-before-copy}"
        else
            stages="$stages finished"
        fi
        wait "$waiter" || true
        # The next start settles whatever the kill left.
        if ! move_cli status >"$WORK/out" 2>"$WORK/err"; then
            echo "  kill $i after ${delay} ms: the next start failed: $(cat "$WORK/out" "$WORK/err" | tail -3 | tr '\n' ' ')"
            continue
        fi
        status=$(cat "$WORK/out")
        if [ "$status" = "Harness: UpToDate" ]; then
            where=source
        elif [ "$status" = "Harness: UpToDate (in $library)" ]; then
            where=target
        else
            echo "  kill $i after ${delay} ms: the next start says: $status"
            continue
        fi
        local kept="$root/packages/Harness.app" other="$library"
        if [ "$where" = target ]; then kept="$library/Harness.app"; other="$root/packages"; fi
        if ! same_as "$WORK/v1" "$kept"; then
            echo "  kill $i after ${delay} ms: the installation in the $where library is not whole"
        elif [ -n "$(leftovers "$other")" ]; then
            echo "  kill $i after ${delay} ms: left in the other library: $(leftovers "$other" | tr '\n' ' ')"
        elif [ "$(leftovers "$(dirname "$kept")")" != Harness.app ]; then
            echo "  kill $i after ${delay} ms: left beside the installation: $(leftovers "$(dirname "$kept")" | tr '\n' ' ')"
        else
            identical=$((identical + 1))
            if [ "$where" = target ]; then inTarget=$((inTarget + 1)); else inSource=$((inSource + 1)); fi
            echo "  kill $i/$KILLS after ${delay} ms ($(echo "$stages" | awk '{print $NF}')): one byte-identical installation, in the $where library"
        fi
    done
    echo "move: $identical/$KILLS ended with exactly one byte-identical installation the launcher finds ($inSource in the source library, $inTarget in the target; $interrupted killed mid-run; moments:$(echo "$stages" | tr ' ' '\n' | sed '/^$/d' | sort | uniq -c | awk '{printf " %s %s", $2, $1}'))"
    if [ "$identical" -ne "$KILLS" ]; then FAILED=1; fi
}
