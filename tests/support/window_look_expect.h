// The client's windows as a person sees them, as one expectation: nothing
// `LookFaults` finds, every usable and every focusable control named, every
// picture button with its tooltip, every text in the program's font and
// readable on what lies behind it, no magenta showing; the picture kept
// when CORVANE_SHOT_DIR is set.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontInfo>
#include <string>

#include "corvane/controls/accessible_names.h"
#include "corvane/controls/look.h"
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
    const QStringList untipped = PictureButtonsWithoutTips(window);
    EXPECT_TRUE(untipped.isEmpty())
        << "picture buttons without a tooltip: " << untipped.join(", ").toStdString();
    const QStringList faint = ContrastFaults(window);
    EXPECT_TRUE(faint.isEmpty()) << "texts too faint:\n" << faint.join("\n").toStdString();
    const QStringList fonts =
        FontFaults(window, QFontInfo(corvane::controls::look::Font()).family());
    EXPECT_TRUE(fonts.isEmpty()) << "texts in another font:\n" << fonts.join("\n").toStdString();
    EXPECT_EQ(KeyColourPixels(window), 0) << "magenta shows";
}

}  // namespace test_support
