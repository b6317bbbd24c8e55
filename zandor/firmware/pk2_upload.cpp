/*
 * Checks a package, stops the device's CTP service and sends the items one after another to the
 * update service at the same address. Pk2UploadFirmware sets the order: verify, note the peer
 * address, stop and close, wait, probe, send. The connection that answered the probe carries the
 * items too, and each message waits for its reply before the next goes out. The file is read twice
 * through one open Pk2File. A failed step ends the upload with its code, except that probing is
 * retried and a command may go unanswered.
 */
#include "zandor/firmware/pk2_upload.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/net.h"
#include "common/devtext/ctp_codes.h"
#include "zandor/common_names.h"
#include "zandor/firmware/pk2_file.h"
#include "zandor/firmware/pk2_reply.h"
#include "zandor/firmware/pk2_verify.h"

namespace zandor {

namespace net = platform::net;

namespace {

// The announced 10 is the length of "echo hello"; the 8 bytes before it make 18, and the NUL that
// sizeof counts is not sent.
constexpr char kProbe[] = "CMD 10\r\necho hello";  // 18 bytes

struct ReplyResult {
    int32_t code;
    int error;  // errno of a failed receive
};

class UpdateChannel {
public:
    UpdateChannel(net::Socket socket, uint32_t reply_wait_ms)
        : socket_(std::move(socket)), reply_wait_ms_(reply_wait_ms) {}

    ReplyResult read_reply() {
        // A fresh parser for each reply, so bytes received along with a deciding line are not
        // carried into the next reply.
        Pk2ReplyParser parser;
        char buffer[Pk2ReplyParser::kMaxLineBytes];
        for (;;) {
            // The wait starts anew before each receive; 0 means it ran out, and a negative value
            // is a negated errno.
            const int ready = net::poll_readable(socket_.fd(), reply_wait_ms_);
            if (ready == 0) return {kUploadNoReply, 0};
            if (ready < 0) return {kUploadReceiveError, -ready};
            const ssize_t n = ::recv(socket_.fd(), buffer, sizeof buffer, 0);
            if (n == 0) return {kUploadClosed, 0};
            if (n < 0) {
                if (errno == EINTR) continue;
                return {kUploadReceiveError, errno};
            }
            const int32_t r = parser.feed(buffer, static_cast<size_t>(n));
            if (r != Pk2ReplyParser::kNeedMore) return {r, 0};
        }
    }

    // Sends a message and reads its reply.
    ReplyResult exchange(const std::string& head, const void* data, size_t length) {
        std::string message = head;
        message.append(static_cast<const char*>(data), length);
        if (net::send_all(socket_, message.data(), message.size(), reply_wait_ms_) !=
            static_cast<ssize_t>(message.size())) {
            return {kUploadSendFailed, 0};
        }
        return read_reply();
    }

private:
    net::Socket socket_;
    uint32_t reply_wait_ms_;
};

void report(CtpUploadProgress progress, void* context, int32_t code, int32_t number,
            const char* text) {
    if (progress) progress(code, number, text, context);
}

// Connects to the update service and probes it until it answers "OK".
int32_t open_update_service(net::Endpoint service, const Pk2UploadOptions& options,
                            std::optional<UpdateChannel>* channel) {
    // The first attempt goes out without a wait. With the defaults and each connect timing out,
    // this takes 10 x 5 s plus 9 x 1 s, 59 s in all.
    for (int32_t attempt = 0; attempt < options.probe_attempts; ++attempt) {
        if (attempt > 0) platform::sleep_ms(options.retry_wait_ms);
        net::Socket socket = net::tcp_socket();
        if (!socket) return kCtpNoUpdateService;
        if (net::connect_with_timeout(socket, service, options.connect_timeout_ms) != 0) continue;
        UpdateChannel probe(std::move(socket), options.reply_wait_ms);
        const ReplyResult r = probe.exchange("", kProbe, sizeof kProbe - 1);
        if (r.code == 0) {
            channel->emplace(std::move(probe));
            return kCtpOk;
        }
        // A service that is still starting resets or refuses; try again.
        if (r.code == kUploadReceiveError && (r.error == ECONNRESET || r.error == ECONNREFUSED)) {
            continue;
        }
        // The connect worked but the probe did not, so no further attempt is made: a refusal,
        // silence, a close or a failed send ends here.
        return kCtpNoUpdateService;
    }
    // Never reached: sending the items anyway could only fail.
    return kCtpTimeout;
}

// Sends one FILE item from just after its header: name and size, then the data blocks, then the
// digest. A complete run reads name length + size + 8 bytes, which leaves the file at the next
// item header.
int32_t send_file(Pk2File& file, const Pk2ItemHeader& item, UpdateChannel& channel,
                  const Pk2ItemKey& key, CtpUploadProgress progress, void* context) {
    uint8_t word[4];
    if (!file.read(word, 4)) return kCtpBadFileFormat;
    const uint32_t name_length = Pk2ReadU32(word);
    if (name_length > kPk2MaxNameLength) return kCtpBadFileFormat;
    std::string name(name_length, '\0');
    if (!file.read(name.data(), name_length) || !file.read(word, 4)) return kCtpBadFileFormat;
    if (name.find('\0') != std::string::npos) return kCtpBadFileFormat;
    const uint32_t size = Pk2ReadU32(word);
    // Added in 64 bits, so a size near 4 GiB cannot wrap round to the item length. A 5-byte name
    // with 3000 bytes of data needs a length of 3013.
    if (uint64_t{name_length} + size + 8 != item.length) return kCtpBadFileFormat;

    const std::string label = name + "[" + std::to_string(size) + "B]";
    report(progress, context, kUploadFileStarted, 0, label.c_str());
    const std::string announce = name + " " + std::to_string(size);
    ReplyResult r = channel.exchange("FILE " + std::to_string(announce.size()) + "\r\n",
                                     announce.data(), announce.size());
    if (r.code != 0) return r.code;

    platform::Md5 md5;
    uint8_t block[kPk2DataBlock];
    uint64_t sent = 0;
    int32_t percent = 0;
    // 3000 bytes go as 1400, 1400 and 200, reporting 46, 93 and 100 percent. An empty file skips
    // the loop, and with it the division by size.
    while (sent < size) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kPk2DataBlock, size - sent));
        if (!file.read(block, n)) return kCtpBadFileFormat;
        Pk2Scramble(block, n, sent, key);
        md5.update(block, n);
        r = channel.exchange("DATA " + std::to_string(n) + "\r\n", block, n);
        if (r.code != 0) return r.code;
        sent += n;
        const int32_t now = static_cast<int32_t>(sent * 100 / size);
        if (now != percent) {
            percent = now;
            report(progress, context, kUploadPercent, percent, nullptr);
        }
    }
    // This digest covers the data alone; the one in the item header also covers the name and both
    // lengths, so it cannot be sent instead.
    const Md5Digest digest = md5.finish();
    return channel.exchange("MD5 16\r\n", digest.data(), digest.size()).code;
}

