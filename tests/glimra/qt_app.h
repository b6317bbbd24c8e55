// One QApplication for a test program (Qt allows one per process); it lives
// until the program ends.
#pragma once

#include <QApplication>

namespace glimra_test {

inline QApplication& test_app() {
    static int argc = 1;
    static char name[] = "glimra_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

}  // namespace glimra_test
