#!/usr/bin/env bash
# Builds one libFuzzer target with clang and runs it for a few seconds
# (bounded) on a corpus of its own, seeded from SEEDS (a folder, or "-" for
# none). Without clang++ it says so and passes.
# Usage: run_fuzz_target.sh SOURCE_DIR WORK_DIR SECONDS MAX_LEN NAME SEEDS SOURCE...
set -euo pipefail
src="$1"
work="$2"
seconds="$3"
max_len="$4"
name="$5"
seeds="$6"
shift 6
if ! command -v clang++ >/dev/null; then
  echo "clang++ not installed: $name skipped"
  exit 0
fi
corpus="$work/corpus_$name"
mkdir -p "$corpus"
if [ "$seeds" != "-" ]; then
  cp "$seeds"/* "$corpus/" 2>/dev/null || true
fi
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I"$src" "$@" -o "$work/$name"
"$work/$name" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
  -artifact_prefix="$work/" "$corpus" > "$work/$name.log" 2>&1 || {
  tail -40 "$work/$name.log"
  exit 1
}
echo "$name: $(grep -c . "$work/$name.log") log lines, no crash"
