#include "tests/support/thread_refusal.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

namespace test_support {

namespace {

namespace fs = std::filesystem;

// Where the v1 pids hierarchy is mounted, from the mount table; empty when
// it is not.
fs::path PidsMount() {
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        // ... mount-point ... - fstype source super-options
        const size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        std::istringstream head(line.substr(0, dash));
        std::istringstream tail(line.substr(dash + 3));
        std::string id, parent, device, root, point, type, source, options;
        head >> id >> parent >> device >> root >> point;
        tail >> type >> source >> options;
        if (type != "cgroup") continue;
        std::istringstream words(options);
        for (std::string word; std::getline(words, word, ',');)
            if (word == "pids") return point;
    }
    return {};
}

// The calling thread's group in the pids hierarchy ("/" for the root).
std::string ThreadPidsGroup() {
    std::ifstream groups("/proc/thread-self/cgroup");
    std::string line;
    while (std::getline(groups, line)) {
        // "N:controllers:/path"
        const size_t first = line.find(':');
        const size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        std::istringstream controllers(line.substr(first + 1, second - first - 1));
        for (std::string c; std::getline(controllers, c, ',');)
            if (c == "pids") return line.substr(second + 1);
    }
    return {};
}

bool WriteFile(const fs::path& file, const std::string& text, std::string* error) {
    std::ofstream out(file);
    out << text;
    out.flush();
    if (out) return true;
    if (error) *error = "cannot write " + file.string() + ": " + std::strerror(errno);
    return false;
}

std::string ThreadId() {
    return std::to_string(static_cast<long>(::syscall(SYS_gettid)));
}

// Groups left by test processes that ended inside their scope.
void RemoveStaleGroups(const fs::path& parent) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(parent, ec)) {
        const std::string name = entry.path().filename().string();
        constexpr std::string_view kPrefix = "corvane_refusal_";
        if (name.rfind(kPrefix, 0) != 0) continue;
        const long pid = std::strtol(name.c_str() + kPrefix.size(), nullptr, 10);
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            fs::remove(entry.path(), ec);  // rmdir: only an empty group goes
    }
}

// Told apart from a group of an earlier process that had this process's
// number: a test run makes processes by the ten thousand, and the system
// gives their numbers again.
uint64_t UniqueToken() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace

bool ThreadRefusal::available(std::string* why) {
    if (::geteuid() != 0) {
        if (why) *why = "not root";
        return false;
    }
    const fs::path mount = PidsMount();
    if (mount.empty()) {
        if (why) *why = "no cgroup v1 pids hierarchy is mounted";
        return false;
    }
    if (ThreadPidsGroup().empty()) {
        if (why) *why = "this thread is in no pids group";
        return false;
    }
    return true;
}

RefusalGroup::RefusalGroup(int room) {
    if (!ThreadRefusal::available(&error_)) return;
    const fs::path home = PidsMount() / fs::path(ThreadPidsGroup()).relative_path();
    RemoveStaleGroups(home);
    static std::atomic<int> made{0};
    const fs::path group = home / ("corvane_refusal_" + std::to_string(::getpid()) + "_" +
                                   std::to_string(made++) + "_" + std::to_string(UniqueToken()));
    std::error_code ec;
    if (!fs::create_directory(group, ec)) {
        error_ = "cannot make " + group.string() + ": " + ec.message();
        return;
    }
    group_ = group;
    // The limit first: a task is refused from the moment it arrives.
    if (!WriteFile(group_ / "pids.max", std::to_string(1 + std::max(room, 0)), &error_)) return;
    tasks_ = group_ / "tasks";
}

RefusalGroup::~RefusalGroup() {
    std::error_code ec;
    if (!group_.empty()) fs::remove(group_, ec);
}

ThreadRefusal::ThreadRefusal(int room) : group_(room) {
    if (!group_.ok()) {
        error_ = group_.error();
        return;
    }
    home_ = PidsMount() / fs::path(ThreadPidsGroup()).relative_path();
    if (!WriteFile(group_.tasks(), ThreadId(), &error_)) return;
    active_ = true;
}

ThreadRefusal::~ThreadRefusal() {
    // A thread left refused would fail whatever the program does next.
    if (active_ && !WriteFile(home_ / "tasks", ThreadId(), nullptr)) {
        std::fprintf(stderr, "cannot leave the pids group %s\n", group_.tasks().c_str());
        std::abort();
    }
}

ProcessRefusal::ProcessRefusal() {
    if (!group_.ok()) {
        error_ = group_.error();
        return;
    }
    home_ = PidsMount() / fs::path(ThreadPidsGroup()).relative_path();
    // Every thread of the process at once; the limit does not hold a move
    // in, only what is started after it.
    if (!WriteFile(group_.tasks().parent_path() / "cgroup.procs", std::to_string(::getpid()),
                   &error_))
        return;
    active_ = true;
}

ProcessRefusal::~ProcessRefusal() {
    if (active_ && !WriteFile(home_ / "cgroup.procs", std::to_string(::getpid()), nullptr)) {
        std::fprintf(stderr, "cannot leave the pids group %s\n", group_.tasks().c_str());
        std::abort();
    }
}

}  // namespace test_support
