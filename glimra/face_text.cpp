/*
 * Decodes fixed-size font face fields to QString through iconv, and keeps the process-wide code
 * page setting. decode_face does not read that setting itself: its caller passes a code page,
 * which face_codepage() can supply. Each call opens its own converter, so no conversion state
 * carries over from one field to the next.
 */
#include "glimra/face_text.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>

namespace glimra {
namespace {

// Created on first use, so it does not depend on the order of static initialisation. Later access
// takes no lock.
std::string& codepage_setting() {
    static std::string codepage = kDefaultFaceCodepage;
    return codepage;
}

class Converter {
public:
    // iconv_open takes the target encoding first and the source second.
    explicit Converter(const std::string& codepage) : cd_(iconv_open("UTF-8", codepage.c_str())) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    // A copy would close the same descriptor twice.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

}  // namespace

void set_face_codepage(std::string codepage) {
    codepage_setting() = std::move(codepage);
}
std::string face_codepage() {
    return codepage_setting();
}

QString decode_face(std::span<const uint8_t> field, const std::string& codepage) {
    const auto nul = std::find(field.begin(), field.end(), uint8_t{0});
    const std::span<const uint8_t> text = field.first(static_cast<size_t>(nul - field.begin()));
    Converter converter(codepage);
    QString face;
    if (!converter.ok()) {
        face = QString::fromLatin1(reinterpret_cast<const char*>(text.data()),
                                   static_cast<qsizetype>(text.size()));
        return face.left(kMaxFaceChars);
    }
    std::string utf8;
    char* in = const_cast<char*>(reinterpret_cast<const char*>(text.data()));
    size_t in_left = text.size();
    // Room for four output bytes per byte of a full field; a longer result is collected over
    // several passes.
    char buffer[4 * kFaceFieldBytes];
    while (in_left > 0) {
        char* out = buffer;
        size_t out_left = sizeof buffer;
        const size_t done = iconv(converter.get(), &in, &in_left, &out, &out_left);
        utf8.append(buffer, static_cast<size_t>(out - buffer));
        if (done != static_cast<size_t>(-1)) break;
        // iconv has already moved `in` and `in_left` past what it converted, so the next pass
        // resumes there with an empty buffer.
        if (errno == E2BIG) continue;
        // An invalid or cut-off sequence: one replacement per byte.
        utf8.append("\xEF\xBF\xBD");
        // Skipping one byte guarantees progress and lets the following text be read: in GBK, 'A',
        // 0xFF, 'B' becomes 'A', U+FFFD, 'B'.
        ++in;
        --in_left;
        // Puts the converter back in its initial state, so the bad bytes cannot affect what
        // follows.
        iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
    }
    face = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    return face.left(kMaxFaceChars);
}

}  // namespace glimra
