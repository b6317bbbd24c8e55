// CTalkback on the null sound backend: grouping by codec, one encode per
// group, the microphone open only while there are targets, and the
// connections' talk target on loopback sockets.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "common/talk/talkback.h"
#include "platform/media/sound/sound_null.h"
#include "platform/media/voice/g711.h"
#include "tests/support/wait.h"
#include "tests/zandor_audio/talk_device.h"
#include "zandor/audio/ctp_talk_target.h"

namespace {

using platform::sound::NullSoundBackend;
using talk::CTalkback;
using talk::TalkTarget;
using zandor::CtpTalkTarget;

// Runs CTalkback without sound hardware: a block fed into NullSoundBackend is taken up by
// CTalkback, encoded by the first target of each codec and handed to that codec's targets.
// FakeTarget records those calls for the grouping tests, while the CtpTargetTest fixture sends
// real messages to a TalkDevice on loopback. The fixtures prepare the capture and start sending; a
// test then adds targets and waits for the capture to start before it feeds. Delivery is
// asynchronous, so results are waited for, up to this limit.
constexpr uint32_t kTalkDeadlineMs = 10000;

// A target that records what it is asked to do. Its encoding is the low byte
// of every sample, after one byte of its codec id.
class FakeTarget final : public TalkTarget {
public:
    // A nonzero encoded_override is returned by Encode in place of a real result; -1 stands for a
    // codec with nothing to send.
    FakeTarget(uint32_t codec, int id, int32_t encoded_override = 0)
        : codec_(codec), id_(id), override_(encoded_override) {}

    // The data is copied, since the tests compare it after the call has ended, and a waiter in
    // wait_sent is woken for each block.
    void Send(const platform::net::Socket&, const uint8_t* data, uint32_t length) override {
        std::lock_guard lock(mutex_);
        sent_.emplace_back(data, data + length);
        changed_.notify_all();
    }
    // Two fakes are equal when codec and id match, whichever objects they are; a target of another
    // class fails the cast and is unequal.
    bool Equals(const TalkTarget& other) const override {
        const auto* fake = dynamic_cast<const FakeTarget*>(&other);
        return fake != nullptr && fake->codec_ == codec_ && fake->id_ == id_;
    }
    int32_t Encode(const uint8_t* pcm, uint32_t pcm_bytes, uint8_t* out,
                   uint32_t capacity) override {
        std::lock_guard lock(mutex_);
        // Counted before the override is looked at, so a target that yields nothing still shows
        // how often it was asked.
        ++encodes_;
        if (override_ != 0) return override_;
        // A full block of 960 bytes gives 960 / 2 + 1 = 481 bytes: the codec id, then the low byte
        // of each of the 480 samples.
        const uint32_t n = std::min(pcm_bytes / 2 + 1, capacity);
        out[0] = static_cast<uint8_t>(codec_);
        for (uint32_t i = 1; i < n; ++i)
            out[i] = pcm[2 * (i - 1)];
        return static_cast<int32_t>(n);
    }
    uint32_t CodecId() const override { return codec_; }

    int encodes() const {
        std::lock_guard lock(mutex_);
        return encodes_;
    }
    // Returns a copy made under the lock, so a later Send cannot change what a test is comparing.
    std::vector<std::vector<uint8_t>> sent() const {
        std::lock_guard lock(mutex_);
        return sent_;
    }
    bool wait_sent(size_t count) const {
        std::unique_lock lock(mutex_);
        // The predicate is checked under the mutex that Send holds, so blocks sent before the wait
        // began count too; false means that the limit passed first.
        return changed_.wait_for(lock, std::chrono::milliseconds(kTalkDeadlineMs),
                                 [&] { return sent_.size() >= count; });
    }

private:
    const uint32_t codec_;
    const int id_;
    const int32_t override_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    int encodes_ = 0;
    std::vector<std::vector<uint8_t>> sent_;
};

// Bytes count up from the seed and wrap at 256, so the first byte tells which block arrived.
std::vector<uint8_t> block_of(uint8_t seed) {
    std::vector<uint8_t> block(talk::kTalkBlockBytes);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(seed + i);
    return block;
}

class TalkbackTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(talk_.Capture(8000, 16, 1));
        ASSERT_TRUE(talk_.StartSending());
    }

    // Feeds one block once the microphone is open.
    void feed(const std::vector<uint8_t>& block) {
        ASSERT_TRUE(sound_.wait_capture_started(1, kTalkDeadlineMs));
        ASSERT_EQ(sound_.feed_capture(block.data(), block.size()), 1);
    }

    // Declared before talk_, which refers to it: members are destroyed in reverse order, so the
    // talkback goes first.
    NullSoundBackend sound_;
    CTalkback talk_{sound_};
};

