// The libraries when the system refuses them a thread: each start fails its
// call with the error its interface gives for a failure, the process goes
// on, and the same call works once threads are given. Without that care
// std::thread's exception crossed the library's boundary into
// std::terminate. The test's own thread is refused new threads in a pids
// control group (tests/support/thread_refusal.h).
#include <gtest/gtest.h>

#include <memory>

#include "common/talk/talkback.h"
#include "halvex/conn/connection_registry.h"
#include "halvex/conn/tcp_transport.h"
#include "halvex/kvp2p.h"
#include "halvex/link/link_settings.h"
#include "halvex/link/refresh_thread.h"
#include "halvex/rudp/rudp.h"
#include "platform/media/render/present_thread.h"
#include "platform/media/sound/sound_null.h"
#include "tests/halvex/fake_device.h"
#include "tests/support/thread_refusal.h"
#include "zandor/ctp/ctp_library.h"
#include "zandor/zandor_ctp.h"

namespace {

using test_support::ThreadRefusal;

TEST(RefusedLibraryStarts, TheCameraLibraryFailsItsSetUpAndKeepsTheManagerItHad) {
    REQUIRE_THREAD_REFUSAL();
    {
        ThreadRefusal refusal;
        ASSERT_TRUE(refusal.active()) << refusal.error();
        EXPECT_EQ(ZK_InitNetLib(), 15) << "\"Other error\"";
    }
    EXPECT_EQ(zandor::CtpCurrentManager(), nullptr);
    ASSERT_EQ(ZK_InitNetLib(), 0);
    const auto first = zandor::CtpCurrentManager();
    ASSERT_NE(first, nullptr);
    {
        ThreadRefusal refusal;
        ASSERT_TRUE(refusal.active()) << refusal.error();
        EXPECT_EQ(ZK_InitNetLib(), 15);
    }
    EXPECT_EQ(zandor::CtpCurrentManager(), first);
    EXPECT_TRUE(first->running());
    EXPECT_EQ(ZK_UninitNetLib(), 0);
}

TEST(RefusedLibraryStarts, TheLinkLibraryFailsItsStartUpAndItsConnections) {
    REQUIRE_THREAD_REFUSAL();
    halvex::link::LinkSettings settings;
    settings.rendezvous_host = "127.0.0.1";
    settings.upnp = false;
    settings.timings.nat_probe_wait_ms = 150;
    settings.timings.refresh_step_ms = 20;
    halvex::link::set_link_settings(settings);
    platform::ManualClock clock(0);
    halvex::link::RefreshThread refresh;
    auto [client, device] = halvex_test::FakeDevice::link();
    P2pConnection* conn = nullptr;
    {
        ThreadRefusal refusal;
        ASSERT_TRUE(refusal.active()) << refusal.error();
        // The transport's worker, the refresh and a connection's receive
        // thread.
        EXPECT_EQ(KVP2pClientInit("127.0.0.1", nullptr), 0);
        EXPECT_EQ(halvex::rudp::initialise(), halvex::rudp::kErrSystem);
        EXPECT_FALSE(refresh.start([] { return uint32_t{1000}; }, clock, 20));
        EXPECT_FALSE(refresh.running());
        EXPECT_EQ(halvex::conn::open_connection(
                      std::make_unique<halvex::conn::TcpTransport>(std::move(client)),
                      halvex::wire::LinkMode::kTcp, device.address(), &conn, {}),
                  KVP2P_ERR_INTERNAL);
        EXPECT_EQ(conn, nullptr);
    }
    EXPECT_EQ(halvex::rudp::initialise(), halvex::rudp::kOk);
    EXPECT_TRUE(refresh.start([] { return uint32_t{1000}; }, clock, 20));
    EXPECT_TRUE(refresh.stop());
    EXPECT_EQ(KVP2pClientInit("127.0.0.1", nullptr), 1);
    EXPECT_NE(KVP2pClientDeinit(), 0);
    device.close();
    halvex::link::clear_link_settings();
}

TEST(RefusedLibraryStarts, ThePresentThreadAndTheTalkSenderSayTheyDidNotStart) {
    REQUIRE_THREAD_REFUSAL();
    platform::render::PresentMachinery present;
    platform::sound::NullSoundBackend sound;
    talk::CTalkback talk(sound);
    ASSERT_TRUE(talk.Capture(8000, 16, 1));
    {
        ThreadRefusal refusal;
        ASSERT_TRUE(refusal.active()) << refusal.error();
        EXPECT_FALSE(present.Start());
        EXPECT_FALSE(present.IsRunning());
        EXPECT_FALSE(talk.StartSending());
    }
    EXPECT_TRUE(present.Start());
    EXPECT_TRUE(present.IsRunning());
    present.Stop();
    EXPECT_TRUE(talk.StartSending());
    talk.CloseCapture();
}

}  // namespace
