// The main of the display tests: the application object lives for the
// whole run and goes before the process's exit handlers run, so Qt is torn
// down in its own order.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
