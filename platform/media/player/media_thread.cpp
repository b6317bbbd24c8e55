#include "platform/media/player/media_thread.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

namespace platform::media {

namespace {

// How long the application's end waits for the media thread: a pipeline
// that does not stop is left to the process's end rather than hold it.
constexpr unsigned long kJoinLimitMs = 5000;

QThread* g_thread = nullptr;

void StopMediaThread() {
    QThread* thread = g_thread;
    g_thread = nullptr;
    if (!thread) return;
    // The objects whose deletion was posted go as the thread finishes.
    thread->quit();
    if (thread->wait(kJoinLimitMs)) {
        delete thread;
    } else {
        // Destroying a running QThread ends the process; leaving it is the
        // lesser harm this late.
        std::fprintf(stderr, "media thread did not end within %lu ms\n", kJoinLimitMs);
    }
}

}  // namespace

QThread* MediaThread() {
    if (!g_thread) {
        g_thread = new QThread;
        g_thread->setObjectName(QStringLiteral("media"));
        g_thread->start();
        qAddPostRoutine(StopMediaThread);
    }
    // A start the system refused (no thread to be had) is tried again: what
    // was posted to the thread meanwhile runs once it starts.
    if (!g_thread->isRunning()) g_thread->start();
    return g_thread;
}

}  // namespace platform::media
