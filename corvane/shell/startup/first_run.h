// The first-run step of start-up: the language a new installation starts
// with, and the first-start markers of the main window.
#pragma once

#include <cstdint>
#include <string>

namespace corvane::shell {

// True when `locale_name` (as QLocale names it, "zh_CN") is one of the
// Chinese locales (Taiwan, PRC, Hong Kong, Singapore, Macao).
bool IsChineseLocale(const std::string& locale_name);

// The first-run step: only when `[Lan] isfirst` of user.xin reads 0 (a
// missing key reads 100), writes the language for `locale_name`, FNUM = 0,
// LNUM = 0 and isfirst = 1. Returns true when it ran; a read-only user.xin
// stops it before anything is written.
bool RunFirstRunStep(const std::string& locale_name);

}  // namespace corvane::shell
