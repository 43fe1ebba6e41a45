#!/bin/sh
# Real 32-bit DLLs for the engine's Zydis differential in the modern set:
# Wine's i386 libraries, the mingw runtime DLLs and the NSIS plug-ins, taken
# from Debian packages into DIR (default build/test-dlls). Then run
#   EVO_ZYDIS_DLLS=DIR build/release/engine/tests/engine_zydis_modern_tests
# libwine:i386 needs the i386 architecture (scripts/wine.sh setup).
set -eu
dir=${1:-build/test-dlls}
"$(dirname "$0")/fetch_debian.sh" "$dir" \
    libwine:i386 'usr/lib/i386-linux-gnu/wine/i386-windows/*.dll' wine/ \
    gcc-mingw-w64-i686-posix-runtime 'usr/lib/gcc/i686-w64-mingw32/*-posix/*.dll' mingw-gcc/ \
    mingw-w64-i686-dev 'usr/i686-w64-mingw32/lib/*.dll' mingw/ \
    nsis-common 'usr/share/nsis/Plugins/x86-unicode/*.dll' nsis/
find "$dir" -path "$dir/.debs" -prune -o -iname '*.dll' -print | wc -l
