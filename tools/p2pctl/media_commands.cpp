// p2pctl's media commands: pull live video (and sound), play back a
// recording of the device, wait for device events.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "tools/p2pctl/command_registry.h"
#include "tools/p2pctl/frame_summary.h"

namespace p2pctl {
namespace {

// The sizes the video control opens its channels with.
constexpr int kVideoRing = 0x200000;
constexpr int kVideoRecord = 307200;
constexpr int kSoundRing = 6000;
constexpr int kSoundRecord = 1500;

// What pull and playback share of their command lines; count has no useful default, and parse_pull
// refuses 0.
struct PullOptions {
    size_t count = 0;
    bool audio = false;
    bool verbose = true;
    std::string out;
    uint32_t timeout_ms = 5000;
};

// False means a wrong command line, and the caller prints its own usage. The count must come
// first; the options may follow in any order.
bool parse_pull(const std::vector<std::string>& args, PullOptions* o) {
    if (args.empty()) return false;
    o->count = std::strtoul(args[0].c_str(), nullptr, 10);
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--audio") {
            o->audio = true;
        } else if (a == "--quiet") {
            o->verbose = false;
        } else if (a == "--out" && i + 1 < args.size()) {
            // The test above makes sure that a value follows before ++i steps on to it. An "--out"
            // as the last word falls through to the final branch and is refused.
            o->out = args[++i];
        } else if (a == "--timeout-ms" && i + 1 < args.size()) {
            o->timeout_ms = static_cast<uint32_t>(std::strtoul(args[++i].c_str(), nullptr, 10));
        } else {
            return false;
        }
    }
    // strtoul gives 0 for a word that is not a number, so "pull x" fails here as "pull 0" does.
    return o->count > 0;
}

// Lets File close itself on each way out of a command. unique_ptr does not call it for a null
// pointer, so a File that was never opened is fine.
struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

// No --out is a success that leaves *out null, which pull_frames takes as "do not write". "wb"
// empties a file that already exists.
bool open_out(const PullOptions& o, File* out) {
    if (o.out.empty()) return true;
    out->reset(std::fopen(o.out.c_str(), "wb"));
    if (!*out) std::fprintf(stderr, "p2pctl: cannot write %s\n", o.out.c_str());
    return *out != nullptr;
}

// Video from `video_channel` until `count` frames came; the sound channel,
// when given, is drained alongside so that it never holds the link up.
size_t pull_with_sound(P2pConnection* conn, int video_channel, int sound_channel,
                       const PullOptions& o, FrameSummary& video, FrameSummary& sound,
                       std::FILE* out) {
    size_t pulled = 0;
    uint32_t idle_since = platform::tick_ms();
    while (pulled < o.count) {
        // Asks for one frame with a wait of at most 20 ms, so that the sound channel gets its turn
        // and the time limit is checked often.
        const size_t got = pull_frames(conn, video_channel, 1, 20, video, out, o.verbose);
        pulled += got;
        if (got > 0) idle_since = platform::tick_ms();
        if (sound_channel >= 0) {
            // A timeout of 0 ends this loop as soon as no sound frame is waiting. The frames are
            // counted in the summary and their data is not written.
            while (pull_frames(conn, sound_channel, 1, 0, sound, nullptr, false) == 1) {
            }
        }
        // The limit is on silence, not on the whole run: each video frame sets idle_since anew,
        // and sound frames do not. With 5000, a stream sending a frame every 4 seconds goes on,
        // and one that stops ends about 5 seconds later.
        if (got == 0 && platform::tick_elapsed(idle_since, platform::tick_ms()) >= o.timeout_ms) {
            break;
        }
        KVP2pConnInfo info{};
        KVP2pConnGetInfo(conn, &info);
        // The link's state matters only when no frame came this round, so frames already received
        // are still taken after the link has ended.
        if (got == 0 && info.error != KVP2P_LINK_UP) break;
    }
    return pulled;
}

