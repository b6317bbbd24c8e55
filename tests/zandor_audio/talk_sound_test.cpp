// Talk end to end: a PulseAudio daemon of the test's own records from a pipe
// source; CTalkback captures it through the PulseAudio backend and sends
// "playaudio" messages to a device on loopback, over the connections' talk
// target (stream and datagram), the second time through a real CTP
// connection (login and alarm channel) to that device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/media/sound/sound_pulse.h"
#include "platform/media/voice/g711.h"
#include "tests/platform_media/pulse_daemon.h"
#include "tests/support/wait.h"
#include "tests/zandor_audio/talk_device.h"
#include "zandor/audio/ctp_talk_target.h"
#include "zandor/audio/shared_talkback.h"
#include "common/talk/talkback.h"
#include "zandor/ctp/ctp_conn.h"
#include "zandor/zandor_ctp.h"

namespace {

using mediatest::PulseDaemon;
using talktest::TalkDevice;
using talk::CTalkback;
using zandor::CtpTalkTarget;

constexpr uint32_t kDeadlineMs = 10000;
constexpr size_t kBlockSamples = talk::kTalkBlockBytes / 2;

// 12 blocks of speech-like sound (fewer than the capture ring holds, since the
// pipe delivers them at once).
std::vector<int16_t> microphone_sound() {
    std::vector<int16_t> s(12 * kBlockSamples);
    for (size_t i = 0; i < s.size(); ++i) {
        s[i] = static_cast<int16_t>(8000 * std::sin(double(i) * 0.21) +
                                    5000 * std::sin(double(i) * 0.034) + 700);
    }
    return s;
}

std::vector<uint8_t> alaw_of(const std::vector<int16_t>& pcm) {
    std::vector<uint8_t> codes(pcm.size());
    platform::voice::alaw_encode(pcm.data(), pcm.size(), codes.data());
    return codes;
}

bool contains(const std::vector<std::vector<uint8_t>>& payloads,
              const std::vector<uint8_t>& wanted) {
    std::vector<uint8_t> all;
    for (const auto& p : payloads)
        all.insert(all.end(), p.begin(), p.end());
    return std::search(all.begin(), all.end(), wanted.begin(), wanted.end()) != all.end();
}

bool wait_record_streams(const PulseDaemon& daemon, int count) {
    return test_support::wait_until([&] { return daemon.record_streams() == count; }, kDeadlineMs);
}

class TalkSoundTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(daemon_.ok()) << daemon_.error();
        ASSERT_TRUE(device_.ok());
        platform::sound::PulseOptions options;
        options.server = daemon_.server();
        sound_ = std::make_unique<platform::sound::PulseSoundBackend>(options);
        talk_ = std::make_unique<CTalkback>(*sound_);
        ASSERT_TRUE(talk_->Capture(8000, 16, 1));
        ASSERT_TRUE(talk_->StartSending());
    }

    void TearDown() override {
        if (talk_) talk_->CloseCapture();
    }

    // Speaks into the microphone and waits until both kinds of target got it.
    void speak_and_expect_both() {
        const std::vector<int16_t> sound = microphone_sound();
        ASSERT_TRUE(daemon_.feed_source(sound));
        // The device gets whole blocks; the sound starts on a block edge only
        // by chance, so look for all but the last block in what arrived.
        const std::vector<uint8_t> wanted =
            alaw_of({sound.begin(), sound.end() - static_cast<long>(kBlockSamples)});
        EXPECT_TRUE(device_.wait(
            [&](const TalkDevice& d) {
                return contains(d.stream_payloads(), wanted) &&
                       contains(d.datagram_payloads(), wanted);
            },
            kDeadlineMs))
            << device_.stream_payloads().size() << " stream and "
            << device_.datagram_payloads().size() << " datagram messages";
        for (const auto& p : device_.stream_payloads())
            EXPECT_EQ(p.size(), 480u);
        for (const auto& p : device_.datagram_payloads())
            EXPECT_EQ(p.size(), 480u);
        EXPECT_FALSE(device_.malformed());
    }

    PulseDaemon daemon_;
    TalkDevice device_;
    std::unique_ptr<platform::sound::PulseSoundBackend> sound_;
    std::unique_ptr<CTalkback> talk_;
};

TEST_F(TalkSoundTest, MicrophoneReachesTheDeviceAsPlayAudio) {
    EXPECT_EQ(daemon_.record_streams(), 0) << "no microphone without talk targets";
    platform::net::Socket stream_socket = platform::net::tcp_socket();
    ASSERT_EQ(platform::net::connect_with_timeout(stream_socket, device_.endpoint(), 2000), 0);
    CtpTalkTarget stream;
    stream.PointAtStream(stream_socket.fd());
    CtpTalkTarget datagram;
    datagram.PointAtPeer(device_.endpoint());
    ASSERT_TRUE(talk_->AddTarget(&stream));
    ASSERT_TRUE(talk_->AddTarget(&datagram));
    ASSERT_TRUE(wait_record_streams(daemon_, 1));

    speak_and_expect_both();

    ASSERT_TRUE(talk_->RemoveTarget(stream));
    ASSERT_TRUE(talk_->RemoveTarget(datagram));
    EXPECT_TRUE(wait_record_streams(daemon_, 0)) << "the microphone closes with the last target";
}

// The manager's shared talk over a real CTP connection (login and alarm
// channel) to the device.
TEST_F(TalkSoundTest, ThroughARealCtpConnection) {
    talk_.reset();  // the shared talk makes its own talkback
    zandor::SharedTalkback shared(*sound_);
    ASSERT_EQ(ZK_InitNetLib(), 0);
    CtpConnection* handle = CTPCreateConn();
    ASSERT_NE(handle, nullptr);
    // Flag 2: open the alarm channel after the login.
    ASSERT_EQ(CTPConnect(handle, "127.0.0.1", device_.port(), "admin", "admin", 2), 0);
    zandor::CCtpConn* conn = zandor::CCtpConn::from_handle(handle);
    ASSERT_GE(conn->alarm_fd(), 0);
    EXPECT_EQ(device_.alarm_channels(), 1);
    platform::net::Socket command(dup(conn->command_fd()));
    const auto peer = platform::net::peer_endpoint(command);
    ASSERT_TRUE(peer.has_value());

    // The connection as we opened it talks in datagrams to the device; the
    // same connection taken as attached talks on its alarm socket.
    const int datagram_connection = 0;
    const int alarm_connection = 0;
    const void* datagram = &datagram_connection;
    const void* alarm = &alarm_connection;
    EXPECT_EQ(shared.Start(datagram, zandor::TalkRoute{false, conn->alarm_fd(), *peer}), 1);
    EXPECT_EQ(shared.Start(alarm, zandor::TalkRoute{true, conn->alarm_fd(), *peer}), 1);
    ASSERT_TRUE(wait_record_streams(daemon_, 1));

    speak_and_expect_both();

    // A connection removes its target before it closes its sockets.
    EXPECT_EQ(shared.Stop(alarm), 1);
    EXPECT_EQ(shared.Stop(datagram), 1);
    EXPECT_TRUE(wait_record_streams(daemon_, 0));
    EXPECT_EQ(CTPDisconnect(handle), 0);
    CTPDestroyConn(handle);
    EXPECT_EQ(ZK_UninitNetLib(), 0);
    shared.Shutdown();
}

}  // namespace
