#!/usr/bin/env bash
# The settings pages' fuzz target, run by tests/support/run_fuzz_target.sh
# (ci: seeds, regressions and a fixed number of seeded runs; explore: a time
# with a fresh random seed).
# Usage: run_fuzzers.sh ci|explore SOURCE_DIR WORK_DIR AMOUNT
set -euo pipefail
src="$2"
exec "$src/tests/support/run_fuzz_target.sh" "$1" "$src" "$3" "$4" 1400 fuzz_device_lists \
  "$src/tests/corvane_devsettings_pages/fuzz" \
  "$src/tests/corvane_devsettings_pages/fuzz/fuzz_device_lists.cpp" \
  "$src/corvane/devsettings/record_plan.cpp" "$src/corvane/devsettings/plan_rows.cpp" \
  "$src/corvane/devsettings/wireless_nic.cpp" "$src/common/devtext/ctp_scan.cpp"
