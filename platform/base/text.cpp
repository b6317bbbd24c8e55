#include "platform/base/text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace platform::text {

namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";  // U+FFFD

// One converter per thread and direction (an iconv descriptor keeps state
// and may not be shared between threads).
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) ::iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts `in`; `on_error(rest)` says what to emit for the invalid or
    // unconvertible input at the start of `rest` and how many bytes it
    // stands for (at least 1).
    template <typename OnError>
    std::string convert(std::string_view in, OnError on_error) {
        std::string out;
        out.reserve(in.size() * 3 / 2 + 4);
        if (!ok()) {
            // Without the converter, keep ASCII and mark everything else.
            while (!in.empty()) {
                auto [replacement, used] = on_error(in);
                if (static_cast<unsigned char>(in.front()) < 0x80) {
                    out += in.front();
                    used = 1;
                } else {
                    out += replacement;
                }
                in.remove_prefix(used);
            }
            return out;
        }
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char chunk[4096];
        while (!in.empty()) {
            char* src = const_cast<char*>(in.data());
            size_t src_left = in.size();
            char* dst = chunk;
            size_t dst_left = sizeof chunk;
            size_t r = ::iconv(cd_, &src, &src_left, &dst, &dst_left);
            int err = errno;
            out.append(chunk, static_cast<size_t>(dst - chunk));
            in.remove_prefix(in.size() - src_left);
            if (r != static_cast<size_t>(-1)) break;
            if (err == E2BIG) continue;
            // EILSEQ (invalid or not representable) or EINVAL (cut short).
            auto [replacement, used] = on_error(in);
            out += replacement;
            in.remove_prefix(std::min(used, in.size()));
            ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t cd_;
};

struct Replacement {
    std::string_view text;
    size_t used;
};

}  // namespace

size_t utf8_sequence_length(std::string_view s) {
    if (s.empty()) return 0;
    auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = b(0);
    if (c < 0x80) return 1;
    size_t n;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;  // no overlong forms
        if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    if (b(1) < lo || b(1) > hi) return 0;
    for (size_t i = 2; i < n; ++i) {
        if (b(i) < 0x80 || b(i) > 0xBF) return 0;
    }
    return n;
}

std::string gbk_to_utf8(std::string_view gbk) {
    thread_local Converter converter("UTF-8", "GBK");
    return converter.convert(gbk, [](std::string_view) {
        return Replacement{kReplacementUtf8, 1};
    });
}

std::string utf8_to_gbk(std::string_view utf8) {
    thread_local Converter converter("GBK", "UTF-8");
    return converter.convert(utf8, [](std::string_view rest) {
        size_t n = utf8_sequence_length(rest);
        return Replacement{"?", n ? n : 1};
    });
}

std::string convert_encoding(std::string_view in, const char* to, const char* from,
                             std::string_view replacement) {
    Converter converter(to, from);
    return converter.convert(in, [&](std::string_view) { return Replacement{replacement, 1}; });
}

}  // namespace platform::text
