// Sound made while the calling thread is refused new threads, in a process
// of its own: a call that waits for ever on a main loop whose thread was
// never made, or an end that joins that thread, cannot be caught from
// inside. With threads refused, the talkback's microphone, a playback and a
// capture fail their opening; once threads are given, the same backend opens
// them, and with a server there a played signal reaches the null sink's
// monitor. Then the process ends. Exit 0 when all went well; the test that
// runs it bounds how long that may take.
//
//   refused_sound_probe server | no_server
#include <algorithm>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/talk/talkback.h"
#include "platform/media/sound/sound_pulse.h"
#include "tests/platform_media/pulse_daemon.h"
#include "tests/platform_media/sink_recording.h"
#include "tests/support/files.h"
#include "tests/support/thread_refusal.h"

namespace {

using namespace platform::sound;

constexpr uint32_t kDeadlineMs = 10000;

int Fail(const std::string& what) {
    std::fprintf(stderr, "refused_sound_probe: %s\n", what.c_str());
    return 1;
}

// The backend made, as the program's own is at its first use, and every
// opening the client makes, each refused.
int OpenRefused(const PulseOptions& options, std::unique_ptr<PulseSoundBackend>* backend) {
    test_support::ThreadRefusal refusal;
    if (!refusal.active()) return Fail(refusal.error());
    *backend = std::make_unique<PulseSoundBackend>(options);
    talk::CTalkback talk(**backend);
    if (talk.Capture(8000, 16, 1)) return Fail("the talkback's microphone opened while refused");
    if ((*backend)->open_playback({PcmFormat{}, 16000, {}}))
        return Fail("a playback opened while refused");
    if ((*backend)->open_capture({})) return Fail("a capture opened while refused");
    return 0;
}

// A signal played now comes out of the sink.
int PlayToTheSink(PulseSoundBackend& backend) {
    CaptureOptions monitor;
    monitor.device = mediatest::PulseDaemon::kSinkMonitor;
    monitor.ring_blocks = 400;
    auto capture = backend.open_capture(monitor);
    if (!capture || !capture->start())
        return Fail("no capture of the monitor once threads are given");
    talk::CTalkback talk(backend);
    if (!talk.Capture(8000, 16, 1)) return Fail("no talkback microphone once threads are given");
    auto playback = backend.open_playback({PcmFormat{}, 4 * 16000, {}});
    if (!playback) return Fail("no playback once threads are given");
    // A lead-in of silence: the monitor may start delivering after the sink
    // started playing.
    std::vector<int16_t> played(4000, 0);
    const std::vector<int16_t> sound = mediatest::signal_without_zeros(4000);
    played.insert(played.end(), sound.begin(), sound.end());
    const size_t bytes = played.size() * 2;
    if (playback->write(reinterpret_cast<const uint8_t*>(played.data()), bytes) != bytes ||
        !playback->play())
        return Fail("the playback took no sound");
    const std::vector<int16_t> heard =
        mediatest::record_sound_until_quiet(*capture, 20, kDeadlineMs);
    if (std::search(heard.begin(), heard.end(), sound.begin(), sound.end()) == heard.end())
        return Fail("the sink played " + std::to_string(heard.size()) + " samples, not the " +
                    std::to_string(sound.size()) + " sent");
    return 0;
}

int Run(bool with_server) {
    std::optional<mediatest::PulseDaemon> daemon;
    test_support::TempDir nowhere;
    PulseOptions options;
    if (with_server) {
        daemon.emplace();
        if (!daemon->ok()) return Fail(daemon->error());
        options.server = daemon->server();
    } else {
        options.server = "unix:" + (nowhere.path() / "native").string();
    }
    // The same backend once threads are given.
    std::unique_ptr<PulseSoundBackend> backend;
    if (const int status = OpenRefused(options, &backend); status != 0) return status;
    // A thread of the program's that lives on while the backend ends: the
    // system may give it the place of the loop's thread that was refused,
    // and the backend's end must not take it for that one.
    std::promise<void> backend_gone;
    std::thread program_thread([gone = backend_gone.get_future()] { gone.wait(); });
    int status = 0;
    if (with_server) {
        status = PlayToTheSink(*backend);
    } else if (backend->open_playback({PcmFormat{}, 16000, {}})) {
        status = Fail("a playback without server");
    }
    backend.reset();
    backend_gone.set_value();
    program_thread.join();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return Fail("name one case");
    const std::string which = argv[1];
    if (which == "server") return Run(true);
    if (which == "no_server") return Run(false);
    return Fail("no such case");
}
