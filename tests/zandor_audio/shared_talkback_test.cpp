// The manager's shared talk: made on first use, routes per connection kind,
// refuses without a sound device, shuts down cleanly.
#include <gtest/gtest.h>

#include "platform/media/sound/sound_null.h"
#include "zandor/audio/shared_talkback.h"

namespace {

using platform::sound::NullSoundBackend;
using zandor::CtpTalkTarget;
using zandor::SharedTalkback;
using zandor::TalkRoute;

constexpr uint32_t kDeadlineMs = 10000;

TEST(SharedTalkback, MadeOnFirstStartAndRoutedByConnectionKind) {
    NullSoundBackend sound;
    // Declared after the backend, so it is destroyed first; the last Start below leaves a talk
    // running when the test ends.
    SharedTalkback talk(sound);
    EXPECT_FALSE(talk.active());
    // Two connections, known to the sink by their addresses only.
    const int ours_connection = 0;
    // Separate variables give separate addresses, though both hold 0.
    const int attached_connection = 0;
    const void* ours = &ours_connection;
    const void* attached = &attached_connection;
    const platform::net::Endpoint device{platform::net::kLoopback, 8001};
    // Both starts pass the same descriptor and endpoint, so the flag alone must decide between
    // datagram and stream.
    EXPECT_EQ(talk.Start(ours, TalkRoute{false, 17, device}), 1);
    EXPECT_TRUE(talk.active());
    ASSERT_TRUE(talk.route_of(ours));
    EXPECT_EQ(talk.route_of(ours)->kind, CtpTalkTarget::Kind::kDatagram);
    EXPECT_EQ(talk.route_of(ours)->peer, device);
    EXPECT_EQ(talk.Start(attached, TalkRoute{true, 17, device}), 1);
    ASSERT_TRUE(talk.route_of(attached));
    EXPECT_EQ(talk.route_of(attached)->kind, CtpTalkTarget::Kind::kStream);
    EXPECT_EQ(talk.route_of(attached)->fd, 17);
    EXPECT_TRUE(sound.wait_capture_started(1, kDeadlineMs));

    // The key decides, not the route: a second start for the same connection is refused until it
    // has been stopped.
    EXPECT_EQ(talk.Start(ours, TalkRoute{false, -1, device}), 0) << "already talking";
    EXPECT_EQ(talk.Stop(ours), 1);
    EXPECT_EQ(talk.Stop(ours), 0);
    EXPECT_FALSE(talk.route_of(ours)) << "a stopped connection leaves no target";
    EXPECT_EQ(talk.Stop(attached), 1);
    // Capture is shared, so the count is expected to fall to 0 once the last talking connection
    // has stopped.
    EXPECT_TRUE(sound.wait_capture_started(0, kDeadlineMs));
    EXPECT_TRUE(talk.active()) << "the talkback stays until shut down";

    talk.Shutdown();
    EXPECT_FALSE(talk.active());
    EXPECT_EQ(sound.capture_streams_open(), 0);
    // After shutdown no connection is known, so stopping reports 0 instead of failing.
    EXPECT_EQ(talk.Stop(ours), 0);
    EXPECT_EQ(talk.Start(ours, TalkRoute{false, -1, device}), 1) << "made again";
}

TEST(SharedTalkback, NoSoundDeviceNoTalk) {
    NullSoundBackend sound;
    // Set before the first start, so that start already meets the missing device.
    sound.set_no_device(true);
    SharedTalkback talk(sound);
    const int connection = 0;
    const void* target = &connection;
    EXPECT_EQ(talk.Start(target, TalkRoute{false, -1, {platform::net::kLoopback, 8001}}), 0);
    EXPECT_FALSE(talk.active());
    EXPECT_FALSE(talk.route_of(target)) << "nothing kept when capture cannot start";
    sound.set_no_device(false);
    // The same key is accepted once a device is present, which shows that the failed attempt
    // neither registered the connection nor blocked later starts.
    EXPECT_EQ(talk.Start(target, TalkRoute{false, -1, {platform::net::kLoopback, 8001}}), 1);
}

}  // namespace
