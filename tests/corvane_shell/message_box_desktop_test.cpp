// The program's message boxes on a desktop with a window manager, in its
// look: every text of both language files, as a question (sign, Yes and No)
// and as a plain notice (OK), shows whole in a box of a width a person
// reads, and the window manager offers no minimise or maximise for a box.
#include <QLabel>
#include <QMessageBox>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "corvane/lang/box_words.h"
#include "corvane/lang/lang_table.h"
#include "platform/ui/notify_message_box.h"
#include "tests/corvane_shell/client_lab.h"
#include "tests/corvane_shell/desktop.h"
#include "tests/corvane_shell/wall_fits.h"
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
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
                    // Neither button asked for. (openbox leaves every
                    // dialog its minimise, whatever the window asks.)
                    constexpr long kMinimiseButton = 0x20;
                    constexpr long kMaximiseButton = 0x40;
                    const std::string hints = WindowProperty(*box, "_MOTIF_WM_HINTS");
                    const long decorations = MotifDecorations(hints);
                    EXPECT_NE(decorations, -1) << key << ": " << hints;
                    EXPECT_EQ(decorations & (kMinimiseButton | kMaximiseButton), 0)
                        << key << ": " << hints;
                    if (!pictured_box) ++checked_manager;
                }
                if (pictured_box) {
                    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
                    shell_test::SaveScreen(Shot(std::string("box_") + language + "_" + key));
                }
                box->hide();
            }
        }
    }
}

}  // namespace
}  // namespace corvane::shell
