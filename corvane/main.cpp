// The client program: start-up, the login dialog and the main window live in
// shell/.
#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "corvane/shell/startup/client_start.h"
#include "corvane/shell/startup/process_start.h"

int main(int argc, char** argv) {
    const std::unique_ptr<QApplication> app = corvane::shell::StartProcess(argc, argv);
    return corvane::shell::RunClient(std::vector<std::string>(argv + 1, argv + argc));
}
