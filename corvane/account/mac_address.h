// The adapter address that the login request carries.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace corvane::account {

// What the login request carries when no adapter address can be read.
inline constexpr const char* kMacAddressFallback = "00-00-00-00-00-00";
inline constexpr size_t kMacAddressBufferBytes = 18;

// The first network interface of the calling thread's namespace that is not
// a loopback and has a non-zero 6-byte hardware address, as
// "%02X-%02X-%02X-%02X-%02X-%02X"; nothing when there is none.
std::optional<std::string> adapter_mac_text();

// Writes that text and a terminating zero into `buffer` (at least
// `kMacAddressBufferBytes` bytes) and returns 0; with no adapter returns a
// nonzero error code and leaves `buffer` as it was. Never waits, loops on a
// failure or ends the program.
int GetMacAddress(char* buffer);

}  // namespace corvane::account
