#!/bin/sh
# Host instructions per decoded command for each decoder, under callgrind.
# Runs every decoder for 1 and for 1+N passes over the sample code; the
# difference leaves out start-up and loading.
#   bench/callgrind.sh [BENCH_BINARY] [N]
set -e
bench=${1:-build/release/bench/decoder_bench}
extra=${2:-5}
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
[ -x "$bench" ] || { echo "no benchmark binary at $bench" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

instructions() {  # NAME PASSES -> total Ir of one run
    valgrind --tool=callgrind --callgrind-out-file="$tmp/out" "$bench" --passes "$1" "$2" \
        >"$tmp/count" 2>"$tmp/log"
    sed -n 's/^summary: *\([0-9]*\).*/\1/p;s/^totals: *\([0-9]*\).*/\1/p' "$tmp/out" | head -n 1
}

printf '%-22s %14s %18s\n' decoder commands "host instr/command"
for name in $("$bench" --list); do
    one=$(instructions "$name" 1)
    commands=$(cat "$tmp/count")
    more=$(instructions "$name" $((extra + 1)))
    awk -v n="$name" -v c="$commands" -v a="$one" -v b="$more" -v k="$extra" \
        'BEGIN { printf "%-22s %14d %18.0f\n", n, c, (b - a) / (k * c) }'
done
