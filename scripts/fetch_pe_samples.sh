#!/bin/sh
# Fetches a real PE file the round-trip tests read that no package on this
# machine installs, from the Debian package that ships it:
#   systemd-bootia32.efi  i386 EFI program with a COFF symbol table behind
#                         its sections (systemd-boot-efi:i386, 110 KB; apt
#                         must know the i386 architecture: scripts/wine.sh setup)
#   gcdia32.efi           i386 EFI program of 3.4 MB (grub-efi-ia32-bin, 1.4 MB)
#
# usage: scripts/fetch_pe_samples.sh DIR NAME
#
# Idempotent: does nothing when DIR already holds NAME. Exits 1 with the
# reason on standard error when the package cannot be downloaded (no network,
# no apt lists, or an architecture apt does not know).
set -eu
[ $# -eq 2 ] || { sed -n '10p' "$0" | sed 's/^# //' >&2; exit 2; }
dir=$1 name=$2
case $name in
systemd-bootia32.efi) package=systemd-boot-efi:i386 ;;
gcdia32.efi) package=grub-efi-ia32-bin ;;
*) echo "fetch_pe_samples: no package known for $name" >&2; exit 2 ;;
esac
mkdir -p "$dir"
# One fetch at a time when several tests start together.
exec 9>"$dir/.lock"
flock 9
[ -s "$dir/$name" ] && exit 0

work=$(mktemp -d "$dir/.fetch.XXXXXX")
trap 'rm -rf "$work"' EXIT
if ! (cd "$work" && apt-get download -q "$package") >"$work/log" 2>&1; then
    echo "fetch_pe_samples: cannot download $package (no network, no apt lists, or an" \
         "architecture apt does not know):" >&2
    grep -E '^(E|W):' "$work/log" >&2 || cat "$work/log" >&2
    exit 1
fi
dpkg-deb -x "$work"/*.deb "$work/tree"
found=$(find "$work/tree" -name "$name" | head -n 1)
[ -n "$found" ] || { echo "fetch_pe_samples: $name is not in $package" >&2; exit 1; }
cp "$found" "$work/$name.part"
mv "$work/$name.part" "$dir/$name"
