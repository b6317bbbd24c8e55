/*
 * Runs a virtual X server and a window manager as child processes, and asks whatever window
 * manager runs on a display to close a window. Construction is a chain: the server reports its
 * display number through a pipe, that number becomes `display_`, and the window manager is started
 * on it and polled for until it has taken the root window. A step that fails leaves its reason in
 * `error_`, which is what `ok()` looks at. `WindowManagerCloses` shares none of this state and
 * finds its display through the caller's own DISPLAY.
 */
#include "tests/support/x_desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/support/programs.h"
#include "tools/netlab/process.h"

extern char** environ;

namespace test_support {

namespace {

// Generous: a busy machine starts an X server slowly.
constexpr auto kStartLimit = std::chrono::seconds(60);
constexpr auto kLookAgain = std::chrono::milliseconds(50);

// The guard matters because kill() takes 0 as the caller's process group and -1 as every process
// it may signal. Waiting reaps the child, and the reset to -1 makes a second call do nothing.
void Stop(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
}

}  // namespace

XDesktop::XDesktop(int width, int height) {
    if (StartServer(width, height)) StartWindowManager();
}

XDesktop::~XDesktop() {
    // Let go by hand because members are destroyed only after this body, when the server it is a
    // client of would already have ended.
    window_manager_.reset();
    Stop(server_);
}

bool XDesktop::StartServer(int width, int height) {
    // The server picks a free display and writes its number to the pipe.
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    int numbers[2];
    if (pipe2(numbers, O_CLOEXEC) != 0) {
        error_ = "no pipe for the display number";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, numbers[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* const argv[] = {const_cast<char*>("Xvfb"),      const_cast<char*>("-displayfd"),
                          const_cast<char*>("3"),         const_cast<char*>("-screen"),
                          const_cast<char*>("0"),         screen.data(),
                          const_cast<char*>("-nolisten"), const_cast<char*>("tcp"),
                          const_cast<char*>("-noreset"),  nullptr};
    // A failed spawn leaves the pid unspecified, so it is set back to -1, which `Stop` ignores.
    if (posix_spawnp(&server_, argv[0], &actions, nullptr, argv, environ) != 0) server_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the write end closed, a server that exits early gives end of file
    // at once instead of a wait for the whole limit.
    close(numbers[1]);
    if (server_ < 0) {
        close(numbers[0]);
        error_ = "Xvfb could not be started";
        return false;
    }
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    // Only the newline proves the number complete: "99\n" becomes ":99", while a lone "9" could be
    // its first half. The time left is worked out anew for each byte, so the limit covers the
    // whole number.
    while (number.empty() || number.back() != '\n') {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{numbers[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char c = 0;
        if (::read(numbers[0], &c, 1) != 1) break;
        number += c;
    }
    close(numbers[0]);
    if (number.empty() || number.back() != '\n') {
        error_ = "Xvfb named no display";
        return false;
    }
    number.pop_back();
    display_ = ":" + number;
    return true;
}

bool XDesktop::StartWindowManager() {
    const std::vector<std::string> env = {"DISPLAY=" + display_};
    window_manager_ = netlab::Process::spawn({"env", env[0], "openbox", "--sm-disable"}, {});
    if (!window_manager_) {
        error_ = "openbox could not be started";
        return false;
    }
    // A managing window manager names its check window on the root window.
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        // xprop can exit with 0 when the property is missing, so its output is checked as well.
        const ProgramResult root = run_program({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, env);
        if (root.status == 0 && root.output.find("window id") != std::string::npos) return true;
        std::this_thread::sleep_for(kLookAgain);
    }
    error_ = "openbox did not take the screen";
    return false;
}

bool WindowManagerCloses(uint32_t window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return false;
    }
    // The length passed leaves out the terminating NUL, 17 of 18 bytes; with it the name would be
    // a different atom.
    const char name[] = "_NET_CLOSE_WINDOW";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    bool sent = false;
    if (atom && screen) {
        xcb_client_message_event_t request;
        std::memset(&request, 0, sizeof request);
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = window;
        request.type = atom->atom;
        request.data.data32[0] = XCB_CURRENT_TIME;
        request.data.data32[1] = 2;  // from a pager: a person's request
        // An event of this size is what xcb_send_event sends.
        static_assert(sizeof request == 32);
        // The event goes to the root window, where a window manager listens with these masks;
        // `request.window` says which window is meant.
        const xcb_void_cookie_t cookie = xcb_send_event_checked(
            connection, 0, screen->root,
            XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&request));
        // Waits for the server's verdict. No error means the event was accepted, not that the
        // window has closed.
        xcb_generic_error_t* error = xcb_request_check(connection, cookie);
        sent = error == nullptr;
        std::free(error);
    }
    std::free(atom);
    xcb_disconnect(connection);
    return sent;
}

}  // namespace test_support
