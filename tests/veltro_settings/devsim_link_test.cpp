// The settings bridge over a real link to devsim's P2P answers, in this
// process: every member takes the device's answers of their exact layouts,
// and what a setter sends is what a later getter reads back.
#include <gtest/gtest.h>

#include <string>

#include "common/p2precords/record_fields.h"
#include "tests/halvex_commands/devsim_fixture.h"
#include "tests/support/files.h"
#include "tests/veltro_settings/bridge_fixture.h"
#include "veltro/settings/p2p_command_link.h"
#include "veltro/settings/settings_bridge.h"

namespace veltro_settings_test {
namespace {

using veltro::settings::SettingsBridge;

// Hands out links over one connection that the test owns.
class LoopbackConnector final : public veltro::settings::SettingsConnector {
public:
    // Keeps the pointer without owning it, so the connection must outlive this connector and the
    // links made from it.
    explicit LoopbackConnector(P2pConnection* conn) : conn_(conn) {}
    std::unique_ptr<veltro::settings::SettingsConnection> connect(
        const veltro::settings::ConnectRequest&, int32_t* result) override {
        *result = 0;
        // The request is ignored and each call wraps the same connection in a new link, so the
        // device id given to ConnectDevice has no effect here.
        return std::make_unique<Connection>(conn_);
    }

private:
    class Connection final : public veltro::settings::SettingsConnection {
    public:
        explicit Connection(P2pConnection* conn) : link_(conn) {}
        veltro::settings::CommandLink& link() override { return link_; }

    private:
        // Held by value: the reference from link() is good for as long as this Connection lives.
        veltro::settings::P2pCommandLink link_;
    };
    P2pConnection* conn_;
};

// The bridge uses the connector, which uses conn_, which belongs to a session with device_. SetUp
// builds this chain from the device up and TearDown takes it apart from the bridge down.
class DevsimBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("CORVANE_CONFIG_DIR", config_.path().c_str(), 1);
        std::string error;
        ASSERT_TRUE(device_.load(&error)) << error;
        conn_ = device_.connect();
        // A fatal failure here skips the test body, but GoogleTest still runs TearDown, which
        // therefore has to cope with a null conn_ and an empty bridge_.
        ASSERT_NE(conn_, nullptr);
        veltro::settings::SettingsBridgeOptions options;
        options.connector = std::make_shared<LoopbackConnector>(conn_);
        options.exchange_dir = exchange_.path();
        bridge_ = std::make_unique<SettingsBridge>(std::move(options));
        ASSERT_EQ(bridge_->ConnectDevice("", "DS0000000001", 0, "admin", "admin"), 0u);
    }
    void TearDown() override {
        // The bridge goes first because its link still points to conn_; the connection is
        // destroyed next, and the device stops last.
        bridge_.reset();
        if (conn_) KVP2pConnDestroy(conn_);
        device_.stop();
    }
    std::string read_exchange(const std::string& name) {
        return test_support::read_text(exchange_.path() / name);
    }

    // Static because it is called while the members are being constructed, to initialise device_.
    static devsim::P2pAnswerConfig config() {
        devsim::P2pAnswerConfig c;
        c.answer_chunk = 100;  // longer answers come in several chunks
        return c;
    }

    test_support::TempDir config_;
    test_support::TempDir exchange_;
    halvex_test::SimulatedDevice device_{config()};
    P2pConnection* conn_ = nullptr;
    std::unique_ptr<SettingsBridge> bridge_;
};

