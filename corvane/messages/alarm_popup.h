// A small notification window for alarm messages: five lines of text over
// its picture, placed in the bottom right corner of the work area and slid
// in from below, dragged by its top strip, closed by its own button.
//
// Nothing in the client raises one yet; the five alarm texts it shows are
// program-wide and nothing writes them.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QVariantAnimation>
#include <array>

class QLabel;
class QPlainTextEdit;

namespace corvane::controls {
class PngButton;
}

namespace corvane::messages {

inline constexpr int kAlarmTextCount = 5;
extern std::array<QString, kAlarmTextCount> g_alarmTexts;

class AlarmPopup : public QDialog {
    Q_OBJECT
public:
    // The window's size: its picture's.
    static constexpr int kWidth = 280;
    static constexpr int kHeight = 146;
    // How far inside the work area's bottom right corner it sits.
    static constexpr int kRightInset = 3;
    static constexpr int kBottomInset = 2;
    // The strip it is dragged by: 1 to 260 px right of and 1 to 30 px below
    // its top left corner.
    static constexpr QRect kDragStrip{1, 1, 260, 30};
    static constexpr int kSlideMs = 120;

    // Copies the alarm texts and places the window; Show() slides it in.
    explicit AlarmPopup(QWidget* parent = nullptr);

    void Show();
    // The place it takes in `work_area`.
    static QRect PlaceIn(const QRect& work_area);
    bool sliding() const { return slide_.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage picture_;
    std::array<QString, kAlarmTextCount> texts_;
    controls::PngButton* close_ = nullptr;
    QVariantAnimation slide_;
    bool dragging_ = false;
    QPoint drag_offset_;
};

}  // namespace corvane::messages