int finish(const PullOptions& o, size_t pulled, const FrameSummary& video,
           const FrameSummary& sound) {
    video.print(stdout);
    if (o.audio) {
        std::printf("sound ");
        sound.print(stdout);
    }
    // Falling short is reported and gives exit code 1, even if some frames came: 80 pulled of 100
    // is a failure to a script.
    if (pulled < o.count) {
        std::printf("pulled %zu of %zu frames\n", pulled, o.count);
        return 1;
    }
    return 0;
}

int run_pull(P2pConnection* conn, const std::vector<std::string>& args) {
    PullOptions o;
    if (!parse_pull(args, &o)) {
        std::fprintf(stderr, "usage: pull N [--audio] [--out FILE] [--quiet] [--timeout-ms T]\n");
        return 2;
    }
    File out;
    // Done before the device is asked for anything, so a path that cannot be written does not
    // start a stream.
    if (!open_out(o, &out)) return 1;
    if (KVP2pConnOpenChannel(conn, KVP2P_MEDIA_CHANNEL, 0, kVideoRing, kVideoRecord) != 1) {
        std::printf("cannot open media channel 0\n");
        return 1;
    }
    // As the video control asks: channel 0, kind 2, selector 101.
    const CmdStartVideoReq start{0, 2, 101, 0, 0};
    int r = KVP2pCmdStartLiveVideo(conn, &start);
    std::printf("start live video %d\n", r);
    if (r != 0) return 1;
    int sound_channel = -1;
    // Sound is an extra: if its channel or its start fails, sound_channel stays -1 and the video
    // is pulled without it.
    if (o.audio &&
        KVP2pConnOpenChannel(conn, KVP2P_MEDIA_CHANNEL, 1, kSoundRing, kSoundRecord) == 1) {
        const CmdStartAudioReq audio{1};
        r = KVP2pCmdStartLiveAudio(conn, &audio);
        std::printf("start live sound %d\n", r);
        if (r == 0) sound_channel = 1;
    }
    FrameSummary video;
    FrameSummary sound;
    const size_t pulled = pull_with_sound(conn, 0, sound_channel, o, video, sound, out.get());
    if (sound_channel >= 0) {
        KVP2pCmdStopLiveAudio(conn);
        KVP2pConnCloseChannel(conn, KVP2P_MEDIA_CHANNEL, 1);
    }
    // The channel closes first, so that frames still coming cannot hold the
    // answer to the stop up.
    KVP2pConnCloseChannel(conn, KVP2P_MEDIA_CHANNEL, 0);
    std::printf("stop live video %d\n", KVP2pCmdStopLiveVideo(conn));
    return finish(o, pulled, video, sound);
}

