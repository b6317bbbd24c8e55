// The login dialog's controls, panels, painting and keys.
#include "corvane/shell/login/login_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>

#include "corvane/controls/bit_edit.h"
#include "corvane/controls/look.h"
#include "corvane/controls/look_colours.h"
#include "corvane/controls/my_button.h"
#include "corvane/controls/png_button.h"
#include "corvane/controls/skin_image.h"
#include "corvane/shell/login/link_label.h"
#include "corvane/shell/login/login_clock.h"
#include "corvane/shell/login/login_links.h"
#include "corvane/shell/login/remembered_login.h"
#include "corvane/shell/main/main_window_warmup.h"
#include "corvane/shell/shell_text.h"
#include "zandor/zandor_ctp.h"

namespace corvane::shell {

namespace {

constexpr int kDialogWidth = 600;
constexpr int kDialogHeight = 300;
// A press in this band of the window drags it (it counts as the caption).
const QRect kDragBand(10, 10, 590, 40);

QLineEdit* MakeEdit(QWidget* parent, const char* name, bool hidden_text) {
    auto* edit = new controls::CBitCEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    if (hidden_text) edit->setEchoMode(QLineEdit::Password);
    return edit;
}

controls::PngButton* MakeButton(QWidget* parent, const char* name) {
    auto* button = new controls::PngButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default unless told otherwise. Enter is handled by
    // keyPressEvent here, so no button may claim it.
    button->setAutoDefault(false);
    return button;
}

QLabel* MakeLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    // Keeps a text that contains angle brackets from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QString::fromLatin1(name));
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

}  // namespace

// The order of the steps matters: controls must exist before they get texts, and texts must be set
// before PlaceControls, which measures them. An empty `calls` falls back to the account server's
// calls.
LoginDialog::LoginDialog(LoginClock* clock, AccountCallFactory calls, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog),
      clock_(clock),
      make_call_(calls ? std::move(calls) : AccountServerCalls()) {
    // A clock handed in is only borrowed and must outlive its use here; the fallback belongs to
    // the dialog.
    if (!clock_) {
        own_clock_ = std::make_unique<TimerLoginClock>();
        clock_ = own_clock_.get();
    }
    setObjectName(QStringLiteral("loginDialog"));
    BuildControls();
    SetTexts();

    ShowRegisterPanel(false);
    ShowFindPasswordPanel(false);
    setFixedSize(kDialogWidth, kDialogHeight);
    PlaceControls();

    servers_ = LoadServerList();
    const RememberedLogin remembered = LoadRememberedLogin();
    counter_ = remembered.counter;
    user_edit_->setText(QString::fromStdString(remembered.user));
    // A counter of zero leaves the password field empty, and further down leaves the remember box
    // unticked; the user name is filled in either way.
    if (counter_ != 0) pwd_edit_->setText(QString::fromStdString(remembered.password));
    ShowLoginPanel(true);

    // Comes after PlaceControls, because it resizes the remember box to its bitmap and the 15 by
    // 15 geometry set there would undo that.
    LoadImages();
    StartLocalDeviceList(remembered.user);
    // Paired with ZK_UninitNetLib() in the destructor.
    ZK_InitNetLib();
    if (counter_ != 0) remember_box_->SetChecked(true);
    // What the main window that follows needs gets ready before the dialog
    // shows, so making that window does not stall the GUI thread.
    WarmUpMainWindow();
}

// Requests are cancelled before the network library is released. done() cancels them as well, so
// CancelRequests() has to bear being called twice; a dialog destroyed without being closed relies
// on the call here.
LoginDialog::~LoginDialog() {
    CancelRequests();
    ZK_UninitNetLib();
}

void LoginDialog::BuildControls() {
    user_label_ = MakeLabel(this, "userLabel");
    pwd_label_ = MakeLabel(this, "passwordLabel");
    user_edit_ = MakeEdit(this, "userEdit", false);
    pwd_edit_ = MakeEdit(this, "passwordEdit", true);
    remember_box_ = new controls::CMyButton(controls::CMyButton::Style::kCheckBox, this);
    remember_box_->setObjectName(QStringLiteral("rememberPassword"));
    remember_label_ = MakeLabel(this, "rememberLabel");
    login_button_ = MakeButton(this, "loginButton");
    local_button_ = MakeButton(this, "localLoginButton");
    cancel_button_ = MakeButton(this, "cancelButton");
    demo_button_ = MakeButton(this, "demoButton");
    close_button_ = MakeButton(this, "closeButton");
    register_link_ = new LinkLabel(ShellText("Login.ErErRegist"), this);
    register_link_->setObjectName(QStringLiteral("registerLink"));
    forgot_link_ = new LinkLabel(ShellText("Login.ErErForPwd"), this);
    forgot_link_->setObjectName(QStringLiteral("forgotPasswordLink"));

    reg_email_label_ = MakeLabel(this, "registerEmailLabel");
    reg_pwd_label_ = MakeLabel(this, "registerPasswordLabel");
    reg_pwd2_label_ = MakeLabel(this, "registerPasswordAgainLabel");
    reg_email_ = MakeEdit(this, "registerEmail", false);
    reg_pwd_ = MakeEdit(this, "registerPassword", true);
    reg_pwd2_ = MakeEdit(this, "registerPasswordAgain", true);
    // The loop variable is a reference to the pointer, so the new labels land in reg_marks_; a
    // copy would leave the array without them.
    for (QLabel*& mark : reg_marks_) {
        mark = MakeLabel(this, "requiredMark");
        QPalette red = mark->palette();
        red.setColor(QPalette::WindowText, controls::look::kBad);
        mark->setPalette(red);
        mark->setFont(controls::look::Font(0, true));
        mark->setText(QStringLiteral("*"));
    }
    reg_ok_ = MakeButton(this, "registerOk");
    reg_cancel_ = MakeButton(this, "registerCancel");

    find_label_ = MakeLabel(this, "findPasswordLabel");
    find_email_ = MakeEdit(this, "findPasswordEmail", false);
    find_ok_ = MakeButton(this, "findPasswordOk");
    find_cancel_ = MakeButton(this, "findPasswordCancel");

    // Both buttons run the same slot. They share one place, and ChooseLoginButton decides which of
    // them shows.
    connect(login_button_, &QPushButton::clicked, this, &LoginDialog::OnLogin);
    connect(local_button_, &QPushButton::clicked, this, &LoginDialog::OnLogin);
    connect(demo_button_, &QPushButton::clicked, this, &LoginDialog::OnDemoLogin);
    connect(cancel_button_, &QPushButton::clicked, this, &LoginDialog::reject);
    connect(close_button_, &QPushButton::clicked, this, &LoginDialog::reject);
    connect(reg_ok_, &QPushButton::clicked, this, &LoginDialog::OnRegister);
    // Cancelling empties the three fields, so typed passwords do not wait there for the next
    // opening. The find-password panel keeps its address when cancelled.
    connect(reg_cancel_, &QPushButton::clicked, this, [this] {
        reg_email_->clear();
        reg_pwd_->clear();
        reg_pwd2_->clear();
        CloseRegisterPanel();
    });
    connect(find_ok_, &QPushButton::clicked, this, &LoginDialog::OnFindPwd);
    connect(find_cancel_, &QPushButton::clicked, this, &LoginDialog::CloseFindPasswordPanel);
    connect(register_link_, &LinkLabel::clicked, this, &LoginDialog::OpenRegisterPanel);
    connect(forgot_link_, &LinkLabel::clicked, this, &LoginDialog::OpenFindPasswordPanel);
    // textChanged also fires for setText, so the button follows a remembered name filled in by the
    // constructor.
    connect(user_edit_, &QLineEdit::textChanged, this, &LoginDialog::ChooseLoginButton);
    connect(pwd_edit_, &QLineEdit::textChanged, this, &LoginDialog::ChooseLoginButton);
    // textEdited fires for a person's edits only, so clearing the fields on cancel does not run
    // the length check.
    connect(reg_pwd_, &QLineEdit::textEdited, this, &LoginDialog::OnRegisterPasswordEdited);
    connect(reg_pwd2_, &QLineEdit::textEdited, this, &LoginDialog::OnRegisterPasswordEdited);
}

void LoginDialog::SetTexts() {
    setWindowTitle(ShellText("LoginDlg.CasinSystem"));
    // The buddy takes the label's words as its accessible name, so a field without words of its
    // own can still be announced.
    const auto label = [](QLabel* widget, const char* key, QWidget* buddy) {
        widget->setText(ShellText(key));
        if (buddy) {
            widget->setBuddy(buddy);
            buddy->setAccessibleName(widget->text());
        }
    };
    label(user_label_, "Login.FOTusr", user_edit_);
    label(pwd_label_, "Login.FOTpwd", pwd_edit_);
    label(remember_label_, "Login.FOTremPwd", remember_box_);
    // The box is a picture beside its words; pointing at it says them too.
    remember_box_->setToolTip(remember_label_->text());
    label(reg_email_label_, "Login.FOTregemail", reg_email_);
    label(reg_pwd_label_, "Login.FOTregPwd", reg_pwd_);
    label(reg_pwd2_label_, "Login.FOTregrePwd", reg_pwd2_);
    label(find_label_, "Login.FOTfindEmail", find_email_);
    // Words are drawn over the buttons' pictures; the local login's short
    // word has the longer name beside it, and the picture-only buttons say
    // theirs in a tooltip.
    login_button_->SetCaption("LoginDlg.BtnLogin");
    local_button_->SetCaption("LoginDlg.LocalCaption");
    local_button_->SetAccessibleKey("LoginDlg.BtnLocal");
    for (controls::PngButton* cancel : {cancel_button_, reg_cancel_, find_cancel_})
        cancel->SetCaption("LoginDlg.BtnCancel");
    for (controls::PngButton* ok : {reg_ok_, find_ok_})
        ok->SetCaption("LoginDlg.BtnSure");
    demo_button_->SetAccessibleKey("LoginDlg.BtnDemo");
    close_button_->SetAccessibleKey("LoginDlg.BtnClose");
}

void LoginDialog::LoadImages() {
    background_ = controls::LoadSkinImage("\\login\\denlubg01.bmp");
    login_button_->LoadSkinPng("\\login\\login.png");
    local_button_->LoadSkinPng("\\login\\Locallog.png");
    for (controls::PngButton* cancel : {cancel_button_, reg_cancel_, find_cancel_}) {
        cancel->LoadSkinPng("\\login\\quxiao.png");
    }
    close_button_->LoadSkinPng("\\login\\close.png");
    reg_ok_->LoadSkinPng("\\login\\sure.png");
    find_ok_->LoadSkinPng("\\login\\sure.png");
    demo_button_->LoadSkinPng("\\login\\ysd.png");
    remember_box_->LoadStateBitmap();
    remember_box_->resize(remember_box_->sizeHint());
    PlaceDemoButton();
}

// Needs the fixed size set beforehand. In the 600 by 300 window the corners are (556, 255) and
// (597, 298), both included, which makes the button 42 by 44 pixels.
void LoginDialog::PlaceDemoButton() {
    // The demonstration button keeps to the bottom-right corner.
    demo_button_->setGeometry(QRect(QPoint(556, 255), QPoint(width() - 3, height() - 2)));
}

namespace {

// Where the white panel of the background begins; a text grown to the left
// stops short of it, so no line of a wrapped label touches the picture.
constexpr int kPanelLeft = 292;
constexpr int kTextLeft = kPanelLeft + 10;
// Room between a label and its field, and between the two links.
constexpr int kLabelGap = 4;
constexpr int kLinkGap = 16;

// The width of the text on one line, with two pixels to spare.
int TextWidth(const QLabel* label) {
    return label->fontMetrics().horizontalAdvance(label->text()) + 2;
}

// A label at its place, grown where its language's text needs more room:
// to the left when a field follows it (up to the field), to the right
// otherwise; a text too long for the panel breaks into lines. As tall as its
// text and centred on its field.
void PlaceLabel(QLabel* label, QRect area, const QWidget* field = nullptr) {
    // A place that starts left of the white panel would put its first letters
    // on the picture beside it.
    if (area.left() < kTextLeft) area.setLeft(kTextLeft);
    // The given width is a minimum; a short text does not shrink the label.
    const int width = std::max(area.width(), TextWidth(label));
    if (field && width > area.width()) {
        // Example with the user label (55 wide, field at x 375): right becomes 370. A text 60 wide
        // gets 311 to 370 and stays on one line. One 100 wide would start at 271, is held at 302,
        // has 69 pixels left and therefore wraps.
        const int right = field->x() - kLabelGap - 1;
        area.setLeft(std::max(kTextLeft, right - width + 1));
        area.setRight(right);
        label->setWordWrap(area.width() < width);
    } else {
        area.setWidth(width);
    }
    // Must follow the width and wrap decisions, since a wrapped text's height depends on both.
    const int text_height =
        label->wordWrap() ? label->heightForWidth(area.width()) : label->fontMetrics().height();
    area.setHeight(std::max(area.height(), text_height));
    // Beside the user field (y 76 to 100, centre 88) a label 16 high gets its top at 80.
    if (field) area.moveTop(field->geometry().center().y() - area.height() / 2);
    label->setGeometry(area);
}

}  // namespace

// Sets every control's geometry for the fixed window size. Each field is placed before its label,
// because PlaceLabel reads the field's position to find where the label must end and where its
// middle lies.
void LoginDialog::PlaceControls() {
    user_edit_->setGeometry(375, 76, 170, 25);
    pwd_edit_->setGeometry(375, 129, 170, 25);
    PlaceLabel(user_label_, QRect(305, 80, 55, 13), user_edit_);
    PlaceLabel(pwd_label_, QRect(305, 133, 55, 13), pwd_edit_);
    remember_box_->setGeometry(375, 164, 15, 15);
    PlaceLabel(remember_label_, QRect(393, 164, 120, 13));
    // The box stands left of its words, so it is not passed to PlaceLabel, which would grow the
    // label leftwards up to it. The vertical centring is done here instead.
    remember_label_->move(remember_label_->x(),
                          remember_box_->geometry().center().y() - remember_label_->height() / 2);
    // The two login buttons share one rectangle; ChooseLoginButton shows one at a time.
    login_button_->setGeometry(375, 189, 71, 21);
    local_button_->setGeometry(375, 189, 71, 21);
    cancel_button_->setGeometry(474, 189, 71, 21);
    reg_email_->setGeometry(384, 77, 160, 23);
    reg_pwd_->setGeometry(384, 120, 160, 23);
    reg_pwd2_->setGeometry(384, 163, 160, 23);
    PlaceLabel(reg_email_label_, QRect(305, 80, 75, 30), reg_email_);
    PlaceLabel(reg_pwd_label_, QRect(300, 123, 80, 18), reg_pwd_);
    // This place starts at 287, left of the text margin. PlaceLabel moves its left edge to 302
    // while the right edge stays at 379, leaving 78 pixels before the text is measured.
    PlaceLabel(reg_pwd2_label_, QRect(287, 166, 93, 30), reg_pwd2_);
    // Each mark beside its field, as high as its line (shorter, its text
    // would stand cut).
    int centre = 85;
    for (QLabel* mark : reg_marks_) {
        const int line = mark->sizeHint().height();
        mark->setGeometry(549, centre - line / 2, 10, line);
        // The register fields lie 43 pixels apart (y 77, 120, 163), so the marks' centres run 85,
        // 128, 171.
        centre += 43;
    }
    reg_ok_->setGeometry(384, 206, 71, 20);
    reg_cancel_->setGeometry(473, 206, 71, 20);
    PlaceLabel(find_label_, QRect(360, 85, 160, 18));
    find_email_->setGeometry(350, 125, 185, 23);
    find_ok_->setGeometry(350, 168, 71, 20);
    find_cancel_->setGeometry(464, 168, 71, 20);
    close_button_->setGeometry(574, 1, 25, 21);
    // Has to come before PlaceLinks, which reads the demonstration button's x.
    PlaceDemoButton();
    PlaceLinks();
}

void LoginDialog::PlaceLinks() {
    // The links' rectangles, where their texts fit; a language with longer
    // texts moves them left, the register link ending before the
    // demonstration button.
    QRect forgot(QPoint(377, 267), QPoint(452, 284));
    QRect reg(QPoint(477, 267), QPoint(560, 284));
    // The links may grow beyond their rectangles but do not get narrower.
    forgot.setWidth(std::max(forgot.width(), forgot_link_->sizeHint().width()));
    reg.setWidth(std::max(reg.width(), register_link_->sizeHint().width()));
    // With the demonstration button at x 556 the limit is 551. A register link of its basic width,
    // 84, then moves from 477..560 to 468..551, and the other link, ending at 452, keeps exactly
    // the 16 pixel gap.
    const int reg_right = std::min(reg.right(), demo_button_->x() - kLabelGap - 1);
    if (reg.right() > reg_right || forgot.right() + kLinkGap > reg.left()) {
        reg.moveRight(reg_right);
        // A register link 100 wide starts at 452, so the other link must end at 436 and moves
        // left.
        if (forgot.right() + kLinkGap > reg.left()) forgot.moveRight(reg.left() - kLinkGap);
        if (forgot.left() < kTextLeft) forgot.moveLeft(kTextLeft);
    }
    forgot_link_->setGeometry(forgot);
    register_link_->setGeometry(reg);
}

// Whoever shows this panel again must first clear register_open_ and find_open_: while one is set,
// ChooseLoginButton returns at once and neither login button would appear.
void LoginDialog::ShowLoginPanel(bool shown) {
    for (QWidget* widget :
         {static_cast<QWidget*>(user_edit_), static_cast<QWidget*>(pwd_edit_),
          static_cast<QWidget*>(cancel_button_), static_cast<QWidget*>(remember_box_),
          static_cast<QWidget*>(user_label_), static_cast<QWidget*>(pwd_label_),
          static_cast<QWidget*>(remember_label_)}) {
        widget->setVisible(shown);
    }
    // The links belong to the login panel: no panel may be opened over another.
    register_link_->setVisible(shown);
    forgot_link_->setVisible(shown);
    if (shown) {
        ChooseLoginButton();
    } else {
        login_button_->hide();
        local_button_->hide();
    }
}

// Text in either field brings up the account login button; with both empty the local one shows.
// The check on the open panels keeps a text change from putting a button over one of them.
void LoginDialog::ChooseLoginButton() {
    if (register_open_ || find_open_) return;
    const bool any_text = !user_edit_->text().isEmpty() || !pwd_edit_->text().isEmpty();
    login_button_->setVisible(any_text);
    local_button_->setVisible(!any_text);
}

// Switches visibility only. The flags that say which panel is open are kept by the Open and Close
// methods, so the constructor can use this to hide the panel at the start.
void LoginDialog::ShowRegisterPanel(bool shown) {
    for (QWidget* widget :
         {static_cast<QWidget*>(reg_email_label_), static_cast<QWidget*>(reg_pwd_label_),
          static_cast<QWidget*>(reg_pwd2_label_), static_cast<QWidget*>(reg_email_),
          static_cast<QWidget*>(reg_pwd_), static_cast<QWidget*>(reg_pwd2_),
          static_cast<QWidget*>(reg_marks_[0]), static_cast<QWidget*>(reg_marks_[1]),
          static_cast<QWidget*>(reg_marks_[2]), static_cast<QWidget*>(reg_ok_),
          static_cast<QWidget*>(reg_cancel_)}) {
        widget->setVisible(shown);
    }
}

void LoginDialog::ShowFindPasswordPanel(bool shown) {
    for (QWidget* widget : {static_cast<QWidget*>(find_label_), static_cast<QWidget*>(find_email_),
                            static_cast<QWidget*>(find_ok_), static_cast<QWidget*>(find_cancel_)}) {
        widget->setVisible(shown);
    }
}

void LoginDialog::OpenRegisterPanel() {
    if (register_open_ || find_open_) return;
    register_open_ = true;
    // Without this, Enter in a register field would run OnLogin with the hidden login fields.
    enter_blocked_ = true;
    ShowLoginPanel(false);
    ShowRegisterPanel(true);
    reg_email_->setFocus();
}

void LoginDialog::OpenFindPasswordPanel() {
    // One panel at a time: both use the area the login panel leaves free.
    if (register_open_ || find_open_) return;
    find_open_ = true;
    enter_blocked_ = true;
    ShowLoginPanel(false);
    ShowFindPasswordPanel(true);
    find_email_->setFocus();
}

void LoginDialog::CloseRegisterPanel() {
    // The flag is cleared before ShowLoginPanel(true), which could not choose a login button
    // otherwise.
    register_open_ = false;
    enter_blocked_ = false;
    ShowRegisterPanel(false);
    ShowLoginPanel(true);
}

void LoginDialog::CloseFindPasswordPanel() {
    // Cleared first for the same reason as in CloseRegisterPanel.
    find_open_ = false;
    enter_blocked_ = false;
    ShowFindPasswordPanel(false);
    ShowLoginPanel(true);
}

// Serves both password fields, with `text` being the one just edited. Each edit that leaves it
// over the limit calls Message again; a text of exactly the limit passes.
void LoginDialog::OnRegisterPasswordEdited(const QString& text) {
    // The text is not cut: the hint says what is too long.
    if (text.size() > kMaxRegisterPasswordChars) Message("SetDevInfo.TiShi", nullptr, true);
}

void LoginDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!background_.isNull()) {
        // The picture is scaled to fill the window, whatever its own size.
        painter.drawImage(rect(), background_);
        return;
    }
    // Without a background picture a diagonal gradient fills the window, so the controls still
    // have a painted ground.
    QLinearGradient fill(0, 0, width(), height());
    fill.setColorAt(0.0, QColor(0x1f, 0x4e, 0x8c));
    fill.setColorAt(1.0, QColor(0x0f, 0x24, 0x44));
    painter.fillRect(rect(), fill);
}

