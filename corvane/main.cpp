// The client program: start-up, the login dialog and the main window live in
// shell/.
#include <QApplication>
#include <memory>

#include "corvane/shell/small_dialogs.h"
#include "corvane/shell/startup/client_start.h"
#include "platform/ui/paint_pool.h"
#include "platform/ui/qt_threads.h"

int main(int argc, char** argv) {
    // Qt's threads of its own first, where a refusal is seen: refused, the
    // first accessible name would wait for ever on the D-Bus thread, and no
    // event would reach a window without the X connection's reader.
    std::unique_ptr<QApplication> app;
    const auto make_app = [&] { app = std::make_unique<QApplication>(argc, argv); };
    if (!platform::ui::StartQtDBusThread() || !platform::ui::StartWithQtThreads(make_app))
        return corvane::shell::SayThreadsRefused();
    // Before any window: its paints then never ask Qt's pool for a thread
    // the system may refuse. Refused now, they still work while threads are
    // given.
    platform::ui::KeepPaintPoolThreads();
    // Every window of the program carries the program's picture.
    QApplication::setWindowIcon(corvane::shell::ProgramIcon());
    return corvane::shell::RunClient(std::vector<std::string>(argv + 1, argv + argc));
}