TEST_F(TalkbackTest, EncodesOncePerCodecAndSendsToEveryTarget) {
    // Codec 2 has two targets and codec 53 has one, so each block should cost two encodes and
    // three sends.
    FakeTarget a(2, 1);
    FakeTarget b(2, 2);
    FakeTarget c(53, 3);
    ASSERT_TRUE(talk_.AddTarget(&a));
    ASSERT_TRUE(talk_.AddTarget(&b));
    ASSERT_TRUE(talk_.AddTarget(&c));
    for (uint8_t seed : {10, 20, 30}) {
        feed(block_of(seed));
        // Seeds 10, 20 and 30 give counts 1, 2 and 3: the next block is fed only after a has this
        // one. The other two may lag, so they are waited for after the loop.
        ASSERT_TRUE(a.wait_sent(seed / 10));
    }
    ASSERT_TRUE(b.wait_sent(3));
    ASSERT_TRUE(c.wait_sent(3));
    // The group's first target encodes for the group.
    EXPECT_EQ(a.encodes(), 3);
    EXPECT_EQ(b.encodes(), 0);
    EXPECT_EQ(c.encodes(), 3);
    EXPECT_EQ(a.sent(), b.sent());
    ASSERT_EQ(a.sent().size(), 3u);
    EXPECT_EQ(a.sent()[1].size(), 481u);
    // The second block has seed 20: codec id 2 comes first, then the low byte of the first sample,
    // 20.
    EXPECT_EQ(a.sent()[1][0], 2);
    EXPECT_EQ(a.sent()[1][1], 20);
    EXPECT_EQ(c.sent()[2][0], 53);
}

TEST_F(TalkbackTest, NothingToSendSkipsTheGroup) {
    // Alone in its codec, this target fails every encode, which must cost only its own group the
    // block.
    FakeTarget silent(57, 1, /*encoded_override=*/-1);
    FakeTarget a(2, 2);
    ASSERT_TRUE(talk_.AddTarget(&silent));
    ASSERT_TRUE(talk_.AddTarget(&a));
    feed(block_of(1));
    feed(block_of(2));
    ASSERT_TRUE(a.wait_sent(2));
    EXPECT_EQ(silent.encodes(), 2);
    EXPECT_TRUE(silent.sent().empty());
}

TEST_F(TalkbackTest, MicrophoneIsOpenOnlyWhileThereAreTargets) {
    // Capture opens the stream but does not start it; the start waits for the first target.
    EXPECT_EQ(sound_.capture_streams_open(), 1);
    EXPECT_EQ(sound_.capture_streams_started(), 0);
    EXPECT_FALSE(talk_.capturing());
    FakeTarget a(2, 1);
    FakeTarget b(53, 2);
    ASSERT_TRUE(talk_.AddTarget(&a));
    ASSERT_TRUE(sound_.wait_capture_started(1, kTalkDeadlineMs));
    ASSERT_TRUE(talk_.AddTarget(&b));
    ASSERT_TRUE(talk_.RemoveTarget(a));
    feed(block_of(5));
    ASSERT_TRUE(b.wait_sent(1));
    EXPECT_EQ(sound_.capture_streams_started(), 1) << "one target is left";
    ASSERT_TRUE(talk_.RemoveTarget(b));
    EXPECT_TRUE(sound_.wait_capture_started(0, kTalkDeadlineMs));
    ASSERT_TRUE(talk_.AddTarget(&a));
    EXPECT_TRUE(sound_.wait_capture_started(1, kTalkDeadlineMs));
    // Counts starts over the whole test: one for the first target and one when it came back.
    // Adding the second target to a running capture starts nothing.
    EXPECT_EQ(sound_.capture_starts(), 2);
    talk_.StopSending();
    // Read without a wait: StopSending must have stopped the stream by the time it returns,
    // whereas the removal above is allowed a delay.
    EXPECT_EQ(sound_.capture_streams_started(), 0);
    EXPECT_FALSE(talk_.capturing());
}

