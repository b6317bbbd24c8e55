#!/usr/bin/env bash
# Builds one libFuzzer target with clang and runs it in one of two modes.
#
#   ci       Replays every input in FUZZ_DIR/seeds and FUZZ_DIR/regressions
#            (inputs that once crashed a target of that folder), then makes
#            AMOUNT runs from an empty corpus with the fixed random seed 1.
#            The same inputs every time: a failure here is a fault of the
#            code under test, and it reproduces.
#   explore  Fuzzes for AMOUNT seconds with a fresh random seed, on a corpus
#            that stays in WORK_DIR between runs. An input that crashes,
#            hangs, leaks or runs out of memory is copied into
#            FUZZ_DIR/regressions/, so that ci replays it from then on
#            (scripts/fuzz-explore runs this for a person; CI never does).
#
# Without clang++ a strict run (CORVANE_STRICT set, as ./test.sh does) fails;
# otherwise the target is skipped with exit code 77 (ctest shows it as
# skipped).
# Usage: run_fuzz_target.sh ci|explore SOURCE_DIR WORK_DIR AMOUNT MAX_LEN NAME FUZZ_DIR SOURCE...
set -euo pipefail
mode="$1"
src="$2"
work="$3"
amount="$4"
max_len="$5"
name="$6"
fuzz_dir="$7"
shift 7
case "$mode" in
  ci | explore) ;;
  *)
    echo "run_fuzz_target.sh: mode is ci or explore, not '$mode'" >&2
    exit 2
    ;;
esac

if ! command -v clang++ >/dev/null; then
  case "${CORVANE_STRICT:-}" in
    "" | 0)
      echo "clang++ not installed: fuzz target $name skipped"
      exit 77
      ;;
  esac
  echo "clang++ not installed: fuzz target $name cannot run (CORVANE_STRICT is set)" >&2
  exit 1
fi

mkdir -p "$work"
binary="$work/$name"
# Undefined behaviour stops the run like a crash, so that it cannot pass.
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$src" "$@" -o "$binary"

# The inputs kept in the tree: seeds, and what once crashed a target.
kept=()
for folder in "$fuzz_dir/seeds" "$fuzz_dir/regressions"; do
  if [ -d "$folder" ]; then
    kept+=("$folder")
  fi
done
log="$work/$name.$mode.log"
: >"$log"

show_failure() {
  tail -60 "$log"
  echo "$name: failed; the log is $log" >&2
}

if [ "$mode" = ci ]; then
  files=()
  if [ ${#kept[@]} -gt 0 ]; then
    mapfile -t files < <(find "${kept[@]}" -type f | sort)
  fi
  if [ ${#files[@]} -gt 0 ]; then
    "$binary" -timeout=10 "${files[@]}" >>"$log" 2>&1 || {
      show_failure
      exit 1
    }
  fi
  # The same runs every time: a fresh corpus (what an earlier run found must
  # not steer this one), no re-reading of it while running (that goes by the
  # clock), and fixed addresses (compared pointers feed the mutations).
  corpus="$work/corpus_$name"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  fixed_addresses=()
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    fixed_addresses=(setarch "$(uname -m)" -R)
  fi
  "${fixed_addresses[@]}" "$binary" -runs="$amount" -seed=1 -reload=0 -max_len="$max_len" \
    -timeout=10 -artifact_prefix="$work/$name-" "$corpus" "${kept[@]}" >>"$log" 2>&1 || {
    show_failure
    exit 1
  }
  echo "$name: ${#files[@]} kept inputs replayed, $amount runs with seed 1, no fault"
  exit 0
fi

corpus="$work/explore_corpus_$name"
findings="$work/findings_$name"
mkdir -p "$corpus"
rm -rf "$findings"
mkdir -p "$findings"
if "$binary" -max_total_time="$amount" -max_len="$max_len" -timeout=10 \
  -artifact_prefix="$findings/" "$corpus" "${kept[@]}" >>"$log" 2>&1; then
  echo "$name: $amount s of fuzzing ($(grep -m1 -o 'Seed: [0-9]*' "$log")), no fault"
  exit 0
fi
show_failure
mkdir -p "$fuzz_dir/regressions"
found=0
for artifact in "$findings"/*; do
  [ -f "$artifact" ] || continue
  kept_as="$fuzz_dir/regressions/$name-$(basename "$artifact")"
  cp "$artifact" "$kept_as"
  echo "$name: kept $kept_as (add it to git with the fix)" >&2
  found=1
done
if [ "$found" = 0 ]; then
  echo "$name: the fuzzer failed without leaving an input" >&2
fi
exit 1
