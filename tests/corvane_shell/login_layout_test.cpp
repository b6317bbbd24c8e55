// The login dialog as a person sees it, in both languages: no named control
// covers another, every text fits the room it is drawn in, and the wait box
// of a finished login does not cover the hint the main window shows next.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "corvane/lang/lang_table.h"
#include "corvane/lang/skin_folder.h"
#include "corvane/shell/login/login_dialog.h"
#include "corvane/shell/main/main_window_links.h"
#include "corvane/shell/wait_box.h"
#include "platform/base/ini.h"
#include "tests/corvane_shell/fake_login.h"
#include "tests/corvane_shell/shell_fixture.h"
#include "tests/support/qt_waits.h"
#include "tests/support/text_fits.h"
#include "tests/support/window_look.h"

namespace corvane::shell {
namespace {

using shell_test::kLanguages;
using shell_test::Language;

// The controls of each panel a person sees at once.
const std::vector<const char*> kLoginPanel = {
    "userLabel",        "userEdit",      "passwordLabel", "passwordEdit",
    "rememberPassword", "rememberLabel", "loginButton",   "cancelButton",
    "demoButton",       "closeButton",   "registerLink",  "forgotPasswordLink"};
// The demo and close buttons are listed for all three panels, because they stay on screen
// whichever panel is open and so must keep clear of that panel's controls as well. The marks of
// the required fields are not in this list: they share one object name, and the test looks them up
// together.
const std::vector<const char*> kRegisterPanel = {"registerEmailLabel",
                                                 "registerEmail",
                                                 "registerPasswordLabel",
                                                 "registerPassword",
                                                 "registerPasswordAgainLabel",
                                                 "registerPasswordAgain",
                                                 "registerOk",
                                                 "registerCancel",
                                                 "demoButton",
                                                 "closeButton"};
const std::vector<const char*> kFindPanel = {"findPasswordLabel", "findPasswordEmail",
                                             "findPasswordOk",    "findPasswordCancel",
                                             "demoButton",        "closeButton"};

// The background's white panel, where the texts stand, begins here; left of
// it is the picture, and a text keeps clear of its edge.
constexpr int kWhitePanelLeft = 292;
// Added to the panel's left edge: 292 + 8 = 300, so a label may start at x 300 but not at 299.
constexpr int kClearOfEdge = 8;

class LoginLayoutTest : public shell_test::ShellTest {
protected:
    // The language file and the skin folder are set through free functions, not held by the
    // fixture, so the last language of a test's loop would otherwise carry over into the next
    // test.
    void TearDown() override {
        lang::SetLanguageFile({});
        lang::SetSkinDir(lang::kChineseSkinDir);
        ShellTest::TearDown();
    }

    void Choose(const Language& language) { ChooseLanguage(language.lan_type); }

    // Every pair of the named controls, each shown, lies apart; each lies
    // inside the dialog, and a text control's text fits its width.
    static void ExpectApart(LoginDialog& dialog, const std::vector<const char*>& names) {
        // The name is kept beside the widget so that a failed pair can say which two controls
        // overlap. The entry keeps the listed name even where the local login button stands in for
        // loginButton.
        std::vector<std::pair<std::string, QWidget*>> shown;
        for (const char* name : names) {
            QWidget* widget = dialog.findChild<QWidget*>(QString::fromLatin1(name));
            // A missing control ends this helper, not the calling test: the rest of the list and
            // the pair check are skipped, and the caller goes on with its next panel.
            ASSERT_NE(widget, nullptr) << name;
            // The local login button takes the place of a hidden login button. The swap comes
            // before the checks, so the button a person really sees is the one measured.
            if (std::string(name) == "loginButton" && !widget->isVisible())
                widget = dialog.findChild<QWidget*>(QStringLiteral("localLoginButton"));
            EXPECT_TRUE(widget->isVisible()) << name;
            // geometry() is relative to the widget's parent, so this check and the overlap check
            // below hold for direct children of the dialog. A control moved into a container would
            // have to be mapped to the dialog first.
            EXPECT_TRUE(dialog.rect().contains(widget->geometry())) << name;
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                EXPECT_FALSE(label->text().isEmpty()) << name;
                EXPECT_GE(label->x(), kWhitePanelLeft + kClearOfEdge)
                    << name << " starts on the picture or at its edge";
                if (label->wordWrap()) {
                    // A wrapped text needs more height the narrower its label is, so it is
                    // measured at the label's present width. The other branch measures a single
                    // line: its advance against the width, the font's height against the height.
                    EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                        << name << " cuts its lines";
                } else {
                    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
                        << name << " cuts its text";
                    EXPECT_GE(label->height(), label->fontMetrics().height()) << name;
                }
            }
            // The class is matched by its meta-object name, namespaces included, so its header is
            // not needed here; a rename of the class has to be followed in this string.
            if (widget->sizeHint().isValid() && widget->inherits("corvane::shell::LinkLabel")) {
                EXPECT_GE(widget->width(), widget->sizeHint().width()) << name;
            }
            shown.emplace_back(name, widget);
        }
        // Starting b after a compares each pair once and no control with itself: the 12 names of
        // the login panel give 66 pairs. Controls that merely touch pass, since QRect counts
        // neighbouring edges as apart.
        for (size_t a = 0; a < shown.size(); ++a)
            for (size_t b = a + 1; b < shown.size(); ++b)
                EXPECT_FALSE(shown[a].second->geometry().intersects(shown[b].second->geometry()))
                    << shown[a].first << " and " << shown[b].first << " overlap";
    }

