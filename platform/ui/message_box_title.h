// The title row a message box draws itself. Window managers give a dialog's
// frame buttons a message box has no use for (openbox keeps minimise on
// every dialog whatever the window asks, and draws maximise on one of a
// fixed size), so a box has no frame of theirs: this row stands in for it,
// with the box's title, a close button that closes the box as the window
// manager's would, and a drag on it that moves the box.
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

class QAbstractButton;

namespace platform::ui {

class BoxTitleRow final : public QWidget {
public:
    // A row of `box` (the window it moves and closes); `close_word` names
    // the close button for a screen reader and its tooltip.
    BoxTitleRow(QWidget* box, const QString& close_word);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QFont TitleFont() const;

    QAbstractButton* close_ = nullptr;
    // Where the pointer was last, while the row moves the box itself (when
    // the window manager cannot).
    QPoint pointer_;
    bool dragging_ = false;
};

}  // namespace platform::ui
