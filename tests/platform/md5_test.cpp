// MD5 against RFC 1321's test suite; pieces of any size give the digest of
// the whole, and a finished digest starts again.
#include "platform/base/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace platform {
namespace {

// The high four bits come first, so the byte 0xd4 gives "d4", the usual way to print a digest.
std::string hex(const Md5Digest& d) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : d) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

TEST(Md5Test, Rfc1321Suite) {
    // The 62-character text leaves no room in its 64-byte block for the padding and length, so
    // these spill into a second block; the 80-character one fills more than one block by itself.
    const std::pair<const char*, const char*> suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : suite)
        EXPECT_EQ(hex(md5(text, std::strlen(text))), digest) << text;
}

TEST(Md5Test, PiecesGiveTheDigestOfTheWholeAndFinishStartsAgain) {
    // The length is no multiple of 64, so the last block is a partial one, and the bytes vary so
    // that swapped or repeated pieces would show.
    std::string data(100003, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + i / 251);
    Md5 digest;
    size_t at = 0;
    // Steps run 1, 4, 13, 40, 121, 364, 96 and so on. They are at least 1, so the loop ends, and
    // they start pieces at many offsets within a block.
    for (size_t step = 1; at < data.size(); step = step * 3 % 997 + 1) {
        const size_t n = std::min(step, data.size() - at);
        digest.update(data.data() + at, n);
        at += n;
    }
    EXPECT_EQ(digest.finish(), md5(data.data(), data.size()));
    // No reset comes between: finish() has to leave the object as new, or the earlier data would
    // alter this digest.
    digest.update("abc", 3);
    EXPECT_EQ(hex(digest.finish()), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
}  // namespace platform
