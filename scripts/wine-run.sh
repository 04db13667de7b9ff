#!/usr/bin/env bash
# Runs a Windows program under wine; ctest uses it as the cross-compiling
# emulator.  wine-run.sh PROGRAM.exe [ARGS...]
#            wine-run.sh --boot    (only starts the server and boots)
#
# WINEPREFIX must name a prefix of the build, never the user's own; it is
# booted here when it is not yet. VELLPUBLIC_WINE_DLL_PATH lists the Linux
# folders of the DLLs that the program needs, separated by ":".
# A QtTest program logs to the debugger, not to a pipe, on Windows: when its
# arguments hold "-o FILE,txt", FILE is printed once it has run.
# With VELLPUBLIC_SCRATCH_DRIVE=X: and VELLPUBLIC_SCRATCH_DIR=DIR, drive X:
# of the prefix is mapped to DIR, which is emptied first and then marked;
# with VELLPUBLIC_VICTIM_DRIVE=Y: and VELLPUBLIC_VICTIM_DIR=DIR, drive Y: to
# DIR/drive, where tests keep files that a removal must not reach.
set -euo pipefail

: "${WINEPREFIX:?wine-run.sh: set WINEPREFIX to a prefix of the build}"
export WINEPREFIX WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# The server and the services that booting starts must not hold the
# caller's pipes open, or ctest waits for them.
mkdir -p "$WINEPREFIX"
started=0
wineserver -p </dev/null >/dev/null 2>&1 && started=1 # fails when one runs
# (The registry reaches system.reg only later: the mark is our own.) A new
# server has no services yet: they start here, not inside the program.
if [ ! -f "$WINEPREFIX/.vellpublic-booted" ] || [ $started = 1 ] || [ "${1:-}" = --boot ]; then
    wineboot -i </dev/null >/dev/null 2>&1
    touch "$WINEPREFIX/.vellpublic-booted"
fi
[ "${1:-}" != --boot ] || exit 0

if [ -n "${VELLPUBLIC_SCRATCH_DRIVE:-}" ]; then
    : "${VELLPUBLIC_SCRATCH_DIR:?wine-run.sh: VELLPUBLIC_SCRATCH_DRIVE needs VELLPUBLIC_SCRATCH_DIR}"
    letter=$(printf '%s' "${VELLPUBLIC_SCRATCH_DRIVE%:}" | tr '[:upper:]' '[:lower:]')
    [[ "$letter" =~ ^[d-y]$ ]] || { echo "wine-run.sh: scratch drive must be one of D: to Y:" >&2; exit 2; }
    # Read-only entries would keep rm from emptying it.
    [ -d "$VELLPUBLIC_SCRATCH_DIR" ] && chmod -R u+rwx "$VELLPUBLIC_SCRATCH_DIR" && rm -rf "$VELLPUBLIC_SCRATCH_DIR"
    mkdir -p "$VELLPUBLIC_SCRATCH_DIR"
    touch "$VELLPUBLIC_SCRATCH_DIR/vellpublic-scratch-drive"
    # Links to the root, which wine shows as plain folders.
    ln -s . "$VELLPUBLIC_SCRATCH_DIR/link-to-root"
    mkdir "$VELLPUBLIC_SCRATCH_DIR/holds-link-to-root"
    ln -s .. "$VELLPUBLIC_SCRATCH_DIR/holds-link-to-root/up"
    ln -sfn "$VELLPUBLIC_SCRATCH_DIR" "$WINEPREFIX/dosdevices/$letter:"
fi

if [ -n "${VELLPUBLIC_VICTIM_DRIVE:-}" ]; then
    : "${VELLPUBLIC_VICTIM_DIR:?wine-run.sh: VELLPUBLIC_VICTIM_DRIVE needs VELLPUBLIC_VICTIM_DIR}"
    letter=$(printf '%s' "${VELLPUBLIC_VICTIM_DRIVE%:}" | tr '[:upper:]' '[:lower:]')
    [[ "$letter" =~ ^[d-y]$ ]] || { echo "wine-run.sh: victim drive must be one of D: to Y:" >&2; exit 2; }
    mkdir -p "$VELLPUBLIC_VICTIM_DIR/drive"
    touch "$VELLPUBLIC_VICTIM_DIR/drive/vellpublic-victim-drive"
    ln -sfn "$VELLPUBLIC_VICTIM_DIR/drive" "$WINEPREFIX/dosdevices/$letter:"
fi

if [ -n "${VELLPUBLIC_WINE_DLL_PATH:-}" ]; then
    IFS=: read -r -a dirs <<<"$VELLPUBLIC_WINE_DLL_PATH"
    for dir in "${dirs[@]}"; do
        WINEPATH=${WINEPATH:+$WINEPATH;}Z:${dir//\//\\}
    done
    export WINEPATH
fi

log=
args=("$@")
for ((i = 1; i + 1 < ${#args[@]}; i++)); do
    if [ "${args[i]}" = -o ] && [[ "${args[i + 1]}" == *,txt ]]; then
        log=${args[i + 1]%,txt}
    fi
done
[ -z "$log" ] || rm -f "$log"

status=0
wine "$@" || status=$?
if [ -n "$log" ]; then
    if [ -f "$log" ]; then
        cat "$log"
    else
        echo "wine-run.sh: $1 wrote no log to $log" >&2
    fi
fi
exit "$status"
