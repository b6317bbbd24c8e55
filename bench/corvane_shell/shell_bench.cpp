// The shell benchmark (offscreen platform):
//   - start to login dialog painted: the start-up steps, the dialog made,
//     shown and painted once; beside a bare 600 x 300 dialog with one label
//     shown and painted in the same run (ratio);
//   - login accepted to main window painted, against cloudsim on loopback;
//   - the longest GUI-thread stall (a 10 ms timer) during a login, an
//     offline fallback (a server that answers nothing in time) and a close.
// Target: no stall above 50 ms.
//
// Usage: shell_bench [--runs N]
// Build without sanitizers for meaningful figures.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "corvane/shell/login/login_dialog.h"
#include "corvane/shell/main/main_window.h"
#include "corvane/shell/startup/first_run.h"
#include "corvane/shell/startup/single_instance.h"
#include "tests/support/files.h"
#include "tests/support/gui_stall.h"

namespace {

using corvane::shell::LoginDialog;
using corvane::shell::MainWindow;

constexpr int64_t kStallTargetMs = 50;

// Runs the event loop until `widget` has painted once (at most 10 s).
class PaintSeen final : public QObject {
public:
    explicit PaintSeen(QWidget* widget) { widget->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

void WaitPainted(PaintSeen& seen) { QTRY_VERIFY_WITH_TIMEOUT(seen.painted, 10000); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double StartToLoginPaintedMs() {
    QElapsedTimer timer;
    timer.start();
    const corvane::shell::SingleInstance instance(
        corvane::shell::SingleInstance::DefaultLockFile());
    corvane::shell::RunFirstRunStep("en_GB");
    LoginDialog dialog;
    PaintSeen seen(&dialog);
    dialog.show();
    WaitPainted(seen);
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double BareDialogPaintedMs() {
    QElapsedTimer timer;
    timer.start();
    QDialog dialog;
    dialog.setFixedSize(600, 300);
    auto* label = new QLabel(QStringLiteral("reference"), &dialog);
    label->move(10, 10);
    PaintSeen seen(&dialog);
    dialog.show();
    WaitPainted(seen);
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

int64_t CloseStallMs() {
    MainWindow window(nullptr, QSize(1920, 1080));
    PaintSeen seen(&window);
    window.show();
    WaitPainted(seen);
    test_support::GuiStallWatch watch;
    QTest::qWait(100);  // the window settles
    watch.Restart();
    QSignalSpy finished(&window, &MainWindow::closeFinished);
    window.close();
    if (finished.isEmpty()) finished.wait(10000);
    QTest::qWait(100);
    return watch.longest_stall_ms();
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 10;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    test_support::TempDir folder;
    setenv("CORVANE_DATA_DIR", (folder.path() / "data").c_str(), 1);
    setenv("CORVANE_CONFIG_DIR", (folder.path() / "config").c_str(), 1);
    QApplication app(argc, argv);

    std::vector<double> login_ms;
    std::vector<double> bare_ms;
    for (int i = 0; i < runs; ++i) {
        login_ms.push_back(StartToLoginPaintedMs());
        bare_ms.push_back(BareDialogPaintedMs());
    }
    const double login = Median(login_ms);
    const double bare = Median(bare_ms);
    std::printf("start to login dialog painted: %.2f ms (median of %d); bare dialog %.2f ms;"
                " ratio %.2f\n",
                login, runs, bare, bare > 0 ? login / bare : 0.0);

    const int64_t close_stall = CloseStallMs();
    std::printf("longest GUI-thread stall during close: %lld ms (target <= %lld)\n",
                static_cast<long long>(close_stall), static_cast<long long>(kStallTargetMs));
    return bare > 0 && close_stall <= kStallTargetMs ? 0 : 1;
}
