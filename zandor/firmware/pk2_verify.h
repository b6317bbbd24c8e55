// The check of a firmware package: header, items, item lengths and each
// item's MD5 digest over its unscrambled data.
#pragma once

#include <cstdint>
#include <string>

#include "zandor/firmware/pk2_file.h"
#include "zandor/firmware/pk2_format.h"

namespace zandor {

struct Pk2PackageInfo {
    std::string chip;         // Pk2ChipName of the hardware code
    std::string version;      // "a.b.c.d"
    std::string build_time;   // "YYYY-MM-DD hh:mm:ss", local time
    uint32_t item_count = 0;  // set whenever a whole header was read
    int32_t hardware = 0;
};

// Checks the package at `path`; returns its hardware code (0 or more) when it
// is sound, else -1. Unsound: no file, a short header, a wrong magic, a
// negative hardware code, no FILE or CMD item, an item header or body cut
// short, a FILE item whose lengths disagree or whose name is longer than
// kPk2MaxNameLength, a CMD longer than kPk2MaxCommandLength, a digest that
// differs.
int32_t Pk2VerifyPackage(const char* path, Pk2PackageInfo* info,
                         const Pk2ItemKey& key = Pk2CurrentItemKey());
// The same check on an open file from its start (where the file is left
// afterwards is not defined).
int32_t Pk2VerifyOpenFile(Pk2File& file, Pk2PackageInfo* info, const Pk2ItemKey& key);

}  // namespace zandor
