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

echo "run.sh: building in $build" >&2
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel --target vellpublic >/dev/null

cd "$root"
echo "\$ vellpublic dbtype examples/descriptors/*"
# Status 1 says that some file was not recognised, as two of the samples are not.
status=0
"$build/tools/vellpublic" dbtype examples/descriptors/* || status=$?
[ "$status" -le 1 ]
