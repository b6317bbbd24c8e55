// Message boxes.
//
// Every message box of the system goes through one process-wide notifier, so
// that a test can put its own in place and read what would have been shown,
// and so that nothing waits for a user in a headless run. The notifier in
// place by default shows a modal QMessageBox on the GUI thread when a real
// screen is there; on Qt's offscreen platform, or without a QApplication, it
// shows nothing, writes a debug line and answers with the box's default
// button.
//
// notify() may be called from any thread that may wait for the GUI thread
// (a caller of a control member, a dialog); a decode or network thread never
// calls it.
#pragma once

#include <memory>
#include <string>

class QWidget;

namespace platform::ui {

enum class NoticeIcon { kNone = 0, kInformation, kWarning, kError, kQuestion };
enum class NoticeButtons { kOk = 0, kOkCancel, kYesNo, kYesNoCancel };
enum class NoticeAnswer { kNone = 0, kOk, kCancel, kYes, kNo };

struct Notice {
    std::string caption;  // UTF-8; empty: the program's name
    std::string text;     // UTF-8
    NoticeIcon icon = NoticeIcon::kNone;
    NoticeButtons buttons = NoticeButtons::kOk;
    QWidget* parent = nullptr;  // the owner window, or null
};

// The button a box answers with when nobody is there to press one (OK, or
// Cancel / No where the box has them).
NoticeAnswer default_answer(NoticeButtons buttons);

class Notifier {
public:
    virtual ~Notifier() = default;
    // Shows the notice and returns the button pressed. Called on the
    // caller's thread.
    virtual NoticeAnswer show(const Notice& notice) = 0;
};

// The notifier in use (never null).
Notifier& notifier();
// Puts `replacement` in place (null restores the default) and returns the
// one it replaces. The caller keeps ownership.
Notifier* set_notifier(Notifier* replacement);

// notifier().show(notice).
NoticeAnswer notify(const Notice& notice);
// An information box with an OK button.
NoticeAnswer notify(const std::string& text, const std::string& caption = {},
                    NoticeIcon icon = NoticeIcon::kInformation);

// A notifier for tests: keeps every notice and answers with a set answer
// (the box's default when none is set). Thread-safe.
class RecordingNotifier final : public Notifier {
public:
    RecordingNotifier();
    ~RecordingNotifier() override;

    NoticeAnswer show(const Notice& notice) override;

    std::size_t count() const;
    Notice last() const;
    void answer_with(NoticeAnswer answer);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Puts a notifier in place for a scope and restores the previous one.
class ScopedNotifier {
public:
    explicit ScopedNotifier(Notifier& notifier) : previous_(set_notifier(&notifier)) {}
    ~ScopedNotifier() { set_notifier(previous_); }
    ScopedNotifier(const ScopedNotifier&) = delete;
    ScopedNotifier& operator=(const ScopedNotifier&) = delete;

private:
    Notifier* previous_;
};

}  // namespace platform::ui
