#!/bin/sh
# Takes sample files out of Debian packages for the tests (the one way the
# project downloads anything):
#   scripts/fetch_debian.sh OUTDIR PACKAGE PATH NAME [PACKAGE PATH NAME ...]
# copies PATH (inside PACKAGE, a shell pattern) to OUTDIR/NAME. A NAME ending
# in "/" is a folder that takes every file PATH matches. A PATH of the form
# ARCHIVE!MEMBER takes MEMBER out of the zip archive ARCHIVE of the package.
#
# A PACKAGE of the form src:NAME is a Debian source package; its PATH is
# inside the upstream tree (src:binutils 'gas/testsuite/gas/i386/*.d' i386/).
# apt fetches it through a deb-src list of its own, as the system may have
# none, and checks it against the signed Sources index.
#
# Idempotent: what OUTDIR already holds is kept, and a downloaded package is
# kept in OUTDIR/.debs, so each package is fetched once per folder. Exits 1
# with the reason on standard error when a package cannot be downloaded (no
# network, no apt lists, or an architecture apt does not know: i386 packages
# need scripts/wine.sh setup), 2 on a usage error.
set -eu
[ $# -ge 4 ] && [ $(( ($# - 1) % 3 )) -eq 0 ] ||
    { sed -n '4p' "$0" | sed 's/^# *//' >&2; exit 2; }
out=$1
shift
mkdir -p "$out/.debs"
# One fetch at a time when several tests start together.
exec 9>"$out/.lock"
flock 9

# Downloads PACKAGE once and prints the folder it is unpacked in.
unpacked() {
    tree="$out/.debs/$(echo "$1" | tr ':' '_')"
    if [ ! -d "$tree" ]; then
        work=$(mktemp -d "$out/.debs/.fetch.XXXXXX")
        # The package lists may be older than the archive: refresh them once.
        if ! (cd "$work" && apt-get download -q "$1") >"$work/log" 2>&1; then
            { [ "$(id -u)" -eq 0 ] && apt-get update -q >/dev/null 2>&1; } || true
            if ! (cd "$work" && apt-get download -q "$1") >"$work/log" 2>&1; then
                echo "fetch_debian: cannot download the Debian package $1 (no network," \
                     "no apt lists, or an architecture apt does not know):" >&2
                grep -E '^(E|W):' "$work/log" >&2 || cat "$work/log" >&2
                rm -rf "$work"
                exit 1
            fi
        fi
        dpkg-deb -x "$work"/*.deb "$work/tree"
        mv "$work/tree" "$tree"
        rm -rf "$work"
    fi
    echo "$tree"
}

# Downloads source package NAME once (apt checks each file against the
# signed index), unpacks the members PATH names from its upstream tarball and
# prints the tree they are in.
source_members() {
    name=$1 path=$2
    dl="$out/.debs/src_$name.dl" tree="$out/.debs/src_$name"
    if [ ! -d "$dl" ]; then
        work=$(cd "$(mktemp -d "$out/.debs/.fetch.XXXXXX")" && pwd)  # apt runs elsewhere
        mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/dl"
        suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
        echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]" \
            "http://deb.debian.org/debian $suite main" >"$work/apt/sources.list"
        set -- -q -o Dir::Etc::SourceList="$work/apt/sources.list" \
            -o Dir::Etc::SourceParts=/dev/null -o Dir::State::Lists="$work/apt/lists" \
            -o Dir::Cache="$work/apt/cache" -o Debug::NoLocking=1
        if ! { apt-get "$@" update && (cd "$work/dl" && apt-get "$@" source --download-only "$name")
        } >"$work/log" 2>&1; then
            echo "fetch_debian: cannot download the Debian source package $name (no network?):" >&2
            grep -E '^(E|W):' "$work/log" >&2 || cat "$work/log" >&2
            rm -rf "$work"
            exit 1
        fi
        mv "$work/dl" "$dl"
        rm -rf "$work"
    fi
    mkdir -p "$tree"
    orig=$(ls "$dl"/*.orig.tar.* | head -n 1)
    tar -xf "$orig" -C "$tree" --strip-components=1 --wildcards "*/$path" 2>/dev/null || true
    echo "$tree"
}

while [ $# -ge 3 ]; do
    package=$1 path=$2 name=$3
    shift 3
    case $name in
    */) [ -d "$out/$name" ] && continue ;;
    *) [ -s "$out/$name" ] && continue ;;
    esac
    case $package in
    src:*) tree=$(source_members "${package#src:}" "$path") ;;
    *) tree=$(unpacked "$package") ;;
    esac
    case $name in
    */)
        folder="$out/${name%/}"
        rm -rf "$folder.part"
        mkdir -p "$folder.part"
        # shellcheck disable=SC2086 # PATH is a pattern
        for f in "$tree"/$path; do
            [ -f "$f" ] && cp -L "$f" "$folder.part/"
        done
        mv "$folder.part" "$folder"
        ;;
    *)
        case $path in
        *!*)
            # shellcheck disable=SC2086
            archive=$(ls "$tree"/${path%%!*} | head -n 1)
            python3 -c 'import sys, zipfile
sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))' \
                "$archive" "${path#*!}" >"$out/$name.part"
            ;;
        *)
            # shellcheck disable=SC2086
            found=$(ls -d "$tree"/$path 2>/dev/null | head -n 1)
            [ -n "$found" ] ||
                { echo "fetch_debian: $path is not in $package" >&2; exit 1; }
            cp -L "$found" "$out/$name.part"
            ;;
        esac
        mv "$out/$name.part" "$out/$name"
        ;;
    esac
done
