#!/bin/sh
# Builds the Debian package build/run/evo_VERSION_ARCH.deb: the programs, their
# data, menu entries, icons, AppStream data, man pages and completion, built
# without tests (the "run" preset). Install it with
#   apt install ./build/run/evo_*.deb
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" run
command -v dpkg-shlibdeps >/dev/null || {
    SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends dpkg-dev
}
cd "$root"
cmake --preset run >/dev/null
cmake --build build/run
cd build/run
cpack -G DEB
