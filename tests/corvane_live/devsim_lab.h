// What the namespace tests share: where the built programs are, and a wait
// for a program's log to say it is ready.
#pragma once

#include <cstdlib>
#include <string>

#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace live_test {

inline std::string bin(const std::string& name) {
    const char* dir = std::getenv("CORVANE_BIN_DIR");
    return std::string(dir ? dir : ".") + "/" + name;
}

inline std::string log_text(const std::string& path) {
    return std::filesystem::exists(path) ? test_support::read_text(path) : std::string();
}

inline bool wait_for_log(const std::string& path, const std::string& text) {
    return test_support::wait_until([&] { return log_text(path).find(text) != std::string::npos; },
                                    15000);
}

}  // namespace live_test
