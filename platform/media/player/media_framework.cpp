#include "platform/media/player/media_framework.h"

#include <glib.h>

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <condition_variable>
#include <mutex>

namespace platform::media {

namespace {

// Holds each job until every job pushed has its thread, so that no thread
// takes a second job and each is a thread of its own. Nobody waits for the
// jobs; never destroyed, as the last job may end after the program's start.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    int pushed = -1;  // known once every push was made
};

void HoldUntilAllStarted(gpointer, gpointer user_data) {
    auto* gate = static_cast<Gate*>(user_data);
    std::unique_lock lock(gate->mutex);
    ++gate->started;
    gate->changed.notify_all();
    gate->changed.wait(lock, [&] { return gate->pushed >= 0 && gate->started >= gate->pushed; });
}

// GStreamer streams on the shared threads of GLib's pools. A shared thread
// whose job is done waits for the next pool's job; kept without a limit of
// number or idle time, every thread made here, and every one a playback
// makes, stays for the next playback.
void KeepStreamingThreads() {
    g_thread_pool_set_max_unused_threads(-1);
    g_thread_pool_set_max_idle_time(0);
    static auto* gate = new Gate;
    GThreadPool* pool =
        g_thread_pool_new(HoldUntilAllStarted, gate, kKeptStreamingThreads, FALSE, nullptr);
    if (pool == nullptr) return;
    int pushed = 0;
    for (; pushed < kKeptStreamingThreads; ++pushed) {
        // A job whose thread was refused is queued all the same; it runs
        // on another once they are let go, and holds nothing then.
        if (!g_thread_pool_push(pool, gate, nullptr)) break;
    }
    {
        std::lock_guard lock(gate->mutex);
        gate->pushed = pushed;
    }
    gate->changed.notify_all();
    // Goes once its jobs end; its threads then wait for the next pool's.
    g_thread_pool_free(pool, FALSE, FALSE);
}

}  // namespace

void LoadMediaFramework() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    // The sound devices (Qt's own PulseAudio connection), then a player: the
    // framework's integration, its device monitor (GStreamer's device
    // providers and their threads) and its players' shared parts. What they
    // load stays for the process; the objects go at once.
    QMediaDevices::audioOutputs();
    {
        QMediaPlayer player;
        QAudioOutput output;
        player.setAudioOutput(&output);
    }
    KeepStreamingThreads();
}

}  // namespace platform::media
