// curl as the client of the cloudsim tests: every call bounded in time, the
// reply's status, headers and body bytes kept apart.
#pragma once

#include <string>
#include <vector>

#include "tests/support/cloudsim.h"

namespace cloudsim_test {

struct CurlReply {
    int exit_code = -1;  // curl's own (0, 28 time-out, 18 cut, 60 certificate)
    int status = 0;      // HTTP status, 0 when none arrived
    std::string headers;
    std::string body;
};

// curl with `args` after its fixed options (quiet, bounded by `max_time_s`).
CurlReply curl(const std::vector<std::string>& args, double max_time_s = 20);

// POSTs `body` byte for byte to `url`.
CurlReply post(const std::string& url, const std::string& body, double max_time_s = 20);

// The SPPacket body of `msg_type` with `fields` (name, value) as they are.
std::string packet(const std::string& msg_type, const std::string& version,
                   const std::vector<std::pair<std::string, std::string>>& fields);

// The text of the first <name> element of an XML reply, "" when absent.
std::string element_text(const std::string& xml, const std::string& name);

// Occurrences of `needle` in `text`.
size_t count(const std::string& text, const std::string& needle);

// True when xmllint accepts `xml` as well-formed.
bool well_formed_xml(const std::string& xml);

// True when JsonCpp accepts `text` as one JSON value.
bool valid_json(const std::string& text);

// Bytes of a UTF-8 text in GBK (through iconv), for comparing replies.
std::string gbk(const std::string& utf8);

}  // namespace cloudsim_test
