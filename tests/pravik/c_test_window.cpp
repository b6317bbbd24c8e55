/*
 * Gives C code a Qt widget as a plain pointer: opening it starts the application, pumping lets
 * queued draws reach it, and closing it removes both.
 */
#include "tests/pravik/c_test_window.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

namespace {
// QApplication keeps references to argc and argv, so both must outlive it.
int g_argc = 1;
char g_name[] = "pravik_c_api_test";
char* g_argv[] = {g_name, nullptr};
QApplication* g_app = nullptr;
}  // namespace

extern "C" {

void* ctw_open(int width, int height) {
    if (g_app == nullptr) g_app = new QApplication(g_argc, g_argv);
    auto* window = new QWidget;
    window->setFixedSize(width, height);
    window->show();
    return window;
}

void ctw_pump(void) {
    QCoreApplication::processEvents();
}

uint32_t ctw_pixel(void* window, int x, int y) {
    return static_cast<QWidget*>(window)->grab().toImage().pixel(x, y) & 0xFFFFFFu;
}

void ctw_close(void* window) {
    delete static_cast<QWidget*>(window);
    delete g_app;
    g_app = nullptr;
}

}  // extern "C"
