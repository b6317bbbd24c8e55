// The sound exports on a fake device: block and buffer sizes, the capture
// thread's hand-over, the held-back blocks, the queue in front of a full
// buffer, and the output device shared by the live streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "pravik/pravik.h"
#include "pravik/sound/audio_capturer.h"
#include "pravik/sound/audio_stream.h"
#include "pravik/sound/sound_device.h"
#include "tests/pravik/fake_sound_device.h"
#include "tests/support/wait.h"

namespace {

using pravik_test::FakeSoundDevices;

// Distinct bytes per block, so order and boundaries show.
std::vector<uint8_t> block_of(uint32_t bytes, uint8_t seed) {
    std::vector<uint8_t> b(bytes);
    // Byte i is (seed * 31 + i * 7) modulo 256. Seed 0 starts 0, 7, 14 and seed 1 starts 31, 38,
    // 45. Since 31 is odd, two different seeds never give the same first byte, so a swapped, lost
    // or doubled block changes the joined bytes.
    for (uint32_t i = 0; i < bytes; ++i)
        b[i] = static_cast<uint8_t>(seed * 31 + i * 7);
    return b;
}

// What the collect callback gathers. The capturer's thread appends while the test thread reads, so
// blocks is touched only under the mutex. An object of this type has to outlive the capturer that
// holds its address as the user pointer.
struct Collected {
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> blocks;
    std::atomic<int> calls{0};
    // Takes the lock itself so that wait_until can poll it while the callback is appending. The
    // mutex is not recursive, so do not call this while holding it.
    size_t count() {
        std::lock_guard lock(mutex);
        return blocks.size();
    }
};

// Runs on the capturer's thread. It copies the bytes, so the checks made later do not depend on
// the capturer's buffer once the callback has returned.
void collect(const uint8_t* block, uint32_t length, void* user) {
    auto* c = static_cast<Collected*>(user);
    std::lock_guard lock(c->mutex);
    c->blocks.emplace_back(block, block + length);
    ++c->calls;
}

// gtest builds a new fixture for each test, so the fake devices are set up afresh and ring(0) is
// the ring of the first stream that the test creates.
class SoundStreamsTest : public testing::Test {
protected:
    FakeSoundDevices devices_;
};

// One format and what creating a capturer from it must give. When created is false the last two
// fields are not compared. Otherwise buffer_bytes is blocks * 960, as in 16 * 960 = 15360.
struct CapturerCase {
    uint32_t rate, bits, channels;
    bool created;
    uint32_t blocks, buffer_bytes;
};

class CapturerSizeTest : public SoundStreamsTest,
                         public testing::WithParamInterface<CapturerCase> {};

// The division rounds down: 11025 Hz, 16 bits, mono is 22050 bytes a second, and 22050 / 960 =
// 22.97 gives 22 blocks. A result of zero refuses the capturer: 479 Hz gives 958 bytes a second.
TEST_P(CapturerSizeTest, BlockCountIsBytesPerSecondOver960) {
    const CapturerCase c = GetParam();
    CAudioCapturer* capturer =
        ZKDS_AudioCapturerCreate(c.rate, c.bits, c.channels, nullptr, nullptr);
    ASSERT_EQ(capturer != nullptr, c.created);
    if (capturer == nullptr) {
        EXPECT_EQ(devices_.open_now(), 0) << "a failed capturer leaves nothing open";
        return;
    }
    // The exported handle is the address of the inner object, so this cast reaches the sizes that
    // the exports do not report. It breaks if the handle ever becomes a separate wrapper.
    const auto* inner = reinterpret_cast<pravik::AudioCapturer*>(capturer);
    EXPECT_EQ(inner->block_count(), c.blocks);
    EXPECT_EQ(inner->buffer_bytes(), c.buffer_bytes);
    EXPECT_EQ(ZKDS_AudioCapturerDestroy(capturer), 1);
    EXPECT_EQ(devices_.open_now(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CapturerSizeTest,
    testing::Values(CapturerCase{8000, 16, 1, true, 16, 15360},
                    CapturerCase{11025, 16, 1, true, 22, 21120},
                    CapturerCase{479, 16, 1, false, 0, 0},  // under 960 bytes a second
                    // One block a second, at a rate the sound server takes.
                    CapturerCase{480, 16, 1, true, 1, 960}, CapturerCase{8000, 8, 1, true, 8, 7680},
                    // Far more than 64 blocks a second: every block still
                    // has its place in the ring.
                    CapturerCase{44100, 16, 2, true, 183, 175680},
                    CapturerCase{8000, 24, 1, false, 0, 0},  // not a format we take
                    CapturerCase{8000, 16, 0, false, 0, 0}, CapturerCase{0, 16, 1, false, 0, 0}));

TEST_F(SoundStreamsTest, CapturerHandsOverEveryBlockInOrder) {
    Collected collected;
    CAudioCapturer* capturer = ZKDS_AudioCapturerCreate(8000, 16, 1, collect, &collected);
    ASSERT_NE(capturer, nullptr);
    ASSERT_EQ(ZKDS_AudioCapturerStart(capturer), 1);
    // Wait for the started stream before feeding, so that the bytes have a running capture to go
    // to.
    ASSERT_TRUE(devices_.capture().wait_capture_started(1, 5000));

    std::vector<uint8_t> fed;
    for (uint8_t i = 0; i < 3; ++i) {
        const std::vector<uint8_t> b = block_of(960, i);
        fed.insert(fed.end(), b.begin(), b.end());
    }
    // Fed in uneven pieces: blocks are cut by the capturer, not the device.
    devices_.capture().feed_capture(fed.data(), 1000);
    // The first piece is block 0 and 40 bytes of block 1. This one is 2880 - 1000 - 100 = 1780
    // bytes, which makes 2780 in all: two whole blocks and 860 bytes that must wait. The last 100
    // bytes complete the third block.
    devices_.capture().feed_capture(fed.data() + 1000, fed.size() - 1000 - 100);
    ASSERT_TRUE(test_support::wait_until([&] { return collected.count() == 2; }));
    devices_.capture().feed_capture(fed.data() + fed.size() - 100, 100);
    ASSERT_TRUE(test_support::wait_until([&] { return collected.count() == 3; }));

    // Stop before taking the lock. Stop waits for the capture thread, and a thread inside collect
    // needs the same mutex, so stopping with the lock held could hang. The destroy below may run
    // under the lock because the thread has already ended.
    ZKDS_AudioCapturerStop(capturer);
    std::lock_guard lock(collected.mutex);
    std::vector<uint8_t> got;
    for (const auto& b : collected.blocks) {
        EXPECT_EQ(b.size(), 960u);
        got.insert(got.end(), b.begin(), b.end());
    }
    EXPECT_EQ(got, fed);
    EXPECT_EQ(ZKDS_AudioCapturerDestroy(capturer), 1);
}

TEST_F(SoundStreamsTest, FailedCaptureSkipsTheCallbackAndRecovers) {
    Collected collected;
    CAudioCapturer* capturer = ZKDS_AudioCapturerCreate(8000, 16, 1, collect, &collected);
    ASSERT_NE(capturer, nullptr);
    ASSERT_EQ(ZKDS_AudioCapturerStart(capturer), 1);
    ASSERT_TRUE(devices_.capture().wait_capture_started(1, 5000));

    const std::vector<uint8_t> first = block_of(960, 1);
    // The first block must have arrived before the capture is made to fail, otherwise it could be
    // lost with the failed stream and the count would never reach 1.
    devices_.capture().feed_capture(first.data(), first.size());
    ASSERT_TRUE(test_support::wait_until([&] { return collected.count() == 1; }));
    devices_.capture().fail_capture();
    // The capture is opened again, and only fresh sound reaches the callback.
    ASSERT_TRUE(test_support::wait_until([&] { return devices_.capture().capture_starts() == 2; }));
    // Fed only after the second start has been counted, so the block goes to the reopened stream
    // and not to the failed one.
    const std::vector<uint8_t> second = block_of(960, 2);
    devices_.capture().feed_capture(second.data(), second.size());
    ASSERT_TRUE(test_support::wait_until([&] { return collected.count() == 2; }));
    EXPECT_EQ(reinterpret_cast<pravik::AudioCapturer*>(capturer)->capture_failures(), 1u);

    // Destroying ends the thread before the lock is taken, for the same reason as in the test
    // above: the callback locks this mutex.
    EXPECT_EQ(ZKDS_AudioCapturerDestroy(capturer), 1);
    std::lock_guard lock(collected.mutex);
    EXPECT_EQ(collected.blocks[0], first);
    EXPECT_EQ(collected.blocks[1], second);
}

// The callback needs the handle, which exists only once the capturer has been created. The field
// is therefore filled in between create and start, while no thread is calling back.
struct SelfStopping {
    CAudioCapturer* capturer = nullptr;
    std::atomic<int> calls{0};
};

// Called on the capturer's own thread. If Stop waited here for that thread to end, it would wait
// for itself and never return.
void stop_from_callback(const uint8_t*, uint32_t, void* user) {
    auto* s = static_cast<SelfStopping*>(user);
    ++s->calls;
    ZKDS_AudioCapturerStop(s->capturer);
}

TEST_F(SoundStreamsTest, CallbackMayStopItsCapturer) {
    SelfStopping state;
    state.capturer = ZKDS_AudioCapturerCreate(8000, 16, 1, stop_from_callback, &state);
    ASSERT_NE(state.capturer, nullptr);
    ASSERT_EQ(ZKDS_AudioCapturerStart(state.capturer), 1);
    ASSERT_TRUE(devices_.capture().wait_capture_started(1, 5000));
    // Both blocks are fed in one piece, so the second can already be there when the first callback
    // stops the capturer. The count of 1 below shows that the stop takes effect before another
    // block is handed over.
    const std::vector<uint8_t> two_blocks = block_of(1920, 1);
    devices_.capture().feed_capture(two_blocks.data(), two_blocks.size());
    // The thread ends after the first callback and lets go of the device.
    ASSERT_TRUE(devices_.capture().wait_capture_started(0, 5000));
    EXPECT_EQ(state.calls.load(), 1);
    EXPECT_EQ(ZKDS_AudioCapturerStart(state.capturer), 1) << "may run again";
    ASSERT_TRUE(devices_.capture().wait_capture_started(1, 5000));
    EXPECT_EQ(ZKDS_AudioCapturerDestroy(state.capturer), 1);
}

TEST_F(SoundStreamsTest, StartStopAndDestroy) {
    // Null handles are accepted: destroy and start report 0, and stop simply returns.
    EXPECT_EQ(ZKDS_AudioCapturerDestroy(nullptr), 0);
    EXPECT_EQ(ZKDS_AudioCapturerStart(nullptr), 0);
    ZKDS_AudioCapturerStop(nullptr);

    CAudioCapturer* capturer = ZKDS_AudioCapturerCreate(8000, 16, 1, nullptr, nullptr);
    ASSERT_NE(capturer, nullptr);
    EXPECT_EQ(devices_.capture().capture_streams_started(), 0) << "created stopped";
    EXPECT_EQ(ZKDS_AudioCapturerStart(capturer), 1);
    EXPECT_EQ(ZKDS_AudioCapturerStart(capturer), 0) << "already running";
    ASSERT_TRUE(devices_.capture().wait_capture_started(1, 5000));
    ZKDS_AudioCapturerStop(capturer);
    // Read without waiting: when Stop is called from another thread, it returns only after the
    // capture stream has been stopped.
    EXPECT_EQ(devices_.capture().capture_streams_started(), 0);
    ZKDS_AudioCapturerStop(capturer);  // stopping a stopped capturer does nothing
    EXPECT_EQ(ZKDS_AudioCapturerStart(capturer), 1) << "may run again";
    ASSERT_TRUE(devices_.capture().wait_capture_started(1, 5000));
    // Destroying a running capturer stops its thread first.
    EXPECT_EQ(ZKDS_AudioCapturerDestroy(capturer), 1);
    EXPECT_EQ(devices_.capture().capture_streams_open(), 0);
}

TEST_F(SoundStreamsTest, NoDeviceNoCapturerNoStream) {
    devices_.set_no_device(true);
    EXPECT_EQ(ZKDS_AudioCapturerCreate(8000, 16, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(ZKDS_AudioStreamCreate(8000, 16, 1, nullptr, 0), nullptr);
    // The shared output device belongs to the whole process, not to the fixture. A count left
    // behind by a failed create would carry over into the tests that follow.
    EXPECT_EQ(pravik::SharedOutputDevice::instance().live_streams(), 0u);
}

// One set of create arguments and the ring that must come of it. The format field is the one the
// device is asked for, after zero arguments have been replaced: 0, 0, 0 becomes 8000 Hz, 16 bits,
// mono.
struct StreamCase {
    uint32_t rate, bits, channels, prebuffer;
    bool created;
    uint32_t buffer_bytes;
    platform::sound::PcmFormat format;
};

class StreamSizeTest : public SoundStreamsTest, public testing::WithParamInterface<StreamCase> {};

// The buffer is (prebuffer / 25 + 1) seconds of sound, in whole-number division. At 16000 bytes a
// second, 24 held blocks give 16000 bytes, 25 give 32000 and 50 give 48000.
TEST_P(StreamSizeTest, BufferIsOneSecondPer25HeldBlocks) {
    const StreamCase c = GetParam();
    CAudioStream* stream = ZKDS_AudioStreamCreate(c.rate, c.bits, c.channels, nullptr, c.prebuffer);
    ASSERT_EQ(stream != nullptr, c.created);
    if (stream == nullptr) return;
    ASSERT_EQ(devices_.rings(), 1u);
    EXPECT_EQ(devices_.ring(0).options.buffer_bytes, c.buffer_bytes);
    EXPECT_EQ(devices_.ring(0).options.format, c.format);
    ZKDS_AudioStreamDestroy(stream);
}

// The size limit is tested from both sides: 25 * 261 held blocks give 262 seconds or 4192000
// bytes, just under 4 MiB (4194304), while 25 * 262 give 263 seconds or 4208000 bytes and are
// refused.
INSTANTIATE_TEST_SUITE_P(
    Formats, StreamSizeTest,
    testing::Values(StreamCase{0, 0, 0, 0, true, 16000, {8000, 16, 1}},
                    StreamCase{8000, 16, 1, 25, true, 32000, {8000, 16, 1}},
                    StreamCase{8000, 16, 1, 24, true, 16000, {8000, 16, 1}},
                    StreamCase{8000, 16, 1, 50, true, 48000, {8000, 16, 1}},
                    StreamCase{44100, 16, 2, 0, true, 176400, {44100, 16, 2}},
                    StreamCase{11025, 8, 0, 0, true, 11025, {11025, 8, 1}},
                    StreamCase{8000, 12, 1, 0, false, 0, {}},
                    // A buffer of more than 4 MiB (and one whose size would
                    // not fit 32 bits) is refused.
                    StreamCase{8000, 16, 1, 25 * 261, true, 262 * 16000, {8000, 16, 1}},
                    StreamCase{8000, 16, 1, 25 * 262, false, 0, {}},
                    StreamCase{192000, 16, 2, 0xFFFFFFFFu, false, 0, {}}),
    [](const testing::TestParamInfo<StreamCase>& info) {
        // gtest needs a distinct name for each case, made of letters, digits and underscores.
        // Several cases share 8000_16_1, so the prebuffer is what tells them apart.
        const StreamCase& c = info.param;
        return std::to_string(c.rate) + "_" + std::to_string(c.bits) + "_" +
               std::to_string(c.channels) + "_prebuffer" + std::to_string(c.prebuffer);
    });

TEST_F(SoundStreamsTest, HeldBlocksPlayTogetherWithTheNext) {
    CAudioStream* stream = ZKDS_AudioStreamCreate(8000, 16, 1, nullptr, 25);
    ASSERT_NE(stream, nullptr);
    std::vector<uint8_t> sent;
    for (uint8_t i = 0; i < 25; ++i) {
        const std::vector<uint8_t> b = block_of(640, i);
        sent.insert(sent.end(), b.begin(), b.end());
        ZKDS_AudioStreamPlay(stream, b.data(), static_cast<uint32_t>(b.size()), 0);
    }
    // After 25 calls, 16000 bytes are held in the stream and none has reached the device. The next
    // call releases all 26 * 640 = 16640 bytes, which fit the 32000-byte buffer.
    EXPECT_TRUE(devices_.ring(0).queued.empty());
    EXPECT_FALSE(devices_.ring(0).playing);
    const std::vector<uint8_t> b26 = block_of(640, 26);
    sent.insert(sent.end(), b26.begin(), b26.end());
    ZKDS_AudioStreamPlay(stream, b26.data(), 640, 0);
    EXPECT_EQ(devices_.ring(0).queued, sent) << "the 26th call writes 26 blocks";
    EXPECT_TRUE(devices_.ring(0).playing);
    ZKDS_AudioStreamDestroy(stream);
}

TEST_F(SoundStreamsTest, HeldBlocksMayBeLongerThan2048Bytes) {
    CAudioStream* stream = ZKDS_AudioStreamCreate(8000, 16, 1, nullptr, 2);
    ASSERT_NE(stream, nullptr);
    std::vector<uint8_t> sent;
    for (uint8_t i = 0; i < 3; ++i) {
        const std::vector<uint8_t> b = block_of(4000, i);
        sent.insert(sent.end(), b.begin(), b.end());
        ZKDS_AudioStreamPlay(stream, b.data(), static_cast<uint32_t>(b.size()), 0);
    }
    // Two blocks are held and the third call writes all three: 12000 bytes, within the one-second
    // buffer of 16000.
    EXPECT_EQ(devices_.ring(0).queued, sent);
    ZKDS_AudioStreamDestroy(stream);
}

TEST_F(SoundStreamsTest, SoundNotPlayedIsNeverOverwritten) {
    // 26 blocks of 2048 bytes are more than the 2-second buffer takes.
    CAudioStream* stream = ZKDS_AudioStreamCreate(8000, 16, 1, nullptr, 25);
    ASSERT_NE(stream, nullptr);
    std::vector<uint8_t> sent;
    auto play = [&](uint8_t seed) {
        const std::vector<uint8_t> b = block_of(2048, seed);
        sent.insert(sent.end(), b.begin(), b.end());
        ZKDS_AudioStreamPlay(stream, b.data(), 2048, 0);
    };
    for (uint8_t i = 0; i < 26; ++i)
        play(i);
    // The 26 blocks are 53248 bytes. The device takes 32000 and the other 21248 wait in the queue,
    // below its limit of two buffers, so nothing is dropped.
    EXPECT_EQ(devices_.ring(0).queued.size(), 32000u) << "only what fits is written";
    // The device plays on; later blocks first fill the room it made.
    for (uint8_t i = 26; i < 40; ++i) {
        // Each round plays 2048 bytes and adds 2048, so the device stays full and the queue stays
        // at 21248 bytes.
        devices_.advance(0, 2048);
        play(i);
    }
    // Empty calls hand on what waits as the device makes room.
    const auto* inner = reinterpret_cast<pravik::AudioStream*>(stream);
    // About 11 rounds of 2048 bytes empty the queue. The bound of 100 makes a stream that hands
    // nothing on fail the check below instead of looping for ever.
    for (int i = 0; i < 100 && inner->queued_bytes() > 0; ++i) {
        devices_.advance(0, std::min<size_t>(2048, devices_.ring(0).queued.size()));
        ZKDS_AudioStreamPlay(stream, nullptr, 0, 0);
    }
    EXPECT_EQ(inner->queued_bytes(), 0u);
    devices_.advance(0, devices_.ring(0).queued.size());
    // Everything sent played once, in order, with no gap.
    EXPECT_TRUE(devices_.ring(0).played == sent);
    EXPECT_EQ(inner->dropped_bytes(), 0u);
    ZKDS_AudioStreamDestroy(stream);
}

// Sound queued behind a full buffer goes to the device as it makes room,
// with no further call: the end of a stream plays too.
TEST_F(SoundStreamsTest, QueuedSoundPlaysAsTheDeviceMakesRoom) {
    CAudioStream* stream = ZKDS_AudioStreamCreate(8000, 16, 1, nullptr, 0);  // 16000 bytes
    ASSERT_NE(stream, nullptr);
    std::vector<uint8_t> sent;
    for (uint8_t i = 0; i < 40; ++i) {
        const std::vector<uint8_t> b = block_of(640, i);
        sent.insert(sent.end(), b.begin(), b.end());
        ZKDS_AudioStreamPlay(stream, b.data(), 640, 0);
    }
    // 40 * 640 = 25600 bytes were sent, so 9600 are waiting behind the full buffer.
    EXPECT_EQ(devices_.ring(0).queued.size(), 16000u);
    // Playing the first 16000 bytes makes room, and the queued 9600 must move into the ring during
    // this call. There is no further Play call, so the second advance finds them only if the
    // device's progress alone moves the queue.
    devices_.advance(0, 16000);
    devices_.advance(0, sent.size() - 16000);
    EXPECT_TRUE(devices_.ring(0).played == sent) << "all 40 blocks, in order";
    ZKDS_AudioStreamDestroy(stream);
}

// The held blocks come all at once, more than the device's buffer and the
// two buffers of queue behind it: all of them play, and so does everything
// a caller then hands over at the pace of the sound.
TEST_F(SoundStreamsTest, HeldBlocksAndTheSoundAfterThemAllPlay) {
    CAudioStream* stream = ZKDS_AudioStreamCreate(8000, 16, 1, nullptr, 24);  // 16000 bytes
    ASSERT_NE(stream, nullptr);
    std::vector<uint8_t> sent;
    auto play = [&](uint8_t seed) {
        const std::vector<uint8_t> b = block_of(2048, seed);
        sent.insert(sent.end(), b.begin(), b.end());
        ZKDS_AudioStreamPlay(stream, b.data(), 2048, 0);
    };
    for (uint8_t i = 0; i < 25; ++i)
        play(i);
    const std::vector<uint8_t> start(sent.begin(), sent.begin() + 16000);
    EXPECT_TRUE(devices_.ring(0).queued == start) << "the first second is on the device";
    const auto* inner = reinterpret_cast<pravik::AudioStream*>(stream);
    // The 25th call releases 51200 bytes at once, while buffer and queue normally take 16000 +
    // 32000 = 48000. The queue therefore holds 35200 bytes, over its usual limit, and the held
    // sound must not be cut to fit.
    EXPECT_EQ(inner->queued_bytes(), 51200u - 16000u);
    // Sound now arrives as fast as it plays, so the queue stays at 35200 bytes. These calls must
    // not trim it to 32000 either, or dropped_bytes would not be 0 at the end.
    for (uint8_t i = 25; i < 60; ++i) {
        devices_.advance(0, 2048);
        play(i);
    }
    // Each round plays what the ring holds, at most 16000 bytes, and the queue refills it. The
    // 51200 bytes left need four rounds.
    for (int i = 0; i < 100 && !devices_.ring(0).queued.empty(); ++i)
        devices_.advance(0, devices_.ring(0).queued.size());
    EXPECT_TRUE(devices_.ring(0).played == sent) << "every block, once, in order";
    EXPECT_EQ(inner->dropped_bytes(), 0u);
    ZKDS_AudioStreamDestroy(stream);
}

TEST_F(SoundStreamsTest, QueueKeepsAtMostTwoBuffersDroppingTheOldest) {
    CAudioStream* stream = ZKDS_AudioStreamCreate(8000, 16, 1, nullptr, 0);  // 16000 bytes
    ASSERT_NE(stream, nullptr);
    // Nothing plays, so the buffer fills and then the queue.
    std::vector<uint8_t> sent;
    for (uint8_t i = 0; i < 60; ++i) {
        const std::vector<uint8_t> b = block_of(1000, i);
        sent.insert(sent.end(), b.begin(), b.end());
        ZKDS_AudioStreamPlay(stream, b.data(), 1000, 0);
    }
    const auto* inner = reinterpret_cast<pravik::AudioStream*>(stream);
    EXPECT_EQ(devices_.ring(0).queued.size(), 16000u);
    EXPECT_EQ(inner->queued_bytes(), 32000u);
    // The first 16 calls fill the device and the next 32 fill the queue. The last 12 calls go over
    // the limit, so 12000 bytes are dropped.
    EXPECT_EQ(inner->dropped_bytes(), 60000u - 16000u - 32000u);
    ZKDS_AudioStreamDestroy(stream);
}

TEST_F(SoundStreamsTest, PauseStopsPlayingAndKeepsTheSound) {
    CAudioStream* stream = ZKDS_AudioStreamCreate(0, 0, 0, nullptr, 0);
    ASSERT_NE(stream, nullptr);
    const std::vector<uint8_t> b = block_of(640, 3);
    ZKDS_AudioStreamPlay(stream, b.data(), 640, 0);
    EXPECT_TRUE(devices_.ring(0).playing);
    ZKDS_AudioStreamPause(stream);
    EXPECT_FALSE(devices_.ring(0).playing);
    // The device has not advanced, so the block is still queued whole: pausing does not clear the
    // ring.
    EXPECT_EQ(devices_.ring(0).queued, b);
    ZKDS_AudioStreamPlay(stream, b.data(), 640, 0);
    EXPECT_TRUE(devices_.ring(0).playing) << "the next block plays again";
    ZKDS_AudioStreamDestroy(stream);
    ZKDS_AudioStreamDestroy(nullptr);
    ZKDS_AudioStreamPlay(nullptr, b.data(), 640, 0);
    ZKDS_AudioStreamPause(nullptr);
}

TEST_F(SoundStreamsTest, LiveStreamsShareOneOutputDevice) {
    CAudioStream* a = ZKDS_AudioStreamCreate(8000, 16, 1, nullptr, 0);
    CAudioStream* b = ZKDS_AudioStreamCreate(16000, 16, 2, nullptr, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // opened() adds up all opens while open_now() counts the devices open at the moment. Two
    // streams of different formats still cause a single open.
    EXPECT_EQ(devices_.opened(), 1);
    // This create fails while two streams are live. If its share of the device were not given
    // back, the count would stay at 3 and destroying a and b would not close the device.
    EXPECT_EQ(ZKDS_AudioStreamCreate(8000, 32, 1, nullptr, 0), nullptr);
    EXPECT_EQ(pravik::SharedOutputDevice::instance().live_streams(), 2u)
        << "a stream that failed does not count";
    ZKDS_AudioStreamDestroy(a);
    EXPECT_EQ(devices_.open_now(), 1);
    ZKDS_AudioStreamDestroy(b);
    EXPECT_EQ(devices_.open_now(), 0) << "the last stream closes the device";
    CAudioStream* c = ZKDS_AudioStreamCreate(8000, 16, 1, nullptr, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(devices_.opened(), 2) << "the next stream opens it again";
    ZKDS_AudioStreamDestroy(c);
    EXPECT_EQ(devices_.open_now(), 0);
}

}  // namespace
