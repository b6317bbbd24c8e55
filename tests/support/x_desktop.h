// A desktop of a test's own: a virtual X server (Xvfb, on the first free
// display, which it names itself) with a small window manager (openbox)
// managing it, so windows are framed, maximized and made full screen as on a
// person's desktop. Both processes end with the object.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

namespace netlab {
class Process;
}

namespace test_support {

class XDesktop {
public:
    // Starts both and waits (bounded) until the window manager manages the
    // screen; `ok()` tells whether it does.
    XDesktop(int width, int height);
    ~XDesktop();
    XDesktop(const XDesktop&) = delete;
    XDesktop& operator=(const XDesktop&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // ":<n>", for DISPLAY.
    const std::string& display() const { return display_; }

private:
    bool StartServer(int width, int height);
    bool StartWindowManager();

    pid_t server_ = -1;
    std::unique_ptr<netlab::Process> window_manager_;
    std::string display_;
    std::string error_;
};

// Asks the window manager of the DISPLAY's desktop to close a top-level
// window (_NET_CLOSE_WINDOW, as a task bar's or a pager's Close asks): it
// sends the window its close request (WM_DELETE_WINDOW), whatever window
// has the keyboard. False when the request could not be sent.
bool WindowManagerCloses(uint32_t window);

}  // namespace test_support
