// A text link of the login dialog (register, forgot password): drawn in the
// link colour, in the hover colour under the pointer, and a click (or Space)
// reports itself. A screen reader sees a link named by its text, with a
// press action that follows it.
#pragma once

#include <QWidget>

namespace corvane::shell {

class LinkLabel final : public QWidget {
    Q_OBJECT
public:
    LinkLabel(const QString& text, QWidget* parent);
    bool hovered() const { return hovered_; }
    // What a click does (the accessibility press action calls it).
    void Follow();
    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString text_;
    bool hovered_ = false;
};

}  // namespace corvane::shell
