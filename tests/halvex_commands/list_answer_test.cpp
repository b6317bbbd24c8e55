// List answers: the caller gets a zeroed block of at least the list limit
// and the answer's length; counts beyond what the answer holds, or beyond
// what the record can carry, are capped (the date list's count alone comes
// as sent); bad answers allocate nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "halvex/commands/command_runner.h"

#include "tests/halvex_commands/command_fixture.h"
#include "tests/halvex_commands/sample_records.h"

namespace halvex_test {
namespace {

// Plays a device's answers to the list commands and checks what the caller is handed. A ListCase
// brings the answer bytes, a function that issues the command and a check of the block; the
// ListAnswer test starts the call, answers its request in chunks, waits for the end and then looks
// at result, length and block, which it must free. The failure tests fill the out parameters with
// sentinels first, to show that they stay untouched. Guarded needs no device: it maps thrown
// values to results.
struct ListOutcome {
    int result = -1;
    void* block = nullptr;
    unsigned int length = 0;
};

// The block travels untyped between `call` and `check`, so that lists of different types fit one
// parameter type. `expected_length` is the length the command reports, which is less than the size
// of `answer` where the answer is cut at 1300 bytes.
struct ListCase {
    std::string name;
    uint16_t code;
    ByteVec answer;
    std::function<ListOutcome(P2pConnection*)> call;
    std::function<void(const void* block)> check;
    unsigned int expected_length;
};

// Wraps the commands that take nothing but the connection and the two out parameters; those with a
// further argument have a lambda of their own in the table. `fn` is captured by value, since the
// wrapper outlives this call.
template <class List>
std::function<ListOutcome(P2pConnection*)> caller(int (*fn)(P2pConnection*, List**,
                                                            unsigned int*)) {
    return [fn](P2pConnection* c) {
        ListOutcome out;
        List* list = nullptr;
        out.result = fn(c, &list, &out.length);
        out.block = list;
        return out;
    };
}

// Restores the type that ListOutcome dropped. The cast is unchecked, so `List` must be the type
// that the same case's `call` asks for.
template <class List>
std::function<void(const void*)> checker(std::function<void(const List&)> check) {
    return [check](const void* block) { check(*static_cast<const List*>(block)); };
}

ByteVec repeat(const ByteVec& unit, size_t times) {
    ByteVec out;
    for (size_t i = 0; i < times; ++i)
        out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

// `a` is taken by value and extended, so a golden sample passed in keeps its own bytes and calls
// can be nested.
ByteVec join(ByteVec a, const ByteVec& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One entry is 136 bytes: 8 of time, the type at 8, another word at 12 and the text from 16. The
// 12 characters leave zeros behind them, which end the string for EXPECT_STREQ.
ByteVec log_entry(int type) {
    return layout(136, {{0, datetime(2024, 5, 6, 7, 8, 9)},
                        {8, le32(type)},
                        {12, le32(1)},
                        {16, chars("motion alarm")}});
}

std::vector<ListCase> list_cases() {
    std::vector<ListCase> cases;
    // The count word claims 1000 entries, but the 276 bytes hold (276 - 4) / 136 = 2. The third
    // entry is therefore still the zero of the block.
    cases.push_back({"LogCountBeyondTheAnswer", 521,
                     join(le32(1000), join(log_entry(3), log_entry(4))),
                     [](P2pConnection* c) {
                         auto condition = sample_log_condition().record;
                         ListOutcome out;
                         KVGetLogInfList* list = nullptr;
                         out.result = KVP2pCmdGetLogInfo(c, &condition, &list, &out.length);
                         out.block = list;
                         return out;
                     },
                     checker<KVGetLogInfList>([](const KVGetLogInfList& l) {
                         EXPECT_EQ(l.num, 2);
                         EXPECT_EQ(l.entries[1].type, 4);
                         EXPECT_EQ(l.entries[1].time.year, 2024);
                         EXPECT_STREQ(l.entries[0].description, "motion alarm");
                         EXPECT_EQ(l.entries[2].type, 0);
                     }),
                     4 + 2 * 136});
    // 4 + 15 * 136 = 2044 bytes are sent and 1300 kept; (1300 - 4) / 136 gives 9 whole entries and
    // a cut one that is not counted. `cases.back().call` copies the log call of the case before,
    // so a case of another command must not be put in between.
    cases.push_back({"AnswerOf2000BytesIsCutAt1300", 521, join(le32(15), repeat(log_entry(1), 15)),
                     cases.back().call, checker<KVGetLogInfList>([](const KVGetLogInfList& l) {
                         EXPECT_EQ(l.num, 9);  // whole entries within 1300 bytes
                         EXPECT_EQ(l.entries[8].type, 1);
                     }),
                     1300});
    // The length still covers the entry that came, 140 bytes, while its type 1 does not show up in
    // the block: with a count of zero no entry is filled in.
    cases.push_back({"NegativeCountIsZero", 521, join(le32(-5), log_entry(1)), cases.back().call,
                     checker<KVGetLogInfList>([](const KVGetLogInfList& l) {
                         EXPECT_EQ(l.num, 0);
                         EXPECT_EQ(l.entries[0].type, 0);
                     }),
                     4 + 136});
    // Three numbers compete here: the count word says 100, 70 records are sent and 64 come
    // through. Index 63 is checked because it is the last one counted.
    cases.push_back({"VideoParamsCappedAtTheRecord", 340,
                     join(le32(100), repeat(sample_video_param().golden, 70)),
                     caller(KVP2pCmdGetVideoParamNew),
                     checker<CmdListVideoPara>([](const CmdListVideoPara& l) {
                         EXPECT_EQ(l.count, 64);
                         EXPECT_EQ(l.entries[63].wide[1], 1920);
                     }),
                     1300});
    // The date list comes as it was sent: its count word is the device's,
    // whatever the days that came (the length says how many).
    cases.push_back({"DatesCountBeyondTheAnswerAsSent", 48,
                     join(le32(5), join(sample_date().golden, layout(4, {{0, le16(2016)}}))),
                     caller(KVP2pCmdGetDateList),
                     checker<CmdListDateResp>([](const CmdListDateResp& l) {
                         // The 12 bytes hold (12 - 4) / 4 = 2 dates, so a reader who trusted this
                         // 5 would take zeroed slots for days.
                         EXPECT_EQ(l.count, 5);
                         EXPECT_EQ(l.dates[0].mday, 7);
                         EXPECT_EQ(l.dates[1].year, 2016);
                         EXPECT_EQ(l.dates[2].year, 0);
                     }),
                     12});
    // Unlike the log list, where -5 becomes 0, the negative count reaches the caller, and the date
    // behind it is filled in all the same.
    cases.push_back({"DatesNegativeCountAsSent", 48, join(le32(-3), sample_date().golden),
                     caller(KVP2pCmdGetDateList),
                     checker<CmdListDateResp>([](const CmdListDateResp& l) {
                         EXPECT_EQ(l.count, -3);
                         EXPECT_EQ(l.dates[0].mday, 7);
                     }),
                     8});
    // 4 + 400 * 4 = 1604 bytes are cut to 1300, which leaves 324 dates, enough to fill the
    // record's last slot. The count word can't serve as a loop bound here.
    cases.push_back({"DatesCountBeyondTheRecordAsSent", 48,
                     join(le32(100000), repeat(sample_date().golden, 400)),
                     caller(KVP2pCmdGetDateList),
                     checker<CmdListDateResp>([](const CmdListDateResp& l) {
                         EXPECT_EQ(l.count, 100000);
                         EXPECT_EQ(l.dates[KVP2P_RECORD_DAYS_MAX - 1].mday, 7);
                     }),
                     1300});
    // The fixed part is 12 bytes: total, first, count. Only the count is held to the three entries
    // of 20 bytes that came; 120 and 51 pass through, as they describe the whole search and not
    // this answer.
    cases.push_back({"SearchRecordsCountBeyondTheAnswer", 769,
                     join(layout(12, {{0, le32(120)}, {4, le32(51)}, {8, le32(1000)}}),
                          repeat(sample_playback().golden, 3)),
                     [](P2pConnection* c) {
                         const auto req = sample_search().record;
                         ListOutcome out;
                         CmdGetListSearchReocrdResp* list = nullptr;
                         out.result = KVP2pGetRecordlListByTime(c, &req, &list, &out.length);
                         out.block = list;
                         return out;
                     },
                     checker<CmdGetListSearchReocrdResp>([](const CmdGetListSearchReocrdResp& l) {
                         EXPECT_EQ(l.total, 120);
                         EXPECT_EQ(l.first, 51);
                         EXPECT_EQ(l.count, 3);
                         const auto want = sample_playback().record;
                         EXPECT_EQ(std::memcmp(&l.entries[2], &want, sizeof want), 0);
                     }),
                     12 + 60});
    // 27 plans of 48 bytes behind the count word make exactly 1300 bytes, so nothing is cut and
    // the count of 30 drops to 27.
    cases.push_back({"RecordPlansCappedWithTheDevicesDayCounts", 776,
                     join(le32(30), repeat(layout(48, {{0, le32(1)}, {16, le32(50)}}), 27)),
                     [](P2pConnection* c) {
                         ListOutcome out;
                         CmdGetRecordPlanListResp* list = nullptr;
                         out.result = KVP2pGetRecordInf(c, 0, &list, &out.length);
                         out.block = list;
                         return out;
                     },
                     checker<CmdGetRecordPlanListResp>([](const CmdGetRecordPlanListResp& l) {
                         EXPECT_EQ(l.count, 27);
                         EXPECT_EQ(l.plans[26].channel, 1);
                         EXPECT_EQ(l.plans[26].day_count, 50) << "passed through; the reader clamps";
                     }),
                     1300});
    cases.push_back({"MotionCountsBounded", 523,
                     [] {
                         // Starts from a valid answer and overstates its three counts. Plans begin
                         // at 52 and take 28 bytes each, with their entry count at offset 4.
                         // `timenum` falls to the two plans that came, the other two counts to the
                         // record's limits.
                         auto bytes = sample_motion(2).golden;
                         bytes[6] = 9;       // areanum
                         bytes[48] = 200;    // timenum
                         bytes[52 + 4] = 9;  // entries of the first plan
                         return bytes;
                     }(),
                     caller(KVP2pCmdGetMotionInfo),
                     checker<KVMotionDetection>([](const KVMotionDetection& m) {
                         EXPECT_EQ(m.areanum, KVP2P_MOTION_AREAS);
                         EXPECT_EQ(m.timenum, 2);
                         EXPECT_EQ(m.plans[0].num, KVP2P_PLAN_ENTRIES);
                         EXPECT_EQ(m.plans[1].num, 2);
                         EXPECT_EQ(m.areas[1].sen, 60);
                     }),
                     52 + 2 * 28});
    // The comparison spans the whole struct, so plan slots that were not sent must be zero as
    // well.
    cases.push_back({"MotionWhole", 523, sample_motion(3).golden, caller(KVP2pCmdGetMotionInfo),
                     checker<KVMotionDetection>([](const KVMotionDetection& m) {
                         const auto want = sample_motion(3).record;
                         EXPECT_EQ(std::memcmp(&m, &want, sizeof m), 0);
                     }),
                     52 + 3 * 28});
    // The count sits at offset 12 of a 16-byte fixed part. It says 100 and 60 plans are sent, yet
    // the record's capacity decides; the last slot is checked to be filled.
    cases.push_back(
        {"I2OCappedAtTheRecord", 528, join(layout(16, {{12, le32(100)}}), repeat(plan_bytes(), 60)),
         caller(KVP2pCmdGetI2OInfo), checker<KVI2ODetection>([](const KVI2ODetection& m) {
             EXPECT_EQ(m.num, KVP2P_I2O_PLANS_MAX);
             EXPECT_EQ(m.plans[KVP2P_I2O_PLANS_MAX - 1].weekInf, 0x7F);
         }),
         1300});
    // The length includes the 10 stray bytes, 126 in all, while `num` counts whole plans.
    cases.push_back(
        {"SoundPartialPlanIsNotCounted", 536,
         join(sample_sound(2).golden, pattern(10)),  // count says 2; a third is cut short
         caller(KVP2pCmdGetSoundDetectionInfo),
         checker<KVSoundDetection>([](const KVSoundDetection& s) {
             EXPECT_EQ(s.num, 2);
             EXPECT_EQ(s.sen, 70);
             EXPECT_STREQ(s.reserved, "res");
         }),
         60 + 2 * 28 + 10});
    // This list has no count to cap: the bytes come through as they are, and the zero at index 40
    // shows that the block is clear behind them.
    cases.push_back({"SearchListPassedThrough", 336, pattern(40),
                     [](P2pConnection* c) {
                         GetSearchRecordReq req{};
                         ListOutcome out;
                         CmdListSearchReocrd* list = nullptr;
                         out.result = KVP2pCmdSearchRecord(c, &req, &list, &out.length);
                         out.block = list;
                         return out;
                     },
                     checker<CmdListSearchReocrd>([](const CmdListSearchReocrd& l) {
                         EXPECT_EQ(ByteVec(l.bytes, l.bytes + 40), pattern(40));
                         EXPECT_EQ(l.bytes[40], 0);
                     }),
                     40});
    return cases;
}

class ListAnswer : public CommandTest, public ::testing::WithParamInterface<ListCase> {};

// The body plays the device while the command is under way. `out` is written by the started call,
// so it is read only after `finish()`.
TEST_P(ListAnswer, CountsAreCappedAndTheBlockIsWhole) {
    const auto& c = GetParam();
    ListOutcome out;
    auto call = start([&](P2pConnection* conn) {
        out = c.call(conn);
        return 0;
    });
    const auto request = expect_request(c.code);
    // Chunks of up to 1000 bytes, as a device cuts a long answer.
    for (size_t at = 0; at < c.answer.size(); at += 1000) {
        // 2044 bytes go out as 1000, 1000 and 44, and just the last chunk carries the end flag. An
        // empty answer would send nothing at all, so each case here has bytes.
        const size_t n = std::min<size_t>(1000, c.answer.size() - at);
        answer(request, ByteVec(c.answer.begin() + at, c.answer.begin() + at + n), 0,
               at + n == c.answer.size());
    }
    call->finish();
    ASSERT_EQ(out.result, 0);
    ASSERT_NE(out.block, nullptr);
    EXPECT_EQ(out.length, c.expected_length);
    // The whole limit is readable (the address sanitizer checks the bounds).
    const auto* bytes = static_cast<const volatile uint8_t*>(out.block);
    // Reading through a volatile pointer keeps the compiler from dropping a loop whose sum nobody
    // uses.
    unsigned sum = 0;
    for (size_t i = 0; i < KVP2P_LIST_BLOCK_BYTES; ++i)
        sum += bytes[i];
    (void)sum;
    c.check(out.block);
    std::free(out.block);
}

INSTANTIATE_TEST_SUITE_P(Lists, ListAnswer, ::testing::ValuesIn(list_cases()),
                         [](const auto& info) { return info.param.name; });

// `status` is what the device answers with; a refusal comes back as the result itself, 4 for 4.
struct BadListCase {
    std::string name;
    uint16_t code;
    ByteVec answer;
    uint8_t status;
    int expected;
};

class BadListAnswer : public CommandTest, public ::testing::WithParamInterface<BadListCase> {};

TEST_P(BadListAnswer, AllocatesNothingAndLeavesTheOutPointer) {
    const auto& c = GetParam();
    // The address is compared and never dereferenced. Being non-null, it also reveals a command
    // that clears the pointer on failure.
    auto* const sentinel = reinterpret_cast<KVMotionDetection*>(0x1234);
    KVMotionDetection* motion = sentinel;
    KVGetLogInfList* log = reinterpret_cast<KVGetLogInfList*>(0x1234);
    unsigned int length = 77;
    auto call = start([&](P2pConnection* conn) {
        if (c.code == 523) return KVP2pCmdGetMotionInfo(conn, &motion, &length);
        auto condition = sample_log_condition().record;
        return KVP2pCmdGetLogInfo(conn, &condition, &log, &length);
    });
    answer(expect_request(c.code), c.answer, c.status);
    EXPECT_EQ(call->finish(), c.expected);
    EXPECT_EQ(motion, sentinel);
    EXPECT_EQ(log, reinterpret_cast<KVGetLogInfList*>(0x1234));
    EXPECT_EQ(length, 77u);
}

// The cut answers stop just short of what must be there: 2 bytes of the 4-byte count, and 51 of
// the 52 bytes before the first plan.
INSTANTIATE_TEST_SUITE_P(
    Lists, BadListAnswer,
    ::testing::Values(BadListCase{"EmptyLog", 521, {}, 0, KVP2P_ERR_BAD_ANSWER},
                      BadListCase{"LogCountCut", 521, {1, 0}, 0, KVP2P_ERR_BAD_ANSWER},
                      BadListCase{"MotionWithoutItsFixedPart", 523, ByteVec(51, 1), 0,
                                  KVP2P_ERR_BAD_ANSWER},
                      BadListCase{"DeviceRefuses", 523, {}, 4, 4}),
    [](const auto& info) { return info.param.name; });

// A list block that cannot be allocated is reported as such, not as a
// time-out that never happened; nothing reaches the caller.
TEST_F(CommandTest, AListBlockThatCannotBeAllocatedIsNoMemory) {
    // The allocator setting outlives a single call, so the destructor clears it even when an
    // assertion leaves the test early. It is declared before `call` and is thus destroyed after
    // it.
    struct NoBlocks {
        NoBlocks() {
            halvex::commands::set_list_block_allocator([](size_t) -> void* { return nullptr; });
        }
        ~NoBlocks() { halvex::commands::set_list_block_allocator(nullptr); }
    } no_blocks;
    auto* const sentinel = reinterpret_cast<CmdListDateResp*>(0x1234);
    CmdListDateResp* days = sentinel;
    unsigned int length = 77;
    auto call = start([&](P2pConnection* c) { return KVP2pCmdGetDateList(c, &days, &length); });
    answer(expect_request(48), join(le32(1), sample_date().golden));
    EXPECT_EQ(call->finish(), KVP2P_ERR_NO_MEMORY);
    EXPECT_EQ(days, sentinel);
    EXPECT_EQ(length, 77u);
}

// Whatever a command throws becomes a result of its own.
struct ThrownCase {
    const char* name;
    std::function<int()> body;
    int result;
};

class Guarded : public ::testing::TestWithParam<ThrownCase> {};

TEST_P(Guarded, TurnsWhatIsThrownIntoItsOwnResult) {
    EXPECT_EQ(halvex::commands::guarded(GetParam().body), GetParam().result);
}

// The lambdas that throw spell out `-> int`, since they would otherwise return void and not fit
// the `body` type. The thrown 3 does not derive from std::exception, so a handler for that class
// alone would miss it.
INSTANTIATE_TEST_SUITE_P(
    Thrown, Guarded,
    ::testing::Values(
        ThrownCase{"Nothing", [] { return 7; }, 7},
        ThrownCase{"MemoryExhausted", []() -> int { throw std::bad_alloc(); }, KVP2P_ERR_NO_MEMORY},
        ThrownCase{"LengthError", []() -> int { throw std::length_error("too long"); },
                   KVP2P_ERR_INTERNAL},
        ThrownCase{"NotAnException", []() -> int { throw 3; }, KVP2P_ERR_INTERNAL}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace halvex_test
