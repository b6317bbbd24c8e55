// The host's value syntax: how arguments are read from a command line and
// how results and event arguments are printed.
//
//   5  -7  0x1F    a number: I4 when it fits, else UI4 (up to 0xFFFFFFFF)
//   "te\"xt\\"     a text; only \" and \\ are escapes
//   x:0011AA       a byte block, two hex digits a byte (x: is empty)
//
// Printed values use the same forms; BOOL prints as 1 or 0 and an empty
// value as `empty`. A control character in a printed text is written \xHH
// so that one value stays on one line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/automation.h"

namespace ctlsh {

// Splits a line into words; a quoted text is one word (quotes kept, escapes
// not yet read). Nullopt when a quote is not closed.
std::optional<std::vector<std::string>> split_words(std::string_view line);

// One argument word as a value; nullopt when it is none of the forms above.
std::optional<platform::automation::Variant> parse_value(std::string_view word);

std::string format_value(const platform::automation::Variant& value);

}  // namespace ctlsh
