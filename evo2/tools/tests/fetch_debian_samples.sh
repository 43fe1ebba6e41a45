#!/bin/sh
# Takes sample files out of Debian packages for the sigs.dat test:
#   fetch_debian_samples.sh OUTDIR PACKAGE PATH NAME [PACKAGE PATH NAME ...]
# copies PATH (inside PACKAGE) to OUTDIR/NAME. A PATH of the form ARCHIVE!MEMBER
# takes MEMBER out of the zip archive ARCHIVE (a pattern) of the package.
# Files already there are kept, so the packages are downloaded once per build
# tree.
set -e
out=$1
shift
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
while [ $# -ge 3 ]; do
    package=$1 path=$2 name=$3
    shift 3
    [ -s "$out/$name" ] && continue
    deb=$(ls "$work"/${package}_*.deb 2>/dev/null | head -n 1)
    if [ -z "$deb" ]; then
        # The package lists may be older than the archive: refresh them once.
        if ! (cd "$work" && apt-get download -q "$package" >/dev/null 2>&1); then
            [ "$(id -u)" -eq 0 ] && apt-get update -q >/dev/null 2>&1 || true
            (cd "$work" && apt-get download -q "$package" >/dev/null) ||
                { echo "cannot download the Debian package $package" >&2; exit 1; }
        fi
        deb=$(ls "$work"/${package}_*.deb | head -n 1)
        dpkg-deb -x "$deb" "$work/$package"
    fi
    case $path in
    *!*)
        archive=$(ls "$work/$package"/${path%%!*} | head -n 1)
        python3 -c 'import sys, zipfile
sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))' \
            "$archive" "${path#*!}" >"$out/$name.part"
        ;;
    *) cp -L "$work/$package/$path" "$out/$name.part" ;;
    esac
    mv "$out/$name.part" "$out/$name"
done
