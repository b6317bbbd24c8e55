/*
 * Reads and edits INI files on disk, leaving the parsing to IniDocument. The read calls load the
 * whole file and query the parsed copy. The edit calls pass through update, which resolves links,
 * locks, re-reads the file, applies the edit to a parsed copy and compares the resulting text with
 * the old one. Only a changed text goes on to the read-only check and the replacement through a
 * temporary file. A failed read is kept apart from a missing file, because an edit may create a
 * missing file but must not overwrite an unread one.
 */
#include "platform/base/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <system_error>

#include "platform/base/debug.h"
#include "platform/base/unique_fd.h"

namespace platform::ini {

namespace fs = std::filesystem;

namespace {

enum class ReadStatus { kOk, kMissing, kFailed };

ReadStatus read_file(const fs::path& path, std::string& out, mode_t* mode) {
    out.clear();
    // O_NONBLOCK so that a FIFO in the file's place cannot block the open.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    // Only ENOENT counts as missing. A refusal such as EACCES must come back as kFailed, or update
    // would take the file for an empty one and replace it.
    if (fd.get() < 0) return errno == ENOENT ? ReadStatus::kMissing : ReadStatus::kFailed;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return ReadStatus::kFailed;
    if (static_cast<uint64_t>(st.st_size) > kMaxIniFileBytes) return ReadStatus::kFailed;
    if (mode) *mode = st.st_mode & 07777;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ReadStatus::kFailed;
        if (n == 0) break;
        // Checked again while reading, since the file can grow after fstat.
        if (out.size() + static_cast<size_t>(n) > kMaxIniFileBytes) return ReadStatus::kFailed;
        out.append(buf, static_cast<size_t>(n));
    }
    return ReadStatus::kOk;
}

// The file that a write replaces: symbolic links followed.
fs::path write_target(const fs::path& path) {
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec);
    if (ec) return path;
    // weakly_canonical also resolves a path whose last parts do not exist yet, so a new file gets
    // a target and a lock too.
    fs::path canonical = fs::weakly_canonical(abs, ec);
    return ec ? abs : canonical;
}

// Writers of one file queue on one lock. Locks are shared by hash so the
// table never grows; two files that share a lock only wait for each other.
std::mutex& lock_for(const fs::path& target) {
    static std::array<std::mutex, 64> locks;
    return locks[std::hash<std::string>{}(target.string()) % locks.size()];
}

// Read-only as the user sees it: no write bit (root too respects that), or
// not writable by this process.
bool read_only(const fs::path& target, mode_t mode) {
    // The access check uses the effective user and would let root through, hence the separate test
    // of the write bits.
    return (mode & 0222) == 0 || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0;
}

// One line per file and process, however often the file is edited.
void say_read_only_once(const fs::path& target) {
    static std::mutex mutex;
    static std::set<std::string> said;
    std::lock_guard lock(mutex);
    if (!said.insert(target.string()).second) return;
    std::fprintf(stderr, "%s is read-only: it is left as it is and changes to it are not saved\n",
                 target.c_str());
}

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

IniResult write_atomically(const fs::path& target, const std::string& text, mode_t mode) {
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    // The temporary file lies in the target's folder because rename cannot cross file systems. For
    // app.ini the pattern is .app.ini.XXXXXX, whose last six characters mkostemp overwrites in
    // place.
    std::string name = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    int raw = ::mkostemp(name.data(), O_CLOEXEC);
    if (raw < 0) {
        debug_log("ini: cannot create a temporary file beside %s (errno %d)", target.c_str(),
                  errno);
        return IniResult::kWriteFailed;
    }
    UniqueFd fd(raw);
    // fsync comes before the rename, so that a crash cannot leave the new name on unwritten data.
    bool ok = ::fchmod(fd.get(), mode) == 0 && write_all(fd.get(), text) && ::fsync(fd.get()) == 0;
    // close stands first so that it runs even when an earlier step failed.
    ok = fd.close() && ok;
    if (ok && ::rename(name.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) {
        debug_log("ini: writing %s failed (errno %d)", target.c_str(), errno);
        ::unlink(name.c_str());
        return IniResult::kWriteFailed;
    }
    // The rename itself reaches the disk only with the folder.
    UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failure here is ignored: the new file is already in place.
    if (dir_fd.get() >= 0) ::fsync(dir_fd.get());
    return IniResult::kOk;
}

}  // namespace

std::optional<IniDocument> IniFile::load() const {
    std::string text;
    switch (read_file(path_, text, nullptr)) {
        case ReadStatus::kOk:
            return IniDocument(text);
        case ReadStatus::kMissing:
            return IniDocument();
        case ReadStatus::kFailed:
            break;
    }
    debug_log("ini: cannot read %s", path_.c_str());
    return std::nullopt;
}

std::optional<std::string> IniFile::find(std::string_view section, std::string_view key) const {
    auto doc = load();
    return doc ? doc->get(section, key) : std::nullopt;
}

std::string IniFile::get_string(std::string_view section, std::string_view key,
                                std::string_view default_value) const {
    auto value = find(section, key);
    return value ? *value : std::string(default_value);
}

int32_t IniFile::get_int(std::string_view section, std::string_view key,
                         int32_t default_value) const {
    auto value = find(section, key);
    // An empty value gives the default, but one without digits, such as "abc", gives 0.
    if (!value || value->empty()) return default_value;
    return parse_profile_int(*value);
}

std::vector<std::string> IniFile::section_names() const {
    auto doc = load();
    return doc ? doc->section_names() : std::vector<std::string>{};
}

std::vector<std::string> IniFile::key_names(std::string_view section) const {
    auto doc = load();
    return doc ? doc->key_names(section) : std::vector<std::string>{};
}

IniResult IniFile::update(const std::function<bool(IniDocument&)>& edit) {
    if (!path_.has_filename()) return IniResult::kWriteFailed;
    const fs::path target = write_target(path_);
    // The lock spans reading, editing and writing, so two threads' edits cannot overwrite each
    // other. It is not recursive: an edit callback must not call a writing method of IniFile.
    std::lock_guard lock(lock_for(target));
    std::string old_text;
    // Stays 0600 for a missing file, as read_file sets the mode only after a successful open.
    mode_t mode = 0600;
    ReadStatus status = read_file(target, old_text, &mode);
    if (status == ReadStatus::kFailed) {
        debug_log("ini: %s exists but cannot be read; not written", target.c_str());
        return IniResult::kUnreadable;
    }
    IniDocument doc(old_text);
    if (!edit(doc)) return IniResult::kInvalidArgument;
    std::string new_text = doc.text();
    // Compared before the read-only check, so an edit that changes nothing succeeds on a read-only
    // file.
    if (new_text == old_text) return IniResult::kOk;
    if (status == ReadStatus::kOk && read_only(target, mode)) {
        say_read_only_once(target);
        return IniResult::kReadOnly;
    }
    return write_atomically(target, new_text, mode);
}

IniResult IniFile::set(std::string_view section, std::string_view key, std::string_view value) {
    return update([&](IniDocument& doc) { return doc.set(section, key, value); });
}

IniResult IniFile::set_int(std::string_view section, std::string_view key, int64_t value) {
    return set(section, key, std::to_string(value));
}

IniResult IniFile::remove_key(std::string_view section, std::string_view key) {
    return update([&](IniDocument& doc) { return doc.remove_key(section, key); });
}

IniResult IniFile::remove_section(std::string_view section) {
    return update([&](IniDocument& doc) { return doc.remove_section(section); });
}

}  // namespace platform::ini
