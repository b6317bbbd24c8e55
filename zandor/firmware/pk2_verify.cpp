/*
 * Walks a package from its header to the last item, recomputes each FILE and CMD digest and fills
 * Pk2PackageInfo on the way. Pk2VerifyOpenFile reads the item headers and hands known items to
 * check_item, which must consume the whole body so that the next header follows; digest_data does
 * the long reads in fixed blocks. The first unsound item ends the walk. The info is filled before
 * the items are checked, so it can be complete although the result is -1.
 */
#include "zandor/firmware/pk2_verify.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace zandor {

namespace {

constexpr size_t kDigestBlock = 4000;

std::string build_time_text(uint32_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    struct tm local {};
    // A time that cannot be converted gives an empty text, which does not make the package
    // unsound.
    if (!::localtime_r(&t, &local)) return {};
    char text[64];  // room for any int the fields can hold
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// Digests `length` bytes of scrambled data; false when the file ends first.
bool digest_data(Pk2File& file, uint64_t length, const Pk2ItemKey& key, platform::Md5* md5) {
    std::vector<uint8_t> block(kDigestBlock);
    uint64_t done = 0;
    while (done < length) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kDigestBlock, length - done));
        if (!file.read(block.data(), n)) return false;
        Pk2Scramble(block.data(), n, done, key);
        md5->update(block.data(), n);
        done += n;
    }
    return true;
}

// Checks one FILE or CMD item whose header was read; false when unsound.
bool check_item(Pk2File& file, const Pk2ItemHeader& item, const Pk2ItemKey& key) {
    platform::Md5 md5;
    // A CMD body is all data; for a FILE item the size word below replaces this.
    uint64_t data_size = item.length;
    if (Pk2IsFile(item)) {
        uint8_t word[4];
        if (!file.read(word, 4)) return false;
        const uint32_t name_length = Pk2ReadU32(word);
        if (name_length > kPk2MaxNameLength) return false;
        md5.update(word, 4);
        uint8_t name[kPk2MaxNameLength];
        if (!file.read(name, name_length)) return false;
        // The name travels as text: a NUL would cut it short.
        if (std::memchr(name, '\0', name_length)) return false;
        md5.update(name, name_length);
        if (!file.read(word, 4)) return false;
        data_size = Pk2ReadU32(word);
        // Tested before the data is read: with a wrong size the next item header would be read
        // from the wrong place.
        if (uint64_t{name_length} + data_size + 8 != item.length) return false;
        md5.update(word, 4);
    } else if (item.length > kPk2MaxCommandLength) {
        return false;
    }
    if (!digest_data(file, data_size, key, &md5)) return false;
    const Md5Digest digest = md5.finish();
    return digest == item.digest;
}

}  // namespace

int32_t Pk2VerifyOpenFile(Pk2File& file, Pk2PackageInfo* info, const Pk2ItemKey& key) {
    if (!file.rewind()) return -1;
    uint8_t header_bytes[kPk2HeaderSize];
    if (!file.read(header_bytes, sizeof header_bytes)) return -1;
    const Pk2Header header = Pk2DecodeHeader(header_bytes);
    // Set before the magic is tested, so callers get the count and hardware code even for a wrong
    // magic; the texts are not filled then.
    info->item_count = header.item_count;
    info->hardware = header.hardware;
    if (std::memcmp(header.magic, kPk2Magic, 4) != 0) return -1;
    info->build_time = build_time_text(header.build_time);
    info->version = std::to_string(header.version[0]) + "." + std::to_string(header.version[1]) +
                    "." + std::to_string(header.version[2]) + "." +
                    std::to_string(header.version[3]);
    info->chip = Pk2ChipName(header.hardware);

    int32_t result = -1;  // sound only with at least one FILE or CMD item
    for (uint32_t i = 0; i < header.item_count; ++i) {
        uint8_t item_bytes[kPk2ItemHeaderSize];
        if (!file.read(item_bytes, sizeof item_bytes)) return -1;
        const Pk2ItemHeader item = Pk2DecodeItemHeader(item_bytes);
        if (!Pk2IsFile(item) && !Pk2IsCommand(item)) {
            // An unknown item is passed over unchecked and does not make the package sound on its
            // own.
            if (!file.skip(item.length)) return -1;
            continue;
        }
        if (!check_item(file, item, key)) return -1;
        result = 0;
    }
    // A negative hardware code cannot be handed back as a result, since callers take anything
    // below 0 as unsound.
    if (result < 0 || header.hardware < 0) return -1;
    return header.hardware;
}

int32_t Pk2VerifyPackage(const char* path, Pk2PackageInfo* info, const Pk2ItemKey& key) {
    Pk2File file;
    // When the open fails, *info keeps what it held.
    if (!file.open(path)) return -1;
    return Pk2VerifyOpenFile(file, info, key);
}

}  // namespace zandor
