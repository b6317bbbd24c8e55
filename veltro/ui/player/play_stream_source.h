// The "PLAY" stream source: a recording that a host serves over plain TCP.
//
// Open resolves the host, connects, sends "PLAY <path>\r\n" and reads the
// reply text (at most 1023 bytes, 2.5 s): body lines naming the stream's
// sound format, duration and start time. The bytes after the reply are the
// recording's frame records, spooled into a temporary file by the same
// download thread, and read and sought the same way, as the remote-file
// source of the camera network library (zandor/session/remote_file_source.h).
//
// A path with CR or LF is refused (it would end the request line and start
// another). A reply that names none of the keys is handed to the open
// parameter's show_reply as plain text, for the window to show.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "zandor/session/remote_file_source.h"
#include "zandor/zandor_files.h"

namespace veltro {

// The longest host name the open parameter holds (a 64-byte field).
inline constexpr size_t kPlayHostMaxChars = 63;
// The reply text: at most this many bytes, within this time.
inline constexpr size_t kPlayReplyMaxBytes = 1023;
inline constexpr uint32_t kPlayReplyTimeoutMs = 2500;
inline constexpr uint32_t kPlayConnectTimeoutMs = 5000;
// Defaults of a reply that leaves keys out.
inline constexpr uint32_t kPlayDefaultRate = 8000;
inline constexpr uint32_t kPlayDefaultBits = 16;
inline constexpr uint32_t kPlayDefaultChannels = 1;
inline constexpr uint32_t kPlayDefaultDurationMs = 99999000;
// The temporary file's name starts with this.
inline constexpr const char* kPlaySpoolPrefix = "ZPF";

// Results of open besides 0 and the recording-file codes.
enum PlayOpenResult : int {
    kPlayHostUnresolved = 4,  // also: a host name longer than 63 characters
    kPlayCannotConnect = 5,
    kPlayNoKeys = -1,         // no reply, or a reply without any of the keys
    kPlayRefusedName = 1002,  // the library's invalid-parameter code
};

// The open parameter; the caller puts its address into the handle word.
struct PlayOpenParam {
    zandor::RemoteProgressTarget* window = nullptr;  // download progress
    uint32_t message = 0;
    std::string host;
    uint16_t port = 0;
    // The host's address when the caller looked the name up beforehand (a
    // look-up can take seconds: never on the GUI thread). With `resolved`
    // and no address the name did not resolve; without `resolved` the name
    // is looked up at open.
    bool resolved = false;
    std::optional<uint32_t> address;
    std::function<void(const std::string& reply_text)> show_reply;
};

// The keys of a reply: the number found, and `info` with the defaults for
// the keys left out (end time = start + duration / 1000).
int ParsePlayReply(const std::string& text, FileInfo* info);

const FileReaderOps* GetPlayStreamOps();

}  // namespace veltro
