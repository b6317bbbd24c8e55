// The login dialog on a desktop with a window manager: a window without the
// window manager's frame, so it must know for itself where it lies. It
// does so as it shows and while a message box sits over it (a screen
// reader is told its place, and the box is centred on it), and a drag on
// its top band moves it with the pointer rather than making it jump.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <string>

#include "corvane/shell/login/login_dialog.h"
#include "platform/ui/notify.h"
#include "platform/ui/notify_message_box.h"
#include "tests/corvane_shell/client_lab.h"
#include "tests/corvane_shell/desktop.h"
#include "tests/corvane_shell/fake_login.h"

namespace corvane::shell {
namespace {

class LoginOnDesktop : public shell_test::ClientLab {
protected:
    // The dialog as it opens, once the window manager has given it the
    // keyboard.
    std::unique_ptr<LoginDialog> Open() {
        auto dialog = std::make_unique<LoginDialog>(nullptr, server_.Calls());
        dialog->show();
        EXPECT_TRUE(shell_test::WaitOnDesktop([&] { return dialog->isActiveWindow(); }));
        return dialog;
    }
    // Where the dialog believes it lies, as a screen reader and a click are
    // told.
    static QPoint Believed(const QWidget& window) { return window.mapToGlobal(QPoint(0, 0)); }

    shell_test::FakeServer server_;
};

TEST_F(LoginOnDesktop, ItKnowsWhereItLiesAsItShowsAndUnderAMessageBox) {
    const auto dialog = Open();
    ASSERT_TRUE(dialog->isActiveWindow());
    // Shown where a person sees it: over the middle of the screen.
    EXPECT_TRUE(shell_test::WaitOnDesktop([&] {
        return Believed(*dialog) == shell_test::XPlace(*dialog);
    })) << "believes "
        << Believed(*dialog).x() << "," << Believed(*dialog).y() << ", lies at "
        << shell_test::XPlace(*dialog).x() << "," << shell_test::XPlace(*dialog).y();
    const QRect screen = shell_test::ScreenRect();
    const QPoint middle = QRect(shell_test::XPlace(*dialog), dialog->size()).center();
    EXPECT_LE(std::abs(middle.x() - screen.center().x()), screen.width() / 8);
    EXPECT_LE(std::abs(middle.y() - screen.center().y()), screen.height() / 8);

    // A refused login's message over it.
    platform::ui::Notice notice;
    notice.text = "The password is wrong.";
    notice.icon = platform::ui::NoticeIcon::kWarning;
    notice.parent = dialog.get();
    QTimer::singleShot(0, dialog.get(), [&] {
        QMessageBox* box = nullptr;
        EXPECT_TRUE(shell_test::WaitOnDesktop([&] {
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box != nullptr && box->isActiveWindow();
        }));
        EXPECT_EQ(Believed(*dialog), shell_test::XPlace(*dialog));
        if (box != nullptr) {
            const QPoint box_middle = QRect(shell_test::XPlace(*box), box->size()).center();
            const QPoint owner_middle = QRect(shell_test::XPlace(*dialog), dialog->size()).center();
            EXPECT_LE((box_middle - owner_middle).manhattanLength(), 4);
            box->done(QMessageBox::Ok);
        }
    });
    platform::ui::MessageBoxNotifier().show(notice);
    EXPECT_EQ(Believed(*dialog), shell_test::XPlace(*dialog));
}

TEST_F(LoginOnDesktop, ADragOnItsTopBandMovesItWithThePointer) {
    const auto dialog = Open();
    ASSERT_TRUE(dialog->isActiveWindow());
    ASSERT_TRUE(
        shell_test::WaitOnDesktop([&] { return shell_test::XPlace(*dialog) != QPoint(-1, -1); }));
    const QPoint start = shell_test::XPlace(*dialog);
    // In the band along its top, clear of the close button.
    const QPoint grip = start + QPoint(200, 20);
    const QPoint shift(-120, -90);
    ASSERT_TRUE(shell_test::PersonDrags(dialog.get(), grip, shift, 12));
    // Where the pointer took it, a few pixels either way.
    EXPECT_TRUE(shell_test::WaitOnDesktop([&] {
        return (shell_test::XPlace(*dialog) - (start + shift)).manhattanLength() <= 6;
    })) << "from "
        << start.x() << "," << start.y() << " to " << shell_test::XPlace(*dialog).x() << ","
        << shell_test::XPlace(*dialog).y();
    EXPECT_TRUE(shell_test::WaitOnDesktop(
        [&] { return Believed(*dialog) == shell_test::XPlace(*dialog); }));
}

}  // namespace
}  // namespace corvane::shell
