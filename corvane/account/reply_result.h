// The outcome of an account or push reply file, read the way every caller
// reads it: load, the root element, into it, then its child.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::account {

// The text of the root's child `element` ("Result"; "ErrorCode" for
// AddSService); nothing when the file is missing, does not parse (an error
// page, a cut reply), is no reply of the server (another document:
// reply_answer.h) or has no such child.
std::optional<std::string> ReadReplyResult(const std::filesystem::path& file,
                                           std::string_view element = "Result");

// The root's child `Result` as a decimal number; nothing as above, and
// nothing when its text (blanks around it aside) is not a decimal number:
// none of these is an acceptance.
std::optional<int32_t> ReadReplyResultNumber(const std::filesystem::path& file);

// Attribute `attribute` of the root's first child `element` (the activation's
// Remote Result); nothing as above, or when the child is missing.
std::optional<std::string> ReadReplyChildAttribute(const std::filesystem::path& file,
                                                   std::string_view element,
                                                   std::string_view attribute);

}  // namespace corvane::account
