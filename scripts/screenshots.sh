#!/bin/bash
# Screenshots of evo2 on the sample program (a marked block, a pinned syntax
# error, the Edit menu open, the editor's right-button menu, the paste dialog,
# the test-run, shell-registration and string-list dialogs, the find and
# bookmark dialogs, the bookmarks menu, the PE tools' dialogs) at 1x and 2x,
# taken under Xvfb with ImageMagick's import.
#   scripts/screenshots.sh [OUT_DIR]      (default: build/screenshots)
# Needs: xvfb, imagemagick (apt-get install -y xvfb imagemagick).
set -e
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshots}")
tree=build/release

if [ "$EVO_SHOTS_INNER" != 1 ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release --target evo2_screens
    mkdir -p "$out"
    EVO_SHOTS_INNER=1 xvfb-run -a -s "-screen 0 1400x1000x24" "$0" "$out" 1
    EVO_SHOTS_INNER=1 xvfb-run -a -s "-screen 0 2800x2000x24" "$0" "$out" 2
    ls "$out"
    exit 0
fi

scale=$2
export QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale
coproc SHOTS { "$tree/evo2/tests/evo2_screens" "$tree/evo2"; }
pid=$SHOTS_PID
while read -r word name <&"${SHOTS[0]}"; do
    [ "$word" = ready ] || continue
    import -window root "$out/evo2-$name-${scale}x.png"
    echo >&"${SHOTS[1]}"
done
wait "$pid"
