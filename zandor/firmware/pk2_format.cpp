/*
 * Turns raw package bytes into header structs, tells items apart by tag, and unscrambles their
 * data with a key shared by the process. The decoders check nothing: magic, tag and lengths are
 * left to the callers. Pk2Scramble takes the key as an argument, so a caller can hold one copy for
 * a whole package.
 */
#include "zandor/firmware/pk2_format.h"

#include <cstring>
#include <mutex>

namespace zandor {

namespace {

// Guards g_key, whose eight bytes could otherwise be read half changed.
std::mutex g_key_mutex;
Pk2ItemKey g_key = kPk2DefaultItemKey;

}  // namespace

uint32_t Pk2ReadU32(const uint8_t* b) {
    // Bytes 78 56 34 12 give 0x12345678.
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

Pk2Header Pk2DecodeHeader(const uint8_t (&bytes)[kPk2HeaderSize]) {
    Pk2Header h{};
    std::memcpy(h.magic, bytes, 4);
    h.hardware = static_cast<int32_t>(Pk2ReadU32(bytes + 4));
    h.build_time = Pk2ReadU32(bytes + 8);
    std::memcpy(h.version, bytes + 12, 4);
    h.item_count = Pk2ReadU32(bytes + 24);
    return h;
}

Pk2ItemHeader Pk2DecodeItemHeader(const uint8_t (&bytes)[kPk2ItemHeaderSize]) {
    Pk2ItemHeader h{};
    std::memcpy(h.tag, bytes, 4);
    std::memcpy(h.digest.data(), bytes + 4, 16);
    h.length = Pk2ReadU32(bytes + 20);
    return h;
}

bool Pk2IsFile(const Pk2ItemHeader& item) {
    return std::memcmp(item.tag, kPk2FileTag, 4) == 0;
}

bool Pk2IsCommand(const Pk2ItemHeader& item) {
    return std::memcmp(item.tag, kPk2CommandTag, 4) == 0;
}

void Pk2SetItemKey(const Pk2ItemKey& key) {
    std::lock_guard lock(g_key_mutex);
    g_key = key;
}

Pk2ItemKey Pk2CurrentItemKey() {
    std::lock_guard lock(g_key_mutex);
    return g_key;
}

void Pk2Scramble(uint8_t* data, size_t length, uint64_t offset, const Pk2ItemKey& key) {
    // The key index follows the offset in the item's data, not in the block: offset 1405 starts at
    // key byte 5 (1405 % 8).
    for (size_t i = 0; i < length; ++i)
        data[i] ^= key[(offset + i) % key.size()];
}

std::string Pk2ChipName(int32_t hardware) {
    switch (hardware) {
        case 0:
            return "Hi3510";
        case 365:
            return "DM365";
        case 3512:
            return "Hi3512";
        case 3516:
            return "Hi3516";
        case 8126:
            return "GM8126";
        case 8128:
            return "GM8128";
        default:
            return std::to_string(hardware);
    }
}

}  // namespace zandor
