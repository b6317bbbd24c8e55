/*
 * Builds the strip's buttons, pad and settings menu, and turns camera and layout choices into work
 * for the live panel. Menu entries and pad presses both arrive as numbers in RunCommand, lens
 * buttons in LensCommand; both post closures that the panel's worker runs with a facade session,
 * so no result comes back here. Stream changes go to the panel's StreamWorkers instead. A layout
 * choice also updates the program-wide flags and the panel's pane count, from which the menu takes
 * its check mark.
 */
#include "corvane/live/tool_strip.h"

#include <QActionGroup>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <algorithm>
#include <utility>

#include "corvane/app/demo_account.h"
#include "corvane/controls/png_button.h"
#include "corvane/controls/round_button_ctrl.h"
#include "corvane/lang/lang_table.h"
#include "corvane/live/live_panel.h"
#include "corvane/live/live_state.h"
#include "corvane/shell/notice.h"
#include "ombrel/ombrel.h"

namespace corvane::live {

namespace {

constexpr int kButtonGap = 2;
// The pad's place: 3 pixels below the top to 5 above the bottom, where the
// device list's top lies over the strip. The buttons share that band.
constexpr int kPadRightInset = 2;
constexpr int kPadTop = 3;
constexpr int kPadBottomInset = 5;

// The strip's picture buttons, left to right: picture, tip, and the facade
// member a lens button calls (0: not a lens button).
struct StripButton {
    const char* name;
    const char* picture;
    const char* tip;
    int dispid;
};
constexpr StripButton kButtons[] = {
    {"fullScreen", "\\CenterPic\\quanpin.png", "CENTER.FULLSCREEN", 0},
    {"zoomIn", "\\CenterPic\\Add.png", "CENTER.MOREBIG", ombrel::kPtzYuan},
    {"zoomOut", "\\CenterPic\\Small.png", "CENTER.MORESMALL", ombrel::kPtzJin},
    {"focusNear", "\\CenterPic\\AD.png", "CENTER.NORMAL", ombrel::kPtzShen},
    {"focusFar", "\\CenterPic\\SM.png", "CENTER.INVERSION", ombrel::kPtzSu},
    {"irisOpen", "\\CenterPic\\QuanBig.png", "CENTER.QUANSSADD", ombrel::kPtzBig},
    {"irisClose", "\\CenterPic\\QuanSmall.png", "CENTER.QUANSMALL", ombrel::kPtzSmall},
    {"cameraSettings", "\\CenterPic\\set.png", "CENTER.DEVSET", 0},
    {"panTiltHint", "\\CenterPic\\Ctishi.png", "Center.TiShiO", 0},
};
// Places in kButtons, which buttons_ shares. Adding or moving a table row means changing these
// three to match, and a longer table also needs a larger buttons_ array.
constexpr size_t kFullScreenButton = 0;
constexpr size_t kSettingsButton = 7;
constexpr size_t kHintButton = 8;

// The facade member of each pad zone (0 to 3).
constexpr int kZoneMembers[] = {ombrel::kPtzLeft, ombrel::kPtzRight, ombrel::kPtzUp,
                                ombrel::kPtzDown};

// Turns a member number into its session call; a number outside the ten listed calls nothing and
// gives false.
bool CallPtz(FacadeControl::Session& s, int dispid) {
    switch (dispid) {
        case ombrel::kPtzUp:
            return s.PtzUp();
        case ombrel::kPtzDown:
            return s.PtzDown();
        case ombrel::kPtzLeft:
            return s.PtzLeft();
        case ombrel::kPtzRight:
            return s.PtzRight();
        case ombrel::kPtzJin:
            return s.PtzJin();
        case ombrel::kPtzYuan:
            return s.PtzYuan();
        case ombrel::kPtzShen:
            return s.PtzShen();
        case ombrel::kPtzSu:
            return s.PtzSu();
        case ombrel::kPtzSmall:
            return s.PtzSmall();
        case ombrel::kPtzBig:
            return s.PtzBig();
        default:
            return false;
    }
}

}  // namespace

ToolStrip::ToolStrip(QWidget* parent, LivePanel* panel)
    : shell::ToolStripPage(parent), panel_(panel) {
    setObjectName("toolStrip");
    setAutoFillBackground(true);

    for (size_t i = 0; i < std::size(kButtons); ++i) {
        const StripButton& b = kButtons[i];
        auto* button = new controls::PngButton(this);
        button->setObjectName(b.name);
        button->LoadSkinPng(b.picture);
        button->SetAccessibleKey(b.tip);
        buttons_[i] = button;
        if (b.dispid != 0) {
            connect(button, &QPushButton::clicked, this, [this, d = b.dispid] { LensCommand(d); });
        }
    }
    buttons_[kHintButton]->setEnabled(false);
    connect(buttons_[kFullScreenButton], &QPushButton::clicked, this, [this] {
        // Set before the signal, so a directly connected slot already finds the flag at 1.
        g_stripFullScreen = 1;
        emit FullScreenRequested();
    });
    BuildMenu();
    connect(buttons_[kSettingsButton], &QPushButton::clicked, this,
            [this] { menu_->popup(QCursor::pos()); });

    pad_ = new controls::CRoundButtonCtrl(this);
    pad_->setObjectName("panTiltPad");
    pad_->setWindowTitle(QStringLiteral("ToolBar"));
    pad_->setAccessibleName(lang::GetLangText("Center.TiShiO"));
    connect(pad_, &controls::CRoundButtonCtrl::Command, this, [this](int c) { RunCommand(c); });
    pad_->show();
}

void ToolStrip::BuildMenu() {
    menu_ = new QMenu(this);
    menu_->setObjectName("cameraSettingsMenu");
    // The command goes into the closure that runs it and also into the action's data, from which
    // MarkLayout works out the entry's layout.
    auto item = [this](QMenu* menu, const QString& text, int command) {
        QAction* action = menu->addAction(text);
        action->setData(command);
        connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
    };
    QMenu* streams = menu_->addMenu(lang::GetLangText("CenterMenu.Strea"));
    item(streams, lang::GetLangText("CenterMenu.Main"), kCmdStream1);
    item(streams, lang::GetLangText("CenterMenu.Twos"), kCmdStream2);
    item(streams, lang::GetLangText("CenterMenu.Thre"), kCmdStream3);
    QMenu* mains = menu_->addMenu(lang::GetLangText("CenterMenu.Model"));
    item(mains, QStringLiteral("50 HZ"), kCmd50Hz);
    item(mains, QStringLiteral("60 HZ"), kCmd60Hz);
    QMenu* turns = menu_->addMenu(lang::GetLangText("CenterMenu.Turns"));
    item(turns, lang::GetLangText("CenterMenu.Toup"), kCmdUpright);
    item(turns, lang::GetLangText("CenterMenu.Hori"), kCmdMirror);
    item(turns, lang::GetLangText("CenterMenu.Vert"), kCmdFlip);
    item(turns, lang::GetLangText("CenterMenu.Down"), kCmdUpsideDown);
    layouts_ = menu_->addMenu(lang::GetLangText("CenterMenu.Scree"));
    auto* group = new QActionGroup(layouts_);
    for (const auto& [text, command] : {std::pair{"1 * 1", kCmdPanes1},
                                        {"2 * 2", kCmdPanes4},
                                        {"3 * 3", kCmdPanes9},
                                        {"4 * 4", kCmdPanes16}}) {
        item(layouts_, QString::fromLatin1(text), command);
        QAction* action = layouts_->actions().back();
        action->setCheckable(true);
        group->addAction(action);
    }
    // The device list may have changed the layout since: marked as it opens.
    connect(layouts_, &QMenu::aboutToShow, this, &ToolStrip::MarkLayout);
    MarkLayout();
}

void ToolStrip::MarkLayout() {
    const int32_t panes = panel_ ? panel_->pane_count() : 1;
    for (QAction* action : layouts_->actions()) {
        // The four pane commands are consecutive, so the distance from the first gives the side:
        // kCmdPanes9 gives 32795 - 32793 + 1 = 3, and 3 * 3 matches a wall of 9 panes. A layout
        // without an entry here, such as 36, leaves all four unchecked.
        const int side = action->data().toInt() - kCmdPanes1 + 1;
        action->setChecked(side * side == panes);
    }
}

void ToolStrip::LensCommand(int dispid) {
    // Both calls sit in one posted command, so no other command of the queue runs between them.
    // The member number is captured by value because the closure runs after this method has
    // returned.
    panel_->Post([dispid](FacadeControl::Session& s) {
        s.IsPlay();
        CallPtz(s, dispid);
    });
}

void ToolStrip::RunCommand(int command) {
    // The ranges rely on the command numbers being consecutive: 32785 to 32786 and 32788 to 32791.
    // Stream, layout and pad commands pass this check untouched.
    const bool changes_device = (command >= kCmd50Hz && command <= kCmd60Hz) ||
                                (command >= kCmdUpright && command <= kCmdUpsideDown);
    if (changes_device && app::ChangesRefused()) {
        // The mains frequency and the picture's turn are kept by the device.
        shell::ShowInfoNotice("Down.Function", this);
        return;
    }
    switch (command) {
        case kCmdStream1:
        case kCmdStream2:
        case kCmdStream3:
            panel_->Post([](FacadeControl::Session& s) { s.IsPlay(); });
            // Start takes an item from 0 to 2: kCmdStream3 gives 32783 - 32781 = 2. A choice it
            // refuses because that item still runs has no further effect.
            if (panel_->streams()) panel_->streams()->Start(command - kCmdStream1);
            return;
        case kCmd50Hz:
        case kCmd60Hz:
            panel_->Post([sixty = command - kCmd50Hz](FacadeControl::Session& s) {
                s.IsPlay();
                s.SetHZ(sixty);
            });
            return;
        case kCmdUpright:
        case kCmdMirror:
        case kCmdFlip:
        case kCmdUpsideDown:
            // The four orientations are passed as 0 to 3 in the order of their numbers; kCmdFlip
            // gives 32790 - 32788 = 2.
            panel_->Post([turn = command - kCmdUpright](FacadeControl::Session& s) {
                s.IsPlay();
                s.SetTrun(turn);
            });
            return;
        case kCmdPanes1:
        case kCmdPanes4:
        case kCmdPanes9:
        case kCmdPanes16: {
            const int side = command - kCmdPanes1 + 1;
            const int32_t panes = side * side;
            // The flags and the panel's count change at once on the GUI thread, while ShowWindow
            // waits its turn on the worker. MarkLayout comes last because it reads the count noted
            // just before it.
            SetPaneLayout(panes);
            panel_->Post([panes](FacadeControl::Session& s) { s.ShowWindow(panes); });
            panel_->SetPaneCount(panes);
            MarkLayout();
            return;
        }
        default:
            break;
    }
    // Pad commands count from kRoundFirstCommand. Offsets 0 to 3 pick left, right, up and down
    // from kZoneMembers, so offset 2 calls PtzUp; offset 4 is the cruise zone.
    const int zone = command - controls::kRoundFirstCommand;
    if (zone >= 0 && zone < 4) {
        panel_->Post([dispid = kZoneMembers[zone]](FacadeControl::Session& s) {
            s.IsPlay();
            CallPtz(s, dispid);
        });
    } else if (zone == 4) {
        // The toggle begins at 1, so the first press starts cruising and leaves 0, and the next
        // stops it and leaves 1. The choice is copied into the closure, so a later press cannot
        // change a command that is still waiting.
        const bool start = cruise_toggle_ == 1;
        cruise_toggle_ = start ? 0 : 1;
        panel_->Post([start](FacadeControl::Session& s) {
            s.IsPlay();
            start ? s.PtzStart() : s.PtzStop();
        });
    } else if (command == controls::kRoundStopCommand) {
        panel_->Post([](FacadeControl::Session& s) { s.PtzStop(); });
    }
}

void ToolStrip::resizeEvent(QResizeEvent* event) {
    shell::ToolStripPage::resizeEvent(event);
    // At kStripHeight the band is 33 - 5 - 3 = 25 pixels; a strip too low for the insets gets 0
    // instead of a negative size.
    const int band = std::max(0, height() - kPadBottomInset - kPadTop);
    pad_->setGeometry(kPadLeft, kPadTop, std::max(0, width() - kPadRightInset - kPadLeft), band);
    // The buttons: square, as large as their pictures but no larger than the
    // band, and all of them left of the pad (their pictures are scaled).
    const int count = static_cast<int>(buttons_.size());
    // Nine buttons have ten gaps around them: (202 - 2 * 10) / 9 gives 20 pixels each. The last
    // button then ends at x = 198, left of the pad's 202.
    const int room = (kPadLeft - kButtonGap * (count + 1)) / count;
    int x = kButtonGap;
    for (controls::PngButton* button : buttons_) {
        const QSize picture(button->FrameWidth(), button->ImageSize().height());
        const int side = std::max(0, std::min({picture.width(), picture.height(), band, room}));
        button->setFixedSize(side, side);
        button->move(x, kPadTop + (band - side) / 2);
        x += side + kButtonGap;
    }
}

void ToolStrip::keyPressEvent(QKeyEvent* event) {
    // Esc and Enter would close the main window's page otherwise.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        // An accepted key event is not passed on to the parent widget.
        event->accept();
        return;
    }
    shell::ToolStripPage::keyPressEvent(event);
}

}  // namespace corvane::live
