/*
 * Cuts the byte stream of an alarm socket into NOTIFY messages and turns a parsed message into a C
 * record for a callback. feed appends to buffer_ and calls take_one until it returns false; an
 * unfinished message stays buffered for the next feed. skip_ carries the rest of an oversize body
 * across calls, and buffer_ is empty while it is above zero. Nothing here locks, so calls on one
 * stream must not overlap.
 */
#include "zandor/ctp/ctp_notify.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include "common/devtext/ctp_args.h"
#include "common/devtext/ctp_copy.h"
#include "common/devtext/ctp_reply.h"
#include "zandor/common_names.h"

namespace zandor {

namespace {

struct KindWord {
    const char* word;
    uint32_t kind;
};
constexpr KindWord kKinds[] = {
    {"alarm", kCtpNotifyAlarm},
    {"message", kCtpNotifyMessage},
    {"login", kCtpNotifyLogin},
    {"logout", kCtpNotifyLogout},
    {"stopservice", kCtpNotifyStopService},
    {"reboot", kCtpNotifyReboot},
    {"notify", kCtpNotifyText},
};

// Allocates a record of `size` bytes followed by `extra` bytes, zeroed.
template <typename Record>
Record* allocate(size_t extra) {
    // Needs a plain record type, since no constructor runs and the block is released with free.
    // The zeros matter: fields that are not written stay 0, and the last extra byte ends a copied
    // text.
    void* block = std::calloc(1, sizeof(Record) + extra);
    if (!block) return nullptr;
    return static_cast<Record*>(block);
}

}  // namespace

// Splits on white space and compares exactly, so "NOTIFY alarm x" gives kCtpNotifyAlarm, while
// "notify alarm" and a lone "NOTIFY" give 0.
uint32_t CtpParseNotifyLine(const std::string& line) {
    std::istringstream words(line);
    std::string first, second;
    words >> first >> second;
    if (first != "NOTIFY") return 0;
    for (const KindWord& k : kKinds) {
        if (second == k.word) return k.kind;
    }
    return 0;
}

std::vector<CtpNotifyMessage> CtpNotifyStream::feed(const char* data, size_t length) {
    std::vector<CtpNotifyMessage> out;
    // Bytes of an oversize body are passed over before they reach buffer_. With skip_ at 5100 and
    // 1400 bytes received, all are discarded and 3700 remain to skip.
    if (skip_ > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(skip_, length));
        skip_ -= n;
        data += n;
        length -= n;
    }
    buffer_.append(data, length);
    while (take_one(out)) {
    }
    return out;
}

// Takes one framed message from the buffer; false when more bytes are needed.
bool CtpNotifyStream::take_one(std::vector<CtpNotifyMessage>& out) {
    if (skip_ > 0) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(skip_, buffer_.size()));
        buffer_.erase(0, n);
        skip_ -= n;
        if (skip_ > 0) return false;
    }
    const size_t line_end = buffer_.find("\r\n");
    if (line_end == std::string::npos) {
        // Without a line end in 5000 bytes the data cannot be framed; clearing makes room, and
        // reading starts afresh with the next bytes.
        if (buffer_.size() >= kCtpNotifyBufferSize) {
            ++dropped_;
            buffer_.clear();
        }
        return false;
    }
    // The message's header part ends at the first empty line; a first line
    // directly followed by CR LF has an empty rest.
    const size_t block_end = buffer_.find("\r\n\r\n", line_end);
    if (block_end == std::string::npos) {
        if (buffer_.size() >= kCtpNotifyBufferSize) {
            ++dropped_;
            buffer_.clear();
        }
        return false;
    }
    const size_t after_block = block_end + 4;
    CtpNotifyMessage message;
    message.kind = CtpParseNotifyLine(buffer_.substr(0, line_end));
    // Starts behind the first line's CR LF and includes the closing empty line, so a message
    // without headers leaves just CR LF here.
    std::string rest = buffer_.substr(line_end + 2, after_block - (line_end + 2));
    size_t consumed = after_block;
    if (rest.find("Content-Length:") != std::string::npos) {
        CtpReplyHeaders headers;
        std::string block = rest;
        CtpParseHeaders(block.data(), &headers);
        const int64_t length = headers.content_length < 0 ? 0 : headers.content_length;
        // Head and body together may take 5000 bytes. A head of 100 with a length of 6000 does not
        // fit: if 1000 bytes are buffered, 900 of the body go now and skip_ becomes 5100.
        if (static_cast<uint64_t>(length) + after_block > kCtpNotifyBufferSize) {
            // Cannot be held: skip its body so the stream stays framed.
            ++dropped_;
            const uint64_t held = buffer_.size() - after_block;
            const uint64_t take = std::min<uint64_t>(held, static_cast<uint64_t>(length));
            buffer_.erase(0, after_block + take);
            skip_ = static_cast<uint64_t>(length) - take;
            return true;
        }
        // Nothing has been erased yet, so the next feed parses the same head again with more of
        // the body behind it.
        if (buffer_.size() < after_block + static_cast<size_t>(length)) return false;
        message.body = buffer_.substr(after_block, static_cast<size_t>(length));
        message.sized = true;
        if (headers.host) message.host = headers.host;
        consumed = after_block + static_cast<size_t>(length);
    } else {
        // Without Content-Length the lines behind the first one are the body, with their closing
        // CR LF CR LF.
        message.body = rest == "\r\n" ? std::string() : rest;
    }
    buffer_.erase(0, consumed);
    if (message.kind == 0) {
        ++dropped_;
    } else {
        out.push_back(std::move(message));
    }
    return true;
}

