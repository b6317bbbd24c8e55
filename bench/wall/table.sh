#!/bin/bash
# The video wall's table: every row of 1, 4, 9, 16, 36 panes of D1, 720p and
# 1080p from one wall_bench run, then the full-screen 1080p row again
# REPEATS times (its ratio and memory given as medians with their range).
#
# Usage: bench/wall/table.sh [WALL_BENCH] [SECONDS] [REPEATS]
#   WALL_BENCH  the program, from a build without sanitizers
#               (default build/release/bin/wall_bench)
#   SECONDS     measured seconds a row (default 8)
#   REPEATS     runs of the full-screen 1080p row (default 5)
set -euo pipefail

bench=${1:-build/release/bin/wall_bench}
seconds=${2:-8}
repeats=${3:-5}
if [[ ! -x $bench ]]; then
    echo "no wall_bench at $bench (build the wall_bench target without sanitizers)" >&2
    exit 1
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
"$bench" --seconds "$seconds" > "$out" 2> >(grep -v XDG_RUNTIME_DIR >&2)
grep -E '^(1080p to|[0-9]+ cores)' "$out" | cut -c1-120

# wall_bench's columns: 1 size, 2 N, 3 pane, 5 drops%, 8 present p99,
# 10 ours ms, 12 conv ms, 14 ratio against decode + conversion, 16 MiB a
# stream.
echo
echo "| size | panes | pane | ours ms | decode+conv ms | ratio | drops % | present p99 ms | MiB/stream |"
echo "|---|---|---|---|---|---|---|---|---|"
awk '$1 ~ /^(d1|720p|1080p)$/ && $2 ~ /^[0-9]+$/ {
    printf "| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", $1, $2, $3, $10, $12, $14, $5, $8, $16
}' "$out"

echo
echo "full-screen 1080p, $repeats runs:"
ratios=()
mibs=()
for ((i = 0; i < repeats; i++)); do
    row=$("$bench" --seconds "$seconds" --counts 1 --sizes 1080p 2> >(grep -v XDG_RUNTIME_DIR >&2) | awk '$1 == "1080p" && $2 == "1"')
    ratios+=("$(awk '{print $14}' <<< "$row")")
    mibs+=("$(awk '{print $16}' <<< "$row")")
    echo "  run $((i + 1)): ratio $(awk '{print $14}' <<< "$row"), MiB/stream $(awk '{print $16}' <<< "$row"), drops $(awk '{print $5}' <<< "$row") %, load $(cut -d' ' -f1 /proc/loadavg)"
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f (%.2f-%.2f)", m, v[1], v[NR]}'; }
echo "ratio against decode + conversion: median $(median "${ratios[@]}")"
echo "memory a stream, MiB (window counted apart): median $(median "${mibs[@]}")"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
