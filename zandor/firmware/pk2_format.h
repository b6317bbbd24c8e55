// The firmware package file ("PK2", little-endian) and its item scrambling.
//
//   header (28 bytes): magic "PK2\0", hardware code (i32), build time (u32,
//     seconds since 1970), version bytes a.b.c.d, 8 reserved bytes, item
//     count (u32)
//   item header (24 bytes): tag "FILE" or "CMD\0", MD5 digest (16), body
//     length (u32); then the body
//   FILE body: name length N (u32), the name (N bytes), data size S (u32), S
//     bytes of scrambled data; N + S + 8 is the body length. The digest
//     covers the N word, the name, the S word and the unscrambled data.
//   CMD body: the scrambled command text; the digest covers it unscrambled.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/md5.h"

namespace zandor {

using platform::Md5Digest;

inline constexpr size_t kPk2HeaderSize = 28;
inline constexpr size_t kPk2ItemHeaderSize = 24;
inline constexpr char kPk2Magic[4] = {'P', 'K', '2', '\0'};
inline constexpr char kPk2FileTag[4] = {'F', 'I', 'L', 'E'};
inline constexpr char kPk2CommandTag[4] = {'C', 'M', 'D', '\0'};

// The longest item name accepted (a longer one, or one holding a NUL, makes
// the package unsound).
inline constexpr uint32_t kPk2MaxNameLength = 255;
// The longest command text accepted; commands are sent whole.
inline constexpr uint32_t kPk2MaxCommandLength = 1u << 20;

struct Pk2Header {
    char magic[4];
    int32_t hardware;
    uint32_t build_time;
    uint8_t version[4];
    uint32_t item_count;
};

struct Pk2ItemHeader {
    char tag[4];
    Md5Digest digest;
    uint32_t length;
};

Pk2Header Pk2DecodeHeader(const uint8_t (&bytes)[kPk2HeaderSize]);
Pk2ItemHeader Pk2DecodeItemHeader(const uint8_t (&bytes)[kPk2ItemHeaderSize]);
uint32_t Pk2ReadU32(const uint8_t* bytes);

bool Pk2IsFile(const Pk2ItemHeader& item);
bool Pk2IsCommand(const Pk2ItemHeader& item);

// The key that scrambles item data. A setting: the library's default is
// kPk2DefaultItemKey; Pk2SetItemKey changes it for the whole process (a
// vendor whose packages use another key sets it at start).
using Pk2ItemKey = std::array<uint8_t, 8>;
inline constexpr Pk2ItemKey kPk2DefaultItemKey = {0x5A, 0x4B, 0x32, 0xC3, 0x19, 0x7E, 0xA5, 0x3C};
void Pk2SetItemKey(const Pk2ItemKey& key);
Pk2ItemKey Pk2CurrentItemKey();

// XORs `length` bytes that start at `offset` of an item's data with the key
// (the same call scrambles and unscrambles).
void Pk2Scramble(uint8_t* data, size_t length, uint64_t offset, const Pk2ItemKey& key);

// "Hi3510", "DM365", "Hi3512", "Hi3516", "GM8126", "GM8128", or the decimal
// code.
std::string Pk2ChipName(int32_t hardware);

}  // namespace zandor
