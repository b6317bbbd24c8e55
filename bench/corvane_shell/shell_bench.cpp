// The shell benchmark (offscreen platform):
//   - start to login dialog painted: the start-up steps, the dialog made,
//     shown and painted once; beside a bare 600 x 300 dialog with one label
//     shown and painted in the same run (ratio);
//   - login accepted to main window painted with its device list, against
//     cloudsim on loopback; beside a bare window of the same size with a
//     list view of the same device names shown and painted (ratio); of it
//     the window's making, its first paint, and the longest GUI-thread
//     stall from the login's end to the list painted;
//   - the longest GUI-thread stall (a 10 ms timer) during a login, an
//     offline fallback (a server that answers nothing in time) and a close;
//   - the program's one look (its style and palette, in place for every
//     figure above as in the program): the main window made, shown and
//     painted with it, beside the same in plain Fusion in the same run
//     (ratio).
// Target: no stall above 50 ms.
//
// Usage: shell_bench [--runs N]
// Build without sanitizers for meaningful figures.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <QListView>
#include <QStringListModel>

#include "corvane/account/device_tables.h"
#include "corvane/app/program_state.h"
#include "corvane/config/client_settings.h"
#include "corvane/controls/look.h"
#include "corvane/devices/device_list_panel.h"
#include "corvane/shell/login/login_dialog.h"
#include "corvane/shell/main/main_window.h"
#include "corvane/shell/startup/first_run.h"
#include "corvane/shell/startup/single_instance.h"
#include "tests/support/cloudsim.h"
#include "tests/support/files.h"
#include "tests/support/gui_events.h"
#include "tests/support/gui_stall.h"

namespace {

using corvane::shell::LoginDialog;
using corvane::shell::MainWindow;

constexpr int64_t kStallTargetMs = 50;

using test_support::PaintSeen;
using test_support::RunEventsUntil;

void WaitPainted(PaintSeen& seen) {
    QTRY_VERIFY_WITH_TIMEOUT(seen.painted, 10000);
}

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

void PointAt(const test_support::Cloudsim& sim) {
    corvane::config::ClientSettings settings = corvane::config::settings();
    settings.account_url = sim.account_url();
    settings.account_name = "cloudsim";
    settings.lan_broadcast = "127.0.0.1";  // the login's LAN search stays here
    corvane::config::set_settings(settings);
}

struct LoginFigures {
    bool logged_in = false;
    int64_t stall_ms = 0;       // from the press to the dialog's end
    int64_t wait_ms = 0;        // of a stall, the time not working (see gui_stall.h)
    double to_main_ms = 0;      // from the dialog's end to the list painted
    double made_ms = 0;         // of it, the window made
    double painted_ms = 0;      // of it, the window made, shown and painted once
    int64_t main_stall_ms = 0;  // from the dialog's end to the list painted
    int64_t main_wait_ms = 0;
    int listed = 0;
    std::vector<QString> names;  // the listed devices' names
};

// A person types user1's login and presses the button; when the dialog has
// accepted, the main window comes up (as start-up makes it) and is painted
// with its device list.
LoginFigures LoginToMainWindow(bool open_main_window) {
    LoginFigures out;
    corvane::app::g_remoteInfoBusy = 0;
    LoginDialog dialog;
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog)) return out;
    dialog.findChild<QLineEdit*>("userEdit")->setText(QStringLiteral("user1"));
    dialog.findChild<QLineEdit*>("passwordEdit")->setText(QStringLiteral("Pass1234"));
    test_support::GuiStallWatch watch;
    QTest::mouseClick(dialog.findChild<QPushButton*>("loginButton"), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return !dialog.isVisible(); }, 30000)) return out;
    out.stall_ms = watch.longest_stall_ms();
    out.wait_ms = watch.longest_wait_ms();
    out.logged_in = dialog.logged_in();
    if (!out.logged_in || !open_main_window) return out;

    // The watch ticks before the window is made, so the making shows.
    const uint64_t ticks = watch.ticks();
    if (!RunEventsUntil([&] { return watch.ticks() >= ticks + 2; }, 5000, 1)) return out;
    watch.Restart();
    QElapsedTimer timer;
    timer.start();
    corvane::app::copy_account_values();
    MainWindow window(nullptr, QSize(1920, 1080));
    out.made_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    auto* list = window.findChild<corvane::devices::DeviceListPanel*>();
    if (!list) return out;
    PaintSeen seen(&window);
    window.show();
    if (!RunEventsUntil([&] { return seen.painted; }, 10000, 1)) return out;
    out.painted_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (!RunEventsUntil([&] { return list->loaded(); }, 30000, 1)) return out;
    list->list()->viewport()->repaint();
    out.to_main_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    out.main_stall_ms = watch.longest_stall_ms();
    out.main_wait_ms = watch.longest_wait_ms();
    out.listed = static_cast<int>(list->ListedDevices().size());
    for (int i = 0; i < corvane::account::g_remoteInfos.count(); ++i)
        out.names.push_back(
            QString::fromStdString(corvane::account::g_remoteInfos.at(i)->RemoteName));
    window.close();
    QSignalSpy finished(&window, &MainWindow::closeFinished);
    if (finished.isEmpty()) finished.wait(10000);
    return out;
}

