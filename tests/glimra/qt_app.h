// The QApplication of a GUI test program, made by qt_main.cpp's main before
// any test runs and destroyed when main returns (not among the exit
// handlers, where Qt's own globals may already be gone).
#pragma once

#include <QApplication>

namespace glimra_test {

inline QApplication& test_app() {
    return *qobject_cast<QApplication*>(QCoreApplication::instance());
}

}  // namespace glimra_test
