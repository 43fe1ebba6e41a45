#!/bin/sh
# Builds and starts the newest program on the bundled sample.
set -e
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset release
cmake --build --preset release
fixtures=build/release/fixtures
exec build/release/cli/evo dis "$fixtures/console.exe.text.bin" --base "$(cat "$fixtures/console.exe.text.addr")"