TEST_F(TalkbackTest, TargetsAreKeptOncePerReceiver) {
    FakeTarget a(2, 1);
    FakeTarget same_as_a(2, 1);
    FakeTarget a_other_codec(53, 1);
    EXPECT_FALSE(talk_.AddTarget(nullptr));
    EXPECT_TRUE(talk_.AddTarget(&a));
    // Equality decides, not the address: another object with the same codec and id counts as the
    // same receiver.
    EXPECT_FALSE(talk_.AddTarget(&same_as_a));
    EXPECT_FALSE(talk_.AddTarget(&a));
    EXPECT_TRUE(talk_.AddTarget(&a_other_codec));
    EXPECT_TRUE(talk_.RemoveTarget(same_as_a)) << "an equal target names the registered one";
    // The call above already took this target out through its equal, so nothing is left to remove.
    EXPECT_FALSE(talk_.RemoveTarget(a));
    EXPECT_TRUE(talk_.RemoveTarget(a_other_codec));
    EXPECT_FALSE(talk_.RemoveTarget(a_other_codec));
}

TEST_F(TalkbackTest, StopSendingForgetsTheTargets) {
    FakeTarget a(2, 1);
    ASSERT_TRUE(talk_.AddTarget(&a));
    ASSERT_TRUE(sound_.wait_capture_started(1, kTalkDeadlineMs));
    talk_.StopSending();
    EXPECT_FALSE(talk_.sending());
    // False because StopSending dropped the registration; a target has to be added again after a
    // restart.
    EXPECT_FALSE(talk_.RemoveTarget(a));
    ASSERT_TRUE(talk_.StartSending());
    // Without targets the microphone stays closed; feeding reaches nobody.
    EXPECT_EQ(sound_.capture_streams_started(), 0);
    talk_.CloseCapture();
    EXPECT_EQ(sound_.capture_streams_open(), 0);
    // Sending needs a prepared capture, and CloseCapture has just released it.
    EXPECT_FALSE(talk_.StartSending());
}

TEST_F(TalkbackTest, ReopensTheMicrophoneAfterADeviceFailure) {
    FakeTarget a(2, 1);
    ASSERT_TRUE(talk_.AddTarget(&a));
    ASSERT_TRUE(sound_.wait_capture_started(1, kTalkDeadlineMs));
    sound_.fail_capture();
    // The result is not checked here: the exact count below fails on a timeout as well as on a
    // needless extra restart.
    test_support::wait_until([&] { return sound_.capture_starts() >= 2; }, kTalkDeadlineMs);
    ASSERT_EQ(sound_.capture_starts(), 2);
    feed(block_of(9));
    EXPECT_TRUE(a.wait_sent(1));
}

