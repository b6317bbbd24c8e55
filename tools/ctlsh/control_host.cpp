/*
 * Carries out script commands on automation controls and prints the outcome of each. A line is
 * split into words and handed to a handler, which acts on the control created last; answers start
 * with "=" and errors with "!". Events take a second path: the handler subscribed at creation
 * prints them where they fire, then queues a call to the GUI thread, where it can end the nested
 * event loop of a running `until`. An event whose queued call is delivered while no `until` is
 * running is not remembered for a later one.
 */
#include "tools/ctlsh/control_host.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QPixmap>
#include <QRect>
#include <QTimer>
#include <QVBoxLayout>
#include <charconv>
#include <filesystem>

#include "tools/ctlsh/script_values.h"

namespace ctlsh {

namespace am = platform::automation;

namespace {

// The longest `wait` or `until` a script may ask for (one hour): a typo in a
// script must not hang a test run forever.
constexpr uint32_t kMaxWaitMs = 3'600'000;

// How often `until-file` looks for its file.
constexpr int kFileLookMs = 20;

// Size of the window a widget control is put into.
constexpr int kWindowWidth = 704;
constexpr int kWindowHeight = 576;

// The whole word must be a number: from_chars stops at the first other character, so "10x" fails
// on the end check, while an empty word, a minus sign or an overflow fails on the error code.
// 3600000 is accepted and 3600001 is not, which also keeps the value within the int that the
// timers take.
std::optional<uint32_t> parse_ms(const std::string& word) {
    uint32_t ms = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), ms);
    if (ec != std::errc() || end != word.data() + word.size() || ms > kMaxWaitMs) {
        return std::nullopt;
    }
    return ms;
}

}  // namespace

// Text, newline and flush happen under one lock, so lines from different threads do not mix and
// each is passed on at once, even if a long wait follows.
void Printer::line(const std::string& text) {
    std::lock_guard lock(mutex_);
    out_ << text << '\n';
    out_.flush();
}

// context_ belongs to the thread that constructs the host, and queued event calls run on that
// thread. The host must therefore be built on the GUI thread.
ControlHost::ControlHost(Printer& printer, std::function<void()> load_modules)
    : printer_(printer),
      load_modules_(std::move(load_modules)),
      context_(std::make_unique<QObject>()) {}

ControlHost::~ControlHost() {
    while (!controls_.empty()) {
        destroy(controls_.back());
        controls_.pop_back();
    }
    // Reset after the controls have been unsubscribed, because a subscribed handler posts its
    // calls to this object.
    context_.reset();
}

// Unsubscribes first, so that the control's teardown is not reported to the host. Qt deletes child
// widgets with their parent, so closing the window first would take away the widget the control
// still owns.
void ControlHost::destroy(Hosted& hosted) {
    if (am::ConnectionPoint* cp = hosted.control->connection_point()) cp->unadvise(hosted.cookie);
    // The control owns its widget and goes before the window that holds it.
    hosted.control.reset();
    hosted.window.reset();
}

// Borrowed pointer to the newest control, or null before the first successful `new`.
am::Dispatch* ControlHost::current() {
    return controls_.empty() ? nullptr : controls_.back().control.get();
}

void ControlHost::run(std::string_view line) {
    const std::optional<std::vector<std::string>> words = split_words(line);
    if (!words) {
        printer_.line("! syntax");
        return;
    }
    // Blank lines and comments print nothing.
    if (words->empty() || words->front().front() == '#') return;
    const std::string& command = words->front();
    if (command == "new") {
        create(*words);
    } else if (command == "call" && words->size() >= 2) {
        invoke(am::Kind::Method, (*words)[1], *words, 2);
    } else if (command == "get" && words->size() == 2) {
        invoke(am::Kind::Get, (*words)[1], *words, 2);
    } else if (command == "put" && words->size() == 3) {
        invoke(am::Kind::Put, (*words)[1], *words, 2);
    } else if (command == "dispid" && words->size() >= 2) {
        invoke_id(*words);
    } else if (command == "id" && words->size() == 2) {
        member_id(*words);
    } else if (command == "wait") {
        wait(*words);
    } else if (command == "until") {
        until(*words);
    } else if (command == "until-file") {
        until_file(*words);
    } else if (command == "grab") {
        grab(*words);
    } else if (command == "call" || command == "get" || command == "put" || command == "dispid" ||
               command == "id") {
        // Reached by a known command with the wrong number of words: `put Name` has two words
        // instead of three. The waiting commands, `new` and `grab` check their own counts.
        printer_.line("! syntax");
    } else {
        printer_.line("! unknown-command");
    }
}

