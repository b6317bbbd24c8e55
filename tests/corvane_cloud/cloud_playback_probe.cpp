// Plays one URL with the client's media player and says whether it reached
// the playing state with an advancing position:
//   cloud_playback_probe URL
// prints "playing FIRST_MS LATER_MS" and ends with 0, or prints what went
// wrong and ends with 1 after its deadline. Run by the cloud playback test,
// which gives it the certificates and the sound server to use.
#include <QApplication>
#include <QMediaPlayer>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "corvane/live/media_player_control.h"
#include "platform/media/player/player.h"

namespace {

constexpr int kDeadlineMs = 30000;
constexpr int kLookMs = 50;

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: cloud_playback_probe URL\n");
        return 2;
    }
    QWidget host;
    host.resize(320, 240);
    corvane::live::MediaPlayerControl player(&host);
    player.widget()->resize(320, 240);
    host.show();
    QMediaPlayer* media = static_cast<platform::media::Player*>(player.widget())->media_player();
    player.SetURL(argv[1]);

    qint64 first = -1;
    QTimer look;
    look.setInterval(kLookMs);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (media->playbackState() != QMediaPlayer::PlayingState || media->position() <= 0) return;
        if (first < 0) {
            first = media->position();
        } else if (media->position() > first) {
            std::printf("playing %lld %lld\n", static_cast<long long>(first),
                        static_cast<long long>(media->position()));
            std::fflush(stdout);
            player.Close();
            app.exit(0);
        }
    });
    look.start();
    QTimer::singleShot(kDeadlineMs, [&] {
        std::printf(
            "not playing: state %d, status %d, position %lld, error \"%s\"\n",
            static_cast<int>(media->playbackState()), static_cast<int>(media->mediaStatus()),
            static_cast<long long>(media->position()), media->errorString().toUtf8().constData());
        std::fflush(stdout);
        app.exit(1);
    });
    return app.exec();
}
