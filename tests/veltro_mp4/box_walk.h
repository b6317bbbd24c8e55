// Finding boxes in an MP4 file by path, for tests that compare their bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace mp4_test {

inline uint32_t be32(std::span<const uint8_t> b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Box headers that hold children after a fixed part of this many bytes.
inline size_t children_at(const std::string& type) {
    if (type == "stsd") return 8;
    if (type == "avc1") return 78;
    if (type == "mp4a") return 28;
    return 0;
}

// The whole box (header included) at `path`, e.g. "moov/trak#1/mdia/hdlr":
// '#n' takes the n-th (0-based) box of that type among its siblings.
inline std::optional<std::span<const uint8_t>> find_box(std::span<const uint8_t> file,
                                                        const std::string& path) {
    std::span<const uint8_t> level = file;
    std::optional<std::span<const uint8_t>> found;
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        int wanted = 0;
        const size_t hash = part.find('#');
        if (hash != std::string::npos) {
            wanted = std::stoi(part.substr(hash + 1));
            part = part.substr(0, hash);
        }
        found.reset();
        size_t at = 0;
        while (at + 8 <= level.size()) {
            const uint32_t size = be32(level, at);
            if (size < 8 || at + size > level.size()) return std::nullopt;
            const std::string type(reinterpret_cast<const char*>(level.data() + at + 4), 4);
            if (type == part && wanted-- == 0) {
                found = level.subspan(at, size);
                break;
            }
            at += size;
        }
        if (!found) return std::nullopt;
        level = found->subspan(8 + children_at(part));
    }
    return found;
}

// 32-bit words of a full box from `from` bytes into it.
inline std::vector<uint32_t> words(std::span<const uint8_t> box, size_t from) {
    std::vector<uint32_t> out;
    for (size_t at = from; at + 4 <= box.size(); at += 4)
        out.push_back(be32(box, at));
    return out;
}

inline std::vector<uint8_t> hex(const std::string& text) {
    std::vector<uint8_t> out;
    std::string digits;
    for (const char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

}  // namespace mp4_test
