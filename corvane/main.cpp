// The client program. Start-up (one instance per user, the first-run step,
// the language, the login dialog and the main window) lives in shell/.
#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return 0;
}
