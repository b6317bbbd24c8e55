// Commands on a connection without a command socket (never connected, or
// disconnected) give 13 "not connected" at once, send nothing and read no
// reply, whether the export checks the connection itself or not.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "tests/zandor_config/fake_ctp_device.h"
#include "zandor/config/config_api.h"
#include "common/devtext/ctp_codes.h"
#include "zandor/common_names.h"

namespace zandor {
namespace {

using testing::FakeCtpDevice;

// Wraps one export behind a common signature: run supplies the output structure or request the
// export needs and hands back its result code.
struct CommandCase {
    const char* name;
    std::function<int32_t(CtpConnection*)> run;
};

// Ignores its arguments: the test looks only at the code the export returns.
int no_lines(const char*, int32_t, void*) {
    return 1;
}

const CommandCase kCommands[] = {
    {"CTPGetAChnInfo",
     [](CtpConnection* c) {
         CtpAChnInfo info{};
         return CTPGetAChnInfo(c, 0, &info);
     }},
    {"CTPGetPtzSetting",
     [](CtpConnection* c) {
         CtpPtzSetting ptz{};
         return CTPGetPtzSetting(c, 0, &ptz);
     }},
    {"CTPGetNICInfo",
     [](CtpConnection* c) {
         CtpNicInfo nic{};
         return CTPGetNICInfo(c, &nic);
     }},
    {"CTPGetPPPoEParam",
     [](CtpConnection* c) {
         CtpPppoe pppoe{};
         return CTPGetPPPoEParam(c, &pppoe);
     }},
    {"CTPGetDDNS",
     [](CtpConnection* c) {
         CtpDdns ddns{};
         return CTPGetDDNS(c, &ddns);
     }},
    {"CTPGetSMTP",
     [](CtpConnection* c) {
         CtpSmtp smtp{};
         return CTPGetSMTP(c, &smtp);
     }},
    {"CTPGetTime",
     [](CtpConnection* c) {
         CtpTime time{};
         return CTPGetTime(c, &time);
     }},
    {"CTPGetRecordSetting",
     [](CtpConnection* c) {
         CtpRecordSetting setting{};
         // The code is kept first, because the setting goes to ZKH_FreeRRSResource whether or not
         // the read succeeded.
         const int32_t r = CTPGetRecordSetting(c, &setting);
         ZKH_FreeRRSResource(&setting);
         return r;
     }},
    {"CTPExecCmd", [](CtpConnection* c) { return CTPExecCmd(c, "cfgaudio -list -chn 0"); }},
    {"CTPCommandWithCallback",
     [](CtpConnection* c) {
         return CTPCommandWithCallback(c, "cfgaudio", "-list\r\n\r\n", &no_lines, nullptr);
     }},
};

// kDisconnected logs in and disconnects before the command runs, so the connection has a session
// behind it; kNeverConnected is fresh from CTPCreateConn.
enum class Situation { kNeverConnected, kDisconnected };

struct UnconnectedCase {
    CommandCase command;
    Situation situation;
};

// The library is started before the connection is created and ended after it is destroyed.
// TearDown also runs when an ASSERT ends the test early, which is why the connection is a member
// and not a local of the test.
class UnconnectedCommandsTest : public ::testing::TestWithParam<UnconnectedCase> {
protected:
    void SetUp() override { ZK_InitNetLib(); }
    void TearDown() override {
        if (conn_) CTPDestroyConn(conn_);
        ZK_UninitNetLib();
    }

    // Destroyed with the fixture, after TearDown, so the device outlives the connection.
    std::unique_ptr<FakeCtpDevice> device_ = std::make_unique<FakeCtpDevice>();
    CtpConnection* conn_ = nullptr;
};

TEST_P(UnconnectedCommandsTest, GiveNotConnectedAndSendNothing) {
    conn_ = CTPCreateConn();
    if (GetParam().situation == Situation::kDisconnected) {
        ASSERT_EQ(CTPConnect(conn_, "127.0.0.1", device_->port(), "admin", "pw", 0), kCtpOk);
        ASSERT_EQ(CTPDisconnect(conn_), 0);
    }
    // Login and "cfgsvr -list" are not recorded, but other requests made while connecting would
    // be, so the count is compared with its value here and not with 0.
    const size_t before = device_->requests().size();
    EXPECT_EQ(GetParam().command.run(conn_), kCtpNotConnected);
    EXPECT_EQ(device_->requests().size(), before);
}

// Pairs each command with both situations, so the ten commands give twenty cases.
std::vector<UnconnectedCase> all_cases() {
    std::vector<UnconnectedCase> cases;
    for (const CommandCase& c : kCommands) {
        cases.push_back({c, Situation::kNeverConnected});
        cases.push_back({c, Situation::kDisconnected});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Commands, UnconnectedCommandsTest, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<UnconnectedCase>& info) {
                             // Test names must be unique and made of letters, digits and
                             // underscores; this gives names such as CTPGetTime_Disconnected.
                             return std::string(info.param.command.name) +
                                    (info.param.situation == Situation::kNeverConnected
                                         ? "_NeverConnected"
                                         : "_Disconnected");
                         });

// The request body is not a reply: a key table does not read its own request.
TEST(UnconnectedQueryTest, KeyTableIsNotFilledFromTheRequest) {
    ZK_InitNetLib();
    CtpConnection* conn = CTPCreateConn();
    // Starts at a value other than the 5 in the request, so a 5 afterwards can only have been read
    // from the request text.
    int32_t channel = -7;
    CtpKeyTable table[] = {{"chn", kCtpKeyInt, &channel, 0, nullptr}};
    EXPECT_EQ(CTPQueryCmd(conn, "cfgaudio", "-list\r\n-chn 5\r\n\r\n", table, 1), kCtpNotConnected);
    EXPECT_NE(channel, 5);
    // No key was matched, so the table's value word must still be null.
    EXPECT_EQ(table[0].value, nullptr);
    CTPDestroyConn(conn);
    ZK_UninitNetLib();
}

}  // namespace
}  // namespace zandor
