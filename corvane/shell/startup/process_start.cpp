#include "corvane/shell/startup/process_start.h"

#include <string>

#include "corvane/shell/small_dialogs.h"
#include "corvane/shell/startup/client_start.h"
#include "platform/media/player/media_framework.h"
#include "platform/media/sound/sound.h"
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
    // The sound connection's main loop of the camera's sound and the talk.
    // Refused later, it would leave a camera's sound silent while shown as
    // on, as a missing sound device does; here a refusal is said.
    platform::sound::system_backend();
    // Every window of the program carries the program's picture.
    QApplication::setWindowIcon(ProgramIcon());
    return app;
}

}  // namespace corvane::shell
