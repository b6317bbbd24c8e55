// The client's windows as a person sees them, as one expectation: nothing
// `LookFaults` finds, every usable and every focusable control named, no
// magenta showing; the picture kept when CORVANE_SHOT_DIR is set.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <string>

#include "corvane/controls/accessible_names.h"
#include "tests/support/window_look.h"

namespace test_support {

inline void ExpectLooksRight(QWidget* window, const std::string& shot,
                             const OverlapAllowed& allowed = {}) {
    SCOPED_TRACE(shot);
    QCoreApplication::processEvents();
    SaveShot(window, shot);
    const QStringList faults = LookFaults(window, allowed);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    const QStringList unnamed = corvane::controls::ControlsWithoutNames(window);
    EXPECT_TRUE(unnamed.isEmpty()) << "without a name: " << unnamed.join(", ").toStdString();
    const QStringList unreachable = FocusableWithoutNames(window);
    EXPECT_TRUE(unreachable.isEmpty())
        << "focusable without a name: " << unreachable.join(", ").toStdString();
    EXPECT_EQ(KeyColourPixels(window), 0) << "magenta shows";
}

}  // namespace test_support
