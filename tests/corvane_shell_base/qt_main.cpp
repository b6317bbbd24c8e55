// One QApplication around all the tests of the program, in its look.
#include <gtest/gtest.h>

#include <QApplication>

#include "corvane/controls/look.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    corvane::controls::look::Apply(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
