// The one rule for a pane or the split view in full screen: what it watches
// so that nothing around it loses it.
//
// In full screen the widget is a window of its owner (the window it lived
// in) over the screen. It stays there, on top, for as long as the person
// looks at it; only the person leaves it there (Escape, or a pane's second
// double click). Everything else that reaches it brings it back to its
// place first, and the watch sees to those that come from outside:
// - the window manager's close of its window (Alt+F4, a title bar's
//   close): the person means to leave full screen, and the widget is kept;
// - a modal window opening: under it the widget could take neither the
//   keyboard nor the mouse, and the window manager stacks it over the
//   widget, so the widget is back under it, in its place;
// - its owner changing its state (going full screen, minimized, restored):
//   the window manager restacks the owner over the windows it owns;
// - its owner being destroyed: the widget comes back before the owner
//   deletes its children (a host that moved the control into another
//   window deletes the first), so its owner never takes it along. When its
//   place goes with the owner too, it is set apart from the owner, hidden,
//   and goes with its place (the split view deletes a pane over the
//   screen; the control's going deletes the view): never twice, never
//   leaving a pointer to it behind.
// What the widget's own owner does with it (a layout without its cell, a
// swap, the end of its binding) brings it back too, in the split view.
//
// Everything here runs on the GUI thread.
#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace veltro {

class FullScreenWatch final : public QObject {
public:
    // `leave` brings the widget back to its place; it does nothing when
    // the widget is not in full screen.
    explicit FullScreenWatch(std::function<void()> leave);
    ~FullScreenWatch() override;

    // From the moment `window` has become a window of `owner` (which may
    // be null) until Stop; `home` is where it comes back to.
    void Start(QWidget& window, QWidget* owner, QWidget* home);
    void Stop();
    // The owner went with the widget's place: there is nothing to come
    // back to (until the next Start).
    bool HomeGone() const { return home_gone_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Once the event at hand is over: its window may be the one handling
    // it, or the one being replaced.
    void LeaveLater();
    void OwnerGone(QObject* owner);

    std::function<void()> leave_;
    QPointer<QWidget> window_;
    QPointer<QWidget> owner_;
    QPointer<QWidget> home_;
    QMetaObject::Connection owner_gone_;
    bool home_gone_ = false;
};

}  // namespace veltro
