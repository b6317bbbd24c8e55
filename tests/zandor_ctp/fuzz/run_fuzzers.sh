#!/usr/bin/env bash
# Builds the CTP parser fuzz targets with clang's libFuzzer and runs each for a
# few seconds (bounded). Usage: run_fuzzers.sh SOURCE_DIR WORK_DIR [SECONDS]
set -euo pipefail
src="$1"
work="$2"
seconds="${3:-5}"
if ! command -v clang++ >/dev/null; then
  echo "clang++ not installed: fuzzing skipped"
  exit 0
fi
mkdir -p "$work"
common=(
  "$src"/zandor/ctp/text/*.cpp
  "$src"/zandor/ctp/ctp_reply_reader.cpp
  "$src"/zandor/ctp/ctp_notify.cpp
)
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I"$src")
for target in fuzz_text fuzz_reply_reader fuzz_notify; do
  clang++ "${flags[@]}" "$src/tests/zandor_ctp/fuzz/$target.cpp" "${common[@]}" \
      -o "$work/$target"
  mkdir -p "$work/corpus_$target"
  cp "$src"/tests/zandor_ctp/fuzz/seeds/* "$work/corpus_$target/" 2>/dev/null || true
  "$work/$target" -max_total_time="$seconds" -max_len=6000 -timeout=10 -artifact_prefix="$work/" \
      "$work/corpus_$target" > "$work/$target.log" 2>&1 || {
    tail -40 "$work/$target.log"
    exit 1
  }
  echo "$target: $(grep -c . "$work/$target.log") log lines, no crash"
done
