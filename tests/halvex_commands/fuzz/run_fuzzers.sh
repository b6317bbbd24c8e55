#!/usr/bin/env bash
# Builds the device-answer fuzz target with clang's libFuzzer and runs it for
# a few seconds (bounded). Usage: run_fuzzers.sh SOURCE_DIR WORK_DIR [SECONDS]
set -euo pipefail
src="$1"
work="$2"
seconds="${3:-5}"
if ! command -v clang++ >/dev/null; then
  echo "clang++ not installed: fuzzing skipped"
  exit 0
fi
mkdir -p "$work/corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I"$src" \
  "$src/tests/halvex_commands/fuzz/fuzz_answers.cpp" "$src/halvex/commands/list_answers.cpp" \
  -o "$work/fuzz_answers"
"$work/fuzz_answers" -max_total_time="$seconds" -max_len=2000 -timeout=10 \
  -artifact_prefix="$work/" "$work/corpus" > "$work/fuzz_answers.log" 2>&1 || {
  tail -40 "$work/fuzz_answers.log"
  exit 1
}
echo "fuzz_answers: $(grep -c . "$work/fuzz_answers.log") log lines, no crash"
