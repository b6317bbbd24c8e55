// Font face names in skin files: 260 bytes of 8-bit text in a code page
// (GBK unless the host says otherwise), ended by a NUL.
#pragma once

#include <QString>
#include <cstdint>
#include <span>
#include <string>

namespace glimra {

inline constexpr size_t kFaceFieldBytes = 260;
// A font face name holds at most this many characters; longer ones are cut.
inline constexpr qsizetype kMaxFaceChars = 31;
inline constexpr const char* kDefaultFaceCodepage = "GBK";

// The code page (an iconv name) faces are read in.
void set_face_codepage(std::string codepage);
std::string face_codepage();

// The text of a face field up to its first NUL (all of it when there is
// none), converted through iconv; bytes the code page cannot read become
// U+FFFD, an unknown code page reads as Latin-1. Cut to kMaxFaceChars.
QString decode_face(std::span<const uint8_t> field, const std::string& codepage);

}  // namespace glimra
