// The set requests of the detection records carry the whole fixed part and
// the counted time plans, with the count capped at what the record holds.
#include <gtest/gtest.h>

#include "tests/halvex_commands/command_fixture.h"
#include "tests/halvex_commands/sample_records.h"

namespace halvex_test {
namespace {

// Checks what the three detection set commands put on the wire for a given plan count. Each case
// runs its command on a PendingCall thread, with the record's count overwritten and every plan
// slot filled, while the test plays the device, answers with an empty payload and compares the
// request with golden bytes. `count` and `sent_count` differ where the command must limit a count
// that is negative or larger than the record.
struct DetectionSetCase {
    std::string name;
    uint16_t code;
    int32_t count;       // what the caller's record says
    int32_t sent_count;  // the count word on the wire
    size_t fixed_bytes;
    size_t count_offset;
};

class DetectionSet : public CommandTest, public ::testing::WithParamInterface<DetectionSetCase> {};

TEST_P(DetectionSet, LengthIsFixedPartPlusCountedPlans) {
    const auto& c = GetParam();
    auto call = start([&c](P2pConnection* conn) {
        switch (c.code) {
            case 524: {
                auto r = sample_motion(0).record;
                r.timenum = c.count;
                for (auto& p : r.plans)
                    p = make_plan();
                return KVP2pCmdSetMotionInfo(conn, &r);
            }
            case 537: {
                auto r = sample_sound(0).record;
                r.num = c.count;
                for (auto& p : r.plans)
                    p = make_plan();
                return KVP2pCmdSetSoundDetectionInfo(conn, &r);
            }
            // Code 529, the one remaining code in the table.
            default: {
                auto r = sample_i2o(0).record;
                r.num = c.count;
                for (auto& p : r.plans)
                    p = make_plan();
                return KVP2pCmdSetI2OInfo(conn, &r);
            }
        }
    });
    const auto request = expect_request(c.code);
    answer(request, {});
    ASSERT_EQ(call->finish(), 0);

    // A sample with no plans gives the fixed part alone. Its count word is then overwritten in
    // place; for motion that is the last word, at byte 48 of 52.
    ByteVec fixed = c.code == 524   ? sample_motion(0).golden
                    : c.code == 537 ? sample_sound(0).golden
                                    : sample_i2o(0).golden;
    const auto count = le32(c.sent_count);
    std::copy(count.begin(), count.end(), fixed.begin() + c.count_offset);
    // A motion count of 1000 is cut to 44, so the payload is 52 + 28 * 44 = 1284 bytes; a count of
    // -3 leaves just the 52 fixed bytes.
    EXPECT_EQ(request.payload.size(), c.fixed_bytes + 28 * size_t(c.sent_count));
    EXPECT_EQ(request.payload, with_plans(fixed, c.sent_count));
}

// Motion and sound stop at 44 plans, I2O at 45, so a count of 45 is capped for sound but sent
// whole for I2O.
INSTANTIATE_TEST_SUITE_P(
    Records, DetectionSet,
    ::testing::Values(DetectionSetCase{"MotionNoPlans", 524, 0, 0, 52, 48},
                      DetectionSetCase{"MotionTwoPlans", 524, 2, 2, 52, 48},
                      DetectionSetCase{"MotionMostPlans", 524, 44, 44, 52, 48},
                      DetectionSetCase{"MotionCountCapped", 524, 1000, 44, 52, 48},
                      DetectionSetCase{"MotionNegativeCount", 524, -3, 0, 52, 48},
                      DetectionSetCase{"SoundTwoPlans", 537, 2, 2, 60, 56},
                      DetectionSetCase{"SoundCountCapped", 537, 45, 44, 60, 56},
                      DetectionSetCase{"I2OTwoPlans", 529, 2, 2, 16, 12},
                      DetectionSetCase{"I2OMostPlans", 529, 45, 45, 16, 12},
                      DetectionSetCase{"I2OCountCapped", 529, 46, 45, 16, 12}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace halvex_test
