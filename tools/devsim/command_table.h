// Canned replies of the simulated device's generic commands.
//
// The table text has one section per command name; keys:
//   code=200            reply code (200 is sent as "200 OK")
//   reason=OK           reason text (default: the code's usual text)
//   framing=length      length | lines | chunked | status | silent | close
//   continue=1          send "100 Continue" first
//   retry_after=30      a "Retry-After" header
//   body=-a 1\r\n       the body; "\r" and "\n" are escapes
//   chunk=16            chunk size of a chunked body
//   content_length=N    a Content-Length header that overrides the body's own
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace devsim {

struct CannedReply {
    int32_t code = 200;
    std::string reason = "OK";
    std::string framing = "length";
    bool send_continue = false;
    int32_t retry_after = 0;
    std::string body;
    int32_t chunk = 16;
    int32_t content_length = -1;
};

class CommandTable {
public:
    // The built-in commands.
    CommandTable();
    // Adds (or replaces) the commands of a table text; false on a syntax
    // error with `*error` set.
    bool load_text(const std::string& text, std::string* error);
    bool load_file(const std::string& path, std::string* error);
    const CannedReply* find(const std::string& name) const;

private:
    std::map<std::string, CannedReply> replies_;
};

// The bytes of a reply ("100 Continue" first when asked).
std::string render_reply(const CannedReply& reply);

}  // namespace devsim
