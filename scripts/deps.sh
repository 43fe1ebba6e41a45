#!/bin/sh
# Installs the Debian packages a task needs; does nothing when they are all
# present.
#   scripts/deps.sh run    what building evo, evo1 and evo2 needs
#   scripts/deps.sh        that and what the tests, benchmarks, fuzzers and
#                          the package checks need (scripts/test.sh)
set -e
RUN="cmake ninja-build g++ qt6-base-dev gcc-mingw-w64-i686 binutils-mingw-w64-i686"
PACKAGES="$RUN"
[ "${1:-}" = run ] || PACKAGES="$RUN clang libclang-rt-14-dev libgtest-dev libgmock-dev \
libbenchmark-dev clang-format libzydis-dev libcapstone-dev python3-pefile valgrind nasm \
g++-mingw-w64-i686 nsis golang-go desktop-file-utils appstream dpkg-dev lld"
missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update
# For running, only what is named: recommended packages would double the download.
NORECS=""
[ "${1:-}" = run ] && NORECS=--no-install-recommends
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y $NORECS $missing
