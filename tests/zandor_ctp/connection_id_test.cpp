// Connect-back ids come back unchanged from the device's hello, as the
// manager reads it, whatever characters they are drawn from.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zandor/ctp/ctp_conn.h"
#include "common/devtext/ctp_args.h"
#include "zandor/common_names.h"

namespace zandor {
namespace {

TEST(CtpConnectionId, ReadsBackFromTheHelloUnchanged) {
    // Enough ids that every character shows up first and last many times.
    for (int i = 0; i < 20000; ++i) {
        const std::string id = CtpMakeConnectionId();
        ASSERT_EQ(id.size(), kNewConnIdLength);
        for (char c : id) {
            ASSERT_GE(c, 33) << id;
            ASSERT_LE(c, 126) << id;
        }
        std::string hello = "-connid " + id + "\r\n\r\n";
        char read_back[24] = {};
        CtpKeyTable keys[] = {{"connid", kCtpKeyChars, read_back, sizeof read_back, nullptr}};
        CtpParseArgs(hello.data(), keys, 1, 0);
        ASSERT_EQ(std::string(read_back), id);
    }
}

}  // namespace
}  // namespace zandor
