// The media player as a person uses it: a recording plays with a picture,
// and its controls pause, seek, stop, mute and set the volume; the colours
// on screen are those ffmpeg decodes; what is not a recording file is
// refused without being read; the window keeps serving while the media
// thread is busy, and the playback goes on while pictures are made slowly;
// every control is named in both languages.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAccessible>
#include <QLabel>
#include <QSemaphore>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <cerrno>
#include <functional>

#include "corvane/lang/lang_table.h"
#include "corvane/live/media_player_control.h"
#include "platform/base/paths.h"
#include "platform/media/player/media_thread.h"
#include "platform/media/player/player_controls.h"
#include "tests/corvane_live/player_fixture.h"
#include "tests/support/files.h"

namespace player_test {
namespace {

using corvane::live::MediaPlayerControl;
using platform::media::PlayerControls;

constexpr const char* kNameKey = "SEEVIDEOS.STAVIDEOS";

QString Text(const char* key) {
    return corvane::lang::GetLangText(key);
}

class MediaPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { UseLanguage("Language\\SimpEnglish.lang"); }
    void TearDown() override { corvane::lang::SetLanguageFile({}); }

    static void UseLanguage(const char* file) {
        corvane::lang::SetLanguageFile(platform::paths::resource(file));
    }

    // A shown player of 480 x 400 in a window of its own.
    MediaPlayerControl& ShownPlayer() {
        host_.resize(480, 400);
        control_ = std::make_unique<MediaPlayerControl>(&host_, kNameKey);
        control_->widget()->setGeometry(0, 0, 480, 400);
        host_.show();
        return *control_;
    }

    test_support::TempDir dir_;
    QWidget host_;
    std::unique_ptr<MediaPlayerControl> control_;
};

TEST_F(MediaPlayerTest, PlaysARecordingAndItsControlsWork) {
    const std::string clip = (dir_ / "clip.mp4").string();
    ASSERT_EQ(MakeClip(clip, "testsrc", 4), "");
    MediaPlayerControl& control = ShownPlayer();
    Player& player = *control.player();
    PlayerControls& controls = *player.controls();

    control.PlayLocalRecording(clip);
    ASSERT_TRUE(WaitForPicture(player))
        << "state " << int(player.state()) << " " << player.failure_detail().toStdString();
    ASSERT_TRUE(RunUntil([&] { return std::abs(player.duration() - 4000) <= 100; }))
        << player.duration();
    EXPECT_TRUE(controls.time()->text().endsWith(QStringLiteral("/ 0:04")))
        << controls.time()->text().toStdString();
    EXPECT_EQ(controls.play_pause()->accessibleName(), Text("MediaPlayer.Pause"));

    QTest::mouseClick(controls.play_pause(), Qt::LeftButton);
    ASSERT_TRUE(RunUntil([&] { return player.state() == PlayerState::kPaused; }));
    EXPECT_EQ(controls.play_pause()->accessibleName(), Text("MediaPlayer.Play"));
    EXPECT_EQ(controls.play_pause()->toolTip(), Text("MediaPlayer.Play"));

    // A click three quarters along the bar seeks there.
    QSlider* bar = controls.position();
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() * 3 / 4, bar->height() / 2));
    EXPECT_TRUE(RunUntil([&] { return player.position() >= 2500; })) << player.position();
    EXPECT_EQ(player.state(), PlayerState::kPaused);

    QTest::mouseClick(controls.play_pause(), Qt::LeftButton);
    ASSERT_TRUE(RunUntil([&] { return player.state() == PlayerState::kPlaying; }));
    QTest::mouseClick(controls.stop(), Qt::LeftButton);
    ASSERT_TRUE(RunUntil([&] { return player.state() == PlayerState::kStopped; }));
    EXPECT_TRUE(RunUntil([&] { return player.position() < 1000; })) << player.position();

    QTest::mouseClick(controls.mute(), Qt::LeftButton);
    EXPECT_TRUE(player.muted());
    EXPECT_EQ(controls.mute()->accessibleName(), Text("MediaPlayer.Unmute"));
    controls.volume()->setFocus();
    QTest::keyClick(controls.volume(), Qt::Key_PageDown);
    EXPECT_LT(player.volume(), 100);

    // Played to its end from a second before it.
    QTest::mouseClick(controls.play_pause(), Qt::LeftButton);
    player.Seek(3000);
    EXPECT_TRUE(RunUntil([&] { return player.state() == PlayerState::kEnded; }));

    control.Close();
    EXPECT_EQ(player.state(), PlayerState::kEmpty);
    EXPECT_TRUE(player.picture().isNull());
    EXPECT_FALSE(controls.play_pause()->isEnabled());
}

// The centre of the first picture as ffmpeg decodes it to RGB.
QRgb FfmpegColour(const std::string& clip) {
    std::string rgb;
    const std::string said =
        test_support::ffmpeg_says({"ffmpeg", "-v", "error", "-i", clip, "-frames:v", "1", "-f",
                                   "rawvideo", "-pix_fmt", "rgb24", "-"},
                                  &rgb);
    EXPECT_EQ(said, "");
    const size_t at = (size_t(120) * 320 + 160) * 3;
    if (rgb.size() < at + 3) return 0;
    return qRgb(uint8_t(rgb[at]), uint8_t(rgb[at + 1]), uint8_t(rgb[at + 2]));
}

