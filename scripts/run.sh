#!/bin/sh
# Builds and starts the newest desktop program (evo1, the patcher dialog; the
# sample programs it can open are in build/release/fixtures).
set -e
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release
cmake --build --preset release
exec build/release/evo1/evo1 "$@"
