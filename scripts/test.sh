#!/bin/sh
# Builds the release (g++) and sanitizer (clang, ASan+UBSan, fuzzers) trees
# and runs every test in both; tests labelled "wine" are left out.
set -e
cd "$(dirname "$0")/.."
scripts/deps.sh
for preset in release asan; do
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done
