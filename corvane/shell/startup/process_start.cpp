#include "corvane/shell/startup/process_start.h"

#include <string>

#include "corvane/shell/small_dialogs.h"
#include "corvane/shell/startup/client_start.h"
#include "platform/media/player/media_framework.h"
#include "platform/thread_guard/thread_guard.h"
#include "platform/ui/paint_pool.h"
#include "platform/ui/qt_threads.h"

namespace corvane::shell {

std::unique_ptr<QApplication> StartProcess(int& argc, char** argv) {
    const platform::thread_guard::RefusalEndsProcess refusal_ends(ThreadsRefusedLine());
    // Qt's D-Bus thread first: where something made it before, a refusal
    // would not be seen.
    platform::ui::StartQtDBusThread();
    auto app = std::make_unique<QApplication>(argc, argv);
    // Before any window: its paints then never ask the pool for a thread.
    platform::ui::KeepPaintPoolThreads();
    // Before any player: GLib ends the process on a refused thread, and the
    // sound device list waits for ever for one.
    platform::media::LoadMediaFramework();
    // Every window of the program carries the program's picture.
    QApplication::setWindowIcon(ProgramIcon());
    return app;
}

}  // namespace corvane::shell
