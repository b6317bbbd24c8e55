#include "platform/ui/qt_threads.h"

#include <QDBusConnection>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

namespace platform::ui {

namespace {

std::mutex g_watching;  // one watch at a time
std::atomic<QtMessageHandler> g_previous{nullptr};
std::atomic<std::thread::id> g_watched{};
std::atomic<bool> g_refused{false};

// Qt's words for a thread it could not start (QThread::start's critical
// messages), said on the thread that started it. Every message still
// reaches the handler before.
bool SaysThreadRefused(const QString& text) {
    return text.startsWith(QLatin1String("QThread::start: Thread creation error")) ||
           text.startsWith(QLatin1String("QThread::start: Thread stack size error"));
}

void WatchMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (std::this_thread::get_id() == g_watched.load() && SaysThreadRefused(text)) g_refused = true;
    if (QtMessageHandler previous = g_previous.load()) {
        previous(type, context, text);
    } else {  // only in the instant the watch is put in place
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    }
}

class Watch {
public:
    Watch() : lock_(g_watching) {
        g_watched = std::this_thread::get_id();
        g_refused = false;
        g_previous = qInstallMessageHandler(WatchMessages);
    }
    ~Watch() {
        qInstallMessageHandler(g_previous.exchange(nullptr));
        g_watched = std::thread::id();
    }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    bool refused() const { return g_refused; }

private:
    std::lock_guard<std::mutex> lock_;
};

}  // namespace

bool StartWithQtThreads(const std::function<void()>& start) {
    const Watch watch;
    start();
    return !watch.refused();
}

bool StartQtDBusThread() {
    return StartWithQtThreads([] {
        // Looking up a connection by a name none has makes Qt's connection
        // manager, which starts the thread every connection runs on; nothing
        // connects and nothing waits.
        const QDBusConnection none(QStringLiteral("corvane_no_connection"));
    });
}

}  // namespace platform::ui
