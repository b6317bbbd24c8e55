// The shell's small windows: the first-login hint, the About box and the
// blank panel the settings page lays over part of itself.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace corvane::controls {
class PngButton;
}

namespace corvane::shell {

// The hint a cloud account without devices sees: a picture that explains
// how to add one, OK (opens the settings page on its device tab) and cancel.
// A modeless window that closes and deletes itself.
class CFirstLoginDialog : public QDialog {
    Q_OBJECT
public:
    // `main_window` receives the message that opens the settings page.
    explicit CFirstLoginDialog(QWidget* main_window);

    // The picture's name for a [Lan] type ("\MSDHtml\NullTiShi.bmp" for 0,
    // "\MSDHtml\EnNullTiShi.bmp" for 1, none for other values).
    static QString HintPictureFor(int lan_type);
    bool HasPicture() const { return !picture_.isNull(); }
    controls::PngButton* OkButton() const { return ok_button_; }
    controls::PngButton* CancelButton() const { return cancel_button_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnOk();

    QPointer<QWidget> main_window_;
    QImage picture_;
    controls::PngButton* ok_button_;
    controls::PngButton* cancel_button_;
    QLabel* hint_label_;
};

// The About box: the program's icon, name and version, its year and OK.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

// "About Corvane" in the chosen language, without the menu entry's mnemonic
// and dots: the About box's title and the name of what opens it.
QString AboutTitle();

// The program's picture, for every window's icon.
QIcon ProgramIcon();

// A blank child panel; it draws nothing of its own.
class CNoOpenDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kPanelSize{767, 509};
    explicit CNoOpenDlg(QWidget* parent = nullptr);
};

}  // namespace corvane::shell
