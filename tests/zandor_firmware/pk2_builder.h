// Builds firmware packages for tests from the documented layout, with the
// digests computed by OpenSSL and the faults a test asks for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zandor/firmware/pk2_format.h"

namespace zandor::testing {

struct TestItem {
    enum Kind { kFile, kCommand, kOther } kind = kFile;
    std::string name;  // FILE
    std::string data;  // FILE data or CMD text, unscrambled
    bool wrong_digest = false;
    int32_t length_delta = 0;  // added to the body length field
};

struct TestPackage {
    std::string magic = std::string("PK2\0", 4);
    int32_t hardware = 12;
    uint32_t build_time = 1420070400;  // 2015-01-01 00:00:00 UTC
    uint8_t version[4] = {1, 2, 3, 4};
    std::vector<TestItem> items;
    int32_t count_delta = 0;  // added to the item count field
    Pk2ItemKey key = kPk2DefaultItemKey;
};

std::string BuildPackage(const TestPackage& package);
// Writes bytes to a new file in the test's temporary folder; returns its path.
std::string WriteTempFile(const std::string& bytes, const std::string& stem);

inline TestItem FileItem(std::string name, std::string data) {
    TestItem item;
    item.name = std::move(name);
    item.data = std::move(data);
    return item;
}

inline TestItem CommandItem(std::string text) {
    TestItem item;
    item.kind = TestItem::kCommand;
    item.data = std::move(text);
    return item;
}

// Bytes that do not repeat with the key's period.
std::string PatternBytes(size_t length);

}  // namespace zandor::testing
