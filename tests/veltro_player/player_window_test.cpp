// The player window playing .v264 and MP4 recordings and "PLAY" streams:
// labels, the seek bar, pause, seek, speed, the end of a file, errors.
#include <gtest/gtest.h>

#include "tests/veltro_player/play_stub_server.h"
#include "tests/veltro_player/player_fixture.h"
#include "veltro/media/mp4/mp4_file.h"
#include "veltro/ui/toolbar/control_palette.h"

#include <QApplication>
#include <QMessageBox>
#include <algorithm>
#include <cstdlib>
#include <map>

#include "corvane/controls/look_colours.h"

#include "platform/ui/notify.h"
#include "platform/ui/notify_message_box.h"
#include "tests/support/files.h"
#include "tests/support/picture_colours.h"
#include "tests/support/programs.h"

namespace player_test {
namespace {

using veltro::CFilePlayerCtl;

TEST_F(PlayerFixture, DefaultTablesTakeTheirOwnFormats) {
    const std::string v264 = (dir / "a.v264").string();
    const std::string mp4 = (dir / "a.mp4").string();
    WriteV264(v264, {});
    WriteMp4(mp4, {});
    EXPECT_EQ(veltro::FindFileReader(v264.c_str(), nullptr), ZKF_GetDefaultReader());
    EXPECT_EQ(veltro::FindFileReader(mp4.c_str(), nullptr), &veltro::mp4::GetMp4FileOps()->reader);
    EXPECT_EQ(veltro::GetDefaultFileWriter(), ZKF_GetDefaultWriter());
}

TEST_F(PlayerFixture, NinetySecondFileShowsItsTimeAndEnablesTheBar) {
    const std::string path = (dir / "long.v264").string();
    RecordingSpec spec;
    spec.tagged_duration_s = 90;
    WriteV264(path, spec);
    player->OpenFile(path);
    EXPECT_EQ(player->GetPlayState(), veltro::kPlaying);
    EXPECT_EQ(player->TimeText(), QStringLiteral("00:00/01:30"));
    EXPECT_TRUE(player->SeekBar()->isEnabled());
    EXPECT_TRUE(Shown(veltro::kButtonPause));
    EXPECT_FALSE(Shown(veltro::kButtonPlay));
    EXPECT_TRUE(WaitFor([&] { return Pictures() > 0; }));
}

struct FormatCase {
    const char* name;
    void (*write)(const std::string&, const RecordingSpec&);
};

class PlayerFormats : public PlayerFixture, public ::testing::WithParamInterface<FormatCase> {};

// Pause, seek and speed on each format, then the end: the player pauses at
// the start with the play button shown.
TEST_P(PlayerFormats, PauseSeekSpeedAndEnd) {
    const std::string path = (dir / GetParam().name).string();
    RecordingSpec spec;
    // 30 s: a busy machine can take seconds to show the first picture and
    // sound, and the pause below must come while the file still plays.
    spec.frames = 750;
    GetParam().write(path, spec);
    player->OpenFile(path);
    ASSERT_EQ(player->GetPlayState(), veltro::kPlaying);
    EXPECT_GE(player->DurationMs(), 29000u);
    ASSERT_TRUE(
        WaitFor([&] { return Pictures() > 0 && player->Reader()->SoundFramesPlayed() > 0; }));

    Click(veltro::kButtonPause);
    EXPECT_EQ(player->GetPlayState(), veltro::kPaused);
    EXPECT_TRUE(Shown(veltro::kButtonPlay));
    ASSERT_TRUE(WaitFor([&] { return player->Reader()->GetState() == runtime::kStatePaused; }));

    // Seek to the middle (the bar's release reports the position).
    player->SeekBar()->SetPos(500);
    emit player->SeekBar()->scrolled(veltro::toolbar::kScrollThumbReleased, 500);
    const uint64_t middle_ms = player->DurationMs() / 2;
    EXPECT_EQ(player->TimeText().left(5),
              QStringLiteral("00:%1").arg(middle_ms / 1000, 2, 10, QLatin1Char('0')));
    ASSERT_TRUE(WaitFor([&] { return player->Reader()->VideoClock() >= middle_ms - 1000; }));

    // 8x: no sound reaches the sound player.
    Click(veltro::kButtonSpeed8);
    EXPECT_EQ(player->SpeedIndex(), 3);
    EXPECT_EQ(player->Reader()->GetXRate(), 3);
    const uint64_t sound_before = player->Reader()->SoundFramesPlayed();
    Click(veltro::kButtonPlay);
    EXPECT_EQ(player->GetPlayState(), veltro::kPlaying);
    // The end: paused at the start, play shown.
    ASSERT_TRUE(WaitFor([&] {
        QCoreApplication::processEvents();
        return player->GetPlayState() == veltro::kPaused &&
               // At the start: the first picture after the rewind may
               // report its own few per mille.
               player->SeekBar()->GetPos() < 100 && Shown(veltro::kButtonPlay) &&
               player->TimeText().startsWith("00:00/");
    })) << player->GetPlayState()
        << " " << player->SeekBar()->GetPos() << " " << Shown(veltro::kButtonPlay) << " "
        << player->TimeText().toStdString();
    EXPECT_LE(player->Reader()->SoundFramesPlayed(), sound_before + 1);

    // Back to 1x, play again: sound again.
    Click(veltro::kButtonSpeed1);
    Click(veltro::kButtonPlay);
    ASSERT_TRUE(WaitFor([&] { return player->Reader()->SoundFramesPlayed() > sound_before + 2; }));

    Click(veltro::kButtonStop);
    EXPECT_EQ(player->GetPlayState(), veltro::kStopped);
    EXPECT_EQ(player->FileName(), "");
    EXPECT_EQ(player->Reader(), nullptr);
    EXPECT_FALSE(player->SeekBar()->isEnabled());
    EXPECT_TRUE(shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Files, PlayerFormats,
                         ::testing::Values(FormatCase{"clip.v264", &WriteV264},
                                           FormatCase{"clip.mp4", &WriteMp4}),
                         [](const auto& info) { return std::string(info.param.name).substr(5); });

// An MP4 that ffmpeg made (parameter sets in the sample entry only; with
// B-frames, reordered samples and an edit list) shows its picture, which
// keeps its shape in the video area, and plays on to its end.
class FfmpegMadeMp4 : public PlayerFixture, public ::testing::WithParamInterface<int> {};

TEST_P(FfmpegMadeMp4, ShowsThePicture) {
    const std::string path = (dir / "made.mp4").string();
    ASSERT_EQ(test_support::run_program({"ffmpeg",
                                         "-nostdin",
                                         "-loglevel",
                                         "error",
                                         "-y",
                                         "-f",
                                         "lavfi",
                                         "-i",
                                         "testsrc=size=640x360:rate=25",
                                         "-frames:v",
                                         "50",
                                         "-c:v",
                                         "libx264",
                                         "-preset",
                                         "veryfast",
                                         "-pix_fmt",
                                         "yuv420p",
                                         "-bf",
                                         std::to_string(GetParam()),
                                         path})
                  .status,
              0);
    player->OpenFile(path);
    ASSERT_EQ(player->GetPlayState(), veltro::kPlaying);
    EXPECT_TRUE(shown.empty());
    ASSERT_TRUE(WaitFor([&] { return Pictures() > 0; }));
    QWidget* video = player->VideoWindow();
    ASSERT_TRUE(WaitFor([&] { return test_support::colour_count(video->grab().toImage()) > 100; }));
    auto target = player->Reader()->DecodeThread()->Targets().at(0);
    const QRect shape = target->Front().target;
    EXPECT_NEAR(static_cast<double>(shape.width()) / shape.height(), 640.0 / 360.0, 0.02);
    EXPECT_FALSE(player->VideoWindow()->StreamUnsupported());
    ASSERT_TRUE(WaitFor([&] {
        QCoreApplication::processEvents();
        return player->GetPlayState() == veltro::kPaused;
    }));
    // Played to its end: counted as decoded, since a decoder behind its
    // time on a busy machine decodes every frame due but draws only the
    // newest.
    ASSERT_NE(player->Reader(), nullptr);
    ASSERT_NE(player->Reader()->DecodeThread(), nullptr);
    EXPECT_GE(player->Reader()->DecodeThread()->GetStats().decoded, 40u);
}

INSTANTIATE_TEST_SUITE_P(BFrames, FfmpegMadeMp4, ::testing::Values(0, 2));

// A file whose video the decoder cannot show (4:4:4) says so in the video
// area; the next file that shows a picture ends the notice.
TEST_F(PlayerFixture, VideoThatCannotBeShownIsSaid) {
    const std::string path = (dir / "444.mp4").string();
    ASSERT_EQ(
        test_support::run_program({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                   "-i", "testsrc=size=320x240:rate=25", "-frames:v", "10", "-c:v",
                                   "libx264", "-preset", "veryfast", "-pix_fmt", "yuv444p", path})
            .status,
        0);
    player->VideoWindow()->SetUnsupportedText(QStringLiteral("cannot be shown"));
    player->OpenFile(path);
    ASSERT_EQ(player->GetPlayState(), veltro::kPlaying);
    ASSERT_TRUE(WaitFor([&] { return player->VideoWindow()->StreamUnsupported(); }));
    EXPECT_EQ(Pictures(), 0u);
    // The words, light on the black area.
    const QImage told = player->VideoWindow()->grab().toImage();
    EXPECT_GT(test_support::colour_count(told), 1);

    const std::string good = (dir / "good.mp4").string();
    WriteMp4(good, {});
    player->OpenFile(good);
    EXPECT_FALSE(player->VideoWindow()->StreamUnsupported());
    ASSERT_TRUE(WaitFor([&] { return Pictures() > 0; }));
}

TEST_F(PlayerFixture, HalfSecondFileLeavesTheBarDisabled) {
    const std::string path = (dir / "short.mp4").string();
    RecordingSpec spec;
    spec.frames = 12;  // 0.48 s
    WriteMp4(path, spec);
    player->OpenFile(path);
    EXPECT_EQ(player->GetPlayState(), veltro::kPlaying);
    EXPECT_FALSE(player->SeekBar()->isEnabled());
}

TEST_F(PlayerFixture, SameNameTwiceKeepsThePlayback) {
    const std::string path = (dir / "same.v264").string();
    WriteV264(path, {});
    player->OpenFile(path);
    veltro::CFilePlayReader* first = player->Reader();
    ASSERT_NE(first, nullptr);
    player->OpenFile(path);
    EXPECT_EQ(player->Reader(), first);
}

TEST_F(PlayerFixture, UnreadableFileShowsTheErrorAndStaysStopped) {
    const std::string path = (dir / "junk.v264").string();
    test_support::write_text(path, "not a recording");
    player->OpenFile(path);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, QStringLiteral("Error"));
    EXPECT_EQ(shown[0].text, QStringLiteral("Unsupported file format or File doesn't existed."));
    EXPECT_TRUE(shown[0].error);
    EXPECT_EQ(player->GetPlayState(), veltro::kStopped);
    EXPECT_EQ(player->Reader(), nullptr);
    // Fixed, the same name plays.
    WriteV264(path, {});
    player->OpenFile(path);
    EXPECT_EQ(player->GetPlayState(), veltro::kPlaying);
}

TEST_F(PlayerFixture, PlayStreamPlaysInTheWindow) {
    RecordingSpec spec;
    spec.frames = 50;
    PlayStubServer server("-dwDuration 2000\r\n-nSamplesPerSec 8000\r\n\r\n", StreamRecords(spec));
    veltro::PlayOpenParam param;
    param.host = "127.0.0.1";
    param.port = server.port();
    player->OpenServerStream("/records/clip.v264", param);
    EXPECT_EQ(server.request(), "PLAY /records/clip.v264\r\n");
    ASSERT_EQ(player->GetPlayState(), veltro::kPlaying);
    EXPECT_EQ(player->DurationMs(), 2000u);
    EXPECT_TRUE(WaitFor([&] {
        QCoreApplication::processEvents();
        return Pictures() > 0 && player->SeekBar()->GetMark() > 0;
    }));
    EXPECT_TRUE(shown.empty());
}

TEST_F(PlayerFixture, PlayStreamReplyWithoutKeysIsShownAsText) {
    PlayStubServer server("<i>File not found</i>\r\n\r\n", {});
    veltro::PlayOpenParam param;
    param.host = "127.0.0.1";
    param.port = server.port();
    player->OpenServerStream("missing.v264", param);
    ASSERT_GE(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, QString());
    EXPECT_EQ(shown[0].text, QStringLiteral("<i>File not found</i>\r\n"));
    EXPECT_EQ(player->GetPlayState(), veltro::kStopped);
}

// Keeps every notice the program's notifier is given.
class NoticeKeeper final : public platform::ui::Notifier {
public:
    platform::ui::NoticeAnswer show(const platform::ui::Notice& notice) override {
        notices.push_back(notice);
        return platform::ui::default_answer(notice.buttons);
    }
    std::vector<platform::ui::Notice> notices;
};

// Without a notifier of the test's, the player's messages go to the
// program's one notifier as they came, over the player's window, and the box
// the program shows for the server's text shows it as plain text: markup in
// it stays visible characters.
TEST(PlayerMessages, ServerReplyIsShownAsPlainText) {
    toolbar_test::app();
    NoticeKeeper keeper;
    platform::ui::ScopedNotifier scope(keeper);
    PlayStubServer server("<b>gone</b>\r\n\r\n", {});
    veltro::CFilePlayerCtl player;
    veltro::PlayOpenParam param;
    param.host = "127.0.0.1";
    param.port = server.port();
    player.OpenServerStream("gone.v264", param);
    ASSERT_GE(keeper.notices.size(), 1u);
    const platform::ui::Notice& notice = keeper.notices.front();
    EXPECT_EQ(notice.text, "<b>gone</b>\r\n");
    EXPECT_EQ(notice.parent, &player);
    const std::unique_ptr<QMessageBox> box = platform::ui::message_box_for(notice);
    EXPECT_EQ(box->text(), QStringLiteral("<b>gone</b>\r\n"));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
}

// A file the player cannot read: the program's error box with its one OK
// button, in the player's words.
TEST(PlayerMessages, UnreadableFileShowsTheProgramsErrorBox) {
    toolbar_test::app();
    NoticeKeeper keeper;
    platform::ui::ScopedNotifier scope(keeper);
    test_support::TempDir dir;
    const std::string path = (dir / "junk.v264").string();
    test_support::write_text(path, "not a recording");
    veltro::CFilePlayerCtl player;
    player.OpenFile(path);
    ASSERT_EQ(keeper.notices.size(), 1u);
    const platform::ui::Notice& notice = keeper.notices.front();
    EXPECT_EQ(notice.caption, "Error");
    EXPECT_EQ(notice.text, "Unsupported file format or File doesn't existed.");
    EXPECT_EQ(notice.icon, platform::ui::NoticeIcon::kError);
    EXPECT_EQ(notice.buttons, platform::ui::NoticeButtons::kOk);
    EXPECT_EQ(notice.parent, &player);
}

TEST_F(PlayerFixture, GrowingTheWindowMovesTheSpeedButtonsAndStretchesTheBar) {
    const QRect speed = player->ButtonRect(veltro::kButtonSpeed8);
    const int bar_width = player->SeekBar()->width();
    player->resize(804, 700);
    EXPECT_EQ(player->ButtonRect(veltro::kButtonSpeed8), speed.translated(100, 100));
    EXPECT_EQ(player->SeekBar()->width(), bar_width + 100);
    EXPECT_EQ(player->VideoWindow()->height(), 700 - (390 - 310));
}

// One player bar in the program: the video control's bar wears the client's
// look, whose colours the client's own player bars take from its palette.
TEST(PlayerLook, TheBarsColoursAreTheClientsLook) {
    namespace mine = veltro::toolbar::palette;
    namespace look = corvane::controls::look;
    const struct {
        const char* name;
        QRgb mine;
        QColor look;
    } pairs[] = {
        {"bar", mine::kPanel, look::kWindow},
        {"divider", mine::kDivider, look::kBorder},
        {"under the pointer", mine::kRaised, look::kAccentSoft},
        {"track", mine::kTrack, look::kBorder},
        {"fetched", mine::kLoaded, look::kThumb},
        {"ink", mine::kText, look::kInk},
        {"soft ink", mine::kMuted, look::kInkSoft},
        {"disabled ink", mine::kDisabled, look::kDisabledInk},
        {"accent", mine::kAccent, look::kAccent},
        {"accent under the pointer", mine::kAccentHot, look::kAccentHover},
        {"accent pressed", mine::kAccentPressed, look::kAccentPressed},
    };
    for (const auto& p : pairs)
        EXPECT_EQ(QColor::fromRgb(p.mine), p.look) << p.name;
}

// As drawn: the strip under the picture in the window's colour, the play
// button a glyph on it as the client's player draws its buttons (no disc of
// its own), the name and time in the client's ink.
TEST_F(PlayerFixture, TheBarIsDrawnInTheClientsLook) {
    namespace look = corvane::controls::look;
    const std::string path = (dir / "look.v264").string();
    RecordingSpec spec;
    spec.tagged_duration_s = 90;
    WriteV264(path, spec);
    player->OpenFile(path);
    Click(veltro::kButtonPause);
    ASSERT_TRUE(Shown(veltro::kButtonPlay));
    QTest::mouseMove(player.get(), QPoint(2, 2));
    const QImage picture = player->grab().toImage();
    // The strip's own colour: what most of its pixels show.
    std::map<QRgb, int> counts;
    const int strip_top = player->height() - (veltro::kPlayerDesignHeight - 311);
    for (int y = strip_top; y < player->height(); ++y)
        for (int x = 0; x < player->width(); ++x)
            ++counts[picture.pixel(x, y)];
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](auto& a, auto& b) { return a.second < b.second; });
    EXPECT_EQ(QColor::fromRgb(most->first), look::kWindow);
    const QRect play = player->ButtonRect(veltro::kButtonPlay);
    EXPECT_EQ(picture.pixelColor(play.left() + 2, play.center().y()), look::kWindow)
        << "the play button at rest is a glyph on the bar";
    // Somewhere in the time's place, the ink itself.
    bool ink = false;
    for (int y = 312; y < 334 && !ink; ++y)
        for (int x = player->width() - 118; x < player->width() - 8 && !ink; ++x) {
            const QColor c =
                picture.pixelColor(x, y + player->height() - veltro::kPlayerDesignHeight);
            ink = std::abs(c.red() - look::kInk.red()) + std::abs(c.green() - look::kInk.green()) +
                      std::abs(c.blue() - look::kInk.blue()) <=
                  12;
        }
    EXPECT_TRUE(ink) << "the time in the client's ink";
}

}  // namespace
}  // namespace player_test
