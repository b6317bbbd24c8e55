#include "platform/ui/message_box_title.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace platform::ui {
namespace {

// The row's room around its title, and the close button's width.
constexpr int kTitlePadding = 8;
constexpr int kTitleSidePadding = 12;
constexpr int kCloseWidth = 34;
constexpr qreal kCrossHalf = 4.5;

// A flat × in the row's colours, a shade lighter under the pointer and
// darker while pressed. It never takes the keyboard: Escape closes the box,
// and Enter must press the box's default button, never this one.
class CloseButton final : public QAbstractButton {
public:
    CloseButton(const QString& word, QWidget* parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("boxCloseButton"));
        setFocusPolicy(Qt::NoFocus);
        setAccessibleName(word);
        setToolTip(word);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor band = palette().color(QPalette::Highlight);
        if (isDown())
            painter.fillRect(rect(), band.darker(130));
        else if (underMouse())
            painter.fillRect(rect(), band.lighter(118));
        QPen pen(palette().color(QPalette::HighlightedText), 1.6);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const QPointF centre = QRectF(rect()).center();
        const QPointF a(kCrossHalf, kCrossHalf);
        const QPointF b(kCrossHalf, -kCrossHalf);
        painter.drawLine(centre - a, centre + a);
        painter.drawLine(centre - b, centre + b);
    }
};

}  // namespace

BoxTitleRow::BoxTitleRow(QWidget* box, const QString& close_word) : QWidget(box) {
    setObjectName(QStringLiteral("boxTitleRow"));
    close_ = new CloseButton(close_word, this);
    // As the window manager's close: the box answers as it does when closed
    // (its Cancel or No, else its one button).
    connect(close_, &QAbstractButton::clicked, box, &QWidget::close);
}

QFont BoxTitleRow::TitleFont() const {
    QFont bold = font();
    bold.setBold(true);
    return bold;
}

QSize BoxTitleRow::sizeHint() const {
    const QFontMetrics metrics(TitleFont());
    // The title centred, clear of the close button on both sides.
    const int width = metrics.horizontalAdvance(window()->windowTitle()) + 2 * kCloseWidth +
                      2 * kTitleSidePadding;
    return {width, metrics.height() + 2 * kTitlePadding};
}

QSize BoxTitleRow::minimumSizeHint() const {
    return sizeHint();
}

void BoxTitleRow::resizeEvent(QResizeEvent*) {
    close_->setGeometry(width() - kCloseWidth, 0, kCloseWidth, height());
}

void BoxTitleRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Highlight));
    painter.setPen(palette().color(QPalette::HighlightedText));
    painter.setFont(TitleFont());
    const QRect room = rect().adjusted(kCloseWidth, 0, -kCloseWidth, 0);
    painter.drawText(room, Qt::AlignCenter | Qt::TextSingleLine,
                     QFontMetrics(TitleFont())
                         .elidedText(window()->windowTitle(), Qt::ElideRight, room.width()));
}

void BoxTitleRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // The window manager moves the box as it moves a framed window; where
    // it cannot, the row follows the pointer itself.
    if (QWindow* handle = window()->windowHandle(); handle && handle->startSystemMove()) return;
    pointer_ = event->globalPosition().toPoint();
    dragging_ = true;
}

void BoxTitleRow::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return QWidget::mouseMoveEvent(event);
    const QPoint pointer = event->globalPosition().toPoint();
    window()->move(window()->pos() + pointer - pointer_);
    pointer_ = pointer;
}

void BoxTitleRow::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

}  // namespace platform::ui
