// Live sound of a P2P device against devsim in network namespaces, over
// each road: the device's 400 Hz A-law tone comes out of a PulseAudio
// daemon of the test's own, read back from its null sink's monitor.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/media/sound/sound_pulse.h"
#include "tests/platform_aac/tone.h"
#include "tests/platform_media/pulse_daemon.h"
#include "tests/support/network_lab.h"
#include "tests/support/wait.h"
#include "tests/veltro_device/device_lab.h"
#include "veltro/device/p2p/p2p_device.h"
#include "veltro/media/channel/media_sink.h"
#include "veltro/media/channel/p2p_media_channel.h"

namespace veltro_device_test {
namespace {

// Checks sound end to end by listening at the far side of the playback path instead of counting
// decoded blocks. One sound backend serves both ends: the device's media sink plays through it,
// and a capture opened on the same daemon's monitor hears the result. The device calls run in the
// client's namespace, while the test's own thread drains the capture and judges the newest second
// of samples until it is the tone or the deadline passes.
constexpr uint32_t kRate = 8000;
constexpr double kDeviceToneHz = 400.0;
constexpr uint32_t kDeadlineMs = 30000;
constexpr size_t kWindowSamples = kRate;  // one second

class DeviceSound : public ::testing::TestWithParam<RoadCase> {};

TEST_P(DeviceSound, LiveSoundReachesTheSink) {
    REQUIRE_NETWORK_LAB();
    mediatest::PulseDaemon daemon;
    ASSERT_TRUE(daemon.ok()) << daemon.error();
    platform::sound::PulseOptions options;
    options.server = daemon.server();
    platform::sound::PulseSoundBackend backend(options);

    DeviceLab lab;
    std::string error;
    ASSERT_TRUE(lab.up(GetParam().road, &error)) << error;

    platform::sound::CaptureOptions monitor;
    monitor.device = mediatest::PulseDaemon::kSinkMonitor;
    // 320 bytes are 160 samples of 16 bits, so 50 blocks fill the one-second window.
    monitor.block_bytes = 320;
    monitor.ring_blocks = 200;
    auto capture = backend.open_capture(monitor);
    ASSERT_TRUE(capture);
    ASSERT_TRUE(capture->start());

    veltro::CP2pDevice device(lab.server(), lab.device_id(), kUser, kPassword,
                              std::make_unique<veltro::CP2pMediaChannel>());
    // The sink gets a bare pointer, so the backend is declared before the device and is destroyed
    // after it.
    device.GetMediaSink()->SetSoundBackend(&backend);
    ASSERT_TRUE(lab.in_client(
        [&] {
            // Each ASSERT leaves the lambda, so sound is not asked for after a failed connect or
            // video start.
            ASSERT_EQ(device.Connect(), 0);
            ASSERT_EQ(device.StartLiveVideo(), 0);
            ASSERT_EQ(device.StartLiveAudio(), 0);
        },
        &error))
        << error;
    EXPECT_NE(device.GetFlags() & veltro::kFlagLiveSound, 0u);
    EXPECT_EQ(veltro::LinkKindOfFlags(device.GetFlags()), GetParam().link_kind);
    EXPECT_TRUE(device.GetMediaSink()->IsSoundOn());

    std::vector<int16_t> heard;
    std::vector<uint8_t> block(monitor.block_bytes);
    const bool tone = test_support::wait_until(
        [&] {
            while (capture->read_block(block.data(), 10) == platform::sound::ReadResult::kBlock) {
                // Samples arrive low byte first: 0x34, 0x12 becomes 0x1234.
                for (size_t i = 0; i + 1 < block.size(); i += 2)
                    heard.push_back(static_cast<int16_t>(block[i] | block[i + 1] << 8));
            }
            if (heard.size() < kWindowSamples) return false;
            // Only the newest 8000 samples are judged, so silence or a broken start before the
            // stream settles drops out of the window as more is read. The level test comes first
            // and turns down a near-silent window before its frequency is looked at.
            const std::vector<int16_t> last(heard.end() - kWindowSamples, heard.end());
            return tonetest::rms(last) > 1000 &&
                   tonetest::dominant_frequency_hz(last, kRate) == kDeviceToneHz &&
                   tonetest::tone_share(last, kRate, kDeviceToneHz) > 0.8;
        },
        kDeadlineMs);
    EXPECT_TRUE(tone) << "heard " << heard.size() << " samples";

    device.StopLiveAudio();
    EXPECT_EQ(device.GetFlags() & veltro::kFlagLiveSound, 0u);
    EXPECT_FALSE(device.GetMediaSink()->IsSoundOn());
    device.Close();
    capture->stop();
}

INSTANTIATE_TEST_SUITE_P(Roads, DeviceSound,
                         ::testing::Values(RoadCase{"Lan", Road::kLan, 1},
                                           RoadCase{"HolePunched", Road::kUdp, 2},
                                           RoadCase{"Tcp", Road::kTcp, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltro_device_test
