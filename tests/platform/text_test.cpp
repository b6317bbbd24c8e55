/*
 * Checks conversion between UTF-8 and GBK and the length test for one UTF-8 sequence. Valid text
 * must survive both directions, so tables of pairs are run each way. Damaged input never fails the
 * call: towards UTF-8 a bad byte becomes U+FFFD, and towards GBK it becomes a question mark. Long
 * and threaded cases then repeat the round trip at sizes and under sharing that the small tables
 * do not reach.
 */
#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace platform::text;

// U+FFFD, the replacement character, in UTF-8.
const std::string kFffd = "\xEF\xBF\xBD";

struct Pair {
    std::string utf8;
    std::string gbk;
};

TEST(Text, ChineseTextConvertsBothWays) {
    // The last two pairs are the edges: the euro sign is the single byte 0x80, and 0x81 0x40 has a
    // trail byte that would be "@" on its own.
    const Pair cases[] = {Pair{"", ""},
                          Pair{"ASCII 123 ~", "ASCII 123 ~"},
                          Pair{"中文", "\xD6\xD0\xCE\xC4"},
                          Pair{"1通道", "1\xCD\xA8\xB5\xC0"},
                          Pair{"报警信息", "\xB1\xA8\xBE\xAF\xD0\xC5\xCF\xA2"},
                          Pair{"€", "\x80"},
                          Pair{"丂", "\x81\x40"}};
    for (const Pair& c : cases) {
        EXPECT_EQ(utf8_to_gbk(c.utf8), c.gbk) << c.utf8;
        EXPECT_EQ(gbk_to_utf8(c.gbk), c.utf8) << c.utf8;
    }
}

// One direction, because a replacement loses the original bytes and cannot be turned back.
struct OneWay {
    const char* what;
    std::string in;
    std::string out;
};

TEST(Text, InvalidGbkBecomesOneReplacementPerBadByte) {
    // A lead byte with a bad trail costs one byte: 0x81 is replaced, then 0x20 is read afresh as a
    // space. The NUL case passes its length, since a plain literal would end at the NUL.
    const OneWay cases[] = {
        OneWay{"lead byte at the end", "a\xD6", "a" + kFffd}, OneWay{"lone 0xFF", "\xFF", kFffd},
        OneWay{"bad trail keeps the next byte", "\x81\x20x", kFffd + " x"},
        OneWay{"bad trail then a good pair", "\xD6\x0A\xD6\xD0", kFffd + "\n中"},
        OneWay{"NUL passes", std::string("a\0b", 3), std::string("a\0b", 3)}};
    for (const OneWay& c : cases)
        EXPECT_EQ(gbk_to_utf8(c.in), c.out) << c.what;
}

TEST(Text, InvalidOrUnmappableUtf8BecomesQuestionMarks) {
    const OneWay cases[] = {OneWay{"cut sequence at the end", "a\xE4\xB8", "a??"},
                            OneWay{"lone continuation", "\x80x", "?x"},
                            OneWay{"surrogate", "\xED\xA0\x80", "???"},
                            OneWay{"overlong slash", "\xC0\xAF", "??"},
                            OneWay{"not in GBK",
                                   "a\xF0\x9F\x98\x80"
                                   "b",
                                   "a?b"},
                            OneWay{"not in GBK, three bytes", "\xE2\x82\xBF", "?"}};
    for (const OneWay& c : cases)
        EXPECT_EQ(utf8_to_gbk(c.in), c.out) << c.what;
}

TEST(Text, LongTextCrossesConversionChunksIntact) {
    std::string utf8;
    for (int i = 0; i < 5000; ++i)
        utf8 += (i % 7 == 0) ? "a" : "通道";
    std::string gbk = utf8_to_gbk(utf8);
    EXPECT_EQ(gbk_to_utf8(gbk), utf8);

    std::string broken = gbk;
    // The GBK text repeats every 25 bytes, and 4095 falls on offset 20, a trail byte. Its lead and
    // the 0xFF are each replaced, so one three-byte character turns into two.
    broken[4095] = '\xFF';
    std::string back = gbk_to_utf8(broken);
    EXPECT_NE(back.find(kFffd), std::string::npos);
    // Guards against losing the text that follows the bad byte.
    EXPECT_GT(back.size(), utf8.size() - 10);
}

TEST(Text, ConvertersAreSafeOnManyThreads) {
    std::vector<std::thread> threads;
    // Shared by the four threads, hence atomic; it is checked after the joins.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                if (gbk_to_utf8(utf8_to_gbk("设备名称")) != "设备名称") ++wrong;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

struct LengthCase {
    std::string s;
    size_t length;
};

TEST(Text, Utf8SequenceLengthRefusesInvalidForms) {
    // Zero means that no valid sequence starts the string. C1 BF and E0 80 80 are overlong, ED A0
    // 80 is a surrogate, F4 90 80 80 lies above U+10FFFF, E4 B8 is cut short, and FF never begins
    // a sequence.
    const LengthCase cases[] = {LengthCase{"", 0},
                                LengthCase{"a", 1},
                                LengthCase{"\xC3\xA9", 2},
                                LengthCase{"\xC1\xBF", 0},
                                LengthCase{"中", 3},
                                LengthCase{"\xE0\x80\x80", 0},
                                LengthCase{"\xED\xA0\x80", 0},
                                LengthCase{"\xF0\x9F\x98\x80", 4},
                                LengthCase{"\xF4\x90\x80\x80", 0},
                                LengthCase{"\xE4\xB8", 0},
                                LengthCase{"\xFF", 0}};
    for (const LengthCase& c : cases)
        EXPECT_EQ(utf8_sequence_length(c.s), c.length) << c.s;
}

}  // namespace
