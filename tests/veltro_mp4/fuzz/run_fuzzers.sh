#!/usr/bin/env bash
# The MP4 reader's fuzz target, run by tests/support/run_fuzz_target.sh
# (ci: seeds, regressions and a fixed number of seeded runs; explore: a time
# with a fresh random seed).
# Usage: run_fuzzers.sh ci|explore SOURCE_DIR WORK_DIR AMOUNT
set -euo pipefail
mode="$1"
src="$2"
work="$3"
amount="$4"
exec "$src/tests/support/run_fuzz_target.sh" "$mode" "$src" "$work" "$amount" 65536 \
  fuzz_mp4_reader "$src/tests/veltro_mp4/fuzz" "$src/tests/veltro_mp4/fuzz/fuzz_reader.cpp" \
  "$src"/veltro/media/mp4/*.cpp "$src"/common/decoder/sps_parser.cpp
