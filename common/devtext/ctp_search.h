// LAN discovery datagrams: the SEARCH/HELO request and the REPLY a device
// answers with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/devtext/ctp_records.h"
#include "common/devtext/discovery_record.h"

namespace devtext {

inline constexpr uint16_t kCtpDiscoveryPort = 7999;
inline constexpr size_t kCtpDiscoveryDatagramSize = 512;

// Writes "SEARCH * CTP/1.0\r\nFrom:<from>\r\n\r\n", or with a non-empty
// serial "HELO <serial> CTP/1.0\r\nFrom:<from>\r\n\r\n". Returns the length,
// or -1 when the serial is not a safe value (it may not contain white space,
// CR, LF, NUL or quotes) or the datagram does not fit.
int32_t CtpFormatSearch(char* buffer, size_t size, const char* serial, const char* from);

// The key lines of a REPLY datagram (`length` bytes; the buffer must have
// room for one more byte, a NUL is written after them): the text after its
// first CR LF, for CtpParseArgs with the reader's own key table. Null when
// the datagram is empty, does not start with "REPLY" or has no CR LF.
char* CtpSearchReplyBody(char* datagram, size_t length);

// Parses a REPLY datagram (as CtpSearchReplyBody takes it; lines are cut in
// place) with the camera library's keys into `record`. False, leaving the
// record cleared, when it has no body.
bool CtpParseSearchReply(char* datagram, size_t length, DiscoveryRecord* record);

}  // namespace devtext
