#!/usr/bin/env bash
# The device-answer fuzz target, run by tests/support/run_fuzz_target.sh
# (ci: seeds, regressions and a fixed number of seeded runs; explore: a time
# with a fresh random seed).
# Usage: run_fuzzers.sh ci|explore SOURCE_DIR WORK_DIR AMOUNT
set -euo pipefail
src="$2"
exec "$src/tests/support/run_fuzz_target.sh" "$1" "$src" "$3" "$4" 2000 fuzz_answers \
  "$src/tests/halvex_commands/fuzz" \
  "$src/tests/halvex_commands/fuzz/fuzz_answers.cpp" "$src/common/p2precords/list_answers.cpp"
