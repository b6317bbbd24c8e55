// A program a test runs to its end in a process of its own, where the fault
// looked for is a hang or a crash that the test could not survive in its own
// process: killed at a deadline far beyond the run it is given.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace test_support {

struct ProbeRun {
    std::vector<std::string> argv;  // argv[0]: the program's path
    std::vector<std::string> env;   // "NAME=value", each in place of an inherited one
    // Refused every thread and process it would start, from its first
    // instruction (a pids group of its own, see thread_refusal.h).
    bool refuse_threads = false;
    std::chrono::seconds deadline{60};
};

struct ProbeEnd {
    bool ended = false;  // false: killed at the deadline
    int status = -1;     // exit status; -1 when a signal ended it
    int signal = 0;      // the signal that ended it, if one did
    std::string output;  // standard output and error
    std::string error;   // why it could not run
};

ProbeEnd run_probe(const ProbeRun& run);

}  // namespace test_support