int32_t send_command(Pk2File& file, const Pk2ItemHeader& item, UpdateChannel& channel,
                     const Pk2ItemKey& key, CtpUploadProgress progress, void* context) {
    if (item.length > kPk2MaxCommandLength) return kCtpBadFileFormat;
    std::vector<uint8_t> text(item.length);
    if (!file.read(text.data(), text.size())) return kCtpBadFileFormat;
    Pk2Scramble(text.data(), text.size(), 0, key);
    const std::string shown(text.begin(), text.end());
    report(progress, context, kUploadCommand, 0, shown.c_str());
    const ReplyResult r =
        channel.exchange("CMD " + std::to_string(text.size()) + "\r\n", text.data(), text.size());
    // A refusal is reported. A command may also end the service before it
    // answers (a reboot), so a missing or cut-off reply still counts as sent.
    if (r.code == kUploadRefused || r.code == kUploadBadReply || r.code == kUploadSendFailed) {
        return r.code;
    }
    // Reached with kUploadNoReply, kUploadClosed and kUploadReceiveError as well; if the service
    // has ended, it is the next item that fails.
    return kCtpOk;
}

int32_t send_item(Pk2File& file, UpdateChannel& channel, const Pk2ItemKey& key,
                  CtpUploadProgress progress, void* context) {
    uint8_t bytes[kPk2ItemHeaderSize];
    if (!file.read(bytes, sizeof bytes)) return kCtpBadFileFormat;
    const Pk2ItemHeader item = Pk2DecodeItemHeader(bytes);
    int32_t r;
    if (Pk2IsFile(item)) {
        r = send_file(file, item, channel, key, progress, context);
    } else if (Pk2IsCommand(item)) {
        r = send_command(file, item, channel, key, progress, context);
    } else {
        // An unknown item is passed over, as in the check, and still reported as done.
        r = file.skip(item.length) ? kCtpOk : kCtpBadFileFormat;
    }
    if (r == kCtpOk) report(progress, context, kUploadItemDone, 0, nullptr);
    return r;
}

// The device's address and port, from the connection's socket.
std::optional<net::Endpoint> device_endpoint(const CCtpConn& conn) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    const int fd = conn.command_fd();
    if (fd < 0 || ::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0 ||
        sa.sin_family != AF_INET) {
        return std::nullopt;
    }
    return net::Endpoint::from_sockaddr(sa);
}

}  // namespace

int32_t Pk2UploadFirmware(CCtpConn& conn, const char* path, CtpUploadProgress progress,
                          void* context, const Pk2UploadOptions& options) {
    if (conn.state() != kConnConnected) return kCtpNotConnected;
    // One copy serves both the check and the sending, so a Pk2SetItemKey call in between cannot
    // make them differ.
    const Pk2ItemKey key = options.key ? *options.key : Pk2CurrentItemKey();
    Pk2File file;
    if (!file.open(path)) return kCtpCannotOpenFile;
    // Nothing goes to the device before the whole package proved sound.
    Pk2PackageInfo info;
    if (Pk2VerifyOpenFile(file, &info, key) < 0) return kCtpBadFileFormat;
    const int32_t device_type = conn.device_info().device_type;
    // Device types up to 10 take a package for any hardware; above that the codes must match, so a
    // 3516 package is refused for type 3512.
    if (info.hardware != device_type && device_type > 10) return kUploadOtherHardware;

    // Must come before Close(): the address is read from the open socket.
    const std::optional<net::Endpoint> service = device_endpoint(conn);
    if (!service) return kCtpNotConnected;
    std::string stop_body;
    if (int32_t r = conn.ExecCommand(info.hardware == 0 ? "quit" : "exit", &stop_body)) return r;
    conn.Close();
    report(progress, context, kUploadServiceStopped, 0, nullptr);
    platform::sleep_ms(options.stop_wait_ms);

    std::optional<UpdateChannel> channel;
    if (int32_t r = open_update_service(*service, options, &channel)) return r;
    // The check moved through the file, so go back to the first item header.
    if (!file.rewind() || !file.skip(kPk2HeaderSize)) return kCtpCannotOpenFile;
    int32_t result = kCtpOk;
    for (uint32_t i = 0; i < info.item_count && result == kCtpOk; ++i)
        result = send_item(file, *channel, key, progress, context);
    return result;
}

}  // namespace zandor
