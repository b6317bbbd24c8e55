// The QApplication of the tool bar tests, made on first use.
#pragma once

#include <QApplication>

namespace toolbar_test {

inline QApplication& app() {
    static int argc = 1;
    static char name[] = "veltro_toolbar_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own statics go first at exit.
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

}  // namespace toolbar_test
