// Every command function sends its code on command channel 0 with exactly
// the request bytes of its record layout, and gives up after its own
// time-out, measured on the connection's clock.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "tests/halvex_commands/command_cases.h"
#include "tests/halvex_commands/command_fixture.h"

namespace halvex_test {
namespace {

class CommandRequest : public CommandTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandRequest, SendsGoldenBytesAndSucceeds) {
    const CommandCase& c = GetParam();
    auto call = start(c.call);
    const auto request = expect_request(c.code);
    EXPECT_EQ(request.payload, c.request);
    if (!c.send_only) answer(request, c.answer);
    EXPECT_EQ(call->finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(AllCommands, CommandRequest, ::testing::ValuesIn(command_cases()),
                         [](const auto& info) { return info.param.name; });

// The commands that wait for the device's answer (the rest are sent
// without waiting, so they have no time-out and no answer status).
std::vector<CommandCase> awaited_cases() {
    std::vector<CommandCase> awaited;
    for (const CommandCase& c : command_cases()) {
        if (!c.send_only) awaited.push_back(c);
    }
    return awaited;
}

class AwaitedCommand : public CommandTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(AwaitedCommand, TimesOutAfterItsOwnTimeOut) {
    const CommandCase& c = GetParam();
    auto call = start(c.call);
    expect_request(c.code);
    advance_and_settle(c.timeout_ms - 1);
    EXPECT_FALSE(call->done()) << "gave up before " << c.timeout_ms << " ms";
    advance(1);
    // The snapshot reports a wait that failed as 105, as its callers expect.
    EXPECT_EQ(call->finish(), c.snapshot ? 105 : KVP2P_ERR_TIMEOUT);
}

TEST_P(AwaitedCommand, DeviceStatusIsTheResult) {
    const CommandCase& c = GetParam();
    auto call = start(c.call);
    answer(expect_request(c.code), {}, 9);
    EXPECT_EQ(call->finish(), 9);
}

INSTANTIATE_TEST_SUITE_P(AllCommands, AwaitedCommand, ::testing::ValuesIn(awaited_cases()),
                         [](const auto& info) { return info.param.name; });

// The table above covers every exported command function.
TEST(CommandTable, CoversEveryExportedFunction) {
    std::set<std::string> names;
    for (const auto& c : command_cases()) {
        names.insert("KVP2pCmd" + c.name);
        names.insert("KVP2p" + c.name);
    }
    std::ifstream in(std::string(std::getenv("CORVANE_SOURCE_DIR")) +
                     "/halvex/commands/exports.txt");
    ASSERT_TRUE(in);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string name;
        if (words >> name) {
            EXPECT_TRUE(names.count(name)) << name << " has no row";
        }
    }
}

// A chunked answer gives every chunk the whole time-out again.
TEST_F(CommandTest, EveryChunkGetsTheWholeTimeOut) {
    auto call = start([](P2pConnection* c) {
        KVNetInfo info{};
        return KVP2pCmdGetNetInfo(c, &info);
    });
    const auto request = expect_request(516);
    advance_and_settle(7999);
    answer(request, pattern(40), 0, false);
    await_delivery();
    advance_and_settle(7999);
    EXPECT_FALSE(call->done());
    answer(request, pattern(46));
    EXPECT_EQ(call->finish(), 0);
}

// The scene value a device answers, or -1000 + the result of a failure.
int scenes_value(P2pConnection* c) {
    int value = -1;
    const int r = KVP2pCmdGetSences(c, &value);
    return r == 0 ? value : -1000 + r;
}

// Late answers to earlier requests are dropped: a refusal meant for an
// earlier request is not this request's result.
TEST_F(CommandTest, StaleAnswersAreDropped) {
    auto first = start([](P2pConnection* c) { return KVP2pCmdReboot(c); });
    const auto old_request = expect_request(258);
    advance(8000);
    EXPECT_EQ(first->finish(), KVP2P_ERR_TIMEOUT);

    auto second = start(scenes_value);
    const auto request = expect_request(560);
    answer(old_request, {}, 7);
    answer(old_request, le32(13));
    answer(request, le32(42));
    EXPECT_EQ(second->finish(), 42);
}

// ... and they do not restart the wait, so a device that keeps sending them
// cannot hold the caller.
TEST_F(CommandTest, StaleAnswersDoNotExtendTheWait) {
    auto first = start([](P2pConnection* c) { return KVP2pCmdReboot(c); });
    const auto old_request = expect_request(258);
    advance(8000);
    EXPECT_EQ(first->finish(), KVP2P_ERR_TIMEOUT);

    auto second = start([](P2pConnection* c) { return KVP2pCmdUpdateFW(c); });
    expect_request(259);
    advance_and_settle(7000);
    answer(old_request, {}, 0, false);
    await_delivery();
    advance_and_settle(999);
    EXPECT_FALSE(second->done());
    advance(1);
    EXPECT_EQ(second->finish(), KVP2P_ERR_TIMEOUT);
}

// An answer with this request's sequence but another command code is not
// this request's answer.
TEST_F(CommandTest, AnswersToAnotherCommandAreDropped) {
    auto call = start(scenes_value);
    const auto request = expect_request(560);
    device_.send_answer(0, request.header.sequence, 7, true, {}, 561);
    device_.send_answer(0, request.header.sequence, 0, true, le32(13), 561);
    answer(request, le32(42));
    EXPECT_EQ(call->finish(), 42);
}

// A device event carries sequence 0, as the link's first request does; it is
// never taken for that request's answer.
TEST_F(CommandTest, AnEventIsNeverTakenForAnAnswer) {
    auto call = start(scenes_value);
    const auto request = expect_request(560);
    ASSERT_EQ(request.header.sequence, 0u);
    device_.send_event(5, le32(13));
    await_delivery();
    EXPECT_FALSE(call->done());
    answer(request, le32(42));
    EXPECT_EQ(call->finish(), 42);
}

TEST_F(CommandTest, WaitEndsWhenTheLinkEnds) {
    auto call = start([](P2pConnection* c) { return KVP2pCmdReboot(c); });
    expect_request(258);
    device_.close();
    EXPECT_EQ(call->finish(), KVP2P_ERR_LINK_BROKEN);
}

TEST_F(CommandTest, NullRecordsAndBadHandlesAreRefusedWithoutSending) {
    EXPECT_EQ(KVP2pCmdSetNetInfo(conn_, nullptr), KVP2P_ERR_BAD_ARGUMENT);
    EXPECT_EQ(KVP2pCmdGetNetInfo(conn_, nullptr), KVP2P_ERR_BAD_ARGUMENT);
    EXPECT_EQ(KVP2pCmdGetMotionInfo(conn_, nullptr, nullptr), KVP2P_ERR_BAD_ARGUMENT);
    EXPECT_EQ(KVP2pCmdSnapshot(conn_, nullptr), KVP2P_ERR_BAD_ARGUMENT);
    EXPECT_EQ(KVP2pCmdChangePassword(conn_, nullptr), KVP2P_ERR_BAD_ARGUMENT);
    EXPECT_EQ(KVP2pSetRecordInf(conn_, nullptr), 1);
    KVP2pCmdPTZControl(conn_, nullptr);
    auto* foreign = reinterpret_cast<P2pConnection*>(&clock_);
    EXPECT_EQ(KVP2pCmdReboot(foreign), KVP2P_ERR_BAD_HANDLE);
    KVP2pCmdPTZControl(foreign, nullptr);
    EXPECT_FALSE(device_.read_packet(50).has_value());
}

}  // namespace
}  // namespace halvex_test
