#!/usr/bin/env bash
# The skin reader's fuzz target, run by tests/support/run_fuzz_target.sh
# (ci: seeds, regressions and a fixed number of seeded runs; explore: a time
# with a fresh random seed).
# Usage: run_fuzzers.sh ci|explore SOURCE_DIR WORK_DIR AMOUNT
set -euo pipefail
src="$2"
if ! command -v pkg-config >/dev/null || ! pkg-config --exists Qt6Widgets; then
  echo "Qt6Widgets not found by pkg-config: fuzz_skin_reader skipped"
  exit 77
fi
sources=(
  "$src"/glimra/byte_reader.cpp
  "$src"/glimra/dib_image.cpp
  "$src"/glimra/face_text.cpp
  "$src"/glimra/gzip_member.cpp
  "$src"/glimra/report_sink.cpp
  "$src"/glimra/skin_bitmap.cpp
  "$src"/glimra/skin_element.cpp
  "$src"/glimra/skin_store.cpp
)
# shellcheck disable=SC2207
qt=($(pkg-config --cflags --libs Qt6Widgets))
exec "$src/tests/support/run_fuzz_target.sh" "$1" "$src" "$3" "$4" 16384 fuzz_skin_reader \
  "$src/tests/glimra/fuzz" "$src/tests/glimra/fuzz/fuzz_skin_reader.cpp" "${sources[@]}" \
  -fPIC "${qt[@]}" -lz