int run_playback(P2pConnection* conn, const std::vector<std::string>& args) {
    PullOptions o;
    if (!parse_pull(args, &o)) {
        std::fprintf(stderr, "usage: playback N [--out FILE] [--quiet] [--timeout-ms T]\n");
        return 2;
    }
    File out;
    if (!open_out(o, &out)) return 1;
    // The last 30 days, 50 records a page.
    CmdSearchRecordReq search{};
    search.record_count = 50;
    search.page = 1;
    search.new_search = 1;
    const std::time_t now = std::time(nullptr);
    // Fills both ends of the search in one loop: now, and 30 * 86400 = 2592000 seconds earlier.
    for (auto [field, at] :
         {std::pair{&search.begin, now - 30 * 86400}, std::pair{&search.end, now}}) {
        // The calendar fields are in this computer's local time. tm counts years from 1900 and
        // months from 0, so March 2024 arrives as 124 and 2 and is stored as 2024 and 3.
        std::tm t{};
        localtime_r(&at, &t);
        *field = {static_cast<uint16_t>(t.tm_year + 1900),
                  static_cast<uint8_t>(t.tm_mon + 1),
                  static_cast<uint8_t>(t.tm_mday),
                  static_cast<uint8_t>(t.tm_hour),
                  static_cast<uint8_t>(t.tm_min),
                  static_cast<uint8_t>(t.tm_sec),
                  0};
    }
    CmdGetListSearchReocrdResp* list = nullptr;
    int r = KVP2pGetRecordlListByTime(conn, &search, &list, nullptr);
    // The order matters: list is read only when the search succeeded. Freeing it is harmless if it
    // is still null.
    if (r != 0 || list->count == 0) {
        std::printf("search %d, nothing to play\n", r);
        std::free(list);
        return 1;
    }
    // A copy, because the list is freed below while the entry is needed twice more: to start the
    // playback and to terminate it.
    const CmdPlayBackReq entry = list->entries[0];
    std::printf("recordings %d, playing %04u-%02u-%02u %02u:%02u:%02u for %d s\n", list->total,
                entry.year, entry.mon, entry.mday, entry.hour, entry.min, entry.sec,
                entry.duration);
    std::free(list);
    if (KVP2pConnOpenChannel(conn, KVP2P_MEDIA_CHANNEL, 2, kVideoRing, kVideoRecord) != 1 ||
        KVP2pConnOpenChannel(conn, KVP2P_MEDIA_CHANNEL, 3, kSoundRing, kSoundRecord) != 1) {
        std::printf("cannot open media channels 2 and 3\n");
        return 1;
    }
    r = KVP2pPlayBackVideo(conn, &entry);
    std::printf("play back %d\n", r);
    if (r != 0) return 1;
    // Playback takes sound without being asked, and this makes finish print the sound totals too.
    o.audio = true;
    FrameSummary video;
    FrameSummary sound;
    const size_t pulled = pull_with_sound(conn, 2, 3, o, video, sound, out.get());
    KVP2pConnCloseChannel(conn, KVP2P_MEDIA_CHANNEL, 2);
    KVP2pConnCloseChannel(conn, KVP2P_MEDIA_CHANNEL, 3);
    std::printf("terminate %d\n", KVP2pTerminatePlayBack(conn, &entry));
    return finish(o, pulled, video, sound);
}

// Shared by run_events and the callback; count is changed under the mutex, and came announces each
// change.
struct EventWait {
    std::mutex mutex;
    std::condition_variable came;
    size_t count = 0;
};

// Runs on the library's receive thread, so it takes the lock and does little. The event's data is
// not looked at, just its code and length.
void on_event(int code, const void*, int length, void* user) {
    auto* wait = static_cast<EventWait*>(user);
    std::lock_guard lock(wait->mutex);
    std::printf("event %d length %d\n", code, length);
    std::fflush(stdout);
    ++wait->count;
    wait->came.notify_all();
}

int run_events(P2pConnection* conn, const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fprintf(stderr, "usage: events N [TIMEOUT_MS]\n");
        return 2;
    }
    const size_t want = std::strtoul(args[0].c_str(), nullptr, 10);
    const uint32_t timeout_ms =
        args.size() > 1 ? static_cast<uint32_t>(std::strtoul(args[1].c_str(), nullptr, 10)) : 30000;
    // Lives as long as the program: the receive thread may still be inside
    // the callback when it is taken away.
    static EventWait events;
    EventWait* wait = &events;
    // The callback is set before the lock is taken. An event arriving in between is not lost,
    // since the wait below tests the count before it sleeps.
    if (KVP2pConnSetEventCallback(conn, on_event, wait) != 0) return 1;
    std::unique_lock lock(wait->mutex);
    // True once the count is reached, false when the time runs out first. The test is repeated at
    // each wake-up, so a single event does not end a wait for three.
    const bool all = wait->came.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                         [&] { return wait->count >= want; });
    // Released before the callback is removed: on_event needs the same mutex, and a callback in
    // progress could not finish while it is held here.
    lock.unlock();
    KVP2pConnSetEventCallback(conn, nullptr, nullptr);
    std::printf("events %zu\n", wait->count);
    return all ? 0 : 1;
}

// The && chain stops at the first refusal, so these names must be unique in the whole program for
// the later ones to be registered.
const bool registered =
    register_command(
        {"pull", "pull N [--audio] [--out FILE] [--quiet]  live video frames", run_pull, 1}) &&
    register_command({"playback",
                      "playback N [--out FILE] [--quiet]  frames of the first "
                      "recording",
                      run_playback, 1}) &&
    register_command({"events", "events N [TIMEOUT_MS]  wait for device events", run_events, 1});

}  // namespace
}  // namespace p2pctl
