#!/usr/bin/env bash
# Attacks on DeleteFolder under wine as an attacker on the Linux side runs
# them: a helper (autotests/windowslayer/linuxside.py) acts as soon as
# inotify reports that the walk opened a given entry, while the walk goes
# on. Most attacks swap a folder for a link to a victim that holds the same
# names, and a round counts when the victim lost anything; the last two act
# once the walk opens the named folder's last entry (a file made and removed
# in it again and again; the folder renamed away and a link put in its
# place), and a round counts when the call said true while the folder, or
# the folder it emptied, is still there. Prints, per attack, the rounds that
# counted.
#
#   bench/windowsraces.sh BENCH_BUILD [ROUNDS]
#
# BENCH_BUILD is a cross build of bench/ (its deletefolderwinbench.exe and
# the DLL it links); WINEPREFIX a booted prefix of a build (default: the
# windows step's). Drive R: of the prefix is mapped to BENCH_BUILD/race-scratch;
# the victims live in BENCH_BUILD/race-victims.
set -euo pipefail
build=$(cd "$1" && pwd)
rounds=${2:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
qt=$("$root/scripts/build-qt-mingw.sh" | tail -n 1)
runtime=$(dirname "$(i686-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
pthread=$(dirname "$(i686-w64-mingw32-g++-posix -print-file-name=libwinpthread-1.dll)")
export WINEPREFIX=${WINEPREFIX:-$root/build-windows/wineprefix}
export VELLPUBLIC_WINE_DLL_PATH=$build/vellpublic/src:$qt/bin:$runtime:$pthread
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
helper=$root/autotests/windowslayer/linuxside.py
scratch=$build/race-scratch
victims=$build/race-victims

mkdir -p "$scratch"
touch "$scratch/vellpublic-scratch-drive"
ln -sfn "$scratch" "$WINEPREFIX/dosdevices/r:"
tree=$scratch/race/p/q/r/tree

# attack: name | what counts | kind of act (or "" for both swaps) | the
# folder acted on | the folder watched | the entry whose opening triggers
attacks=(
    "a listed sub-folder, before it is entered|victim||$tree/b|$tree|a"
    "a sub-folder, once the walk opened it|victim||$tree/b|$tree|b"
    "the named folder, after the call began|victim||$tree|$scratch/race/p/q/r|tree"
    "a parent component, after the call began|victim||$scratch/race/p/q|$scratch/race/p/q/r|tree"
    "a file made and removed again from when the last entry is opened|truth|file|$tree|$tree|c"
    "the named folder renamed away for a link once the last entry is opened|truth|rename|$tree|$tree|c"
)
for attack in "${attacks[@]}"; do
    IFS='|' read -r name counts kinds acted watched trigger <<<"$attack"
    for kind in ${kinds:-exchange rename}; do
        lost=0
        attacked=0
        for ((round = 0; round < rounds; round++)); do
            rm -rf "$scratch/race" "$victims"
            mkdir -p "$tree/b/inner" "$victims/control"
            touch "$tree/a" "$tree/b/f1" "$tree/b/f2" "$tree/b/inner/f3" "$tree/c"
            cp -a "$acted/." "$victims/victim"
            before=$(cd "$victims/victim" && find . | sort)
            /usr/bin/python3 "$helper" swap-on-open "$kind" "$acted" "$victims/victim" "$watched" "$trigger" \
                "$victims/control" "$victims/control/done" &
            helper_pid=$!
            while [ ! -e "$victims/control/ready" ]; do sleep 0.01; done
            removed=0
            "$root/scripts/wine-run.sh" "$build/deletefolderwinbench.exe" --remove 'R:\race\p\q\r\tree' && removed=1
            # The act may still be under way when the walk has ended.
            for ((wait = 0; wait < 50; wait++)); do
                [ ! -e "$victims/control/done" ] || break
                sleep 0.01
            done
            if [ -e "$victims/control/done" ]; then
                attacked=$((attacked + 1))
            else
                kill "$helper_pid" 2>/dev/null || true
            fi
            wait "$helper_pid" 2>/dev/null || true
            if [ "$counts" = victim ]; then
                after=$(cd "$victims/victim" 2>/dev/null && find . | sort || echo gone)
                [ "$before" = "$after" ] || lost=$((lost + 1))
            elif [ $removed = 1 ] && { [ -d "$tree" ] || [ -d "$tree.moved" ]; }; then
                lost=$((lost + 1))
            fi
        done
        if [ "$counts" = victim ]; then
            what="victim files lost in"
        else
            what="true while a folder stays in"
        fi
        printf '%-72s %-9s %s %d/%d rounds (%d attacked)\n' "$name" "$kind" "$what" "$lost" "$rounds" "$attacked"
    done
done
rm -rf "$scratch/race" "$victims"
