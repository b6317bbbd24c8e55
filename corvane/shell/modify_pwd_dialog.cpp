/*
 * Takes a new password twice and closes with OK only when the entries are equal and not empty.
 * Each text change goes through OnEditChanged, which warns about length and updates the match
 * mark. The OK button goes through accept, which copies the edits into the members that the
 * accessors return.
 */
#include "corvane/shell/modify_pwd_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "corvane/controls/bit_edit.h"
#include "corvane/controls/png_button.h"
#include "corvane/lang/lang_table.h"
#include "corvane/shell/notice.h"

namespace corvane::shell {

using lang::GetLangText;

CModifyPwdDlg::CModifyPwdDlg(QWidget* parent)
    : QDialog(parent),
      new_label_(new QLabel(GetLangText("InputPwd.FOTmodPwd"), this)),
      again_label_(new QLabel(GetLangText("InputPwd.PwdAgain"), this)),
      new_edit_(new controls::CBitCEdit(this)),
      again_edit_(new controls::CBitCEdit(this)),
      match_mark_(new controls::PngButton(this)),
      ok_button_(new QPushButton(GetLangText("InputPwd.FOFbtnOk"), this)),
      cancel_button_(new QPushButton(GetLangText("InputPwd.FOFbtnCancel"), this)) {
    setObjectName(QStringLiteral("devicePasswordDialog"));
    new_label_->setTextFormat(Qt::PlainText);
    again_label_->setTextFormat(Qt::PlainText);
    setWindowTitle(GetLangText("InputPwd.FOFsetWtext"));
    new_edit_->setObjectName(QStringLiteral("newPasswordEdit"));
    again_edit_->setObjectName(QStringLiteral("passwordAgainEdit"));
    match_mark_->setObjectName(QStringLiteral("passwordMatchMark"));
    ok_button_->setObjectName(QStringLiteral("okButton"));
    cancel_button_->setObjectName(QStringLiteral("cancelButton"));
    for (controls::CBitCEdit* edit : {new_edit_, again_edit_}) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setMinimumWidth(180);
    }
    new_label_->setBuddy(new_edit_);
    again_label_->setBuddy(again_edit_);
    new_edit_->setAccessibleName(new_label_->text());
    again_edit_->setAccessibleName(again_label_->text());
    // The mark is only an indicator: it takes no focus and lets mouse events through, and it stays
    // hidden until OnEditChanged finds a match.
    match_mark_->LoadSkinPng("\\DownPic\\SamePwd.png");
    match_mark_->SetAccessibleKey("InputPwd.Same");
    match_mark_->setFocusPolicy(Qt::NoFocus);
    match_mark_->setAttribute(Qt::WA_TransparentForMouseEvents);
    match_mark_->hide();
    ok_button_->setDefault(true);

    auto* grid = new QGridLayout;
    grid->addWidget(new_label_, 0, 0);
    grid->addWidget(new_edit_, 0, 1);
    grid->addWidget(again_label_, 1, 0);
    grid->addWidget(again_edit_, 1, 1);
    grid->addWidget(match_mark_, 1, 2);
    // A hidden widget takes no room in a layout, so the column keeps 24 pixels free for the mark
    // to appear in.
    grid->setColumnMinimumWidth(2, 24);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_button_);
    buttons->addWidget(cancel_button_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // Each connection passes its own edit, so the length warning concerns the entry just changed,
    // while the match test reads both.
    connect(new_edit_, &QLineEdit::textChanged, this, [this] { OnEditChanged(new_edit_); });
    connect(again_edit_, &QLineEdit::textChanged, this, [this] { OnEditChanged(again_edit_); });
    connect(ok_button_, &QPushButton::clicked, this, &CModifyPwdDlg::accept);
    connect(cancel_button_, &QPushButton::clicked, this, &CModifyPwdDlg::reject);
}

void CModifyPwdDlg::OnEditChanged(controls::CBitCEdit* changed) {
    // Two equal entries of 15 characters show the mark, 16 show neither mark nor warning, and 17
    // bring the warning.
    if (changed->text().size() > kDevicePasswordMarkLimit) ShowInfoNotice("SetDevInfo.TiShi", this);
    const QString first = new_edit_->text();
    const QString second = again_edit_->text();
    match_mark_->setVisible(!first.isEmpty() && first == second &&
                            first.size() < kDevicePasswordMarkLimit);
}

// Overrides the dialog's accept, so closing with OK passes these checks first. An early return
// leaves the dialog open.
void CModifyPwdDlg::accept() {
    new_password_ = new_edit_->text();
    password_again_ = again_edit_->text();
    if (new_password_.isEmpty()) {
        ShowInfoNotice("InputPwd.NotNull", this);
        return;
    }
    if (new_password_ != password_again_) {
        ShowInfoNotice("MODIFYPWD.TiShi", this);
        // The copies are emptied with the edits, so a later cancel leaves no rejected password in
        // the accessors. Clearing the edits also fires textChanged, and OnEditChanged then keeps
        // the mark hidden.
        new_password_.clear();
        password_again_.clear();
        new_edit_->clear();
        again_edit_->clear();
        new_edit_->setFocus();
        return;
    }
    QDialog::accept();
}

}  // namespace corvane::shell
