#!/bin/sh
# Builds and starts evo2, the full-window editor, on default.exe (the sample
# console program beside it); a file named on the command line is opened instead.
set -e
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release
cmake --build --preset release
exec build/release/evo2/evo2 "$@"
