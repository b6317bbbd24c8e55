// Running the GUI thread's events in a test or benchmark without sleeping
// it, and noting when a widget has painted.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace test_support {

// Runs the GUI thread's events until `done` (false at the deadline). Unlike
// QTest's waits it never sleeps the GUI thread, so every wait a stall watch
// (gui_stall.h) sees is the code's own, and the time it returns is when
// `done` came true, give or take `wake_ms`.
inline bool RunEventsUntil(const std::function<bool()>& done, int limit_ms, int wake_ms = 5) {
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer wake;  // so a wait for events ends at least this often
    wake.start(wake_ms);
    while (!done()) {
        if (elapsed.elapsed() > limit_ms) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Notes the first paint of a widget.
class PaintSeen final : public QObject {
public:
    explicit PaintSeen(QWidget* widget) { widget->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

// Rejects whatever modal dialog is open, every `interval_ms`, for as long as
// it lives: for tests whose calls may open dialogs nobody answers.
class ModalDialogCloser final {
public:
    explicit ModalDialogCloser(int interval_ms = 20) {
        QObject::connect(&timer_, &QTimer::timeout, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        timer_.start(interval_ms);
    }

private:
    QTimer timer_;
};

}  // namespace test_support
