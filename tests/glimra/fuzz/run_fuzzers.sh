#!/usr/bin/env bash
# The skin reader's fuzz target, briefly (skipped without clang).
# Usage: run_fuzzers.sh SOURCE_DIR WORK_DIR [SECONDS]
set -euo pipefail
src="$1"
work="$2"
seconds="${3:-5}"
if ! command -v pkg-config >/dev/null || ! pkg-config --exists Qt6Widgets; then
  echo "Qt6Widgets not found by pkg-config: fuzz_skin_reader skipped"
  exit 0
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
"$src/tests/support/run_fuzz_target.sh" "$src" "$work" "$seconds" 16384 fuzz_skin_reader \
  "$src/tests/glimra/fuzz/seeds" "$src/tests/glimra/fuzz/fuzz_skin_reader.cpp" "${sources[@]}" \
  -fPIC "${qt[@]}" -lz
