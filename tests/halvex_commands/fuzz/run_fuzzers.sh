#!/usr/bin/env bash
# The device-answer fuzz target for a few seconds.
# Usage: run_fuzzers.sh SOURCE_DIR WORK_DIR [SECONDS]
set -euo pipefail
src="$1"
exec "$src/tests/support/run_fuzz_target.sh" "$src" "$2" "${3:-5}" 2000 fuzz_answers - \
  "$src/tests/halvex_commands/fuzz/fuzz_answers.cpp" "$src/halvex/commands/list_answers.cpp"
