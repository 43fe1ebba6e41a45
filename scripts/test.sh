#!/bin/sh
# Checks the formatting of the C++ sources, builds the release (g++) and
# sanitizer (clang, ASan+UBSan, fuzzers) trees and runs every test in both;
# tests labelled "wine" are left out (scripts/wine.sh sets Wine up for them).
set -e
cd "$(dirname "$0")/.."
scripts/deps.sh

# Formatting as .clang-format wants it; reported after the tests so a
# formatting slip does not hide their results.
unformatted=$(git ls-files -z -- '*.cpp' '*.h' |
    xargs -0 -n 1 sh -c 'clang-format --dry-run -Werror "$1" 2>/dev/null || echo "$1"' sh)

for preset in release asan; do
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done

if [ -n "$unformatted" ]; then
    echo "Not formatted (clang-format -i FILE):" >&2
    echo "$unformatted" | sed 's/^/  /' >&2
    exit 1
fi
