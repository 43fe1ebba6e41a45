#!/bin/sh
# Builds evo2, the full-window editor, alone (no tests, benchmarks or
# fuzzers: the "run" preset, in build/run/) and starts it on default.exe, the
# sample console program beside it, or on the FILE given. FILE may be
# relative to the folder the script is started from.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" run
(cd "$root" && cmake --preset run >/dev/null && cmake --build --preset run)
exec "$root/build/run/evo2/evo2" "$@"
