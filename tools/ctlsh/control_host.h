// The command interpreter of ctlsh: creates controls from the class
// registry, invokes their members by name or number, and prints their events.
//
// Runs on the GUI thread. Events may fire on any thread: their lines are
// printed where they fire (one lock keeps lines whole), and `until` hears of
// them through a queued call to the GUI thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/automation.h"

class QEventLoop;

namespace ctlsh {

// Where lines go; thread-safe.
class Printer {
public:
    explicit Printer(std::ostream& out) : out_(out) {}
    void line(const std::string& text);

private:
    std::mutex mutex_;
    std::ostream& out_;
};

class ControlHost {
public:
    // `load_modules` loads the control modules of the installation; it is
    // called once, when `new` first names a class nobody registered.
    ControlHost(Printer& printer, std::function<void()> load_modules);
    // Destroys the controls, newest first.
    ~ControlHost();

    // Runs one command line.
    void run(std::string_view line);

private:
    struct Hosted {
        std::unique_ptr<platform::automation::Dispatch> control;
        uint32_t cookie = 0;
        std::unique_ptr<QWidget> window;
    };

    void create(const std::vector<std::string>& words);
    void invoke(platform::automation::Kind kind, const std::string& member,
                const std::vector<std::string>& words, size_t first_arg);
    void invoke_id(const std::vector<std::string>& words);
    void member_id(const std::vector<std::string>& words);
    void wait(const std::vector<std::string>& words);
    void until(const std::vector<std::string>& words);
    void until_file(const std::vector<std::string>& words);
    void grab(const std::vector<std::string>& words);
    void print_result(const platform::automation::Result& result);
    void heard(const std::string& event);
    void destroy(Hosted& hosted);
    platform::automation::Dispatch* current();

    Printer& printer_;
    std::function<void()> load_modules_;
    bool modules_loaded_ = false;
    std::vector<Hosted> controls_;
    // Context of the queued calls that report events to the GUI thread:
    // they are dropped once the host is gone.
    std::unique_ptr<QObject> context_;
    std::string awaited_;
    bool awaited_heard_ = false;
    QEventLoop* loop_ = nullptr;
};

}  // namespace ctlsh
