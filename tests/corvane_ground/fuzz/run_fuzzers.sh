#!/usr/bin/env bash
# The reply-file reader's fuzz target, run by tests/support/run_fuzz_target.sh
# (ci: seeds, regressions and a fixed number of seeded runs; explore: a time
# with a fresh random seed).
# Usage: run_fuzzers.sh ci|explore SOURCE_DIR WORK_DIR AMOUNT
set -euo pipefail
mode="$1"
src="$2"
work="$3"
amount="$4"
exec "$src/tests/support/run_fuzz_target.sh" "$mode" "$src" "$work" "$amount" 8192 \
  fuzz_xml_reader "$src/tests/corvane_ground/fuzz" "$src/tests/corvane_ground/fuzz/fuzz_xml_reader.cpp" \
  "$src"/corvane/xml/xml_reader.cpp "$src"/corvane/xml/xml_element_index.cpp \
  "$src"/corvane/xml/xml_node_scan.cpp "$src"/corvane/xml/xml_text.cpp \
  "$src"/platform/base/text.cpp "$src"/platform/base/safe_files.cpp
