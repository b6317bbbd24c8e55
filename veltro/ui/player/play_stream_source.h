// The "PLAY" stream source: a recording that a host serves over plain TCP.
//
// Open resolves the host, connects, sends "PLAY <path>\r\n" and reads the
// reply text (at most 1023 bytes, 2.5 s): body lines naming the stream's
// sound format, duration and start time. The bytes after the reply are the
// recording's frame records, spooled into a temporary file by the spool
// source's download thread, and read and sought the same way, as a device's
// file through the camera network library (common/recfile/spool_state.h).
//
// A path with CR or LF is refused (it would end the request line and start
// another). A reply that names none of the keys is handed to the open
// parameter's show_reply as plain text, for the window to show.
//
// The connection work (look-up, connect, request and reply) can take
// seconds: a caller on the GUI thread does it beforehand on a worker
// (ConnectPlayStream) and hands the result to open in the open parameter;
// open then only starts the download.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/recfile/play_reply.h"
#include "common/recfile/spool_state.h"
#include "platform/base/net.h"
#include "zandor/zandor_files.h"

namespace veltro {

// The longest host name the open parameter holds (a 64-byte field).
inline constexpr size_t kPlayHostMaxChars = 63;
// The reply text: at most this many bytes, within this time.
inline constexpr size_t kPlayReplyMaxBytes = 1023;
inline constexpr uint32_t kPlayReplyTimeoutMs = 2500;
inline constexpr uint32_t kPlayConnectTimeoutMs = 5000;
// The temporary file's name starts with this.
inline constexpr const char* kPlaySpoolPrefix = "ZPF";

// Results of open besides 0 and the recording-file codes.
enum PlayOpenResult : int {
    kPlayHostUnresolved = 4,  // also: a host name longer than 63 characters
    kPlayCannotConnect = 5,
    kPlayNoKeys = -1,         // no reply, or a reply without any of the keys
    kPlayRefusedName = 1002,  // the library's invalid-parameter code
};

// What the connection work produced: a result of open (0 or one of the
// codes above) and, on success, the connection with the reply it read.
struct PlayConnection {
    int result = kPlayNoKeys;
    platform::net::Socket socket;
    std::string reply;  // as received, also when it named no key
    FileInfo info{};
    std::vector<uint8_t> initial_bytes;  // stream bytes that came with the reply
};

// The open parameter; the caller puts its address into the handle word.
struct PlayOpenParam {
    recfile::RemoteProgressTarget* window = nullptr;  // download progress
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
    // The connection work done beforehand (ConnectPlayStream with this
    // parameter and the same file name): open takes it and connects no more.
    std::shared_ptr<PlayConnection> connection;
};

// Looks the host up (unless `param` holds its address), connects, sends the
// request and reads the reply, within the connect and reply limits. A
// signal on `cancel_fd` (an eventfd or pipe; -1 for none) ends any wait at
// once with kPlayCannotConnect. Blocks: call it on a worker.
PlayConnection ConnectPlayStream(const std::string& file_name, const PlayOpenParam& param,
                                 int cancel_fd);

// The keys of a reply (common/recfile/play_reply.h).
using recfile::ParsePlayReply;

const FileReaderOps* GetPlayStreamOps();

}  // namespace veltro
