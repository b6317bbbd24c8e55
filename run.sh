#!/usr/bin/env bash
# Installs what is missing, builds the system and runs its most complete
# end-to-end demonstration.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_TESTS=OFF -DCORVANE_BENCH=OFF >/dev/null
cmake --build "$build"
exec ./tools/demo "$build" "$@"
