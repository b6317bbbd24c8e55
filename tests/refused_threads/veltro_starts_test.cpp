// The video control's own threads when the system refuses them: the pane's
// device calls wait for a thread and run once one is given; the
// picture server, the alarm sound and a firmware upgrade fail their start
// and say so. Without that care std::thread's exception ended the host.
#include <gtest/gtest.h>

#include <QObject>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/sound/sound_null.h"
#include "tests/support/files.h"
#include "tests/support/thread_refusal.h"
#include "veltro/ctp/alert_sound.h"
#include "veltro/firmware/firmware_upgrade.h"
#include "veltro/server/picture_server.h"
#include "veltro/ui/splitview/pane_workers.h"

namespace veltro {
namespace {

using test_support::ThreadRefusal;

// One second of silence, 8 kHz 16-bit mono.
std::string SilentWav() {
    auto le = [](std::string* s, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            s->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const std::string pcm(16000, '\0');
    std::string body = "fmt ";
    le(&body, 16, 4);
    le(&body, 1, 2);
    le(&body, 1, 2);
    le(&body, 8000, 4);
    le(&body, 16000, 4);
    le(&body, 2, 2);
    le(&body, 16, 2);
    body += "data";
    le(&body, static_cast<uint32_t>(pcm.size()), 4);
    body += pcm;
    std::string wav = "RIFF";
    le(&wav, static_cast<uint32_t>(4 + body.size()), 4);
    return wav + "WAVE" + body;
}

TEST(RefusedVeltroStarts, PaneCallsWaitForAThreadAndRunOnceOneIsGiven) {
    REQUIRE_THREAD_REFUSAL();
    QObject pane;
    PaneWorkers workers(&pane);
    std::vector<int> ran;
    std::atomic<int> count{0};
    std::mutex mutex;
    auto job = [&](int n) {
        return [&, n] {
            std::lock_guard lock(mutex);
            ran.push_back(n);
            ++count;
        };
    };
    {
        ThreadRefusal refusal;
        ASSERT_TRUE(refusal.active()) << refusal.error();
        workers.Run(job(1));
        workers.Run(job(2));
        EXPECT_EQ(workers.Waiting(), 2u);
        EXPECT_EQ(count.load(), 0);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return count.load() == 2; }, 20000));
    EXPECT_EQ(workers.Waiting(), 0u);
    std::lock_guard lock(mutex);
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, (std::vector<int>{1, 2})) << "each once";
}

TEST(RefusedVeltroStarts, ServerSoundAndUpgradeSayTheyDidNotStart) {
    REQUIRE_THREAD_REFUSAL();
    test_support::TempDir dir;
    test_support::write_text(dir.path() / "alert.wav", SilentWav());
    PictureServer server;
    PictureServerOptions options;
    options.folder = dir.path();
    options.port = 0;
    platform::sound::NullSoundBackend sound;
    AlertSound alert(sound);
    QObject gui;
    FirmwareUpgrade upgrade(&gui, {}, {});
    int connection = 0;  // never used: the upgrade does not start
    FirmwareTarget target;
    target.kind = FirmwareTarget::kCtp;
    target.conn = reinterpret_cast<CtpConnection*>(&connection);
    {
        ThreadRefusal refusal;
        ASSERT_TRUE(refusal.active()) << refusal.error();
        EXPECT_FALSE(server.Start(options));
        EXPECT_FALSE(server.running());
        EXPECT_EQ(server.port(), 0);
        EXPECT_FALSE(alert.PlayLoop((dir.path() / "alert.wav").string()));
        EXPECT_FALSE(alert.playing());
        EXPECT_EQ(upgrade.UpdateFirmware(1, target, (dir.path() / "none.pk2").string()), -1);
        EXPECT_FALSE(upgrade.upgrading());
    }
    ASSERT_TRUE(server.Start(options)) << "the port was let go";
    server.Stop();
    EXPECT_TRUE(alert.PlayLoop((dir.path() / "alert.wav").string()));
    alert.Stop();
}

}  // namespace
}  // namespace veltro
