#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test. Arguments go to ctest
# (for example: ./test.sh -L unit, ./test.sh -R Ini).
#
# This is what CI runs, so nothing may pass by being skipped: CORVANE_STRICT=1
# makes a test that cannot set up what it needs (network namespaces, clang
# for the fuzz targets) fail, and a test that ctest reports as skipped fails
# the run. CORVANE_STRICT=0 ./test.sh lets a person without root see the rest.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup
build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCORVANE_SANITIZE=ON -DCORVANE_WERROR=ON >/dev/null
# The build lists each test program's cases as it links it: the programs run
# then under the same sanitizer options as the tests.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:suppressions=$PWD/tests/asan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export CORVANE_STRICT=${CORVANE_STRICT:-1}
cmake --build "$build"
log="$build/ctest-output.log"
status=0
# Two tests a processor, and twelve at least: the tests that claim no
# processor spend about half their time waiting on peers, servers and
# time-outs (tools/test_load: their processor time, most of it the sanitized
# programs' start, is about half their run time), so two a processor keep
# the processors busy, and on a small machine fewer would leave them idle
# through the waits; none bounds a time a busy machine could exceed.
processors=$(nproc)
jobs=$((processors * 2))
[ "$jobs" -ge 12 ] || jobs=12
# The tests that keep processors busy for most of their run (a desktop of
# their own with the client on it, the client walk, the fuzz targets' clang
# builds, the sanitized players and clients that tools/test_load finds busy)
# each claim slots of the `processors` resource (corvane_test_processors in
# cmake/CorvaneHelpers.cmake): this machine has one a processor, so at any
# time they ask no more than it holds, whatever -j lets the waiting tests do.
# Two at least: the refused-thread sweep's sample claims two (its two
# sessions at once), which a one-processor machine must still run.
slots=$processors
[ "$slots" -ge 2 ] || slots=2
# ctest reads the file from inside the build folder: the path is absolute.
resources="$PWD/$build/resources.json"
printf '{"version": {"major": 1, "minor": 0},\n "local": [{"processors": [{"id": "machine", "slots": %d}]}]}\n' \
  "$slots" >"$resources"
ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$jobs" \
  --resource-spec-file "$resources" "$@" 2>&1 | tee "$log" || status=$?
if [ "$status" -ne 0 ]; then
  exit "$status"
fi
case "$CORVANE_STRICT" in
  "" | 0) ;;
  *)
    if grep -E '\*\*\*(Skipped|Not Run)' "$log"; then
      echo "test.sh: the tests above did not run; a strict run counts that as a failure" >&2
      exit 1
    fi
    ;;
esac