    static void Shot(LoginDialog& dialog, const std::string& name) {
        // For a person to look at: CORVANE_SHOT_DIR=<folder>.
        if (const char* dir = std::getenv("CORVANE_SHOT_DIR"))
            dialog.grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
    }

    shell_test::SteppedClock clock_;
    shell_test::FakeServer server_;
};

TEST_F(LoginLayoutTest, NamedControlsLieApartInBothLanguages) {
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(language.name);
        // A fatal failure inside Choose would end just Choose; the wrapper ends the test too,
        // before dialogs are judged in the wrong language.
        ASSERT_NO_FATAL_FAILURE(Choose(language));
        // A new dialog is built for the empty and for the filled state, and the name is typed
        // before the dialog shows, so neither run inherits anything from the other.
        for (const bool filled : {false, true}) {
            LoginDialog dialog(&clock_, server_.Calls());
            if (filled) dialog.findChild<QLineEdit*>("userEdit")->setText("user1");
            dialog.show();
            ASSERT_TRUE(test_support::WaitWindowExposed(&dialog));
            Shot(dialog, std::string("login-") + language.name + (filled ? "-filled" : ""));
            EXPECT_EQ(test_support::KeyColourPixels(&dialog), 0) << "magenta shows";
            ExpectApart(dialog, kLoginPanel);
        }
        LoginDialog dialog(&clock_, server_.Calls());
        dialog.show();
        dialog.OpenRegisterPanel();
        Shot(dialog, std::string("register-") + language.name);
        ExpectApart(dialog, kRegisterPanel);
        // The marks of the required fields show whole.
        const auto marks = dialog.findChildren<QLabel*>(QStringLiteral("requiredMark"));
        // Without this count the loop below would pass when no mark is found at all.
        EXPECT_EQ(marks.size(), 3);
        for (const QLabel* mark : marks)
            EXPECT_EQ(test_support::TextFault(*mark).toStdString(), "") << mark->y();
        // The register panel is left before the next one opens, because the check wants just one
        // panel's controls in view.
        dialog.findChild<QPushButton*>("registerCancel")->click();
        dialog.OpenFindPasswordPanel();
        Shot(dialog, std::string("find-") + language.name);
        ExpectApart(dialog, kFindPanel);
    }
}

// The wait box is posted, not returned to the caller, so it has to be searched for among the
// top-level windows. Hidden boxes are passed over; null means that none is on screen.
CDlgWait* VisibleWaitBox() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<CDlgWait*>(widget); box && box->isVisible()) return box;
    return nullptr;
}

TEST_F(LoginLayoutTest, TheFirstLoginHintIsNotCoveredByTheLoginsWaitBox) {
    QWidget main_window;
    main_window.resize(1200, 800);
    main_window.show();
    PostShowWaitBox(QStringLiteral("Signing in..."), 50);
    // The box comes up through the event loop, so the hint must not be shown before the box is
    // there; otherwise the test could pass without the two ever meeting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return VisibleWaitBox() != nullptr; }));
    ShowFirstLoginHintDialog(&main_window);
    QWidget* hint = main_window.findChild<QWidget*>(QStringLiteral("firstLoginHint"));
    ASSERT_NE(hint, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hint->isVisible(); }));
    // The box may have gone by the time the hint is visible. Then nothing can cover the hint, and
    // there is nothing to compare.
    if (CDlgWait* box = VisibleWaitBox()) {
        EXPECT_FALSE(box->frameGeometry().intersects(hint->frameGeometry()))
            << "the wait box covers the hint";
    }
    hint->close();
}

}  // namespace
}  // namespace corvane::shell
