#!/bin/sh
# Runs a test case at nice 5, as the cases that claim no processor run,
# unless ctest gave it slots of the `processors` resource: ctest sets
# CTEST_RESOURCE_GROUP_COUNT above 0 only then (0 for a case that claims
# nothing, unset without a resource spec). The priority of the cases of one
# program then follows each case's own claim (BUSY_CASES of corvane_add_gtest).
if [ "${CTEST_RESOURCE_GROUP_COUNT:-0}" -gt 0 ]; then
  exec "$@"
fi
exec /usr/bin/nice -n 5 "$@"
