#include "platform/media/player/media_thread.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

namespace platform::media {

namespace {

// How long the application's end waits for each thread: a pipeline that
// does not stop is left to the process's end rather than hold it.
constexpr unsigned long kJoinLimitMs = 5000;

QThread* g_media = nullptr;
QThread* g_pictures = nullptr;
bool g_stop_added = false;

void Stop(QThread*& slot) {
    QThread* thread = slot;
    slot = nullptr;
    if (!thread) return;
    // The objects whose deletion was posted go as the thread finishes; a
    // thread whose every start was refused gets one more, so that they go.
    if (!thread->isRunning() && !thread->isFinished()) thread->start();
    thread->quit();
    if (thread->wait(kJoinLimitMs)) {
        delete thread;
    } else {
        // Destroying a running QThread ends the process; leaving it is the
        // lesser harm this late.
        std::fprintf(stderr, "%s thread did not end within %lu ms\n",
                     qPrintable(thread->objectName()), kJoinLimitMs);
    }
}

void StopThreads() {
    // The media thread first: the engines it deletes hand their picture
    // makers to the picture thread for deletion.
    Stop(g_media);
    Stop(g_pictures);
}

QThread* Started(QThread*& slot, const char* name) {
    if (!slot) {
        slot = new QThread;
        slot->setObjectName(QString::fromLatin1(name));
        slot->start();
        if (!g_stop_added) {
            g_stop_added = true;
            qAddPostRoutine(StopThreads);
        }
    }
    // A start the system refused (no thread to be had) is tried again: what
    // was posted to the thread meanwhile runs once it starts.
    if (!slot->isRunning()) slot->start();
    return slot;
}

}  // namespace

QThread* MediaThread() {
    return Started(g_media, "media");
}

QThread* PictureThread() {
    return Started(g_pictures, "pictures");
}

}  // namespace platform::media
