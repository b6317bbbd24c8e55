#!/usr/bin/env bash
# The settings bridge's fuzz target, run by tests/support/run_fuzz_target.sh
# (ci: seeds, regressions and a fixed number of seeded runs; explore: a time
# with a fresh random seed).
# Usage: run_fuzzers.sh ci|explore SOURCE_DIR WORK_DIR AMOUNT
#
# One run of this target reads an exchange file the way the three detection
# setters do (up to about three thousand key look-ups, each a pass over the
# file), so ci makes a tenth of the runs it is given, which keeps its time
# near that of the other targets; explore takes AMOUNT seconds as it is.
set -euo pipefail
src="$2"
amount="$4"
if [ "$1" = ci ]; then
  amount=$((amount / 10 > 0 ? amount / 10 : 1))
fi
exec "$src/tests/support/run_fuzz_target.sh" "$1" "$src" "$3" "$amount" 1400 fuzz_exchange \
  "$src/tests/veltro_settings/fuzz" \
  "$src/tests/veltro_settings/fuzz/fuzz_exchange.cpp" \
  "$src/veltro/settings/exchange_files.cpp" "$src/veltro/settings/settings_records.cpp" \
  "$src/veltro/settings/settings_text.cpp" "$src/common/p2precords/list_answers.cpp" \
  "$src/platform/base/ini_document.cpp"
