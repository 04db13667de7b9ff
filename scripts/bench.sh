#!/usr/bin/env bash
# Builds the benchmarks and the library in Release and runs them; prints,
# per measure, the library's median beside its baseline's from the same run
# and their ratio.
#   scripts/bench.sh [--markdown]
# BUILD_DIR overrides the build folder (default: build-bench/ in the
# checkout), REPETITIONS the number of repetitions (default 5), FILTER a
# regular expression of the benchmarks to run (default all), RESULTS_DIR a
# folder that keeps the JSON results (for bench/report.py --markdown).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" bench

build=${BUILD_DIR:-$root/build-bench}
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

echo "bench.sh: building in $build" >&2
cmake -S "$root/bench" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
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
