// A modal window on a test's desktop (x_desktop.h), looked at while it is
// open: its own event loop runs the look, since the code that opened it
// does not return until it closes.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "tests/support/desktop_person.h"

namespace test_support {

// `open` opens a modal window other than `host` (itself modal, or null);
// inside that window's loop, once it shows, `while_open` looks at it, then a
// person closes it with `close_key` (an X key name). Returns once the window
// has closed, having looked at it; waits at most `limit_ms` for each step.
inline void WhileModalOpen(QWidget* host, const std::function<void()>& open,
                           const std::function<void(QWidget* modal)>& while_open,
                           const char* close_key, int limit_ms) {
    bool looked = false;
    QTimer look;
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        if (!modal || modal == host || !modal->isVisible()) return;
        look.stop();
        while_open(modal);
        EXPECT_TRUE(PersonPresses(close_key));
        if (!RunEventsUntil([&] { return !modal || !modal->isVisible(); }, limit_ms)) {
            ADD_FAILURE() << "the person's " << close_key << " did not close the modal window";
            // Closed all the same: the code that opened it waits for that.
            if (auto* dialog = qobject_cast<QDialog*>(modal.data())) dialog->reject();
        }
        looked = true;
    });
    look.start();
    open();
    ASSERT_TRUE(RunEventsUntil([&] { return looked && QApplication::activeModalWidget() == host; },
                               limit_ms * 3))
        << "no modal window opened and closed";
}

}  // namespace test_support
