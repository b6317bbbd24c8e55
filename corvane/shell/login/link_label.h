// A text link of the login dialog (register, forgot password): drawn in the
// link colour, in the hover colour under the pointer, and a click reports
// itself. Its text is its accessible name.
#pragma once

#include <QColor>
#include <QWidget>

namespace corvane::shell {

inline constexpr QColor kLinkColor{66, 118, 215};
inline constexpr QColor kLinkHoverColor{0, 0, 255};

class LinkLabel final : public QWidget {
    Q_OBJECT
public:
    LinkLabel(const QString& text, QWidget* parent);
    bool hovered() const { return hovered_; }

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
