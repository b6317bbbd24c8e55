#!/usr/bin/env bash
# The CTP parser fuzz targets for a few seconds each.
# Usage: run_fuzzers.sh SOURCE_DIR WORK_DIR [SECONDS]
set -euo pipefail
src="$1"
work="$2"
seconds="${3:-5}"
common=(
  "$src"/common/devtext/*.cpp
  "$src"/zandor/ctp/ctp_reply_reader.cpp
  "$src"/zandor/ctp/ctp_notify.cpp
)
for target in fuzz_text fuzz_reply_reader fuzz_notify; do
  "$src/tests/support/run_fuzz_target.sh" "$src" "$work" "$seconds" 6000 "$target" \
    "$src/tests/zandor_ctp/fuzz/seeds" "$src/tests/zandor_ctp/fuzz/$target.cpp" "${common[@]}"
done