TEST(Talkback, CaptureNeedsAFormatWithWholeBlocksAndADevice) {
    NullSoundBackend sound;
    {
        // The inner scope ends the talkback's life while the backend is still there to be asked
        // about open streams.
        CTalkback talk(sound);
        EXPECT_FALSE(talk.StartSending()) << "no capture prepared";
        EXPECT_FALSE(talk.Capture(400, 16, 1)) << "800 bytes a second: no whole block";
        EXPECT_FALSE(talk.Capture(8000, 24, 1));
        EXPECT_EQ(sound.capture_streams_open(), 0);
        ASSERT_TRUE(talk.Capture(8000, 16, 1));
        // One second of 8000 samples of 2 bytes is 16000 bytes, and 16000 / 960 leaves 16 whole
        // blocks; at 400 samples the same sum gives none.
        EXPECT_EQ(talk.ring_blocks(), 16u);
        EXPECT_FALSE(talk.Capture(8000, 16, 1)) << "already prepared";
        EXPECT_EQ(sound.capture_streams_open(), 1);
    }
    EXPECT_EQ(sound.capture_streams_open(), 0) << "the destructor releases the capture";
    sound.set_no_device(true);
    CTalkback talk(sound);
    EXPECT_FALSE(talk.Capture(8000, 16, 1));
}

// The connections' target over loopback sockets.
class CtpTargetTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device_.ok());
        // The stream target is given only a descriptor, so the socket is a member and stays open
        // for the whole test.
        stream_socket_ = platform::net::tcp_socket();
        ASSERT_EQ(platform::net::connect_with_timeout(stream_socket_, device_.endpoint(), 2000), 0);
        ASSERT_TRUE(talk_.Capture(8000, 16, 1));
        ASSERT_TRUE(talk_.StartSending());
    }

    talktest::TalkDevice device_;
    platform::net::Socket stream_socket_;
    NullSoundBackend sound_;
    // The last member is destroyed first, while the backend, the socket and the device still
    // exist.
    CTalkback talk_{sound_};
};

// Samples 0 and -8 alternate; A-law gives 0xD5 and 0x55.
std::vector<uint8_t> alternating_block() {
    std::vector<uint8_t> block;
    for (int i = 0; i < 480; ++i) {
        const int16_t s = i % 2 ? -8 : 0;
        // Low byte first: -8 is 0xFFF8 and becomes F8 FF.
        block.push_back(static_cast<uint8_t>(s & 0xFF));
        block.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
    }
    return block;
}

TEST_F(CtpTargetTest, StreamAndDatagramTargetsGetTheMessage) {
    CtpTalkTarget stream;
    stream.PointAtStream(stream_socket_.fd());
    CtpTalkTarget datagram;
    datagram.PointAtPeer(device_.endpoint());
    ASSERT_TRUE(talk_.AddTarget(&stream));
    ASSERT_TRUE(talk_.AddTarget(&datagram));
    ASSERT_TRUE(sound_.wait_capture_started(1, kTalkDeadlineMs));
    const std::vector<uint8_t> block = alternating_block();
    ASSERT_EQ(sound_.feed_capture(block.data(), block.size()), 1);
    // The two kinds travel over different sockets in no fixed order, so both must have arrived
    // before the payloads are read.
    ASSERT_TRUE(device_.wait(
        [](const talktest::TalkDevice& d) {
            return !d.stream_payloads().empty() && !d.datagram_payloads().empty();
        },
        kTalkDeadlineMs));
    std::vector<uint8_t> expected;
    for (int i = 0; i < 480; ++i)
        expected.push_back(i % 2 ? 0x55 : 0xD5);
    EXPECT_EQ(device_.stream_payloads().front(), expected);
    EXPECT_EQ(device_.datagram_payloads().front(), expected);
    EXPECT_FALSE(device_.malformed());
    ASSERT_TRUE(talk_.RemoveTarget(stream));
    ASSERT_TRUE(talk_.RemoveTarget(datagram));
}

