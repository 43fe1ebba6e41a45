#!/bin/sh
# Installs the Debian packages the build and the tests need; does nothing
# when they are all present.
set -e
PACKAGES="cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev \
libbenchmark-dev clang-format qt6-base-dev gcc-mingw-w64-i686 binutils-mingw-w64-i686 \
libzydis-dev libcapstone-dev python3-pefile valgrind nasm \
g++-mingw-w64-i686 nsis golang-go lld"
missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y $missing
