/*
 * Replaces the stock look of a combo box: paintEvent draws the closed box and ItemDelegate draws
 * the rows of the list. The mouse and focus handlers pass through SetState, whose value picks the
 * frame colour and the arrow picture. showPopup fixes the list's width before the base class opens
 * it.
 */
#include "corvane/controls/bit_combo_box.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "corvane/controls/skin_image.h"

namespace corvane::controls {
namespace {

constexpr int kArrowRightOffset = 23;
constexpr int kArrowTop = 2;
constexpr int kItemTextLeft = 2;

class ItemDelegate final : public QStyledItemDelegate {
public:
    explicit ItemDelegate(QObject* parent)
        : QStyledItemDelegate(parent), selection_(LoadProgramBitmap(kComboSelectionBitmapId)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect item = option.rect;
        if (option.state & QStyle::State_Selected) {
            // The picture is stretched over the row, inset by one pixel; if it failed to load, the
            // palette's highlight colour stands in.
            if (!selection_.isNull())
                painter->drawImage(item.adjusted(1, 1, -1, -1), selection_);
            else
                painter->fillRect(item.adjusted(1, 1, -1, -1), option.palette.highlight());
        } else {
            painter->fillRect(item, option.palette.base());
        }
        painter->setPen(option.palette.color(QPalette::Text));
        painter->setFont(option.font);
        painter->drawText(item.adjusted(kItemTextLeft, 0, 0, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
    }

private:
    QImage selection_;
};

}  // namespace

CBitComboBox::CBitComboBox(QWidget* parent)
    : QComboBox(parent), arrow_(LoadProgramBitmap(kComboArrowBitmapId)) {
    setEditable(false);
    setInsertPolicy(QComboBox::NoInsert);
    setAttribute(Qt::WA_Hover);
    setItemDelegate(new ItemDelegate(this));
    view()->setStyleSheet(QStringLiteral("QAbstractItemView { border: 1px solid %1; }")
                              .arg(palette().color(QPalette::Highlight).name()));
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) update();
    });
}

// Adds to the longest text one average character of slack, both frame edges and the scroll bar's
// width, whether or not the bar will be shown. An empty list still gets these extras.
int CBitComboBox::WidestItemWidth() const {
    const QFontMetrics metrics(view()->font());
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    const int edges = 2 * view()->frameWidth();
    return widest + metrics.averageCharWidth() + edges +
           view()->verticalScrollBar()->sizeHint().width();
}

void CBitComboBox::showPopup() {
    // The previous width takes part in the maximum, so the list can grow but not shrink: after
    // opening at 180, a box 120 wide whose items now need 150 opens at 180 again.
    drop_width_ = std::max({drop_width_, width(), WidestItemWidth()});
    view()->setMinimumWidth(drop_width_);
    QComboBox::showPopup();
}

void CBitComboBox::SetState(int state) {
    // Skips the repaint when nothing changes.
    if (state_ == state) return;
    state_ = state;
    update();
}

void CBitComboBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect box = rect();
    painter.fillRect(box, palette().base());
    painter.setPen(palette().color(state_ == kHovered ? QPalette::Highlight : QPalette::Mid));
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    if (!arrow_.isNull()) {
        // The frames lie side by side, in the order of State. A picture 60 wide has frames of 20,
        // and kPressed (2) copies from x 40.
        const int frame_width = arrow_.width() / kComboArrowFrames;
        painter.drawImage(QPoint(box.right() + 1 - kArrowRightOffset, box.top() + kArrowTop),
                          arrow_, QRect(state_ * frame_width, 0, frame_width, arrow_.height()));
    }
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    // The text area stops where the arrow starts: in a box 100 wide, both meet at x 77.
    painter.drawText(box.adjusted(2, 0, -kArrowRightOffset, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QStringLiteral(" ") + currentText());
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.drawRect(box.adjusted(2, 2, -kArrowRightOffset - 1, -3));
    }
}

void CBitComboBox::enterEvent(QEnterEvent* event) {
    SetState(kHovered);
    QComboBox::enterEvent(event);
}

void CBitComboBox::leaveEvent(QEvent* event) {
    SetState(kNormal);
    QComboBox::leaveEvent(event);
}

void CBitComboBox::mousePressEvent(QMouseEvent* event) {
    SetState(kPressed);
    // update() merely queues a paint, so the pressed arrow is drawn at once, before the base class
    // opens the list.
    repaint();
    QComboBox::mousePressEvent(event);
}

void CBitComboBox::mouseReleaseEvent(QMouseEvent* event) {
    SetState(kHovered);
    QComboBox::mouseReleaseEvent(event);
}

void CBitComboBox::focusOutEvent(QFocusEvent* event) {
    SetState(kNormal);
    QComboBox::focusOutEvent(event);
}

}  // namespace corvane::controls
