// Talk through the library's exports, end to end: a PulseAudio daemon of the
// test's own (its pipe source is the microphone), the library's own sound
// backend reaching it, and devsim with its talk sink as the device. What the
// sink receives must be the exact A-law of what went into the microphone, and
// the microphone is open only while a connection talks.
#include <gtest/gtest.h>

#include <unistd.h>
#include "zandor/audio/shared_talkback.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/voice/g711.h"
#include "tests/platform_media/pulse_daemon.h"
#include "tests/support/wait.h"
#include "tools/devsim/ctp_service.h"
#include "tools/devsim/talk_sink.h"
#include "zandor/ctp/ctp_library.h"
#include "zandor/zandor_ctp.h"

namespace {

using mediatest::PulseDaemon;

constexpr uint32_t kExportDeadlineMs = 10000;
constexpr size_t kExportBlockSamples = 480;  // one talk block: 960 bytes of PCM
constexpr int kStartAttempts = 20;

// 12 blocks of speech-like sound (fewer than the capture ring holds, since the
// pipe delivers them at once).
std::vector<int16_t> microphone_sound(double pitch) {
    std::vector<int16_t> s(12 * kExportBlockSamples);
    for (size_t i = 0; i < s.size(); ++i) {
        s[i] = static_cast<int16_t>(9000 * std::sin(double(i) * pitch) +
                                    4000 * std::sin(double(i) * 0.031) - 300);
    }
    return s;
}

std::vector<uint8_t> export_alaw_of(const std::vector<int16_t>& pcm) {
    std::vector<uint8_t> codes(pcm.size());
    platform::voice::alaw_encode(pcm.data(), pcm.size(), codes.data());
    return codes;
}

// The sound arrives in whole blocks, and starts on a block edge only by
// chance: all of it but the last block must be there, in order.
std::vector<uint8_t> expected_alaw(const std::vector<int16_t>& sound) {
    return export_alaw_of({sound.begin(), sound.end() - static_cast<long>(kExportBlockSamples)});
}

bool holds(const std::vector<uint8_t>& all, const std::vector<uint8_t>& wanted) {
    return std::search(all.begin(), all.end(), wanted.begin(), wanted.end()) != all.end();
}

std::atomic<CtpConnection*> g_incoming_taker{nullptr};

// Hands a device's own connection to the connection the test chose.
intptr_t take_incoming(int32_t code, void*) {
    return code == kCtpEventIncoming ? reinterpret_cast<intptr_t>(g_incoming_taker.load()) : 1;
}

class TalkExportsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(daemon_.ok()) << daemon_.error();
        // The library's own backend finds the daemon as any program would.
        ASSERT_EQ(setenv("PULSE_SERVER", daemon_.server().c_str(), 1), 0);
    }

    void TearDown() override {
        ZK_UninitNetLib();
        ZKH_SetEventCallback(nullptr);
        if (device_) device_->stop();
        if (sink_) sink_->stop();
    }

    // devsim on loopback with its talk sink; datagrams go to the UDP port of
    // the CTP port's number, which another program may hold: try again then.
    // A device that calls home talks on its alarm channel only, and calls
    // once: its sink takes any UDP port.
    void StartDevice(const std::string& call_home = {}, const std::string& file = {},
                     bool file_pcm = false) {
        const int attempts = call_home.empty() ? kStartAttempts : 1;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            device_.reset();
            sink_.reset();
            devsim::TalkConfig talk;
            talk.enabled = true;
            talk.file = file;
            talk.file_pcm = file_pcm;
            if (!call_home.empty()) talk.udp_port = 0;
            sink_ = std::make_unique<devsim::TalkSink>(talk);
            devsim::DeviceConfig config;
            config.ctp_port = 0;
            config.call_home = call_home;
            device_ = std::make_unique<devsim::CtpService>(config);
            std::string error;
            ASSERT_TRUE(sink_->attach(*device_, &error)) << error;
            ASSERT_TRUE(device_->start(&error)) << error;
            if (sink_->start(&error)) return;
            device_->stop();
        }
        FAIL() << "no UDP port beside the CTP port";
    }

    CtpConnection* ConnectToDevice() {
        CtpConnection* conn = CTPCreateConn();
        EXPECT_EQ(CTPConnect(conn, "127.0.0.1", device_->port(), "admin", "admin", 0), 0);
        return conn;
    }

    bool WaitRecordStreams(int count) {
        return test_support::wait_until([&] { return daemon_.record_streams() == count; },
                                        kExportDeadlineMs);
    }

    // Speaks into the microphone; true when the sink got all of it.
    bool SpeakAndHear(double pitch) {
        const std::vector<int16_t> sound = microphone_sound(pitch);
        if (!daemon_.feed_source(sound)) return false;
        const std::vector<uint8_t> wanted = expected_alaw(sound);
        return sink_->wait([&](const devsim::TalkReceived& r) { return holds(r.alaw, wanted); },
                           kExportDeadlineMs);
    }

    PulseDaemon daemon_;
    std::unique_ptr<devsim::TalkSink> sink_;  // outlives the device's sessions
    std::unique_ptr<devsim::CtpService> device_;
};

