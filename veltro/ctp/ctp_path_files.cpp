// SearchFile and DeleteFile: the local recordings and snapshots, dated by
// their names, and the device's own listing and deletion.
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/devtext/ctp_scan.h"
#include "platform/ui/notify.h"
#include "veltro/ctp/ctp_path.h"
#include "veltro/ctp/device_text.h"
#include "veltro/ctp/recording_name.h"
#include "veltro/server/picture_request.h"

namespace veltro {

namespace {

// Equals 86399; SearchFile adds it to the end date so that this whole day counts as inside the
// range.
constexpr int32_t kLastSecondOfDay = 23 * 3600 + 59 * 60 + 59;
// Two ten-digit numbers make the longest body 36 characters plus the NUL, so snprintf never has to
// cut it.
constexpr size_t kListBodyBytes = 64;
// The library's codes for a connection without login and a refused value.
constexpr int32_t kNotConnected = 13;
constexpr int32_t kInvalidParameter = 1002;

// "year-month-day" (decimal numbers, each up to the next non-digit) at
// `seconds` after local midnight; nothing without month and day or for a
// day that names no local time.
std::optional<std::time_t> parse_day(const std::string& text, int32_t seconds) {
    int values[3] = {};
    size_t at = 0;
    // Reads year, month and day in turn, with a '-' demanded before the second and third. Text
    // after the day is not looked at, so a date followed by a time of day still parses.
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (at >= text.size() || text[at] != '-') return std::nullopt;
            ++at;
        }
        const size_t start = at;
        long value = 0;
        // Nine digits at most keep the value below 1000000000, which fits an int whatever the
        // input.
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) &&
               at - start < 9) {
            value = value * 10 + (text[at] - '0');
            ++at;
        }
        if (at == start) return std::nullopt;
        values[i] = static_cast<int>(value);
    }
    if (values[1] < 1 || values[1] > 12 || values[2] < 1 || values[2] > 31 || values[0] < 1900) {
        return std::nullopt;
    }
    std::tm local{};
    local.tm_year = values[0] - 1900;
    local.tm_mon = values[1] - 1;
    local.tm_mday = values[2];
    // Splits the seconds into clock fields: 86399 gives 23, 1439 % 60 = 59 and 59.
    local.tm_hour = seconds / 3600;
    local.tm_min = seconds / 60 % 60;
    local.tm_sec = seconds % 60;
    // Lets mktime work out whether summer time applies on that date.
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    // mktime normalises days that a month lacks: 31 April becomes 1 May, tm_mday turns from 31
    // into 1, and the mismatch refuses the date.
    if (t == static_cast<std::time_t>(-1) || local.tm_mday != values[2]) return std::nullopt;
    return t;
}

std::string format_local(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Lowers the case of the file's extension only, so the caller must pass its own in lower case and
// with the dot.
bool has_extension(const std::filesystem::path& path, const char* extension) {
    std::string ext = path.extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == extension;
}

// Seconds of a recording, or nothing when no reader takes it.
std::optional<uint32_t> recording_seconds(const std::string& path) {
    // Walks the linked list of readers and takes the first whose probe returns 0. Part seconds are
    // dropped: 15999 ms counts as 15.
    for (const FileReaderOps* reader = ZKF_GetDefaultReader(); reader; reader = reader->next) {
        FileInfo info{};
        if (reader->probe(path.c_str(), &info) == 0) return info.duration_ms / 1000;
    }
    return std::nullopt;
}

// Carries the host through the library's untyped context pointer to on_listing_line.
struct Listing {
    CtpHost* host;
};

int on_listing_line(const char* data, int32_t, void* context) {
    auto* listing = static_cast<Listing*>(context);
    std::string name;
    int32_t second = 0, start = 0, length = 0, sixth = 0;
    const int32_t fields = devtext::CtpScanFields(
        ',', data, "%S %d %d %d %*d %d",
        {devtext::CtpScanField::string(&name), devtext::CtpScanField::integer(&second),
         devtext::CtpScanField::integer(&start), devtext::CtpScanField::integer(&length),
         devtext::CtpScanField::integer(&sixth)});
    // Four fields are enough, since name, start and length are set by then; the later ones may be
    // missing. A line with fewer fields or an empty name is passed over.
    if (fields >= 4 && !name.empty() && listing->host->onfile) {
        listing->host->onfile(name, format_local(static_cast<std::time_t>(start)),
                              static_cast<uint32_t>(length));
    }
    return 1;
}

}  // namespace