void* CtpMakeNotifyRecord(const CtpNotifyMessage& message, void* object) {
    auto* conn = static_cast<CtpConnection*>(object);
    std::string body = message.body;
    switch (message.kind) {
        case kCtpNotifyAlarm: {
            char type[8] = {};
            int32_t chn = 0, onoff = 0, recchn = 0, vchn = 0;
            CtpKeyTable keys[] = {
                {"type", kCtpKeyChars, type, sizeof type, nullptr},
                {"chn", kCtpKeyInt, &chn, 0, nullptr},
                {"onoff", kCtpKeyInt, &onoff, 0, nullptr},
                {"recchn", kCtpKeyInt, &recchn, 0, nullptr},
                {"vchn", kCtpKeyInt, &vchn, 0, nullptr},
            };
            CtpParseArgs(body.data(), keys, 5, 0);
            int32_t alarm_type = 0;
            if (!std::strcmp(type, "io")) alarm_type = kCtpAlarmIo;
            if (!std::strcmp(type, "md")) alarm_type = kCtpAlarmMotion;
            if (!std::strcmp(type, "ab")) alarm_type = kCtpAlarmAb;
            if (!std::strcmp(type, "snd")) alarm_type = kCtpAlarmSound;
            if (alarm_type == 0) return nullptr;
            // vchn becomes -1 when its key has no value after the parse, which keeps it apart from
            // a channel 0 that was sent.
            auto* r = allocate<CtpNotifyAlarmRecord>(0);
            if (!r) return nullptr;
            *r = {kCtpNotifyAlarm, conn, alarm_type, chn, onoff, recchn, keys[4].value ? vchn : -1};
            return r;
        }
        case kCtpNotifyMessage: {
            auto* r = allocate<CtpNotifyMessageRecord>(body.size() + 1);
            if (!r) return nullptr;
            // The text lies directly behind the record in the same block, so one free releases
            // both.
            char* text = reinterpret_cast<char*>(r + 1);
            std::memcpy(text, body.data(), body.size());
            *r = {kCtpNotifyMessage, conn, static_cast<int32_t>(body.size()), text};
            return r;
        }
        case kCtpNotifyLogin:
        case kCtpNotifyLogout: {
            auto* r = allocate<CtpNotifyLoginRecord>(0);
            if (!r) return nullptr;
            r->kind = message.kind;
            r->object = conn;
            // The parser writes straight into the record, whose zeros from allocate are the
            // starting values.
            CtpKeyTable keys[] = {
                {"user", kCtpKeyChars, r->user, sizeof r->user, nullptr},
                {"ip", kCtpKeyChars, r->ip, sizeof r->ip, nullptr},
                {"usercnt", kCtpKeyInt, &r->usercnt, 0, nullptr},
            };
            CtpParseArgs(body.data(), keys, 3, 0);
            return r;
        }
        case kCtpNotifyText: {
            auto* r = allocate<CtpNotifyTextRecord>(body.size() + 1);
            if (!r) return nullptr;
            char* text = reinterpret_cast<char*>(r + 1);
            std::memcpy(text, body.data(), body.size());
            r->kind = kCtpNotifyText;
            r->object = conn;
            CopyTextBounded(r->host, message.host, sizeof r->host);
            r->body = text;
            return r;
        }
        default:
            return nullptr;
    }
}

void CtpFreeNotifyRecord(uint32_t kind, void* record) {
    if (!record) return;
    // Only kinds that CtpMakeNotifyRecord builds are freed; for another kind the pointer is left
    // alone.
    if ((kind >= kCtpNotifyAlarm && kind <= kCtpNotifyLogout) || kind == kCtpNotifyText) {
        std::free(record);
    }
}

}  // namespace zandor
