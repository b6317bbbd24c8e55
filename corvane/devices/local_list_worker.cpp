#include "corvane/devices/local_list_worker.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "corvane/app/thread_start.h"
#include "corvane/devices/local_device_list.h"

namespace corvane::devices {

namespace {

struct Worker {
    std::mutex mutex;
    std::thread thread;
    std::atomic<bool> running{false};
    // The last start was refused its thread (guarded by mutex).
    bool refused = false;
    // The program is ending: a search still running stops at once.
    std::atomic<bool> cancel{false};
    ~Worker() {
        cancel = true;
        std::lock_guard lock(mutex);
        if (thread.joinable()) thread.join();
    }
};

Worker& worker() {
    static Worker w;
    return w;
}

bool StartLocked(Worker& w, std::string account_user) {
    if (w.running) return false;
    if (w.thread.joinable()) w.thread.join();  // ended already: joins at once
    w.running = true;
    w.refused = !app::StartThread(w.thread, [&w, user = std::move(account_user)] {
        WriteLocalDeviceList({}, user, {}, &w.cancel);
        w.running = false;
    });
    if (w.refused) w.running = false;  // no list is written
    return !w.refused;
}

}  // namespace

bool StartLocalListWorker(std::string account_user) {
    Worker& w = worker();
    std::lock_guard lock(w.mutex);
    return StartLocked(w, std::move(account_user));
}

bool RestartRefusedLocalListWorker(std::string account_user) {
    Worker& w = worker();
    std::lock_guard lock(w.mutex);
    return w.refused && StartLocked(w, std::move(account_user));
}

bool LocalListWorkerRunning() {
    return worker().running;
}

void JoinLocalListWorker() {
    Worker& w = worker();
    std::lock_guard lock(w.mutex);
    if (w.thread.joinable()) w.thread.join();
}

}  // namespace corvane::devices
