// The application object lives for the whole run, so the widgets of every
// test have one, and goes before the process's exit handlers run; it wears
// the program's look, as the client's does.
#include <gtest/gtest.h>

#include <QApplication>

#include "corvane/controls/look.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    corvane::controls::look::Apply(app);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
