#!/bin/sh
# Runs the 32-bit sample programs under Wine for the tests labelled "wine".
#
# usage: scripts/wine.sh setup              install Wine (and, where the kernel cannot execute
#                                           32-bit programs, qemu for i386 binaries); create the
#                                           Wine prefix. Needs root: run as root or through sudo.
#        scripts/wine.sh run PROGRAM [ARGS] run a PE program; its exit status is passed through
#        scripts/wine.sh stop               end the Wine server of the prefix
#
# The prefix is $WINEPREFIX, by default ~/.cache/evo/wine. Without IA-32 emulation in the
# kernel every 32-bit part of Wine runs under qemu: making the prefix takes minutes, and each
# start of the Wine server costs minutes more, so `run` keeps one server alive until `stop`.
set -eu

: "${WINEPREFIX:=${XDG_CACHE_HOME:-$HOME/.cache}/evo/wine}"
: "${WINEDEBUG:=-all}"
# The tests run console programs only: no Mono or Gecko download prompts, no
# desktop menu entries (one emulated process less per session).
: "${WINEDLLOVERRIDES:=mscoree=;mshtml=;winemenubuilder.exe=d}"
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

BINFMT=/proc/sys/fs/binfmt_misc
LOADER32=/usr/lib/wine/wine # the i386 loader from wine32

say() { echo "wine.sh: $*" >&2; }

usage() {
    sed -n '4,8p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# Can this machine start the 32-bit Wine loader (natively or through binfmt_misc)?
runs_32bit() {
    "$LOADER32" --version >/dev/null 2>&1
}

apt_install() {
    # Another apt may hold the lock for a while; wait for it rather than fail.
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=600 \
        --no-install-recommends "$@"
}

# The part that needs root: packages and the binfmt_misc entry.
setup_system() {
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
        apt-get update -q -o DPkg::Lock::Timeout=600
    fi
    if ! installed wine || ! installed wine32:i386; then
        apt_install wine wine32:i386
    fi
    runs_32bit && return 0

    say "the kernel cannot execute 32-bit programs; running them through qemu"
    installed qemu-user-static || apt_install qemu-user qemu-user-static
    mountpoint -q "$BINFMT" || mount -t binfmt_misc binfmt_misc "$BINFMT"
    if [ ! -e "$BINFMT/qemu-i386" ]; then
        # i386 ELF executables and shared objects (e_type 2 or 3, e_machine 3). The static
        # qemu, opened at registration (flag F), works in any mount namespace; P keeps argv[0].
        printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:FP' \
            >"$BINFMT/register"
    fi
    grep -qx enabled "$BINFMT/qemu-i386" || echo 1 >"$BINFMT/qemu-i386"
    runs_32bit || { say "the 32-bit Wine loader still does not start"; exit 1; }
}

setup_prefix() {
    if [ -f "$WINEPREFIX/system.reg" ]; then
        say "prefix $WINEPREFIX exists"
        return 0
    fi
    say "creating prefix $WINEPREFIX (minutes under qemu)"
    mkdir -p "$WINEPREFIX"
    wineboot --init </dev/null >/dev/null 2>&1 || true
    wineserver -w
    [ -f "$WINEPREFIX/system.reg" ] || { say "wineboot did not create the prefix"; exit 1; }
}

case ${1:-} in
setup)
    if [ "$(id -u)" -eq 0 ]; then
        setup_system
    elif command -v sudo >/dev/null; then
        sudo "$0" setup-system
    else
        say "setup needs root (or sudo)"
        exit 1
    fi
    if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
        # Through sudo: the prefix belongs to the user who runs the tests.
        exec sudo -u "$SUDO_USER" -H "$0" setup-prefix
    fi
    setup_prefix
    wine --version
    ;;
setup-system) setup_system ;;
setup-prefix) setup_prefix ;;
run)
    shift
    [ $# -ge 1 ] || usage
    if ! command -v wine >/dev/null || ! runs_32bit; then
        say "Wine cannot run 32-bit programs here; run scripts/wine.sh setup"
        exit 125
    fi
    # A persistent server (started once, detached from our output so nobody waits on it)
    # spares later runs the slow start of Wine's own services.
    wineserver -p </dev/null >/dev/null 2>&1 || true
    exec wine "$@"
    ;;
stop) command -v wineserver >/dev/null && wineserver -k || true ;;
*) usage ;;
esac
