// The client's start while its thread is refused new threads, in a process
// of its own: a start that waits for ever cannot be ended from inside. The
// process starts as the client does and is refused at the case's point:
//   accessible_name  after the application object, for the first
//                    accessible name (Qt's accessibility bridge and its
//                    D-Bus connection); then a window shows its name
//   application      while the application object is made (the X
//                    connection's reader): the start says it was refused
// Exit 0 when all went as it should; the test that runs it bounds how long
// that may take.
#include <QApplication>
#include <QLabel>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/ui/qt_threads.h"
#include "tests/support/thread_refusal.h"

namespace {

int Fail(const char* what) {
    std::fprintf(stderr, "refused_start_probe: %s\n", what);
    return 1;
}

int AccessibleName(int argc, char** argv) {
    QApplication app(argc, argv);
    // The first widget with words, as the login dialog's link: its name
    // makes Qt's accessibility bridge, which connects to the session bus.
    std::unique_ptr<QLabel> label;
    {
        test_support::ThreadRefusal refusal;
        if (!refusal.active()) return Fail(refusal.error().c_str());
        label = std::make_unique<QLabel>();
        label->setAccessibleName(QStringLiteral("Register"));
    }
    label->setText(QStringLiteral("Register"));
    label->show();
    QApplication::processEvents();
    return 0;
}

int Application(int argc, char** argv) {
    std::unique_ptr<QApplication> app;
    bool started = false;
    {
        test_support::ThreadRefusal refusal;
        if (!refusal.active()) return Fail(refusal.error().c_str());
        started = platform::ui::StartWithQtThreads(
            [&] { app = std::make_unique<QApplication>(argc, argv); });
    }
    if (started) return Fail("the application's start said nothing of its refused thread");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return Fail("name one case");
    const std::string which = argv[1];
    // As the client's start.
    if (!platform::ui::StartQtDBusThread()) return Fail("Qt's D-Bus thread was refused");
    if (which == "accessible_name") return AccessibleName(argc, argv);
    if (which == "application") return Application(argc, argv);
    return Fail("no such case");
}
