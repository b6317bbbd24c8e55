// NOTIFY messages that a device pushes on a connection's alarm channel.
//
// CtpNotifyStream is the protocol core: it keeps one stream buffer per alarm
// socket, frames messages by their empty line and Content-Length (so two
// messages in one segment, or one message in several, are all read), and turns
// each into a parsed message. Records for the event callback are made by
// CtpMakeNotifyRecord.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "zandor/zandor_ctp.h"

namespace zandor {

// Largest NOTIFY message (first line, headers and body) the stream holds.
inline constexpr size_t kCtpNotifyBufferSize = 5000;

struct CtpNotifyMessage {
    uint32_t kind = 0;   // CtpNotifyKind
    std::string host;    // "Host" header, empty when absent
    std::string body;    // without the framing
    bool sized = false;  // the body was framed by Content-Length
};

// Kind of a NOTIFY first line ("NOTIFY <word> ..."), 0 when it is none.
uint32_t CtpParseNotifyLine(const std::string& line);

class CtpNotifyStream {
public:
    // Appends received bytes and returns every message they complete. Data
    // that is not a NOTIFY message is dropped up to its end; a message whose
    // Content-Length exceeds the buffer is skipped whole; a header block that
    // does not fit is dropped.
    std::vector<CtpNotifyMessage> feed(const char* data, size_t length);

    size_t buffered() const { return buffer_.size(); }
    uint64_t dropped() const { return dropped_; }

private:
    bool take_one(std::vector<CtpNotifyMessage>& out);

    std::string buffer_;
    uint64_t skip_ = 0;  // body bytes of an oversize message still to skip
    uint64_t dropped_ = 0;
};

// Builds the record of a message for delivery (kinds 1 to 4 and 7; nullptr
// for other kinds and for alarms of an unknown type). `object` is the
// connection the record names. The record is freed with CtpFreeNotifyRecord
// (ZKH_DefaultNotifyMessageHandler).
void* CtpMakeNotifyRecord(const CtpNotifyMessage& message, void* object);
void CtpFreeNotifyRecord(uint32_t kind, void* record);

}  // namespace zandor
