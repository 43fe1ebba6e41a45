#!/bin/sh
# Real 32-bit DLLs for the engine's Zydis differential in the modern set:
# Wine's i386 libraries, the mingw runtime DLLs and the NSIS plug-ins, taken
# from Debian packages into DIR (default build/test-dlls). Then run
#   EVO_ZYDIS_DLLS=DIR build/release/engine/tests/engine_zydis_modern_tests
set -eu
dir=${1:-build/test-dlls}
mkdir -p "$dir/debs"
cd "$dir/debs"
# libwine:i386 needs the i386 architecture (dpkg --add-architecture i386).
apt-get download libwine:i386 gcc-mingw-w64-i686-posix-runtime mingw-w64-i686-dev nsis-common
for deb in *.deb; do dpkg-deb -x "$deb" ..; done
find .. -iname '*.dll' | wc -l
