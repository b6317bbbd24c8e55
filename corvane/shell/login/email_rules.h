// The checks the login dialog's register and find-password panels make on
// what a person typed.
#pragma once

#include <string_view>

namespace corvane::shell {

// An e-mail address the account server takes: at least 5 characters; the
// first an ASCII letter or digit; the others letters, digits, '_', '-', '.'
// or '@'; exactly one '@'; not ending with '.'; one to three '.' after the
// '@'; neither "@." nor ".@".
bool IsValidEmail(std::string_view text);

// True when every character is a decimal digit (also for an empty text).
bool IsAllDigits(std::string_view text);

}  // namespace corvane::shell
