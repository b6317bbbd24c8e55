// Tests that build network namespaces (`netlab::Lab`) start with
// `REQUIRE_NETWORK_LAB();`: without root or a working `ip netns` the test
// fails in a strict run (`./test.sh`, CI) and is skipped with the reason
// otherwise. The test program links `netlab`.
#pragma once

#include <string>

#include "tests/support/strict.h"
#include "tools/netlab/lab.h"

#define REQUIRE_NETWORK_LAB()                                              \
    do {                                                                   \
        std::string network_lab_why;                                       \
        TEST_SUPPORT_REQUIRE(::netlab::Lab::available(&network_lab_why),   \
                             "no network namespaces: " + network_lab_why); \
    } while (false)