TEST_F(DevsimBridgeTest, EveryFileGetterWritesItsFile) {
    EXPECT_EQ(bridge_->GetDevMailInfo(), ".\\KVMailInfo.xin");
    EXPECT_EQ(bridge_->GetOSDInfo(), ".\\KVOSDInfo.xin");
    EXPECT_EQ(bridge_->GetKVNetInfo(), ".\\KVNetInfo.xin");
    EXPECT_EQ(bridge_->GetKVTimeInfo(), ".\\KVTimeInfo.xin");
    EXPECT_EQ(bridge_->SearchKVLOGInf(p2precords::encode(KVSearchLOGInf{})),
              ".\\KVGetLogInfList.xin");
    // This getter writes two files, KVMotionDetection.xin and KVMotionDetection1.xin, but returns
    // the name of the first. Twelve getters thus leave the thirteen files checked below.
    EXPECT_EQ(bridge_->GetMotionDetection(), ".\\KVMotionDetection.xin");
    EXPECT_EQ(bridge_->GetSoundDetection(), ".\\KVSoundDetection.xin");
    EXPECT_EQ(bridge_->GetI2ODetection(), ".\\KVI2ODetection.xin");
    EXPECT_EQ(bridge_->GetCoverDetection(), ".\\CoverDetection.xin");
    EXPECT_EQ(bridge_->GetTimingCapture(), ".\\TimingCaptureDetection.xin");
    EXPECT_EQ(bridge_->GetTimingRecord(), ".\\TimingRecordDetection.xin");
    EXPECT_EQ(bridge_->GetCloudAlarmInfo(), ".\\CloudAlarm.xin");
    // The returned names start with ".\\" while the files lie in the exchange directory given to
    // the bridge, so they are read by plain name.
    for (const char* file :
         {"KVMailInfo.xin", "KVOSDInfo.xin", "KVNetInfo.xin", "KVTimeInfo.xin",
          "KVGetLogInfList.xin", "KVMotionDetection.xin", "KVMotionDetection1.xin",
          "KVSoundDetection.xin", "KVI2ODetection.xin", "CoverDetection.xin",
          "TimingCaptureDetection.xin", "TimingRecordDetection.xin", "CloudAlarm.xin"})
        EXPECT_FALSE(read_exchange(file).empty()) << file;
}

TEST_F(DevsimBridgeTest, NetworkSettingsSetThenRead) {
    KVNetInfo net{};
    net.IpType = 1;
    put_text(net.cIp, "192.168.1.10");
    net.chttpPort = 80;
    EXPECT_EQ(bridge_->SetKVNetInfo(p2precords::encode(net)), 0);
    ASSERT_EQ(bridge_->GetKVNetInfo(), ".\\KVNetInfo.xin");
    const std::string text = read_exchange("KVNetInfo.xin");
    EXPECT_NE(text.find("IpType=1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("cIp=192.168.1.10\r\n"), std::string::npos) << text;
    // The line end is part of the search, so a port such as 8080 would not pass for 80.
    EXPECT_NE(text.find("chttpPort=80\r\n"), std::string::npos) << text;
}

// The motion file that the getter writes is what the setter reads back and
// the device takes.
TEST_F(DevsimBridgeTest, MotionDetectionGetThenSet) {
    ASSERT_FALSE(bridge_->GetMotionDetection().empty());
    EXPECT_EQ(bridge_->SetMotionDetection(0), 0);
    // The exchange directory is new for each test and no getter has written the sound or input
    // file here. These two setters send records made of missing-value defaults, and the device
    // must still accept them.
    EXPECT_EQ(bridge_->SetSoundDetection(0), 0);
    EXPECT_EQ(bridge_->SetI2ODetection(0), 0);
}

TEST_F(DevsimBridgeTest, TextsScenesAndPlans) {
    const std::string base = bridge_->GetDevBaseInfo("", "", "", "");
    ASSERT_FALSE(base.empty());
    EXPECT_EQ(base[0], '#');
    // An empty list is allowed here; "1" is the text for failure.
    EXPECT_NE(bridge_->GetVideoParam("", "", "", ""), "1");
    const int32_t wifi = bridge_->GetWiFiState("", "", "", "");
    // The simulated state may be either one, but 2 would mean that the request failed.
    EXPECT_TRUE(wifi == 0 || wifi == 1) << wifi;
    EXPECT_EQ(bridge_->SetDevSencesInfo(2), 0);
    // Reads back the scene set just before, so the value has passed through the device and was not
    // merely accepted.
    EXPECT_EQ(bridge_->GetDevSencesInfo(), 2);
    const auto plans = bridge_->GetSDRecordInf(0);
    EXPECT_EQ(plans.result, 0);
    // Even a list without plans carries its 4-byte count.
    EXPECT_GE(plans.block.size(), 4u);
    bridge_->SetColor();
    // SetColor has no result to check, so this command also shows that the link still works after
    // it.
    EXPECT_EQ(bridge_->SetSDKFormat(), 0);
}

}  // namespace
}  // namespace veltro_settings_test
