#!/usr/bin/env bash
# Builds the access-point list fuzz target with clang and runs it once over
# each seed (no random inputs). Without clang++ it says so and passes.
# Usage: replay_seeds.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src="$1"
work="$2"
if ! command -v clang++ >/dev/null; then
  echo "clang++ not installed: fuzz_ap_list skipped"
  exit 0
fi
mkdir -p "$work"
here="$src/tests/veltro_wifi/fuzz"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I"$src" \
  "$here/fuzz_ap_list.cpp" "$src/veltro/ui/wifi/wifi_records.cpp" -o "$work/fuzz_ap_list"
"$work/fuzz_ap_list" -runs=0 "$here/seeds"/* > "$work/fuzz_ap_list.log" 2>&1 || {
  tail -40 "$work/fuzz_ap_list.log"
  exit 1
}
echo "fuzz_ap_list: every seed ran"
