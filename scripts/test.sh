#!/usr/bin/env bash
# Builds the library and runs every test, then the hardening runs; the
# usage is below, the steps' costs in docs/testing.md.
set -euo pipefail

usage() {
    cat <<'EOF'
Usage: scripts/test.sh [--quick] [--only STEP[,STEP...]] [--fuzz-seconds N]

Builds the library and runs every test, then the hardening runs. Each step
first installs the Debian packages it needs (scripts/setup.sh STEP).

Steps, in this order (all of them by default):
  format    the tracked C++ sources against .clang-format (clang-format)
  plain     BUILD_DIR: build, and every unit test but the valgrind ones
  valgrind  BUILD_DIR: load, unload and a registry cycle under memcheck
  windows   BUILD_DIR-windows: Qt for mingw-w64 (built once, cached outside
            the checkout), the whole tree cross-built for 32-bit Windows,
            every test under wine in a prefix of that build
  asan      BUILD_DIR-asan: Clang with AddressSanitizer and UBSan, the whole
            suite plus one pass of the fuzzers over their seeds
  tsan      BUILD_DIR-tsan: the concurrency test under ThreadSanitizer
  fuzz      BUILD_DIR-asan: each libFuzzer target for --fuzz-seconds (60)
  i386      BUILD_DIR-i386: the whole tree for 32-bit x86 Linux, the whole
            suite with valgrind; BUILD_DIR-i386-asan: Clang for i386 with
            ASan and UBSan, the whole suite (clang 14 has no i386 TSan runtime)
  qt6       BUILD_DIR-qt6: the whole tree on Qt 6, the whole suite with
            valgrind; BUILD_DIR-qt6-asan: Clang with ASan and UBSan on Qt 6,
            the whole suite and one pass of the fuzzers over their seeds

Options:
  --quick           the same as --only plain
  --only STEPS      only these steps, separated by commas
  --fuzz-seconds N  how long each fuzzer runs in the fuzz step
  -h, --help        this text

BUILD_DIR is the build folder (default: build/ in the checkout); the other
builds go beside it, as BUILD_DIR-asan, BUILD_DIR-tsan and so on. JOBS caps
the parallel build and test jobs (default: the number of processors).
EOF
}
# A usage error: what is wrong, and where the usage is, on stderr.
usage_error() {
    echo "test.sh: $1" >&2
    echo "Try 'scripts/test.sh --help'." >&2
    exit 2
}

all_steps=(format plain valgrind windows asan tsan fuzz i386 qt6)
steps=("${all_steps[@]}")
fuzz_seconds=60
while [ $# -gt 0 ]; do
    case "$1" in
        --quick) steps=(plain) ;;
        --only)
            [ $# -ge 2 ] || usage_error "--only needs a list of steps"
            IFS=, read -r -a steps <<<"$2"
            shift
            ;;
        --fuzz-seconds)
            [ $# -ge 2 ] && [[ "$2" =~ ^[0-9]+$ ]] || usage_error "--fuzz-seconds needs a number of seconds"
            fuzz_seconds=$2
            shift
            ;;
        -h | --help)
            usage
            exit 0
            ;;
        *) usage_error "unknown argument '$1'" ;;
    esac
    shift
done
for step in "${steps[@]}"; do
    [[ " ${all_steps[*]} " == *" $step "* ]] || usage_error "unknown step '$step' (${all_steps[*]})"
done
wants() { [[ " ${steps[*]} " == *" $1 "* ]]; }

root=$(cd "$(dirname "$0")/.." && pwd)
# Each step's packages only: a quick run installs no wine, Qt 6 or Clang.
"$root/scripts/setup.sh" build "${steps[@]}"

build=${BUILD_DIR:-$root/build}
jobs=${JOBS:-$(nproc)}
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

timings=()
started=$SECONDS
step_start() {
    echo
    echo "=== test.sh: $1"
    step_started=$SECONDS
}
step_done() {
    timings+=("$(printf '%-11s %4ds' "$1" $((SECONDS - step_started)))")
}

