// The client program: start-up, the login dialog and the main window live in
// shell/.
#include <QApplication>

#include "corvane/shell/startup/client_start.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return corvane::shell::RunClient();
}
