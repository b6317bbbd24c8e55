// The media player wrapper plays an MP4 that ffmpeg made, and close lets it
// go.
#include <gtest/gtest.h>

#include <QMediaPlayer>
#include <QTest>
#include <QWidget>

#include "corvane/live/media_player_control.h"
#include "platform/media/player/player.h"
#include "tests/support/files.h"
#include "tests/support/media_referees.h"

namespace {

TEST(MediaPlayer, PlaysAFileAndClosesIt) {
    test_support::TempDir dir;
    const std::string clip = (dir / "clip.mp4").string();
    ASSERT_EQ(test_support::ffmpeg_says({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                         "testsrc=size=320x240:rate=25", "-t", "3", "-c:v",
                                         "libx264", "-pix_fmt", "yuv420p", clip}),
              "");
    QWidget host;
    corvane::live::MediaPlayerControl player(&host);
    auto* window = static_cast<platform::media::Player*>(player.widget());
    host.resize(320, 240);
    host.show();
    player.SetEnabled(false);
    EXPECT_FALSE(window->isEnabled());
    player.SetEnabled(true);
    player.SetURL(clip);
    QMediaPlayer* media = window->media_player();
    EXPECT_TRUE(QTest::qWaitFor([&] { return media->position() > 0; }, 10000))
        << "status " << media->mediaStatus() << " error " << media->errorString().toStdString();
    player.Close();
    EXPECT_EQ(media->playbackState(), QMediaPlayer::StoppedState);
    EXPECT_TRUE(media->source().isEmpty());
}

}  // namespace
