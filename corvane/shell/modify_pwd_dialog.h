// The entry of a new device password, typed twice. A mark shows when both
// entries are the same, not empty and shorter than 16 characters; an entry
// longer than 16 characters brings a warning at each change (the text is not
// cut). OK with an empty entry or two different entries keeps the dialog
// open (the second case empties both edits); otherwise the dialog ends with
// OK and `NewPassword` holds the password.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace corvane::controls {
class CBitCEdit;
class PngButton;
}  // namespace corvane::controls

namespace corvane::shell {

// Entries of this many characters or more get no match mark; longer ones a
// warning.
inline constexpr int kDevicePasswordMarkLimit = 16;

class CModifyPwdDlg : public QDialog {
    Q_OBJECT
public:
    explicit CModifyPwdDlg(QWidget* parent = nullptr);

    QString NewPassword() const { return new_password_; }
    QString PasswordAgain() const { return password_again_; }

    controls::CBitCEdit* NewEdit() const { return new_edit_; }
    controls::CBitCEdit* AgainEdit() const { return again_edit_; }
    controls::PngButton* MatchMark() const { return match_mark_; }
    QPushButton* OkButton() const { return ok_button_; }
    QPushButton* CancelButton() const { return cancel_button_; }

public slots:
    void accept() override;

private:
    void OnEditChanged(controls::CBitCEdit* changed);

    QString new_password_;
    QString password_again_;
    QLabel* new_label_;
    QLabel* again_label_;
    controls::CBitCEdit* new_edit_;
    controls::CBitCEdit* again_edit_;
    controls::PngButton* match_mark_;
    QPushButton* ok_button_;
    QPushButton* cancel_button_;
};

}  // namespace corvane::shell
