// The `Result` of an account server's reply file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace corvane::devices {

// The number in the root's child `Result`; nothing when the file is missing,
// does not parse, has no `Result` or its text is not a decimal number (none
// of which is an acceptance).
std::optional<int32_t> ReadReplyResult(const std::filesystem::path& file);

}  // namespace corvane::devices