TEST(CtpTarget, EqualityFollowsKindAndAddress) {
    const platform::net::Endpoint peer{platform::net::kLoopback, 8001};
    CtpTalkTarget a;
    CtpTalkTarget b;
    a.PointAtPeer(peer);
    b.PointAtPeer(peer);
    EXPECT_TRUE(a.Equals(b));
    b.PointAtPeer({platform::net::kLoopback, 8002});
    EXPECT_FALSE(a.Equals(b));
    b.PointAtStream(7);
    EXPECT_FALSE(a.Equals(b)) << "a stream is not a datagram target";
    // Pointing at a stream replaces the earlier peer, so both targets now agree in kind and
    // descriptor.
    a.PointAtStream(7);
    EXPECT_TRUE(a.Equals(b));
    a.PointAtStream(8);
    EXPECT_FALSE(a.Equals(b));
    // The codec ids agree, 2 and 2, but the classes differ, and that is enough to make them
    // unequal.
    FakeTarget fake(2, 7);
    EXPECT_FALSE(a.Equals(fake));
    EXPECT_EQ(a.CodecId(), 2u);
}

TEST(CtpTarget, EncodesALawAndRespectsTheCapacity) {
    CtpTalkTarget t;
    const std::vector<uint8_t> block = alternating_block();
    uint8_t out[1024];
    EXPECT_EQ(t.Encode(block.data(), 960, out, sizeof out), 480);
    EXPECT_EQ(out[0], 0xD5);
    EXPECT_EQ(out[1], 0x55);
    uint8_t small[10];
    // The input holds 480 samples but only 10 codes fit: the output is cut short, not refused.
    EXPECT_EQ(t.Encode(block.data(), 960, small, sizeof small), 10);
}

TEST_F(CtpTargetTest, AStalledStreamDoesNotHoldTheOthers) {
    // A stream whose reader never reads: its own socket pair, small buffers.
    platform::net::Socket listener = platform::net::tcp_socket();
    // Port 0 lets the system pick a free port, which local_endpoint reads back below.
    ASSERT_EQ(platform::net::bind_to(listener, {platform::net::kLoopback, 0}), 0);
    ASSERT_EQ(platform::net::listen_on(listener, 1), 0);
    platform::net::Socket stalled = platform::net::tcp_socket();
    // Asks for the smallest buffers, which the kernel raises to its own minimum; the less they
    // hold, the sooner the stream stalls.
    platform::net::set_buffer_sizes(stalled, 1, 1);
    ASSERT_EQ(platform::net::connect_with_timeout(stalled, *platform::net::local_endpoint(listener),
                                                  2000),
              0);
    platform::net::Endpoint from;
    // Held open and unread to the end of the test: closing it would break the connection instead
    // of stalling it.
    platform::net::Socket never_read = platform::net::accept_with_timeout(listener, 2000, &from);
    ASSERT_TRUE(never_read);
    platform::net::set_buffer_sizes(never_read, 1, 1);

    CtpTalkTarget stuck;
    stuck.PointAtStream(stalled.fd());
    CtpTalkTarget datagram;
    datagram.PointAtPeer(device_.endpoint());
    ASSERT_TRUE(talk_.AddTarget(&stuck));
    ASSERT_TRUE(talk_.AddTarget(&datagram));
    ASSERT_TRUE(sound_.wait_capture_started(1, kTalkDeadlineMs));
    const std::vector<uint8_t> block = alternating_block();
    // Each message is 46 header bytes plus 480 codes, so 300 blocks come to 157800 bytes, meant to
    // overfill the small buffers.
    constexpr size_t kBlocks = 300;
    for (size_t i = 1; i <= kBlocks; ++i) {
        ASSERT_EQ(sound_.feed_capture(block.data(), block.size()), 1);
        // The next block is fed only once the datagram target has delivered this one, so a send
        // that blocked on the stalled stream would show up here as a timeout.
        ASSERT_TRUE(device_.wait(
            [i](const talktest::TalkDevice& d) { return d.datagram_payloads().size() >= i; },
            kTalkDeadlineMs))
            << "block " << i;
    }
    // Blocks that the stalled stream could not take are counted as lost rather than waited for.
    EXPECT_GT(stuck.lost_blocks(), 0u);
    RecordProperty("lost_blocks", static_cast<int>(stuck.lost_blocks()));
    ASSERT_TRUE(talk_.RemoveTarget(stuck));
}

}  // namespace