TEST_F(TalkExportsTest, MicrophoneReachesTheDeviceInDatagrams) {
    StartDevice();
    ASSERT_EQ(ZK_InitNetLib(), 0);
    CtpConnection* conn = ConnectToDevice();
    EXPECT_EQ(daemon_.record_streams(), 0) << "no microphone before talk starts";

    ASSERT_EQ(CTPStartTalkback(conn), 1);
    ASSERT_TRUE(WaitRecordStreams(1));
    EXPECT_EQ(CTPStartTalkback(conn), 0) << "talking already";
    EXPECT_TRUE(SpeakAndHear(0.19));

    EXPECT_EQ(CTPStopTalkback(conn), 1);
    EXPECT_TRUE(WaitRecordStreams(0)) << "the microphone closes when talk stops";
    EXPECT_EQ(CTPStopTalkback(conn), 0);

    const devsim::TalkReceived r = sink_->received();
    EXPECT_GT(r.datagram_blocks, 0u);
    EXPECT_EQ(r.stream_blocks, 0u) << "a connection we opened talks in datagrams";
    EXPECT_EQ(r.bytes, r.datagram_blocks * kExportBlockSamples) << "one A-law byte per sample";
    EXPECT_EQ(r.malformed, 0u);

    // Talk starts again on the same connection.
    ASSERT_EQ(CTPStartTalkback(conn), 1);
    ASSERT_TRUE(WaitRecordStreams(1));
    EXPECT_TRUE(SpeakAndHear(0.27));
    EXPECT_EQ(CTPStopTalkback(conn), 1);
    EXPECT_TRUE(WaitRecordStreams(0));
}

TEST_F(TalkExportsTest, OnlyConnectedConnectionsTalk) {
    StartDevice();
    ASSERT_EQ(ZK_InitNetLib(), 0);
    CtpConnection* idle = CTPCreateConn();
    CtpConnection* closed = ConnectToDevice();
    ASSERT_EQ(CTPDisconnect(closed), 0);
    CtpConnection* destroyed = ConnectToDevice();
    CTPDestroyConn(destroyed);
    struct Case {
        const char* what;
        CtpConnection* conn;
    };
    for (const Case& c : {Case{"null", nullptr}, Case{"never connected", idle},
                          Case{"disconnected", closed}, Case{"destroyed", destroyed}}) {
        EXPECT_EQ(CTPStartTalkback(c.conn), 0) << c.what;
        EXPECT_EQ(CTPStopTalkback(c.conn), 0) << c.what;
    }
    EXPECT_EQ(daemon_.record_streams(), 0);
}

TEST_F(TalkExportsTest, ClosingAConnectionOrTheLibraryEndsItsTalk) {
    StartDevice();
    ASSERT_EQ(ZK_InitNetLib(), 0);
    CtpConnection* first = ConnectToDevice();
    CtpConnection* second = ConnectToDevice();
    ASSERT_EQ(CTPStartTalkback(first), 1);
    // The same device address: the second connection's datagrams would be
    // the first one's.
    EXPECT_EQ(CTPStartTalkback(second), 0);
    ASSERT_TRUE(WaitRecordStreams(1));

    ASSERT_EQ(CTPDisconnect(first), 0);
    EXPECT_TRUE(WaitRecordStreams(0));
    EXPECT_EQ(CTPStopTalkback(first), 0) << "closing removed it";

    ASSERT_EQ(CTPStartTalkback(second), 1);
    ASSERT_TRUE(WaitRecordStreams(1));
    EXPECT_TRUE(SpeakAndHear(0.23));
    EXPECT_EQ(ZK_UninitNetLib(), 0);
    EXPECT_TRUE(WaitRecordStreams(0)) << "the library's shut-down ends talk";
}

