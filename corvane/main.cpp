// The client program: start-up, the login dialog and the main window live in
// shell/.
#include <QApplication>

#include "corvane/shell/small_dialogs.h"
#include "corvane/shell/startup/client_start.h"
#include "platform/ui/paint_pool.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Before any window: its paints then never ask Qt's pool for a thread
    // the system may refuse. Refused now, they still work while threads are
    // given.
    platform::ui::KeepPaintPoolThreads();
    // Every window of the program carries the program's picture.
    QApplication::setWindowIcon(corvane::shell::ProgramIcon());
    return corvane::shell::RunClient(std::vector<std::string>(argv + 1, argv + argc));
}
