// The program's message boxes on a desktop with a window manager, in its
// look: every text of both language files, as a question (sign, Yes and No)
// and as a plain notice (OK), shows whole in a box of a width a person
// reads; the window manager frames no box (its frame offers to minimise
// one), and the box's own title row closes it and moves it.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/lang/box_words.h"
#include "corvane/lang/lang_table.h"
#include "platform/ui/notify_message_box.h"
#include "tests/corvane_shell/client_lab.h"
#include "tests/corvane_shell/desktop.h"
#include "tests/corvane_shell/wall_fits.h"
#include "tests/support/qt_waits.h"
#include "tests/support/text_fits.h"

namespace corvane::shell {
namespace {

using platform::ui::Notice;
using platform::ui::NoticeButtons;
using platform::ui::NoticeIcon;

// The widest a box's text may be: longer texts wrap to lines a person
// reads in one sweep.
constexpr int kReadableTextWidth = 560;

// The keys of a language file, in its order.
std::vector<std::string> KeysOf(const std::filesystem::path& file) {
    std::vector<std::string> keys;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == ';' || line[0] == '[') continue;
        const size_t equals = line.find('=');
        if (equals != std::string::npos && equals > 0) keys.push_back(line.substr(0, equals));
    }
    return keys;
}

// A window's properties as the window manager and the program left them
// (xprop's words; empty until the window manager manages it).
std::string WindowProperty(const QWidget& window, const char* name) {
    return test_support::run_program({"xprop", "-id", std::to_string(window.winId()), name}).output;
}

// The decorations a window asks the window manager for (_MOTIF_WM_HINTS:
// flags, functions, decorations, ...), or -1 when it asks for none.
long MotifDecorations(const std::string& hints) {
    constexpr long kDecorationsGiven = 0x2;
    long fields[3] = {0, 0, 0};
    if (std::sscanf(hints.c_str(), "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = %li, %li, %li", &fields[0],
                    &fields[1], &fields[2]) != 3 ||
        !(fields[0] & kDecorationsGiven))
        return -1;
    return fields[2];
}

class MessageBoxes : public shell_test::ClientLab {
protected:
    void TearDown() override {
        platform::ui::set_box_words({});
        ClientLab::TearDown();
    }
    // The box words of a language, and the window boxes belong to, as the
    // program's main window lies.
    void UseLanguage(const char* language) {
        lang::SetLanguageFile(shell_test::SourceDir() / "resources/Language" /
                              (std::string(language) + ".lang"));
        lang::SetMessageBoxWords();
    }
    bool ShowOwner() {
        owner_.showMaximized();
        return test_support::WaitWindowExposed(&owner_);
    }
    QWidget owner_;
    static std::string Shot(const std::string& name) {
        const QSize s = shell_test::ScreenRect().size();
        return name + "_" + std::to_string(s.width()) + "x" + std::to_string(s.height());
    }
};

TEST_F(MessageBoxes, EveryTextShowsWholeAtAReadableWidthInABoxWithoutMinimiseOrMaximise) {
    // The boxes the issue saw cut and the longest text, kept as pictures.
    const std::vector<std::string> pictured = {"Init.Returns", "Init.SdCards",
                                               "SeeVideos.SearchFail"};
    struct Kind {
        NoticeIcon icon;
        NoticeButtons buttons;
    };
    const Kind kinds[] = {{NoticeIcon::kQuestion, NoticeButtons::kYesNo},
                          {NoticeIcon::kNone, NoticeButtons::kOk}};
    // The window the boxes belong to, as the program's main window lies.
    QWidget owner;
    owner.showMaximized();
    ASSERT_TRUE(test_support::WaitWindowExposed(&owner));
    for (const char* language : {"SimpEnglish", "SimpChinese"}) {
        SCOPED_TRACE(language);
        const std::filesystem::path file =
            shell_test::SourceDir() / "resources/Language" / (std::string(language) + ".lang");
        lang::SetLanguageFile(file);
        lang::SetMessageBoxWords();
        const std::vector<std::string> keys = KeysOf(file);
        ASSERT_GT(keys.size(), 100u) << file;
        int checked_manager = 0;
        for (const Kind& kind : kinds) {
            for (const std::string& key : keys) {
                Notice notice;
                notice.text = lang::GetLangTextUtf8(key);
                notice.icon = kind.icon;
                notice.buttons = kind.buttons;
                notice.parent = &owner;
                const auto box = platform::ui::message_box_for(notice);
                box->show();
                auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
                ASSERT_NE(label, nullptr);
                const QString fault = test_support::TextFault(*label);
                EXPECT_TRUE(fault.isEmpty()) << key << ": " << fault.toStdString();
                EXPECT_LE(label->width(), kReadableTextWidth) << key;
                EXPECT_TRUE(shell_test::ScreenRect().contains(box->frameGeometry()))
                    << key << " " << shell_test::RectText(box->frameGeometry()).toStdString();
                const bool pictured_box =
                    kind.icon == NoticeIcon::kQuestion &&
                    std::find(pictured.begin(), pictured.end(), key) != pictured.end();
                // The window manager's word on a box of each kind, and on the
                // ones pictured.
                if (pictured_box || checked_manager < 2) {
                    std::string actions;
                    ASSERT_TRUE(shell_test::WaitOnDesktop([&] {
                        actions = WindowProperty(*box, "_NET_WM_ALLOWED_ACTIONS");
                        return actions.find("_NET_WM_ACTION_CLOSE") != std::string::npos;
                    })) << key
                        << ": " << actions;
                    EXPECT_EQ(actions.find("MAXIMIZE"), std::string::npos)
                        << key << ": " << actions;
                    EXPECT_EQ(actions.find("_NET_WM_ACTION_RESIZE"), std::string::npos)
                        << key << ": " << actions;
                    // No frame of the window manager's at all: openbox
                    // gives every dialog's frame a minimise button, whatever
                    // the window asks, and a fixed-size one a maximise
                    // button that does nothing. The box draws its own title.
                    const std::string hints = WindowProperty(*box, "_MOTIF_WM_HINTS");
                    EXPECT_EQ(MotifDecorations(hints), 0) << key << ": " << hints;
                    const std::string extents = WindowProperty(*box, "_NET_FRAME_EXTENTS");
                    EXPECT_NE(extents.find("= 0, 0, 0, 0"), std::string::npos)
                        << key << ": " << extents;
                    if (!pictured_box) ++checked_manager;
                }
                if (pictured_box) {
                    ASSERT_TRUE(test_support::WaitWindowExposed(box.get()));
                    shell_test::SaveScreen(Shot(std::string("box_") + language + "_" + key));
                }
                box->hide();
            }
        }
    }
}