void ControlHost::create(const std::vector<std::string>& words) {
    if (words.size() != 2) {
        printer_.line("! syntax");
        return;
    }
    const std::string& name = words[1];
    am::ClassRegistry& registry = am::ClassRegistry::process();
    if (!registry.contains(name) && !modules_loaded_) {
        // Set before the call, so the loader runs once even if it registers nothing. A later
        // unknown name goes straight to the error.
        modules_loaded_ = true;
        if (load_modules_) load_modules_();
    }
    Hosted hosted;
    hosted.control = registry.create(name);
    if (!hosted.control) {
        printer_.line("! class-not-found");
        return;
    }
    if (am::ConnectionPoint* cp = hosted.control->connection_point()) {
        // Captures the host and not `hosted`, which is moved into controls_ below. Subscribing
        // before the window is shown lets events raised by showing it be printed too.
        hosted.cookie = cp->advise([this](const am::EventInfo& event, am::Args args) {
            std::string text = "event " + event.name;
            for (const am::Variant& v : args)
                text += " " + format_value(v);
            printer_.line(text);
            // The handler may be on any thread, so awaited_ and loop_ are left to heard() on the
            // GUI thread. The name is copied because the event may be gone when the call runs.
            QMetaObject::invokeMethod(
                context_.get(), [this, name = event.name] { heard(name); }, Qt::QueuedConnection);
        });
    }
    // A control without a widget gets no window, and `grab` later answers "! no-window" for it.
    if (QWidget* widget = hosted.control->widget()) {
        hosted.window = std::make_unique<QWidget>();
        hosted.window->setWindowTitle(QString::fromStdString("ctlsh: " + name));
        auto* layout = new QVBoxLayout(hosted.window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // Makes the widget a child of the window, hence the order kept in destroy().
        layout->addWidget(widget);
        hosted.window->resize(kWindowWidth, kWindowHeight);
        // Without --show the window is shown on the offscreen platform, so
        // the control sees the same show and resize events either way.
        hosted.window->show();
    }
    // From here on this is the control that commands address. Earlier ones stay alive and go on
    // printing events.
    controls_.push_back(std::move(hosted));
}

void ControlHost::invoke(am::Kind kind, const std::string& member,
                         const std::vector<std::string>& words, size_t first_arg) {
    am::Dispatch* control = current();
    if (!control) {
        printer_.line("! no-control");
        return;
    }
    std::vector<am::Variant> args;
    // All arguments are parsed before the member is looked up, so one bad value means a syntax
    // error and nothing is invoked.
    for (size_t i = first_arg; i < words.size(); ++i) {
        std::optional<am::Variant> v = parse_value(words[i]);
        if (!v) {
            printer_.line("! syntax");
            return;
        }
        args.push_back(std::move(*v));
    }
    const std::optional<am::DispId> id = control->getIdsOfNames(member);
    if (!id) {
        printer_.line("! member-not-found");
        return;
    }
    print_result(control->invoke(*id, kind, am::Args(args)));
}

void ControlHost::invoke_id(const std::vector<std::string>& words) {
    am::Dispatch* control = current();
    if (!control) {
        printer_.line("! no-control");
        return;
    }
    const std::optional<am::Variant> id = parse_value(words[1]);
    // The number must be written as a 32-bit integer, signed or unsigned; other types are refused
    // and not converted.
    if (!id || (id->type() != am::Type::I4 && id->type() != am::Type::UI4)) {
        printer_.line("! syntax");
        return;
    }
    std::vector<am::Variant> args;
    for (size_t i = 2; i < words.size(); ++i) {
        std::optional<am::Variant> v = parse_value(words[i]);
        if (!v) {
            printer_.line("! syntax");
            return;
        }
        args.push_back(std::move(*v));
    }
    const am::DispId dispid =
        id->type() == am::Type::I4 ? id->i4() : static_cast<am::DispId>(id->ui4());
    // No name lookup comes first, so an unknown number reaches the control and its own error is
    // printed. The call is made as a method, not as a property get or put.
    print_result(control->invoke(dispid, am::Kind::Method, am::Args(args)));
}

void ControlHost::member_id(const std::vector<std::string>& words) {
    am::Dispatch* control = current();
    if (!control) {
        printer_.line("! no-control");
        return;
    }
    const std::optional<am::DispId> id = control->getIdsOfNames(words[1]);
    printer_.line(id ? "= " + std::to_string(*id) : "! member-not-found");
}

void ControlHost::print_result(const am::Result& result) {
    if (!result.ok()) {
        printer_.line("! " + std::string(am::error_name(result.error())));
    } else if (result.value().empty()) {
        // Success without a value prints a bare "=", which a script can tell from an error.
        printer_.line("=");
    } else {
        printer_.line("= " + format_value(result.value()));
    }
}

void ControlHost::wait(const std::vector<std::string>& words) {
    const std::optional<uint32_t> ms = words.size() == 2 ? parse_ms(words[1]) : std::nullopt;
    if (!ms) {
        printer_.line("! syntax");
        return;
    }
    // A nested loop keeps widgets, timers and queued event calls running during the wait; a plain
    // sleep would block them. loop_ stays null, so events heard here do not satisfy a later
    // `until`.
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(*ms), &loop, &QEventLoop::quit);
    loop.exec();
}

