#!/usr/bin/env bash
# The MP4 reader under libFuzzer for a while, by hand (CI replays the seeds
# deterministically in veltro_mp4_fuzz_replay_tests).
# Usage: run_fuzzer.sh SOURCE_DIR WORK_DIR [SECONDS]
set -euo pipefail
src="$1"
work="$2"
seconds="${3:-60}"
"$src/tests/support/run_fuzz_target.sh" "$src" "$work" "$seconds" 65536 fuzz_mp4_reader \
  "$src/tests/veltro_mp4/fuzz/seeds" "$src/tests/veltro_mp4/fuzz/fuzz_reader.cpp" \
  "$src"/veltro/media/mp4/*.cpp
