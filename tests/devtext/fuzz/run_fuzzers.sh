#!/usr/bin/env bash
# The reply framer's fuzz target, run by tests/support/run_fuzz_target.sh
# (ci: seeds, regressions and a fixed number of seeded runs; explore: a time
# with a fresh random seed).
# Usage: run_fuzzers.sh ci|explore SOURCE_DIR WORK_DIR AMOUNT
set -euo pipefail
mode="$1"
src="$2"
work="$3"
amount="$4"
exec "$src/tests/support/run_fuzz_target.sh" "$mode" "$src" "$work" "$amount" 2048 \
  fuzz_reply_framer "$src/tests/devtext/fuzz" "$src/tests/devtext/fuzz/fuzz_reply_framer.cpp" \
  "$src"/common/devtext/reply_framer.cpp "$src"/common/devtext/ctp_reply.cpp
