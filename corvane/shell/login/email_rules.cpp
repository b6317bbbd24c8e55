/*
 * Judges typed text by comparing single characters with ASCII ranges, so the locale plays no part
 * and no state is kept between calls.
 */
#include "corvane/shell/login/email_rules.h"

#include <algorithm>

namespace corvane::shell {

namespace {

constexpr size_t kMinEmailLength = 5;
constexpr int kMaxDotsAfterAt = 3;

bool IsAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool IsValidEmail(std::string_view text) {
    // The length is tested first, so front() is not reached for an empty text.
    if (text.size() < kMinEmailLength || !IsAsciiAlnum(text.front())) return false;
    for (char c : text.substr(1)) {
        if (!IsAsciiAlnum(c) && c != '_' && c != '-' && c != '.' && c != '@') return false;
    }
    const size_t at = text.find('@');
    if (at == std::string_view::npos || text.find('@', at + 1) != std::string_view::npos) {
        return false;
    }
    if (text.back() == '.') return false;
    const auto dots = std::count(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(), '.');
    if (dots < 1 || dots > kMaxDotsAfterAt) return false;
    return text.find("@.") == std::string_view::npos && text.find(".@") == std::string_view::npos;
}

bool IsAllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace corvane::shell
