// Per-user protection of secrets kept on disk (remembered and per-device
// passwords).
//
// A protected value is nonce (24 bytes) + libsodium crypto_secretbox of the
// clear bytes (16-byte tag + ciphertext) under a per-user key. The key is 32
// random bytes in "protect.key" in the config folder, created on first use
// with mode 0600 (exclusively, so two processes starting at once end up with
// one key) and refused when it is not a regular file owned by the user with
// no group or other permission bits, or not exactly 32 bytes.
//
// Two text forms: upper-case hexadecimal of the protected bytes, and base64
// (standard alphabet, padded) of them. Reading a text that is not such a value,
// or that does not open under the key, gives the text itself: values that
// were stored in the clear keep working, and a damaged value reads as text
// without any failure. Protecting fails (nothing) when the key is not
// available; callers then store nothing rather than the clear text.
//
// All functions may be called from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::protect {

inline constexpr size_t kKeyBytes = 32;
inline constexpr size_t kOverheadBytes = 24 + 16;  // nonce + tag
inline constexpr const char* kKeyFileName = "protect.key";

using Bytes = std::vector<uint8_t>;

// Protection under one key file. The key is read (or created) on first use
// and kept.
class Protector {
public:
    explicit Protector(std::filesystem::path key_file);
    ~Protector();
    Protector(const Protector&) = delete;
    Protector& operator=(const Protector&) = delete;

    std::optional<Bytes> protect(std::span<const uint8_t> clear);
    // Nothing when `sealed` is too short, was changed, or was made with
    // another key.
    std::optional<Bytes> unprotect(std::span<const uint8_t> sealed);

    std::optional<std::string> protect_hex(std::string_view clear);
    std::string unprotect_hex(std::string_view stored);
    std::optional<std::string> protect_base64(std::string_view clear);
    std::string unprotect_base64(std::string_view stored);

private:
    bool ensure_key();

    const std::filesystem::path key_file_;
    std::mutex mutex_;
    bool loaded_ = false;
    std::array<uint8_t, kKeyBytes> key_{};
};

// The user's protector: "protect.key" in paths::config_dir() (the folder is
// looked up on each call). Nothing when there is no config folder.
Protector* user_protector();

// The same operations with the user's key.
std::optional<Bytes> protect_bytes(std::span<const uint8_t> clear);
std::optional<Bytes> unprotect_bytes(std::span<const uint8_t> sealed);
std::optional<std::string> protect_hex(std::string_view clear);
std::string unprotect_hex(std::string_view stored);
std::optional<std::string> protect_base64(std::string_view clear);
std::string unprotect_base64(std::string_view stored);

// The text forms without protection, for the stored values.
std::string to_upper_hex(std::span<const uint8_t> bytes);
std::optional<Bytes> from_hex(std::string_view text);  // either case, even length
std::string to_base64(std::span<const uint8_t> bytes);
std::optional<Bytes> from_base64(std::string_view text);

}  // namespace platform::protect