void ControlHost::until(const std::vector<std::string>& words) {
    const std::optional<uint32_t> ms = words.size() == 3 ? parse_ms(words[2]) : std::nullopt;
    if (!ms) {
        printer_.line("! syntax");
        return;
    }
    QEventLoop loop;
    // The name and flag are set before exec, since heard() runs inside it. An event fired by the
    // command before still counts if its queued call has not been delivered yet.
    awaited_ = words[1];
    awaited_heard_ = false;
    loop_ = &loop;
    // The loop is the timer's receiver: if the event comes first, the pending timeout is dropped
    // with the loop.
    QTimer::singleShot(static_cast<int>(*ms), &loop, &QEventLoop::quit);
    loop.exec();
    // The loop is a local object, so the pointer must be cleared before a later heard() could use
    // it.
    loop_ = nullptr;
    awaited_.clear();
    if (!awaited_heard_) printer_.line("timeout");
}

void ControlHost::until_file(const std::vector<std::string>& words) {
    const std::optional<am::Variant> path = words.size() == 3 ? parse_value(words[1]) : std::nullopt;
    const std::optional<uint32_t> ms = words.size() == 3 ? parse_ms(words[2]) : std::nullopt;
    if (!path || path->type() != am::Type::String || path->str().empty() || !ms) {
        printer_.line("! syntax");
        return;
    }
    const std::filesystem::path file(path->str());
    const auto exists = [&file] {
        // With an error code the check does not throw for a path that cannot be examined; it
        // counts as not there yet.
        std::error_code ec;
        return std::filesystem::exists(file, ec);
    };
    // A file already present returns at once, without running the event loop. Presence is the sole
    // test, so its writer may still be at work.
    if (!exists()) {
        QEventLoop loop;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if (exists()) loop.quit();
        });
        look.start(kFileLookMs);
        QTimer::singleShot(static_cast<int>(*ms), &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Looks once more, so a file that appeared between the last look and the timeout is still
    // found.
    if (!exists()) printer_.line("timeout");
}

void ControlHost::grab(const std::vector<std::string>& words) {
    const std::optional<am::Variant> path =
        words.size() == 2 || words.size() == 6 ? parse_value(words[1]) : std::nullopt;
    if (!path || path->type() != am::Type::String || path->str().empty()) {
        printer_.line("! syntax");
        return;
    }
    // A part of the window: X Y WIDTH HEIGHT, each a number.
    QRect part(0, 0, -1, -1);
    if (words.size() == 6) {
        int numbers[4];
        for (size_t i = 0; i < 4; ++i) {
            const std::optional<am::Variant> value = parse_value(words[i + 2]);
            const std::optional<am::Variant> number =
                value ? value->coerced(am::Type::I4) : std::nullopt;
            // X and Y may be negative, but width and height must be above zero. Otherwise a size
            // of -1 would grab up to the edge.
            if (!number || (i >= 2 && number->i4() <= 0)) {
                printer_.line("! syntax");
                return;
            }
            numbers[i] = number->i4();
        }
        part = QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
    }
    if (controls_.empty()) {
        printer_.line("! no-control");
        return;
    }
    QWidget* window = controls_.back().window.get();
    if (!window) {
        printer_.line("! no-window");
        return;
    }
    // The format is fixed as PNG, whatever the file name's extension.
    const bool saved = window->grab(part).save(QString::fromStdString(path->str()), "PNG");
    printer_.line(saved ? "=" : "! not-saved");
}

void ControlHost::heard(const std::string& event) {
    // Ignored when no `until` is running, when the event has already been heard, or when the name
    // differs. A second matching event before the loop ends changes nothing.
    if (!loop_ || awaited_heard_ || !am::same_name(event, awaited_)) return;
    awaited_heard_ = true;
    loop_->quit();
}

}  // namespace ctlsh
