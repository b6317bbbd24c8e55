/*
 * Seals secrets with libsodium's secretbox under a key kept in a file, and converts sealed bytes
 * to hex or base64 text and back. The free functions find the Protector for the current config
 * folder and forward to it, and its text methods wrap protect and unprotect. Those two take the
 * object's mutex and then call ensure_key, which loads the key file, creating it first if it is
 * missing, and keeps the key in memory once a read succeeds.
 */
#include "platform/base/protect.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>

#include "platform/base/debug.h"
#include "platform/base/paths.h"
#include "platform/base/random.h"
#include "platform/base/unique_fd.h"

namespace platform::protect {

namespace fs = std::filesystem;

namespace {

constexpr size_t kNonceBytes = crypto_secretbox_NONCEBYTES;
// The header spells these sizes as plain numbers, so the build stops here if they ever differ from
// libsodium's.
static_assert(kNonceBytes + crypto_secretbox_MACBYTES == kOverheadBytes);
static_assert(crypto_secretbox_KEYBYTES == kKeyBytes);

// Only kMissing leads to a new key. kRefused leaves the existing file alone, because replacing a
// key would make everything sealed under it unreadable.
enum class KeyRead { kOk, kMissing, kRefused };

// Loops because read may return fewer bytes than asked. End of file before `len` bytes counts as
// failure and leaves `out` partly filled.
bool read_exact(int fd, uint8_t* out, size_t len) {
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::read(fd, out + done, len - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool write_exact(int fd, const uint8_t* data, size_t len) {
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::write(fd, data + done, len - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

KeyRead read_key(const fs::path& path, std::array<uint8_t, kKeyBytes>& key) {
    // O_NOFOLLOW makes a symbolic link at this path fail to open, and O_NONBLOCK keeps the open
    // from hanging on a FIFO before the file type is checked.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT) return KeyRead::kMissing;
        debug_log("protect: cannot open the key file (errno %d)", errno);
        return KeyRead::kRefused;
    }
    // Checks the open descriptor rather than the path, so the file examined is the file read. The
    // mask 077 picks out group and other bits: 0640 leaves 040 and is refused, while 0600 leaves
    // 0.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0 || st.st_size != static_cast<off_t>(kKeyBytes)) {
        debug_log("protect: the key file is not a private %zu-byte file of this user; not used",
                  kKeyBytes);
        return KeyRead::kRefused;
    }
    return read_exact(fd.get(), key.data(), key.size()) ? KeyRead::kOk : KeyRead::kRefused;
}

// Writes a fresh key beside `path` and links it into place only when no key
// is there yet, so a reader never sees a partly written key and two
// processes creating one at once agree on the first.
void create_key(const fs::path& path) {
    std::array<uint8_t, kKeyBytes> key{};
    random_bytes(key.data(), key.size());
    uint8_t tag[8];
    random_bytes(tag, sizeof tag);
    // The temporary file sits in the key's own folder because a hard link cannot cross file
    // systems. The 8 random bytes add 16 hex digits, which keeps concurrent creators apart.
    fs::path temp = path.parent_path() / ("." + path.filename().string() + "." +
                                          to_upper_hex(std::span<const uint8_t>(tag, sizeof tag)));
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        debug_log("protect: cannot create a key file (errno %d)", errno);
        sodium_memzero(key.data(), key.size());
        return;
    }
    // fchmod sets the exact mode even if the umask removed bits at open. The data is synced before
    // the link is made, so the final name should not appear after a crash with its contents
    // missing.
    bool ok = ::fchmod(fd.get(), 0600) == 0 && write_exact(fd.get(), key.data(), key.size()) &&
              ::fsync(fd.get()) == 0;
    // close comes first in the expression so that it runs even when an earlier step failed.
    ok = fd.close() && ok;
    sodium_memzero(key.data(), key.size());
    // link fails with EEXIST where rename would replace the other process's key. That case is
    // accepted silently, since ensure_key reads the file again and takes whichever key is there.
    if (ok && ::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        debug_log("protect: cannot place the key file (errno %d)", errno);
    }
    ::unlink(temp.c_str());
    // Syncing the folder makes the new directory entry durable; a failure here is ignored.
    UniqueFd dir(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

// The span points into the caller's text, so it must not outlive it.
std::span<const uint8_t> as_bytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string as_text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

Protector::Protector(fs::path key_file) : key_file_(std::move(key_file)) {}

Protector::~Protector() {
    sodium_memzero(key_.data(), key_.size());
}

// Call with mutex_ held. Failure is not remembered, so a later call tries the file again; until
// loaded_ is true, key_ may hold a partial read and must not be used.
bool Protector::ensure_key() {
    if (loaded_) return true;
    if (sodium_init() < 0) return false;
    KeyRead r = read_key(key_file_, key_);
    if (r == KeyRead::kMissing) {
        create_key(key_file_);
        r = read_key(key_file_, key_);
    }
    loaded_ = r == KeyRead::kOk;
    return loaded_;
}

std::optional<Bytes> Protector::protect(std::span<const uint8_t> clear) {
    std::lock_guard lock(mutex_);
    if (!ensure_key()) return std::nullopt;
    Bytes out(kOverheadBytes + clear.size());
    // A fresh nonce for each call is essential, as repeating one under the same key breaks
    // secretbox. For 5 clear bytes the output is 45: nonce at 0 to 23, tag at 24 to 39, ciphertext
    // at 40 to 44.
    randombytes_buf(out.data(), kNonceBytes);
    crypto_secretbox_easy(out.data() + kNonceBytes, clear.data(), clear.size(), out.data(),
                          key_.data());
    return out;
}

std::optional<Bytes> Protector::unprotect(std::span<const uint8_t> sealed) {
    // Keeps the size subtraction below from wrapping around. Exactly 40 bytes is allowed and can
    // open to an empty result.
    if (sealed.size() < kOverheadBytes) return std::nullopt;
    std::lock_guard lock(mutex_);
    if (!ensure_key()) return std::nullopt;
    Bytes out(sealed.size() - kOverheadBytes);
    if (crypto_secretbox_open_easy(out.data(), sealed.data() + kNonceBytes,
                                   sealed.size() - kNonceBytes, sealed.data(), key_.data()) != 0) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> Protector::protect_hex(std::string_view clear) {
    auto sealed = protect(as_bytes(clear));
    if (!sealed) return std::nullopt;
    return to_upper_hex(*sealed);
}

// Text that happens to be valid hex still falls back: "1234" decodes to 2 bytes, which unprotect
// rejects as too short, so "1234" is returned.
std::string Protector::unprotect_hex(std::string_view stored) {
    auto sealed = from_hex(stored);
    if (!sealed) return std::string(stored);
    auto clear = unprotect(*sealed);
    return clear ? as_text(*clear) : std::string(stored);
}

std::optional<std::string> Protector::protect_base64(std::string_view clear) {
    auto sealed = protect(as_bytes(clear));
    if (!sealed) return std::nullopt;
    return to_base64(*sealed);
}

std::string Protector::unprotect_base64(std::string_view stored) {
    auto sealed = from_base64(stored);
    if (!sealed) return std::string(stored);
    auto clear = unprotect(*sealed);
    return clear ? as_text(*clear) : std::string(stored);
}

// Keeps one Protector per key file path, so changing the config folder selects another key.
// Entries are not removed, so the pointer stays usable for later calls; the lock here covers only
// the map, and each Protector has its own.
Protector* user_protector() {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<Protector>> by_key_file;
    fs::path dir = paths::config_dir();
    if (dir.empty()) return nullptr;
    fs::path key_file = dir / kKeyFileName;
    std::lock_guard lock(mutex);
    auto& slot = by_key_file[key_file.string()];
    if (!slot) slot = std::make_unique<Protector>(key_file);
    return slot.get();
}

std::optional<Bytes> protect_bytes(std::span<const uint8_t> clear) {
    Protector* p = user_protector();
    return p ? p->protect(clear) : std::nullopt;
}

std::optional<Bytes> unprotect_bytes(std::span<const uint8_t> sealed) {
    Protector* p = user_protector();
    return p ? p->unprotect(sealed) : std::nullopt;
}

std::optional<std::string> protect_hex(std::string_view clear) {
    Protector* p = user_protector();
    return p ? p->protect_hex(clear) : std::nullopt;
}

std::string unprotect_hex(std::string_view stored) {
    Protector* p = user_protector();
    return p ? p->unprotect_hex(stored) : std::string(stored);
}

std::optional<std::string> protect_base64(std::string_view clear) {
    Protector* p = user_protector();
    return p ? p->protect_base64(clear) : std::nullopt;
}

std::string unprotect_base64(std::string_view stored) {
    Protector* p = user_protector();
    return p ? p->unprotect_base64(stored) : std::string(stored);
}

std::string to_upper_hex(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

// Empty text gives an empty value rather than nothing. One character outside the hex digits
// rejects the whole text.
std::optional<Bytes> from_hex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    Bytes out(text.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        int hi = hex_value(text[2 * i]);
        int lo = hex_value(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return out;
}

std::string to_base64(std::span<const uint8_t> bytes) {
    if (sodium_init() < 0) return {};
    const int variant = sodium_base64_VARIANT_ORIGINAL;
    // The encoded length includes a terminator: 40 bytes need 56 characters plus 1, so 57 are
    // allocated and 56 kept.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), variant);
    out.resize(out.size() - 1);  // the NUL
    return out;
}

std::optional<Bytes> from_base64(std::string_view text) {
    if (text.empty() || sodium_init() < 0) return std::nullopt;
    // An upper bound on the decoded size, trimmed to `len` afterwards: 56 characters reserve 45
    // bytes.
    Bytes out(text.size() / 4 * 3 + 3);
    size_t len = 0;
    const char* end = nullptr;
    // Given an end pointer, the decoder can stop at a foreign character and still report success,
    // so `end` must also be compared with the end of the text.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    out.resize(len);
    return out;
}

}  // namespace platform::protect