// A connection the device opened talks on its alarm channel; when the device
// drops that channel, the talk ends with it.
TEST_F(TalkExportsTest, DeviceOpenedConnectionTalksOnItsAlarmChannel) {
    zandor::CtpManagerOptions options;
    options.listen = true;
    options.talk = std::make_shared<zandor::SharedTalkback>();
    auto manager = zandor::CtpInitLibrary(options);
    ASSERT_TRUE(
        test_support::wait_until([&] { return manager->listen_port() != 0; }, kExportDeadlineMs));
    CtpConnection* conn = CTPCreateConn();
    ASSERT_EQ(zandor::CtpLookup(conn)->SetLogin("", "ATTACH0001"), 0);
    g_incoming_taker = conn;
    ZKH_SetEventCallback(&take_incoming);

    StartDevice("127.0.0.1:" + std::to_string(manager->listen_port()));
    test_support::wait_until(
        [&] { return CTPGetConnStatus(conn) == 2 && zandor::CtpLookup(conn)->alarm_fd() >= 0; },
        kExportDeadlineMs);
    ASSERT_GE(zandor::CtpLookup(conn)->alarm_fd(), 0) << "attached, with its alarm channel";

    ASSERT_EQ(CTPStartTalkback(conn), 1);
    ASSERT_TRUE(WaitRecordStreams(1));
    EXPECT_TRUE(SpeakAndHear(0.21));
    const devsim::TalkReceived r = sink_->received();
    EXPECT_GT(r.stream_blocks, 0u);
    EXPECT_EQ(r.datagram_blocks, 0u);
    EXPECT_EQ(r.malformed, 0u);

    device_->stop();  // the device drops its connections
    EXPECT_TRUE(WaitRecordStreams(0));
    EXPECT_EQ(CTPStopTalkback(conn), 0) << "the lost alarm channel ended the talk";
}

TEST_F(TalkExportsTest, SinkWritesWhatItReceived) {
    const std::string dir = testing::TempDir() + "talk-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    struct Case {
        bool pcm;
        const char* name;
    };
    for (const Case& c : {Case{false, "alaw"}, Case{true, "pcm"}}) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        StartDevice({}, path, c.pcm);
        ASSERT_EQ(ZK_InitNetLib(), 0);
        CtpConnection* conn = ConnectToDevice();
        ASSERT_EQ(CTPStartTalkback(conn), 1);
        ASSERT_TRUE(WaitRecordStreams(1));
        const std::vector<int16_t> sound = microphone_sound(0.17);
        ASSERT_TRUE(daemon_.feed_source(sound));
        const std::vector<uint8_t> wanted = expected_alaw(sound);
        ASSERT_TRUE(
            sink_->wait([&](const devsim::TalkReceived& r) { return holds(r.alaw, wanted); },
                        kExportDeadlineMs));
        EXPECT_EQ(ZK_UninitNetLib(), 0);
        ASSERT_TRUE(WaitRecordStreams(0));
        device_->stop();
        sink_->stop();

        const devsim::TalkReceived r = sink_->received();
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
        if (!c.pcm) {
            EXPECT_EQ(file, r.alaw);
        } else {
            ASSERT_EQ(file.size(), 2 * r.alaw.size());
            std::vector<int16_t> decoded(r.alaw.size());
            platform::voice::alaw_decode(r.alaw.data(), r.alaw.size(), decoded.data());
            for (size_t i = 0; i < decoded.size(); ++i) {
                const auto sample = static_cast<int16_t>(file[2 * i] | file[2 * i + 1] << 8);
                ASSERT_EQ(sample, decoded[i]) << "sample " << i;
            }
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
