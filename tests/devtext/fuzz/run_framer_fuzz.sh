#!/usr/bin/env bash
# Builds the reply framer's libFuzzer target and runs it reproducibly: every
# seed and every regression input (inputs that once broke it), then a fixed
# number of runs from a fixed random seed. Under CI a missing clang++ fails.
# Usage: run_framer_fuzz.sh SOURCE_DIR WORK_DIR [RUNS]
set -euo pipefail
src="$1"
work="$2"
runs="${3:-20000}"
here="$src/tests/devtext/fuzz"
if ! command -v clang++ >/dev/null; then
  echo "clang++ not installed: fuzz_reply_framer not run"
  [ -n "${CI:-}" ] && exit 1
  exit 0
fi
mkdir -p "$work"
corpus="$work/corpus_fuzz_reply_framer"
rm -rf "$corpus"
mkdir -p "$corpus"
cp "$here"/seeds/* "$here"/regressions/* "$corpus/"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I"$src" \
  "$here/fuzz_reply_framer.cpp" "$src"/common/devtext/reply_framer.cpp \
  "$src"/common/devtext/ctp_reply.cpp -o "$work/fuzz_reply_framer"
# The regression inputs on their own first: a failure names the input.
"$work/fuzz_reply_framer" "$here"/regressions/* > "$work/fuzz_reply_framer.replay.log" 2>&1 || {
  tail -40 "$work/fuzz_reply_framer.replay.log"
  exit 1
}
"$work/fuzz_reply_framer" -runs="$runs" -seed=1 -max_len=2048 -timeout=10 \
  -artifact_prefix="$work/" "$corpus" > "$work/fuzz_reply_framer.log" 2>&1 || {
  tail -40 "$work/fuzz_reply_framer.log"
  exit 1
}
echo "fuzz_reply_framer: seeds, regressions and $runs runs, no crash"
