/*
 * Makes the hosted control from the process's class registry, loading its module on demand, and
 * wraps it in a shared pointer whose deleter sends destruction to the GUI thread.
 */
#include "ombrel/video_control_class.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <iostream>
#include <mutex>
#include <string>

#include "ombrel/ombrel.h"

namespace ombrel {

namespace am = platform::automation;

namespace {

// Widgets live on the GUI thread: when the last holder lets go on another
// thread, the control goes there later, without that thread waiting.
void destroy_on_gui_thread(am::Dispatch* control) {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no event loop to queue to, so the delete happens in
    // place.
    if (app == nullptr || app->thread() == QThread::currentThread()) {
        delete control;
        return;
    }
    QMetaObject::invokeMethod(
        app, [control] { delete control; }, Qt::QueuedConnection);
}

}  // namespace

std::shared_ptr<am::Dispatch> create_video_control() {
    am::ClassRegistry& registry = am::ClassRegistry::process();
    if (!registry.contains(kVideoControlProgId)) {
        static std::once_flag loaded;
        // A failed load also returns normally and uses up the flag, so later calls don't retry it;
        // concurrent first callers wait here until the attempt ends.
        std::call_once(loaded, [] {
            const std::string dir =
                am::module_directory(reinterpret_cast<const void*>(&create_video_control));
            if (dir.empty()) return;
            std::string error;
            if (!am::load_module(dir + "/" + kVideoControlModule, &error)) {
                std::cerr << "ombrel: " << error << '\n';
            }
        });
    }
    std::unique_ptr<am::Dispatch> control = registry.create(kVideoControlProgId);
    if (!control) return nullptr;
    // A plain conversion from the unique_ptr would delete on the last holder's thread.
    return std::shared_ptr<am::Dispatch>(control.release(), &destroy_on_gui_thread);
}

}  // namespace ombrel
