// CVToolTipWnd: the tool bar's tooltip, a bordered pop-up in the system's
// tooltip colour that never takes the focus.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

namespace veltro::toolbar {

// The tooltip's font: the application's face (its host's one look) at
// this size.
inline constexpr int kTooltipFontPoints = 9;
// The tip sits this far below the cursor.
inline constexpr int kTooltipCursorGap = 20;

class CVToolTipWnd : public QWidget {
    Q_OBJECT
public:
    explicit CVToolTipWnd(QWidget* parent = nullptr);

    // Shows `text` at the cursor's x and 20 pixels below it, moved left or
    // up to stay on the screen.
    void ShowTip(const QString& text, QPoint cursor_global);
    const QString& Text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QFont font_;
};

}  // namespace veltro::toolbar
