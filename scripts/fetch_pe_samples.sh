#!/bin/sh
# Fetches the real PE files the round-trip tests read that no package on this
# machine installs: an i386 EFI application (systemd-bootia32.efi from
# systemd-boot-efi:i386, about 110 KB to download).
#
# usage: scripts/fetch_pe_samples.sh DIR
#
# Idempotent: does nothing when DIR already holds the files. Exits 1 with the
# reason on standard error when the package cannot be downloaded (no network,
# no apt lists, or the i386 architecture unknown to apt).
set -eu
[ $# -eq 1 ] || { sed -n '6p' "$0" | sed 's/^# //' >&2; exit 2; }
dir=$1
want="systemd-bootia32.efi"
mkdir -p "$dir"
# One fetch at a time when several tests start together.
exec 9>"$dir/.lock"
flock 9
[ -s "$dir/$want" ] && exit 0

work=$(mktemp -d "$dir/.fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
if ! (cd "$work" && apt-get download -q systemd-boot-efi:i386) >"$work/log" 2>&1; then
    echo "fetch_pe_samples: cannot download systemd-boot-efi:i386 (no network, no apt lists" \
         "or i386 not an apt architecture: see scripts/wine.sh setup):" >&2
    grep -E '^(E|W):' "$work/log" >&2 || cat "$work/log" >&2
    exit 1
fi
dpkg-deb -x "$work"/systemd-boot-efi_*.deb "$work/tree"
found=$(find "$work/tree" -name "$want" | head -n 1)
[ -n "$found" ] || { echo "fetch_pe_samples: $want is not in the package" >&2; exit 1; }
cp "$found" "$work/$want.part"
mv "$work/$want.part" "$dir/$want"