// The peer-to-peer case is answered before the dates are parsed, so it gives 0 even for invalid
// ones. Otherwise both dates must parse before anything is listed; matches go out through
// host_.onfile, and the return value is only a status.
std::optional<int32_t> CtpPath::SearchFile(CCtpDeviceConn* conn, bool p2p, uint32_t what,
                                           const std::string& from, const std::string& to) {
    if (p2p) {
        if (host_.warn) {
            host_.warn(kNotForP2pText, kWarningCaption);
        } else {
            platform::ui::notify(kNotForP2pText, kWarningCaption,
                                 platform::ui::NoticeIcon::kWarning);
        }
        return 0;
    }
    // The range runs from 00:00:00 of the first day to 23:59:59 of the last, so the same date
    // given twice covers that one day.
    const auto first = parse_day(from, 0);
    const auto last = parse_day(to, kLastSecondOfDay);
    if (!first || !last) return std::nullopt;
    int32_t result = 0;
    // A missing login gives 0, as does a value of `what` that matches no branch.
    if (what == kSearchRemote) {
        if (!conn || !conn->logged_in()) return 0;
        RemoteListing(conn, static_cast<uint32_t>(*first), static_cast<uint32_t>(*last), &result);
    } else if (what == kSearchRecordings || what == kSearchSnapshots) {
        LocalListing(what, *first, *last, &result);
    }
    return result;
}

void CtpPath::RemoteListing(CCtpDeviceConn* conn, uint32_t from, uint32_t to, int32_t* result) {
    char body[kListBodyBytes];
    std::snprintf(body, sizeof body, "-from %u\r\n-to %u\r\n\r\n", from, to);
    // Lives on this stack frame, so the callback may use it only until the command returns.
    Listing listing{&host_};
    *result = CTPCommandWithCallback(conn->handle(), "ls", body, &on_listing_line, &listing);
}

void CtpPath::LocalListing(uint32_t what, std::time_t from, std::time_t to, int32_t* result) {
    const bool recordings = what == kSearchRecordings;
    // A folder that the host does not provide becomes an empty path. The iterator below then
    // reports its error through ec and yields no items, which ends in kSearchNothingMatched.
    const std::string folder_text = recordings ? (host_.video_dir ? host_.video_dir() : "")
                                               : (host_.picture_dir ? host_.picture_dir() : "");
    const std::filesystem::path folder(folder_text);
    std::error_code ec;
    bool matched = false;
    for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
        if (!item.is_regular_file(ec)) continue;
        const std::filesystem::path& path = item.path();
        if (!has_extension(path, recordings ? ".v264" : ".jpg")) continue;
        // Set by the extension alone, before the dates are compared: files that all lie outside
        // the range still give 0.
        matched = true;
        const std::string name = path.filename().string();
        std::time_t when;
        if (const auto parsed = ParseRecordingName(name)) {
            // mktime writes to its argument, and the parsed result is const, hence the copy.
            std::tm local = parsed->local;
            when = std::mktime(&local);
        } else {
            // The panes' own snapshots carry no time in their names: their
            // files' times date them.
            struct stat st {};
            if (::stat(path.c_str(), &st) != 0) continue;
            when = st.st_mtime;
        }
        if (when < from || when > to) continue;
        if (!host_.onfile) continue;
        if (recordings) {
            const auto seconds = recording_seconds(path.string());
            // A recording that no reader can open has no length to report and is left out.
            if (!seconds) continue;
            host_.onfile(path.string(), format_local(when), *seconds);
        } else {
            // Snapshots are reported by name without the folder, and with '/' for '#', so
            // "a#b.jpg" is shown as "a/b.jpg". Recordings are reported by path.
            std::string shown = name;
            for (char& c : shown)
                if (c == '#') c = '/';
            host_.onfile(shown, format_local(when), 0);
        }
    }
    *result = matched ? 0 : kSearchNothingMatched;
}

// Only the device branch reports a failure; both local branches return 0 whether or not a file was
// removed.
int32_t CtpPath::DeleteFile(CCtpDeviceConn* conn, uint32_t local, const std::string& file) {
    if (local == 0) {
        if (!conn || !conn->logged_in()) return kNotConnected;
        // The name becomes the message body: a line break would add keys.
        if (!IsSafeDeviceText(file)) return kInvalidParameter;
        // The blank line ends the message body.
        const std::string body = file + "\r\n\r\n";
        return CTPQueryCmd(conn->handle(), "del", body.c_str(), nullptr, 0);
    }
    std::error_code ec;
    if (local == 1) {
        // Only what the control wrote: the panes' capture and record
        // folders and the recording folder that SearchFile lists.
        if (file.find('\0') != std::string::npos) return 0;
        const std::filesystem::path path(file);
        // Tries the folders in turn, skipping those unset or empty, and removes the file once at
        // the first that contains it. A path outside them all is left alone.
        for (const auto& folder : {host_.capture_dir, host_.record_dir, host_.video_dir}) {
            if (!folder) continue;
            const std::string dir = folder();
            if (!dir.empty() && IsInsideFolder(dir, path)) {
                std::filesystem::remove(path, ec);
                break;
            }
        }
        return 0;
    }
    if (local == 2 && host_.picture_dir) {
        // The name must resolve within the snapshot folder, otherwise nothing is removed.
        if (const auto path = ResolveSnapshotName(host_.picture_dir(), file)) {
            std::filesystem::remove(*path, ec);
        }
    }
    return 0;
}

}  // namespace veltro