int Distance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

TEST_F(MediaPlayerTest, ShowsTheColoursTheStreamDeclares) {
    const std::vector<std::string> bt709 = {"-vf",
                                            "scale=out_color_matrix=bt709:out_range=tv",
                                            "-colorspace",
                                            "bt709",
                                            "-color_primaries",
                                            "bt709",
                                            "-color_trc",
                                            "bt709"};
    const std::vector<std::string> full = {"-vf", "scale=out_range=pc", "-color_range", "pc"};
    const struct {
        const char* name;
        QRgb colour;
        std::vector<std::string> tags;
    } cases[] = {
        {"red", qRgb(253, 0, 0), {}},         {"cyan", qRgb(0, 255, 255), {}},
        {"red709", qRgb(253, 0, 0), bt709},   {"cyan709", qRgb(0, 255, 255), bt709},
        {"green709", qRgb(0, 200, 0), bt709}, {"redfull", qRgb(253, 0, 0), full},
        {"darkfull", qRgb(20, 20, 20), full}, {"whitefull", qRgb(250, 250, 250), full},
    };
    MediaPlayerControl& control = ShownPlayer();
    Player& player = *control.player();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string clip = (dir_ / (std::string(c.name) + ".mp4")).string();
        const QString source =
            QStringLiteral("color=c=0x%1").arg(c.colour & 0xffffff, 6, 16, QLatin1Char('0'));
        ASSERT_EQ(MakeClip(clip, source.toStdString(), 2, c.tags), "");
        const QRgb reference = FfmpegColour(clip);
        // ffmpeg reads back what it wrote: the referee itself is right.
        ASSERT_LE(Distance(reference, c.colour), 6) << std::hex << reference;

        control.PlayLocalRecording(clip);
        ASSERT_TRUE(WaitForPlaying(player));
        const QImage shown = ShownPicture(player);
        const QRgb centre = shown.pixel(shown.width() / 2, shown.height() / 2);
        EXPECT_LE(Distance(centre, reference), 4)
            << std::hex << "shown " << centre << ", ffmpeg " << reference;
    }
}

TEST_F(MediaPlayerTest, RefusesWhatIsNotARecordingWithoutReadingIt) {
    const std::filesystem::path fifo = dir_ / "fifo.mp4";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    test_support::write_text(dir_ / "empty.mp4", "");
    std::filesystem::create_directory(dir_ / "folder.mp4");
    const struct {
        std::string path;
        PlayerFailure failure;
        const char* text;
    } cases[] = {
        {fifo.string(), PlayerFailure::kNotARecording, "MediaPlayer.NotARecording"},
        {"/dev/zero", PlayerFailure::kNotARecording, "MediaPlayer.NotARecording"},
        {"/proc/self/environ", PlayerFailure::kNotARecording, "MediaPlayer.NotARecording"},
        {(dir_ / "empty.mp4").string(), PlayerFailure::kNotARecording, "MediaPlayer.NotARecording"},
        {(dir_ / "folder.mp4").string(), PlayerFailure::kNotARecording,
         "MediaPlayer.NotARecording"},
        {(dir_ / "missing.mp4").string(), PlayerFailure::kCannotOpen, "MediaPlayer.CannotOpen"},
    };
    MediaPlayerControl& control = ShownPlayer();
    Player& player = *control.player();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        control.PlayLocalRecording(c.path);
        ASSERT_TRUE(RunUntil([&] { return player.state() == PlayerState::kFailed; }));
        EXPECT_EQ(player.failure(), c.failure);
        EXPECT_TRUE(player.message().startsWith(Text(c.text).section(QLatin1Char('%'), 0, 0)))
            << player.message().toStdString();
        EXPECT_FALSE(player.controls()->play_pause()->isEnabled());
    }
    // Nobody holds the FIFO open for reading: a writer finds no reader.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    EXPECT_EQ(writer, -1);
    EXPECT_EQ(errno, ENXIO);
    if (writer >= 0) ::close(writer);
}

