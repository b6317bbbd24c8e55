// Small helpers for the simulated device's session replies.
#pragma once

#include <string>

namespace devsim {

// "CTP/1.0 200 OK" with a Content-Length body.
inline std::string ok_with_body(const std::string& body) {
    return "CTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

inline std::string status_reply(int code, const char* reason) {
    return "CTP/1.0 " + std::to_string(code) + " " + reason + "\r\n\r\n";
}

// Value of body key `key` (a "-key value" line), "" when absent.
inline std::string body_value(const std::string& body, const char* key) {
    const std::string k = std::string("-") + key + " ";
    size_t at = 0;
    for (;;) {
        at = body.find(k, at);
        if (at == std::string::npos) return {};
        if (at == 0 || body[at - 1] == '\n') break;
        ++at;
    }
    at += k.size();
    const size_t end = body.find("\r\n", at);
    return body.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

}  // namespace devsim
