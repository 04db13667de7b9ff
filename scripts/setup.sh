#!/usr/bin/env bash
# Installs the Debian packages that a task needs, when they are missing.
#   scripts/setup.sh [build] [test] [bench]
# With no argument, installs what building needs.
set -euo pipefail

build=(cmake ninja-build g++ pkg-config qtbase5-dev)
# Tests: qmake and make for the qmake host, Doxygen for the API reference,
# clang-format for the format check. Hardening runs: clang with libFuzzer and
# the sanitizer runtimes, valgrind, and the i686 cross tools and pefile for
# the check of the Windows layer.
test=(qt5-qmake make doxygen clang-format clang libclang-rt-14-dev valgrind g++-mingw-w64-i686 python3-pefile)
bench=(libbenchmark-dev)

wanted=()
[ $# -eq 0 ] && set -- build
for group in "$@"; do
    case "$group" in
        build) wanted+=("${build[@]}") ;;
        test) wanted+=("${build[@]}" "${test[@]}") ;;
        bench) wanted+=("${build[@]}" "${bench[@]}") ;;
        *) echo "setup.sh: unknown group '$group' (build, test, bench)" >&2; exit 2 ;;
    esac
done

missing=()
for pkg in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        [[ " ${missing[*]} " == *" $pkg "* ]] || missing+=("$pkg")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null 2>&1 || [ ! -f /etc/debian_version ]; then
    echo "setup.sh: this is not Debian; install the equivalents of: ${missing[*]}" >&2
    exit 1
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "setup.sh: missing packages; as root, run: apt-get install ${missing[*]}" >&2
    exit 1
fi

echo "setup.sh: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