// Why a recording does not play is said to a screen reader too: the
// picture's accessible description carries the text painted over it, for a
// file that is refused, a cloud recording that could not be fetched, and
// while a recording loads; a recording that plays leaves none.
TEST_F(MediaPlayerTest, AScreenReaderIsToldWhyNothingPlays) {
    const std::string clip = (dir_ / "clip.mp4").string();
    ASSERT_EQ(MakeClip(clip, "testsrc", 2), "");
    test_support::write_text(dir_ / "empty.mp4", "");
    MediaPlayerControl& control = ShownPlayer();
    Player& player = *control.player();
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(PictureOf(player));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->text(QAccessible::Name).toStdString(), Text(kNameKey).toStdString());
    const QString fetch_failed = Text("Cloud.FetchFailed").arg(QStringLiteral("status 500"));
    const struct {
        const char* name;
        std::function<void()> act;
        QString said;  // empty: nothing to say
    } cases[] = {
        {"a refused file",
         [&] {
             control.PlayLocalRecording(dir_ / "empty.mp4");
             ASSERT_TRUE(RunUntil([&] { return player.state() == PlayerState::kFailed; }));
         },
         Text("MediaPlayer.NotARecording")},
        {"a recording that plays",
         [&] {
             control.PlayLocalRecording(clip);
             ASSERT_TRUE(WaitForPlaying(player));
         },
         QString()},
        {"a cloud recording loading", [&] { control.ShowLoading(); }, Text("MediaPlayer.Loading")},
        {"a cloud recording not fetched", [&] { control.ShowFailure(fetch_failed); }, fetch_failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(player.message().toStdString(), c.said.toStdString());
        EXPECT_EQ(picture->text(QAccessible::Description).toStdString(), c.said.toStdString());
    }
}

// Holds a thread (the media thread, the picture thread) until released.
class ThreadHold {
public:
    explicit ThreadHold(QThread* thread) : anchor_(new QObject) {
        anchor_->moveToThread(thread);
        QMetaObject::invokeMethod(
            anchor_,
            [this] {
                held_.release();
                release_.acquire();
            },
            Qt::QueuedConnection);
        held_.acquire();
    }
    ~ThreadHold() {
        release_.release();
        anchor_->deleteLater();
    }

private:
    QObject* anchor_;  // goes on its own thread
    QSemaphore held_;
    QSemaphore release_;
};

TEST_F(MediaPlayerTest, TheWindowServesEventsWhileTheMediaThreadIsBusy) {
    const std::string clip = (dir_ / "clip.mp4").string();
    ASSERT_EQ(MakeClip(clip, "testsrc", 2), "");
    MediaPlayerControl& control = ShownPlayer();
    Player& player = *control.player();
    {
        ThreadHold hold(platform::media::MediaThread());
        control.PlayLocalRecording(clip);
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(10);
        // Whatever the media framework does, the window goes on.
        EXPECT_TRUE(RunUntil([&] { return ticks >= 10; }));
        EXPECT_EQ(player.state(), PlayerState::kLoading);
        QTest::mouseClick(player.controls()->mute(), Qt::LeftButton);
        EXPECT_TRUE(player.muted());
    }
    EXPECT_TRUE(WaitForPicture(player));
}

// The framework waits a bounded time for each frame to be taken and fails
// the playback past it: making the pictures, however long that takes on a
// busy machine, never holds it up. With no picture made at all the
// recording plays to its end; its last picture comes once pictures can be
// made again.
TEST_F(MediaPlayerTest, PicturesMadeSlowlyDoNotStopThePlayback) {
    const std::string clip = (dir_ / "clip.mp4").string();
    ASSERT_EQ(MakeClip(clip, "testsrc", 2), "");
    MediaPlayerControl& control = ShownPlayer();
    Player& player = *control.player();
    {
        ThreadHold hold(platform::media::PictureThread());
        control.PlayLocalRecording(clip);
        EXPECT_TRUE(RunUntil([&] {
            return player.state() == PlayerState::kEnded || player.state() == PlayerState::kFailed;
        }));
        EXPECT_EQ(player.state(), PlayerState::kEnded) << player.message().toStdString();
        EXPECT_TRUE(player.picture().isNull());
    }
    EXPECT_TRUE(RunUntil([&] { return !player.picture().isNull(); }));
    EXPECT_EQ(player.failure(), PlayerFailure::kNone);
}

TEST_F(MediaPlayerTest, EveryControlIsNamedInBothLanguages) {
    for (const char* language : {"Language\\SimpEnglish.lang", "Language\\SimpChinese.lang"}) {
        SCOPED_TRACE(language);
        UseLanguage(language);
        MediaPlayerControl control(&host_, kNameKey);
        PlayerControls& controls = *control.player()->controls();
        EXPECT_EQ(control.widget()->accessibleName(), Text(kNameKey));
        EXPECT_EQ(PictureOf(*control.player())->accessibleName(), Text(kNameKey));
        const struct {
            QWidget* control;
            const char* key;
        } named[] = {{controls.play_pause(), "MediaPlayer.Play"},
                     {controls.stop(), "MediaPlayer.Stop"},
                     {controls.position(), "MediaPlayer.Position"},
                     {controls.time(), "MediaPlayer.Time"},
                     {controls.mute(), "MediaPlayer.Mute"},
                     {controls.volume(), "MediaPlayer.Volume"}};
        for (const auto& n : named) {
            EXPECT_FALSE(Text(n.key).isEmpty());
            EXPECT_NE(Text(n.key), QString::fromLatin1(n.key));
            EXPECT_EQ(n.control->accessibleName(), Text(n.key)) << n.key;
            // The picture buttons say what they do when pointed at.
            if (qobject_cast<QToolButton*>(n.control)) {
                EXPECT_EQ(n.control->toolTip(), Text(n.key)) << n.key;
            }
        }
    }
}

}  // namespace
}  // namespace player_test
