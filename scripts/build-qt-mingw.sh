#!/usr/bin/env bash
# Builds Qt Core, Qt Xml and Qt Test for 32-bit Windows (i686-w64-mingw32,
# posix thread model) from Debian's qtbase source package, once, and caches
# the install outside the checkout.
#   scripts/build-qt-mingw.sh [--print-prefix]
#
# The cache folder is keyed by the Qt source version, this script's hash and
# the mingw-w64 compiler version, so any change to one of them builds anew and
# a warm run builds nothing. It prints the install prefix on its last line.
#
# VELLPUBLIC_CACHE overrides the cache root (default /var/cache/vellpublic).
set -euo pipefail

cache_root=${VELLPUBLIC_CACHE:-/var/cache/vellpublic}
triple=i686-w64-mingw32
cxx=$triple-g++-posix
cc=$triple-gcc-posix

command -v "$cxx" >/dev/null || { echo "build-qt-mingw.sh: $cxx is missing (scripts/setup.sh windows)" >&2; exit 1; }

# The version Debian builds for the host; its source is what we fetch.
qt_version=$(dpkg-query -W -f='${source:Version}\n' qtbase5-dev 2>/dev/null | head -n 1 || true)
[ -n "$qt_version" ] || qt_version=$(apt-cache showsrc qtbase-opensource-src 2>/dev/null | sed -n 's/^Version: //p' | head -n 1)
[ -n "$qt_version" ] || { echo "build-qt-mingw.sh: cannot tell the qtbase version" >&2; exit 1; }
script_hash=$(sha256sum "$0" | cut -c1-12)
mingw_version=$("$cxx" -dumpfullversion)-$(dpkg-query -W -f='${Version}' "g++-mingw-w64-i686-posix" 2>/dev/null || echo unknown)
key=$(printf '%s_%s_%s' "$qt_version" "$script_hash" "$mingw_version" | tr -c 'A-Za-z0-9._+-' '_')
prefix=$cache_root/qt-mingw/$key

if [ "${1:-}" = --print-prefix ]; then
    echo "$prefix"
    exit 0
fi

if [ -f "$prefix/.complete" ]; then
    echo "build-qt-mingw.sh: cached in $prefix"
    echo "$prefix"
    exit 0
fi

# One build at a time; a second caller waits and then finds it cached.
mkdir -p "$cache_root/qt-mingw"
exec 9>"$cache_root/qt-mingw/.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

# deb-src entries with the same URIs and suites as the machine's own Debian
# entries (those of this release's codename with the main component).
add_deb_src() {
    local codename list=/etc/apt/sources.list.d/vellpublic-deb-src.sources
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [ -n "$codename" ] || { echo "build-qt-mingw.sh: no release codename in /etc/os-release" >&2; exit 1; }
    [ -f "$list" ] && return 0
    local tmp
    tmp=$(mktemp)
    # deb822 files: copy each stanza whose types include deb, as deb-src.
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && [ "$f" != "$list" ] || continue
        awk -v codename="$codename" '
            function flush() {
                if (isdeb && uris != "" && suites ~ ("(^| )" codename "($| |-)") && comps ~ /(^| )main( |$)/) {
                    print "Types: deb-src"; print "URIs: " uris; print "Suites: " suites
                    print "Components: " comps
                    if (signed != "") print "Signed-By: " signed
                    print ""
                }
                isdeb = 0; uris = suites = comps = signed = ""
            }
            /^[ \t]*$/ { flush(); next }
            /^#/ { next }
            /^Types:/ { isdeb = ($0 ~ /[: ]deb( |$)/) }
            /^URIs:/ { sub(/^URIs:[ \t]*/, ""); uris = $0 }
            /^Suites:/ { sub(/^Suites:[ \t]*/, ""); suites = $0 }
            /^Components:/ { sub(/^Components:[ \t]*/, ""); comps = $0 }
            /^Signed-By:/ { sub(/^Signed-By:[ \t]*/, ""); signed = $0 }
            END { flush() }' "$f" >>"$tmp"
    done
    # One-line files: "deb [options] URI suite components".
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        awk -v codename="$codename" '
            $1 == "deb" {
                i = 2; opts = ""
                if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) { opts = opts " " $i; i++ } opts = opts " " $i; i++ }
                uri = $i; suite = $(i + 1); comps = ""
                for (j = i + 2; j <= NF; j++) comps = comps " " $j
                if (suite ~ ("^" codename "($|-)") && comps ~ / main( |$)/) print "deb-src" opts " " uri " " suite comps
            }' "$f" >>"$tmp.list"
    done
    if [ -s "$tmp" ]; then
        install -m 644 "$tmp" "$list"
    elif [ -s "$tmp.list" ]; then
        install -m 644 "$tmp.list" "${list%.sources}.list"
    else
        rm -f "$tmp" "$tmp.list"
        echo "build-qt-mingw.sh: found no Debian '$codename' entry to derive a deb-src entry from" >&2
        exit 1
    fi
    rm -f "$tmp" "$tmp.list"
    apt-get update -qq
}

work=$cache_root/qt-mingw/work-$key
rm -rf "$work"
mkdir -p "$work/src" "$work/bin"
cd "$work/src"
if ! apt-get source --only-source -qq "qtbase-opensource-src=${qt_version%%+b*}" >/dev/null 2>"$work/apt.log"; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "build-qt-mingw.sh: no deb-src entry for qtbase; run as root once to add one" >&2
        exit 1
    fi
    add_deb_src
    apt-get source --only-source -qq "qtbase-opensource-src=${qt_version%%+b*}" >/dev/null
fi
srcdir=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'qtbase-opensource-src-*' | head -n 1)
[ -d "$srcdir" ] || { echo "build-qt-mingw.sh: the qtbase source did not unpack" >&2; exit 1; }

# Qt's win32-g++ spec calls $CROSS_COMPILE-gcc and -g++: a folder of links picks
# the posix thread model without touching the machine's alternatives.
ln -s "$(command -v "$cc")" "$work/bin/$triple-gcc"
ln -s "$(command -v "$cxx")" "$work/bin/$triple-g++"
export PATH=$work/bin:$PATH

jobs=${JOBS:-$(nproc)}
export MAKEFLAGS=-j$jobs # qmake's bootstrap in configure honours it
mkdir -p "$work/build"
cd "$work/build"
"$srcdir/configure" -xplatform win32-g++ -device-option CROSS_COMPILE=$triple- \
    -prefix "$prefix" -opensource -confirm-license -release -shared -silent \
    -nomake examples -nomake tests -no-compile-examples \
    -no-gui -no-widgets -no-opengl -no-icu -no-dbus -no-ssl -no-openssl \
    -no-feature-network -no-feature-sql -no-feature-concurrent \
    -qt-zlib -qt-pcre -qt-doubleconversion >"$work/configure.log" 2>&1 ||
    { tail -n 40 "$work/configure.log" >&2; exit 1; }
make -j"$jobs" >"$work/make.log" 2>&1 || { grep -m 20 -B 5 -E 'error|Error' "$work/make.log" >&2; exit 1; }
make install >"$work/install.log" 2>&1 || { tail -n 40 "$work/install.log" >&2; exit 1; }
printf 'qt %s\nscript %s\nmingw %s\n' "$qt_version" "$script_hash" "$mingw_version" >"$prefix/.complete"
rm -rf "$work"
# Builds under other keys stay: another checkout may use one (60 MB each).
echo "build-qt-mingw.sh: built into $prefix"
echo "$prefix"
