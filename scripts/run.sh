#!/usr/bin/env bash
# Sets up, builds, and runs the vellpublic program on the sample project
# descriptors: the README's first command.
#   scripts/run.sh
# BUILD_DIR overrides the build folder (default: build/ in the checkout).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" build

build=${BUILD_DIR:-$root/build}
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

# quiet <command...>: runs it with its output kept aside, and shows that
# output only when it fails, so that a compiler error is seen.
quiet() {
    local log
    log=$(mktemp)
    if ! "$@" >"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log"
        echo "run.sh: failed: $*" >&2
        exit 1
    fi
    rm -f "$log"
}

echo "run.sh: building in $build" >&2
quiet cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
quiet cmake --build "$build" --parallel --target vellpublic

cd "$root"
echo "\$ vellpublic dbtype examples/descriptors/*"
# Status 1 says that some file was not recognised, as two of the samples are not.
status=0
"$build/tools/vellpublic" dbtype examples/descriptors/* || status=$?
[ "$status" -le 1 ]
