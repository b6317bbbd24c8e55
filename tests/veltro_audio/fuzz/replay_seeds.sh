#!/usr/bin/env bash
# Builds the audio-frame fuzz target with clang and runs it once over each
# seed (no random inputs). Without clang++ it says so and passes.
# Usage: replay_seeds.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src="$1"
work="$2"
if ! command -v clang++ >/dev/null; then
  echo "clang++ not installed: fuzz_audio_frames skipped"
  exit 0
fi
mkdir -p "$work"
here="$src/tests/veltro_audio/fuzz"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I"$src" \
  "$here/fuzz_audio_frames.cpp" "$src/veltro/media/audio/audio_codec.cpp" \
  "$src"/platform/media/voice/*.cpp -lfaad -o "$work/fuzz_audio_frames"
"$work/fuzz_audio_frames" -runs=0 "$here/seeds"/* > "$work/fuzz_audio_frames.log" 2>&1 || {
  tail -40 "$work/fuzz_audio_frames.log"
  exit 1
}
echo "fuzz_audio_frames: every seed ran"
