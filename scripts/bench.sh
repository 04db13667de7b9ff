#!/usr/bin/env bash
# Builds the benchmarks and the library in Release and runs them; prints,
# per measure, the library's median beside its baseline's from the same run
# and their ratio.
#   scripts/bench.sh [--markdown]
# QT_MAJOR=6 builds and measures on Qt 6 (default 5). BUILD_DIR overrides
# the build folder (default: build-bench/ in the checkout, build-bench-qt6/
# for Qt 6), REPETITIONS the number of repetitions (default 5), FILTER a
# regular expression of the benchmarks to run (default all), RESULTS_DIR a
# folder that keeps the JSON results (for bench/report.py --markdown).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
qt_major=${QT_MAJOR:-5}
case "$qt_major" in
    5) "$root/scripts/setup.sh" bench; default_build=$root/build-bench ;;
    6) "$root/scripts/setup.sh" bench qt6; default_build=$root/build-bench-qt6 ;;
    *) echo "bench.sh: QT_MAJOR must be 5 or 6" >&2; exit 2 ;;
esac

build=${BUILD_DIR:-$default_build}
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

echo "bench.sh: building in $build (Qt $qt_major)" >&2
cmake -S "$root/bench" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DVELLPUBLIC_QT_MAJOR="$qt_major" >/dev/null
cmake --build "$build" --parallel >/dev/null

if [ -n "${RESULTS_DIR:-}" ]; then
    results=$RESULTS_DIR
    mkdir -p "$results"
else
    results=$(mktemp -d)
    trap 'rm -rf "$results"' EXIT
fi
for bench in registrybench double2stringbench dbtypebench loadbench deletefolderbench; do
    echo "bench.sh: running $bench" >&2
    # Interleaved repetitions, so that a slow spell of the machine does not
    # fall on one side of a comparison only.
    "$build/$bench" \
        --benchmark_filter="${FILTER:-.}" \
        --benchmark_repetitions="${REPETITIONS:-5}" \
        --benchmark_enable_random_interleaving=true \
        --benchmark_report_aggregates_only=true \
        --benchmark_out="$results/$bench.json" --benchmark_out_format=json \
        >/dev/null 2>"$results/$bench.log" || { cat "$results/$bench.log" >&2; exit 1; }
done
/usr/bin/python3 "$root/bench/report.py" "$@" "$results"/*.json
