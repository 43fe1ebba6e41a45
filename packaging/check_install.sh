#!/bin/sh
# Installs the build tree BUILD into a scratch prefix and checks it as a
# desktop and a user see it: every program answers --version and --help
# without a display, from any folder; the menu entries and AppStream data
# pass their validators; icons, man pages and the completion are in place.
#   packaging/check_install.sh BUILD
set -eu
build=$(cd "$1" && pwd)
for tool in desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/deps.sh)"; exit 77; }
done
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
cmake --install "$build" --prefix "$dest/usr" >/dev/null
cd /
fail() { echo "FAIL: $*" >&2; exit 1; }
for program in evo evo1 evo2; do
    env -u DISPLAY -u WAYLAND_DISPLAY "$dest/usr/bin/$program" --version | grep -q "^$program [0-9]" ||
        fail "$program --version"
    env -u DISPLAY -u WAYLAND_DISPLAY "$dest/usr/bin/$program" --help | grep -q "^usage" ||
        fail "$program --help"
    page="$dest/usr/share/man/man1/$program.1"
    [ -s "$page" ] || fail "no man page for $program"
    grep -q "^usage" "$page" || fail "the man page of $program lacks its help text"
done
entries="$dest/usr/share/applications"
[ "$(ls "$entries" | wc -l)" -eq 2 ] || fail "two menu entries expected in $entries"
desktop-file-validate "$entries"/*.desktop || fail "desktop-file-validate"
for entry in "$entries"/*.desktop; do
    program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -x "$dest/usr/bin/$program" ] || fail "$entry starts $program, which is not installed"
    for size in scalable/apps/$icon.svg 48x48/apps/$icon.png 256x256/apps/$icon.png; do
        [ -s "$dest/usr/share/icons/hicolor/$size" ] || fail "no icon $size"
    done
done
appstreamcli validate --no-net "$dest"/usr/share/metainfo/*.metainfo.xml >/dev/null ||
    fail "appstreamcli validate"
completions=$(PATH="$dest/usr/bin:$PATH" bash -c '. "$1"; COMP_WORDS=(evo ""); COMP_CWORD=1; _evo
    echo "${COMPREPLY[*]}"; COMP_WORDS=(evo list --r); COMP_CWORD=2; _evo; echo "${COMPREPLY[*]}"' \
    sh "$dest/usr/share/bash-completion/completions/evo")
[ "$completions" = "dis asm info save patch list find new copy paste sniff section caves help --help --version
--rva --rows" ] || fail "completion offers: $completions"
echo "install checked in $dest"