// The reference: a bare window of the main window's size with a list view
// of the same names, shown and painted.
double BareListWindowMs(const std::vector<QString>& names, int* rows) {
    QElapsedTimer timer;
    timer.start();
    QDialog window;
    window.resize(1600, 900);
    QStringListModel model(QStringList(names.begin(), names.end()));
    auto* view = new QListView(&window);
    view->setModel(&model);
    view->setGeometry(0, 0, 290, 900);
    PaintSeen seen(view->viewport());
    window.show();
    WaitPainted(seen);
    *rows = model.rowCount();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// A main window made, shown and painted (no login: no devices).
double MainWindowPaintedMs() {
    QElapsedTimer timer;
    timer.start();
    MainWindow window(nullptr, QSize(1920, 1080));
    PaintSeen seen(&window);
    window.show();
    WaitPainted(seen);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    QSignalSpy finished(&window, &MainWindow::closeFinished);
    window.close();
    if (finished.isEmpty()) finished.wait(10000);
    return ms;
}

// The window with the look and without it, alternately; the look is in
// place again at the end. Reports whether the look was on for its runs.
bool LookCost(QApplication& app, int runs) {
    std::vector<double> with_look, without;
    bool look_seen = true;
    for (int i = 0; i < runs; ++i) {
        corvane::controls::look::Apply(app);
        look_seen = look_seen && QApplication::palette().color(QPalette::Window) ==
                                     corvane::controls::look::Palette().color(QPalette::Window);
        with_look.push_back(MainWindowPaintedMs());
        app.setStyle(QStringLiteral("Fusion"));
        app.setPalette(QPalette());
        without.push_back(MainWindowPaintedMs());
    }
    corvane::controls::look::Apply(app);
    const double on = Median(with_look), off = Median(without);
    std::printf(
        "main window made, shown and painted with the one look: %.1f ms; without it %.1f ms "
        "(medians of %d); ratio %.2f\n",
        on, off, runs, off > 0 ? on / off : 0.0);
    return look_seen && off > 0;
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
    corvane::controls::look::Apply(app);

    std::vector<double> login_ms;
    std::vector<double> bare_ms;
    for (int i = 0; i < runs; ++i) {
        login_ms.push_back(StartToLoginPaintedMs());
        bare_ms.push_back(BareDialogPaintedMs());
    }
    const double login = Median(login_ms);
    const double bare = Median(bare_ms);
    std::printf(
        "start to login dialog painted: %.2f ms (median of %d); bare dialog %.2f ms;"
        " ratio %.2f\n",
        login, runs, bare, bare > 0 ? login / bare : 0.0);

    bool ok = bare > 0;
    test_support::Cloudsim sim;
    if (!sim.ok()) {
        std::printf("cloudsim: %s\n", sim.error().c_str());
        return 1;
    }
    PointAt(sim);
    std::vector<double> to_main;
    std::vector<double> made;
    std::vector<double> painted;
    std::vector<double> bare_list;
    int64_t main_stall = 0;
    int64_t main_wait = 0;
    std::string main_stalls;  // each login's, the first window of the process first
    int64_t login_stall = 0;
    int64_t login_wait = 0;
    int listed = 0;
    int bare_rows = 0;
    for (int i = 0; i < std::max(1, runs / 2); ++i) {
        const LoginFigures login = LoginToMainWindow(true);
        if (!login.logged_in || login.names.empty()) {
            std::printf("login %d did not reach the main window's list\n", i);
            return 1;
        }
        login_stall = std::max(login_stall, login.stall_ms);
        login_wait = std::max(login_wait, login.wait_ms);
        listed = login.listed;
        to_main.push_back(login.to_main_ms);
        made.push_back(login.made_ms);
        painted.push_back(login.painted_ms);
        main_stall = std::max(main_stall, login.main_stall_ms);
        main_stalls += (main_stalls.empty() ? "" : ", ") + std::to_string(login.main_stall_ms);
        main_wait = std::max(main_wait, login.main_wait_ms);
        bare_list.push_back(BareListWindowMs(login.names, &bare_rows));
    }
    const double main_ms = Median(to_main);
    const double bare_list_ms = Median(bare_list);
    const bool ref_ok = bare_rows == listed && listed > 0;
    std::printf(
        "login accepted to main window painted with its %d devices: %.1f ms (median of "
        "%zu); bare window with a list view %.1f ms; ratio %.2f%s\n",
        listed, main_ms, to_main.size(), bare_list_ms,
        bare_list_ms > 0 ? main_ms / bare_list_ms : 0.0, ref_ok ? "" : " [reference rows wrong]");
    std::printf(
        "  of it: window made %.1f ms, shown and painted once %.1f ms (medians); the "
        "process's first window %.1f ms and %.1f ms\n",
        Median(made), Median(painted), made.front(), painted.front());
    std::printf(
        "longest GUI-thread stall during login: %lld ms, of it waiting %lld ms (target "
        "<= %lld)\n",
        static_cast<long long>(login_stall), static_cast<long long>(login_wait),
        static_cast<long long>(kStallTargetMs));
    std::printf(
        "longest GUI-thread stall from login accepted to the main window's list painted: %lld "
        "ms, of it waiting %lld ms (target <= %lld); each login's: %s\n",
        static_cast<long long>(main_stall), static_cast<long long>(main_wait),
        static_cast<long long>(kStallTargetMs), main_stalls.c_str());

    // After the logins: the first main window of the process is a login's,
    // as when a person starts the program.
    const int64_t close_stall = CloseStallMs();
    std::printf("longest GUI-thread stall during close: %lld ms (target <= %lld)\n",
                static_cast<long long>(close_stall), static_cast<long long>(kStallTargetMs));
    ok = ok && close_stall <= kStallTargetMs;
    ok = LookCost(app, std::max(1, runs / 2)) && ok;

    // The server takes the requests and answers none in time.
    sim.set_fault("*", "delay", 20000);
    const LoginFigures fallback = LoginToMainWindow(false);
    std::printf(
        "longest GUI-thread stall during the offline fallback: %lld ms, of it waiting %lld ms "
        "(target <= %lld)%s\n",
        static_cast<long long>(fallback.stall_ms), static_cast<long long>(fallback.wait_ms),
        static_cast<long long>(kStallTargetMs), fallback.logged_in ? "" : " [no fallback login]");
    ok = ok && ref_ok && fallback.logged_in && login_stall <= kStallTargetMs &&
         main_stall <= kStallTargetMs && fallback.stall_ms <= kStallTargetMs;
    return ok ? 0 : 1;
}
