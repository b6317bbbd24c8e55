// The request of one configuration command, built without any I/O: a
// command name with a body, or one command line ("name -key value ...").
#pragma once

#include <cstdint>
#include <string>

namespace zandor {

struct ConfigRequest {
    enum class Kind { kBody, kLine } kind = Kind::kBody;
    std::string name;  // kBody: the command name
    std::string text;  // kBody: the body; kLine: the whole command line

    static ConfigRequest body(std::string name, std::string body) {
        return {Kind::kBody, std::move(name), std::move(body)};
    }
    static ConfigRequest line(std::string line) { return {Kind::kLine, {}, std::move(line)}; }
};

// printf into a string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zandor