// A box ends without a choice by its close button, Escape or Enter (on the
// button it starts on): each answers as closing the box answers (Cancel or
// No where it has them, else OK). The window manager gives the box, which it
// does not frame, the keyboard as it gives it any dialog, and the box knows
// where on the screen it lies.
TEST_F(MessageBoxes, ItsCloseButtonEscapeAndEnterAnswerAsClosingIt) {
    UseLanguage("SimpChinese");
    const QString close_word = QString::fromStdString(lang::GetLangTextUtf8("MsgBox.Close"));
    ASSERT_FALSE(close_word.isEmpty());
    ASSERT_TRUE(ShowOwner());
    struct Ending {
        const char* name;
        std::function<bool(QMessageBox&)> end;
    };
    const Ending endings[] = {
        {"its close button",
         [&](QMessageBox& box) {
             QAbstractButton* close = nullptr;
             for (QAbstractButton* button : box.findChildren<QAbstractButton*>())
                 if (button->isVisible() && button->accessibleName() == close_word) close = button;
             if (close == nullptr) {
                 ADD_FAILURE() << "no button named " << close_word.toStdString();
                 return false;
             }
             EXPECT_EQ(close->toolTip(), close_word);
             return shell_test::PersonClicks(shell_test::OnScreen(close).center());
         }},
        {"Escape", [](QMessageBox&) { return shell_test::PersonPresses("Escape"); }},
        {"Enter", [](QMessageBox&) { return shell_test::PersonPresses("Return"); }},
    };
    for (const NoticeButtons buttons : {NoticeButtons::kOk, NoticeButtons::kOkCancel,
                                        NoticeButtons::kYesNo, NoticeButtons::kYesNoCancel}) {
        for (const Ending& ending : endings) {
            SCOPED_TRACE(std::string(ending.name) + ", buttons " +
                         std::to_string(static_cast<int>(buttons)));
            Notice notice;
            notice.text = lang::GetLangTextUtf8("Init.SdCards");
            notice.icon = NoticeIcon::kQuestion;
            notice.buttons = buttons;
            notice.parent = &owner_;
            // Runs in the box's own event loop, and never leaves it open.
            QTimer::singleShot(0, &owner_, [&] {
                QMessageBox* box = nullptr;
                const bool has_keyboard = shell_test::WaitOnDesktop([&] {
                    box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    return box != nullptr && box->isActiveWindow();
                });
                EXPECT_TRUE(has_keyboard);
                if (box == nullptr) return;
                // It knows where it lies, so a click lands where it is shown.
                EXPECT_EQ(box->mapToGlobal(QPoint(0, 0)), shell_test::XPlace(*box));
                if (has_keyboard && ending.end(*box) &&
                    shell_test::WaitOnDesktop([&] { return !box->isVisible(); }))
                    return;
                ADD_FAILURE() << "the box stayed open";
                box->close();
            });
            EXPECT_EQ(platform::ui::MessageBoxNotifier().show(notice),
                      platform::ui::default_answer(buttons));
        }
    }
}

// A drag on the box's title moves the box, as a drag on a frame's title
// moves a framed window.
TEST_F(MessageBoxes, DraggingItsTitleMovesIt) {
    UseLanguage("SimpEnglish");
    ASSERT_TRUE(ShowOwner());
    Notice notice;
    notice.text = lang::GetLangTextUtf8("Init.Returns");
    notice.icon = NoticeIcon::kQuestion;
    notice.buttons = NoticeButtons::kYesNo;
    notice.parent = &owner_;
    const auto box = platform::ui::message_box_for(notice);
    box->show();
    // Shown, with the keyboard, and knowing its place.
    ASSERT_TRUE(shell_test::WaitOnDesktop(
        [&] { return box->isActiveWindow() && box->pos() == box->mapToGlobal(QPoint(0, 0)); }));
    const QPoint start = box->pos();
    ASSERT_EQ(start, shell_test::XPlace(*box));
    // Left of the title, a few pixels below the box's top edge.
    const QPoint grip = start + QPoint(box->width() / 6, 8);
    // In steps, as a hand moves: the window manager takes the drag over
    // from the box on the first of them. The box learns its new place when
    // the drag ends.
    const QPoint shift(-150, -120);
    ASSERT_TRUE(shell_test::PersonDrags(box.get(), grip, shift, 15));
    EXPECT_TRUE(shell_test::WaitOnDesktop([&] {
        const QPoint by = box->pos() - start;
        return by.x() <= shift.x() / 2 && by.y() <= shift.y() / 2;
    })) << "from "
        << start.x() << "," << start.y() << " to " << box->pos().x() << "," << box->pos().y();
    EXPECT_TRUE(box->isVisible());
    box->hide();
}

}  // namespace
}  // namespace corvane::shell
