#!/usr/bin/env bash
# Installs the Debian packages that a task needs, when they are missing.
#   scripts/setup.sh [GROUP...]
# Groups: build (the default), docs, bench, test (every step of
# scripts/test.sh), and one per step of scripts/test.sh: format, plain,
# valgrind, windows, asan, tsan, fuzz, i386, qt6. Each group brings what
# building needs as well. "windows" also builds Qt for mingw-w64 once
# (scripts/build-qt-mingw.sh, cached outside the checkout); the windows step
# of scripts/test.sh does that itself when it must.
set -euo pipefail

# The library needs Qt 5 Core only; qtbase5-dev also brings Qt 5 Xml, the
# tests' reference reading of XML descriptors. extra-cmake-modules: the
# version header and file and the uninstall target.
build=(cmake ninja-build g++ pkg-config qtbase5-dev extra-cmake-modules)
# The API reference: Doxygen, and Qt's qhelpgenerator for the .qch.
docs=(doxygen qttools5-dev-tools)
# Windows: mingw-w64 for i686 with the posix thread model, dpkg-dev for
# Debian's Qt source, wine with its 32-bit half, pefile to read the DLL.
windows=(g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 dpkg-dev xz-utils
    wine wine32:i386 python3-pefile)
# Clang with libFuzzer and the sanitizer runtimes.
clang=(clang libclang-rt-14-dev)
format=(clang-format)
# The plain step: qmake and make for the qmake host, the API reference
# check, help2man for the program's man page.
plain=(qt5-qmake make help2man "${docs[@]}")
valgrind=(valgrind)
# 32-bit x86 Linux: the cross compiler, Qt 5 for i386 beside the amd64 one
# (moc comes from the amd64 tools) with its qmake, and glibc's debug files,
# without which valgrind cannot run i386 programs; Clang for the i386
# sanitizer build.
i386=(g++-i686-linux-gnu qtbase5-dev:i386 qt5-qmake:i386 libc6-dbg:i386 make valgrind "${clang[@]}")
# Qt 6, for the build of the same tree on it (Core5Compat for Qt 5's text
# codecs, which the library decodes XML descriptors with), with valgrind and
# Clang for its whole suite and its sanitizer build.
qt6=(qt6-base-dev qt6-base-dev-tools qt6-5compat-dev make valgrind "${clang[@]}")
test=("${format[@]}" "${plain[@]}" "${valgrind[@]}" "${windows[@]}" "${clang[@]}" "${i386[@]}" "${qt6[@]}")
bench=(libbenchmark-dev)

wanted=()
[ $# -eq 0 ] && set -- build
for group in "$@"; do
    case "$group" in
        build | tsan) wanted+=("${build[@]}") ;;
        docs) wanted+=("${build[@]}" "${docs[@]}") ;;
        format) wanted+=("${format[@]}") ;;
        plain) wanted+=("${build[@]}" "${plain[@]}") ;;
        valgrind) wanted+=("${build[@]}" "${valgrind[@]}") ;;
        windows) wanted+=("${build[@]}" "${windows[@]}") ;;
        asan | fuzz) wanted+=("${build[@]}" "${clang[@]}") ;;
        i386) wanted+=("${build[@]}" "${i386[@]}") ;;
        qt6) wanted+=("${build[@]}" "${qt6[@]}") ;;
        test) wanted+=("${build[@]}" "${test[@]}") ;;
        bench) wanted+=("${build[@]}" "${bench[@]}") ;;
        *)
            echo "setup.sh: unknown group '$group' (build, docs, bench, test, format, plain, valgrind," \
                "windows, asan, tsan, fuzz, i386, qt6)" >&2
            exit 2
            ;;
    esac
done

missing=()
for pkg in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        [[ " ${missing[*]} " == *" $pkg "* ]] || missing+=("$pkg")
    fi
done
install_missing() {
    [ ${#missing[@]} -eq 0 ] && return 0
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
    # wine32 and the i386 Qt are i386 packages.
    if [[ " ${missing[*]}" == *":i386"* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
    fi
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
install_missing

if [[ " $* " == *" windows "* ]]; then
    "$(dirname "$0")/build-qt-mingw.sh" >/dev/null
fi
