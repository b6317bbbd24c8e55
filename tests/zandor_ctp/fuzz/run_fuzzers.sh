#!/usr/bin/env bash
# The CTP parsers' fuzz targets, each run by tests/support/run_fuzz_target.sh
# (ci: seeds, regressions and a fixed number of seeded runs; explore: a time
# with a fresh random seed).
# Usage: run_fuzzers.sh ci|explore SOURCE_DIR WORK_DIR AMOUNT [TARGET]
# One TARGET runs that target alone (CI runs each as its own test, side by
# side); without it every target runs in turn.
set -euo pipefail
mode="$1"
src="$2"
work="$3"
amount="$4"
targets=(fuzz_text fuzz_reply_reader fuzz_notify)
if [ $# -ge 5 ]; then
  case " ${targets[*]} " in
    *" $5 "*) targets=("$5") ;;
    *)
      echo "run_fuzzers.sh: no fuzz target '$5' (${targets[*]})" >&2
      exit 2
      ;;
  esac
fi
common=(
  "$src"/common/devtext/*.cpp
  "$src"/zandor/ctp/ctp_reply_reader.cpp
  "$src"/zandor/ctp/ctp_notify.cpp
)
status=0
for target in "${targets[@]}"; do
  "$src/tests/support/run_fuzz_target.sh" "$mode" "$src" "$work" "$amount" 6000 "$target" \
    "$src/tests/zandor_ctp/fuzz" "$src/tests/zandor_ctp/fuzz/$target.cpp" "${common[@]}" ||
    status=$?
done
exit "$status"