// Handles the keys its child controls did not take. Enter returns without the base class, which
// would otherwise look for a default button to press.
void LoginDialog::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            // QDialog would reject on Escape; swallowing the key leaves closing to the cancel and
            // close buttons.
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (!enter_blocked_) OnLogin();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void LoginDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && kDragBand.contains(event->position().toPoint())) {
        dragging_ = true;
        // Keeps the distance from the window's corner to the pointer. Pressed at (530, 420) on a
        // window at (500, 400) it is (30, 20); a move to (550, 450) then puts the window at (520,
        // 430).
        drag_offset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
    QDialog::mousePressEvent(event);
}

void LoginDialog::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) move(event->globalPosition().toPoint() - drag_offset_);
    QDialog::mouseMoveEvent(event);
}

void LoginDialog::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared for a release anywhere and of any button, so a drag cannot outlast it.
    dragging_ = false;
    QDialog::mouseReleaseEvent(event);
}

void LoginDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Without a frame it learns its true place only by asking for it.
    place_.Shown(*this);
}

bool LoginDialog::event(QEvent* event) {
    // The place keeper gets each event before QDialog acts on it.
    place_.Event(*this, *event);
    return QDialog::event(event);
}

// QDialog's accept() and reject() both end here, so this is the common clean-up for every way of
// closing through them.
void LoginDialog::done(int result) {
    CancelRequests();
    kept_press_ = Press::kNone;
    EndWorking();
    // Closed while a login was finishing: no login.
    if (result != QDialog::Accepted) logged_in_ = false;
    // Comes last: it hides the dialog and emits finished(), and whoever reacts to that must
    // already find logged_in_ settled.
    QDialog::done(result);
}

}  // namespace corvane::shell
