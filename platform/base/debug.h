// Diagnostic lines for developers.
//
// A line goes to stderr only when the environment variable CORVANE_DEBUG is
// set (to anything but "0"). Callers never pass a password, key or token:
// use `mask_secret` for values that might carry one.
#pragma once

#include <string>
#include <string_view>

namespace platform {

bool debug_enabled();

// printf-style; one line, a newline is added.
void debug_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "ab***" style masking for anything that must be shown but is secret.
std::string mask_secret(std::string_view secret);

}  // namespace platform