configure() { # configure <folder> <cmake options...>
    local dir=$1
    shift
    cmake -S "$root" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

if wants format; then
    step_start "format check"
    if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        (cd "$root" && git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror)
    else
        echo "format: not a git checkout, nothing to list the sources by; skipped"
    fi
    step_done format
fi

if wants plain || wants valgrind; then
    step_start "plain build in $build"
    configure "$build"
    cmake --build "$build" --parallel "$jobs"
    step_done build
fi

if wants plain; then
    step_start "unit tests"
    (cd "$build" && ctest --output-on-failure --parallel "$jobs" -LE 'valgrind|windows')
    step_done plain
fi

if wants valgrind; then
    step_start "valgrind memcheck"
    (cd "$build" && ctest --output-on-failure -L valgrind)
    step_done valgrind
fi

if wants windows; then
    win_build=$build-windows
    step_start "Windows: Qt for mingw-w64, cross build in $win_build, tests under wine"
    qt_mingw=$("$root/scripts/build-qt-mingw.sh" | tail -n 1)
    configure "$win_build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-w64-mingw32.cmake" \
        -DCMAKE_PREFIX_PATH="$qt_mingw"
    cmake --build "$win_build" --parallel "$jobs"
    # The prefix is the build's own (VELLPUBLIC_WINEPREFIX); its server runs
    # persistently and it is booted before ctest, which would otherwise wait
    # on the pipes that wine's services inherit.
    export WINEPREFIX=$win_build/wineprefix
    "$root/scripts/wine-run.sh" --boot
    status=0
    (cd "$win_build" && ctest --output-on-failure --parallel "$jobs") || status=$?
    wineserver -k || true
    [ $status -eq 0 ]
    step_done windows
fi

asan_build=$build-asan
if wants asan || wants fuzz; then
    step_start "ASan + UBSan build in $asan_build"
    configure "$asan_build" -DCMAKE_CXX_COMPILER=clang++ \
        -DVELLPUBLIC_SANITIZE=address,undefined -DVELLPUBLIC_BUILD_FUZZERS=ON
    cmake --build "$asan_build" --parallel "$jobs"
    step_done asan-build
fi

if wants asan; then
    step_start "unit tests under ASan + UBSan"
    (cd "$asan_build" && ctest --output-on-failure --parallel "$jobs")
    step_done asan
fi

if wants tsan; then
    tsan_build=$build-tsan
    step_start "concurrency test under TSan in $tsan_build"
    configure "$tsan_build" -DVELLPUBLIC_SANITIZE=thread
    cmake --build "$tsan_build" --parallel "$jobs" --target concurrencytest
    (cd "$tsan_build" && ctest --output-on-failure -L concurrency)
    step_done tsan
fi

# fuzz_one <json|xml>: one bounded libFuzzer run; its log and exit status
# go to build-asan/fuzz/run-<kind>/.
fuzz_one() {
    local kind=$1 work=$asan_build/fuzz/run-$1
    mkdir -p "$work/corpus" "$work/artifacts"
    # New inputs go to the scratch corpus; the seeds in the checkout stay as they are.
    if "$asan_build/fuzz/dbtypefuzzer_$kind" -max_total_time="$fuzz_seconds" -timeout=10 -print_final_stats=1 \
        -dict="$root/fuzz/$kind.dict" -artifact_prefix="$work/artifacts/" \
        "$work/corpus" "$root/fuzz/corpus/$kind" >"$work/log" 2>&1; then
        echo 0 >"$work/status"
    else
        echo $? >"$work/status"
    fi
}

if wants fuzz; then
    step_start "fuzzing, ${fuzz_seconds}s per target"
    while IFS= read -r option; do
        [ -n "$option" ] && export "${option?}"
    done <"$asan_build/sanitizer-environment"
    if [ "$jobs" -ge 2 ]; then
        fuzz_one json &
        fuzz_one xml &
        wait
    else
        fuzz_one json
        fuzz_one xml
    fi
    failed=0
    for kind in json xml; do
        work=$asan_build/fuzz/run-$kind
        if [ "$(cat "$work/status")" = 0 ]; then
            echo "fuzz $kind: $(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/log" | tail -n 1)"
            grep -E '^stat::number_of_executed_units|^oracle: ' "$work/log" | sed "s/^/fuzz $kind: /"
        else
            failed=1
            tail -n 80 "$work/log" >&2
            echo "fuzz $kind: FAILED (exit $(cat "$work/status")); the input is in $work/artifacts/" >&2
        fi
    done
    [ $failed -eq 0 ]
    step_done fuzz
fi

# build_and_test <name> <folder> <cmake options...>: configures, builds and
# runs the whole suite of one more build.
build_and_test() {
    local name=$1 dir=$2
    shift 2
    step_start "$name build in $dir"
    configure "$dir" "$@"
    cmake --build "$dir" --parallel "$jobs"
    step_done "$name-build"
    step_start "$name: the whole suite"
    (cd "$dir" && ctest --output-on-failure --parallel "$jobs")
    step_done "$name"
}

if wants i386; then
    build_and_test i386 "$build-i386" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i386-linux-gnu.cmake"
    build_and_test i386-asan "$build-i386-asan" \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i386-linux-gnu-clang.cmake" \
        -DVELLPUBLIC_SANITIZE=address,undefined
fi

if wants qt6; then
    build_and_test qt6 "$build-qt6" -DVELLPUBLIC_QT_MAJOR=6
    build_and_test qt6-asan "$build-qt6-asan" -DVELLPUBLIC_QT_MAJOR=6 -DCMAKE_CXX_COMPILER=clang++ \
        -DVELLPUBLIC_SANITIZE=address,undefined -DVELLPUBLIC_BUILD_FUZZERS=ON
fi

echo
echo "=== test.sh: all passed ($((SECONDS - started))s)"
printf '  %s\n' "${timings[@]}"
