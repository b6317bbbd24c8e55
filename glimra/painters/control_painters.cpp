/*
 * Draws spin boxes, combo boxes, progress bars, sliders and line edits from skin pictures, while
 * the groove, handle and arrow rectangles come from a Qt style. Spin and combo boxes keep hover
 * and press state in their event filters, which let the events through, and their paint methods
 * turn it into picture indexes; the other controls read their state from the widget or the style
 * option when painting. The combo box also gives its list a delegate and the line edit changes the
 * widget's palette, both of which detach undoes.
 */
#include "glimra/painters/control_painters.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QSlider>
#include <QStyleOption>

#include "glimra/painters/paint_helpers.h"
#include "glimra/painters/skin_style.h"
#include "glimra/skin_element.h"

namespace glimra {
namespace {

QRgb key_of(const SkinElement& e) {
    return rgb_from_colorref(e.tail().keyColor);
}

void nine_grid(QPainter& p, const SkinElement& e, const SkinBitmap& b, QRect r) {
    if (b.supplied()) DrawNineGrid(p, b, r, key_of(e), e.tail().cornerSize);
}

// Margins of a bar's picture: the end size `ends` along the bar, the corner
// size across it.
Margins along(bool vertical, int ends, int corner) {
    return vertical ? Margins{corner, ends, corner, ends} : Margins{ends, corner, ends, corner};
}

// Uses byte(0) as the margin at both ends of the bar and the corner size as the margin across it.
// The axes swap for a vertical bar: ends of 6 and a corner of 2 give margins {2, 6, 2, 6}. A
// picture that isn't supplied draws nothing.
void nine_grid_along(QPainter& p, const SkinElement& e, const SkinBitmap& b, QRect r,
                     bool vertical) {
    if (b.supplied())
        DrawNineGridMargins(p, b, r, key_of(e),
                            along(vertical, e.byte(0), corner_bits(e.tail().cornerSize)));
}

// The order of the tests is the priority: disabled, pressed, hot, then focused. A focused widget
// under the pointer therefore shows picture 1, not 3.
int widget_state(const QWidget* w, bool pressed, bool hot) {
    if (!w->isEnabled()) return 4;
    if (pressed) return 2;
    if (hot) return 1;
    if (w->hasFocus()) return 3;
    return 0;
}

}  // namespace

// Returns 1 for the first half, 2 for the second and 0 for a point outside or in the two-pixel
// band at the middle. A column from 0 to 20 has mid 10: 0 to 8 give 1, 9 and 10 give 0, 11 to 19
// give 2.
int spin_half_at(QRect column, bool horizontal, QPoint p) {
    const int start = horizontal ? column.left() : column.top();
    const int end = horizontal ? column.left() + column.width() : column.top() + column.height();
    const int mid = start + (end - start) / 2;
    const int v = horizontal ? p.x() : p.y();
    const int across = horizontal ? p.y() : p.x();
    const int across_start = horizontal ? column.top() : column.left();
    const int across_end = across_start + (horizontal ? column.height() : column.width());
    if (across < across_start || across >= across_end) return 0;
    if (v >= start && v < mid - 1) return 1;
    if (v >= mid + 1 && v < end) return 2;
    return 0;
}

// Leaves the middle line out of both halves: a 20-pixel column gives 0 to 9 for half 1 and 11 to
// 19 for half 2, so the second is a pixel shorter.
QRect spin_half_rect(QRect column, bool horizontal, int half) {
    const int start = horizontal ? column.left() : column.top();
    const int end = horizontal ? column.left() + column.width() : column.top() + column.height();
    const int mid = start + (end - start) / 2;
    const int from = half == 1 ? start : mid + 1;
    const int to = half == 1 ? mid : end;
    return horizontal ? QRect(from, column.top(), to - from, column.height())
                      : QRect(column.left(), from, column.width(), to - from);
}

// The frame takes 2 pixels beyond its items. Five 20-pixel items in a 202-pixel frame need 102;
// twelve need 240 for the items alone and keep 202. The result never exceeds dropped_height. The
// product is 64-bit, so a long list can't overflow int.
int drop_frame_height(int item_count, int item_height, int dropped_height) {
    const int64_t items = int64_t{item_count} * item_height;
    if (items < dropped_height - 2) return static_cast<int>(items + 2);
    return dropped_height;
}

// Joins the up and down buttons into one column, which the painter halves itself, so that
// hit-testing and drawing share the same middle. Without a spin box the rectangle is empty, and
// spin_half_at then gives 0 for any point.
QRect SpinPainter::column() const {
    auto* spin = qobject_cast<QAbstractSpinBox*>(widget());
    if (spin == nullptr) return QRect();
    QStyleOptionSpinBox option;
    option.initFrom(spin);
    option.subControls = QStyle::SC_All;
    option.buttonSymbols = spin->buttonSymbols();
    option.frame = spin->hasFrame();
    QStyle* base = spin->style();
    return base->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, spin)
        .united(base->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, spin));
}

// state_ is 0 for none, 1 and 2 for the upper half hot and pressed, 3 and 4 for the lower half. A
// move keeps the pressed value while the pointer stays in the pressed half, but crossing into the
// other half makes that one hot. A point in neither half leaves the state as it is; leaving the
// widget or losing the focus clears it.
bool SpinPainter::eventFilter(QObject* watched, QEvent* event) {
    if (watched != widget()) return false;
    const int before = state_;
    auto half_at = [this](QPointF p) { return spin_half_at(column(), false, p.toPoint()); };
    switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::HoverMove: {
            const QPointF p = event->type() == QEvent::HoverMove
                                  ? static_cast<QHoverEvent*>(event)->position()
                                  : static_cast<QMouseEvent*>(event)->position();
            const int half = half_at(p);
            if (half == 1 && state_ != 2)
                state_ = 1;
            else if (half == 2 && state_ != 4)
                state_ = 3;
            break;
        }
        case QEvent::MouseButtonPress: {
            const int half = half_at(static_cast<QMouseEvent*>(event)->position());
            if (half != 0) state_ = half == 1 ? 2 : 4;
            break;
        }
        case QEvent::MouseButtonRelease: {
            const int half = half_at(static_cast<QMouseEvent*>(event)->position());
            if (half != 0) state_ = half == 1 ? 1 : 3;
            break;
        }
        case QEvent::Leave:
        case QEvent::HoverLeave:
        case QEvent::FocusOut:
            state_ = 0;
            break;
        default:
            break;
    }
    if (state_ != before) widget()->update();
    return false;
}

bool SpinPainter::paintComplex(QStyle::ComplexControl control, const QStyleOptionComplex* option,
                               QPainter* painter) {
    if (control != QStyle::CC_SpinBox || widget() == nullptr) return false;
    const SkinElement* e = element();
    if (e == nullptr) return false;
    // The edit part and frame as the widget's style draws them, the arrows
    // from the skin.
    QStyleOptionComplex rest = *option;
    rest.subControls &= ~(QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown);
    QStyle* base = skin_base_style();
    base->drawComplexControl(control, &rest, painter, widget());
    const QRect col = column();
    int first = 0, second = 0;
    // Focus outranks the pointer: while the widget has it, both halves show picture 3 and the
    // hover and press state isn't seen.
    if (!widget()->isEnabled()) {
        first = second = 4;
    } else if (widget()->hasFocus()) {
        first = second = 3;
    } else {
        first = state_ == 1 ? 1 : (state_ == 2 ? 2 : 0);
        second = state_ == 3 ? 1 : (state_ == 4 ? 2 : 0);
    }
    for (int half = 1; half <= 2; ++half) {
        const SkinBitmap& b = e->group(half == 1 ? 0 : 1, half == 1 ? first : second);
        if (!b.supplied()) continue;
        const QRect r = spin_half_rect(col, false, half);
        const int c = e->tail().cornerSize;
        DrawFrameGrid(*painter, b, r, key_of(*e), c);
        // The pixel just inside the picture's corner gives the interior's colour; the clamp keeps
        // the read inside a picture smaller than the corner size.
        const QRgb inner = b.image().pixel(std::min(c, b.width() - 1), std::min(c, b.height() - 1));
        painter->fillRect(r.adjusted(c - 1, c - 1, -(c - 1), -(c - 1)), QColor(inner));
        // Copies the picture's middle unscaled onto the centre of the half, so the arrow isn't
        // stretched. A 17x12 picture in a 16x9 half gives w = 12 and h = 5, taken from (2, 3) of
        // the picture. A half too small for that gets only the frame and fill.
        const int w = std::min(b.width(), r.width()) - 4, h = std::min(b.height(), r.height()) - 4;
        if (w > 0 && h > 0)
            DrawBitmapPart(*painter, b,
                           QPoint(r.left() + (r.width() - w) / 2, r.top() + (r.height() - h) / 2),
                           QSize(w, h), QPoint((b.width() - w) / 2, (b.height() - h) / 2));
    }
    return true;
}

void ComboItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const SkinElement* e = owner_->element();
    if (e == nullptr || combo_ == nullptr)
        return QStyledItemDelegate::paint(painter, option, index);
    const QRect rc = option.rect;
    const int h = rc.height();
    const QRgb key = key_of(*e);
    const int corner = e->tail().cornerSize;
    const bool selected = option.state & QStyle::State_Selected;
    const bool focused = combo_->hasFocus() || combo_->view()->hasFocus();
    painter->save();
    if (!selected) {
        painter->fillRect(rc, QColor(rgb_from_colorref(e->tail().backColor)));
    } else {
        // The picture and its fallback colour are numbered differently: focused uses picture 1 or
        // value 0, unfocused uses picture 2 or value 1.
        const SkinBitmap& picture = e->single(focused ? 1 : 2);
        if (picture.supplied())
            DrawNineGrid(*painter, picture, rc, key, corner);
        else
            painter->fillRect(
                rc, QColor(rgb_from_colorref(static_cast<uint32_t>(e->value(focused ? 0 : 1)))));
    }
    int left = rc.left() + kComboTextLeft;
    // The icon is a square inset 5 pixels, and the text then starts one item height from the left:
    // a 24-pixel item has a 14-pixel icon at x = 5 and text from x = 24. Narrow items, or a skin
    // without the picture, keep the plain text offset.
    if (rc.width() >= kComboIconMinItemWidth && e->single(3).supplied()) {
        DrawNineGrid(*painter, e->single(3), QRect(rc.left() + 5, rc.top() + 5, h - 10, h - 10),
                     key, corner);
        left = rc.left() + h;
    }
    painter->setPen(
        QColor(rgb_from_colorref(selected ? e->tail().selectedTextColor : e->tail().textColor)));
    painter->setFont(option.font);
    painter->drawText(QRect(left, rc.top(), rc.right() + 1 - left, h),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

// The width stays Qt's; the height is byte(0), with 0 meaning the default.
// ComboPainter::eventFilter sizes the popup by the same rule, and the two must change together or
// the list's frame no longer fits its items.
QSize ComboItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (const SkinElement* e = owner_->element())
        size.setHeight(e->byte(0) != 0 ? e->byte(0) : kDefaultComboItemHeight);
    return size;
}

void ComboPainter::attach() {
    SkinPainter::attach();
    if (auto* combo = qobject_cast<QComboBox*>(widget())) {
        popup_ = combo->view()->window();
        if (popup_ != nullptr && popup_ != widget()->window()) popup_->installEventFilter(this);
        // The combo keeps its own delegate (it does not delete a replaced
        // one); it comes back on detach.
        own_delegate_ = combo->itemDelegate();
        delegate_ = std::make_unique<ComboItemDelegate>(combo, this);
        combo->setItemDelegate(delegate_.get());
    }
}

// Gives the saved delegate back only while the combo box still has the painter's one, so a
// delegate set by other code in the meantime stays.
void ComboPainter::detach() {
    if (popup_ != nullptr) popup_->removeEventFilter(this);
    if (auto* combo = qobject_cast<QComboBox*>(widget());
        combo != nullptr && delegate_ != nullptr && combo->itemDelegate() == delegate_.get()) {
        if (own_delegate_ != nullptr) combo->setItemDelegate(own_delegate_);
    }
    SkinPainter::detach();
}

bool ComboPainter::eventFilter(QObject* watched, QEvent* event) {
    auto* combo = qobject_cast<QComboBox*>(widget());
    if (combo == nullptr) return false;
    if (watched == popup_ && event->type() == QEvent::Show) {
        // The list's frame fits its items when they are fewer than it holds.
        const SkinElement* e = element();
        const int item = e != nullptr && e->byte(0) != 0 ? e->byte(0) : kDefaultComboItemHeight;
        const int height = drop_frame_height(combo->count(), item, popup_->height());
        if (height != popup_->height()) popup_->resize(popup_->width(), height);
        return false;
    }
    if (watched != widget()) return false;
    switch (event->type()) {
        case QEvent::Enter:
            hot_ = true;
            break;
        case QEvent::Leave:
            hot_ = false;
            break;
        case QEvent::MouseButtonPress:
            pressed_ = true;
            break;
        case QEvent::MouseButtonRelease:
            pressed_ = false;
            break;
        default:
            // Returning here keeps unrelated events from requesting a repaint; with paint events
            // among them, update() would go on without end.
            return false;
    }
    widget()->update();
    return false;
}

bool ComboPainter::paintComplex(QStyle::ComplexControl control, const QStyleOptionComplex* option,
                                QPainter* painter) {
    if (control != QStyle::CC_ComboBox || widget() == nullptr) return false;
    const SkinElement* e = element();
    if (e == nullptr) return false;
    const QRect r = option->rect;
    nine_grid(*painter, *e, e->single(0), r);
    QStyle* base = skin_base_style();
    const QRect arrow =
        base->subControlRect(QStyle::CC_ComboBox, option, QStyle::SC_ComboBoxArrow, widget());
    const SkinBitmap& a = e->group(0, widget_state(widget(), pressed_, hot_));
    if (a.supplied()) {
        // A value of 1 keeps the picture at its own size, centred on a backColor fill; any other
        // value fits the whole picture to the arrow area less one pixel on each side.
        if (e->byte(1) == 1) {
            painter->fillRect(arrow, QColor(rgb_from_colorref(e->tail().backColor)));
            DrawBitmapPart(*painter, a,
                           QPoint(arrow.left() + (arrow.width() - a.width()) / 2,
                                  arrow.top() + (arrow.height() - a.height()) / 2),
                           a.image().size(), QPoint(0, 0));
        } else {
            draw_pieces(
                *painter, a.image(),
                {Piece{arrow.adjusted(1, 1, -1, -1), QRect(QPoint(0, 0), a.image().size())}});
        }
    }
    return true;
}

bool ProgressPainter::paintControl(QStyle::ControlElement element, const QStyleOption* option,
                                   QPainter* painter) {
    auto* bar = qobject_cast<QProgressBar*>(widget());
    if (element != QStyle::CE_ProgressBar || bar == nullptr) return false;
    const SkinElement* e = this->element();
    if (e == nullptr) return false;
    const bool vertical = bar->orientation() == Qt::Vertical;
    const QRect r = option->rect;
    const int state = bar->isEnabled() ? 0 : 4;
    nine_grid_along(*painter, *e, e->group(vertical ? 1 : 0, state), r, vertical);
    // 64-bit, since maximum minus minimum can exceed int. An empty range, as in Qt's busy bar with
    // both limits 0, gives no fill and no percentage.
    const int64_t span = int64_t{bar->maximum()} - bar->minimum();
    const int64_t done = span <= 0 ? 0 : int64_t{bar->value()} - bar->minimum();
    const int64_t extent = vertical ? r.height() : r.width();
    // Multiplying first keeps the fraction: 200 pixels at 20 of 50 give 200 * 20 / 50 = 80. The
    // clamp covers a value below the minimum, which QProgressBar has after reset().
    const int filled =
        span <= 0 ? 0 : static_cast<int>(std::clamp<int64_t>(extent * done / span, 0, extent));
    // A vertical bar fills from the bottom, as the user reads it.
    const QRect fill = vertical ? QRect(r.left(), r.bottom() + 1 - filled, r.width(), filled)
                                : QRect(r.left(), r.top(), filled, r.height());
    const SkinBitmap& b = e->group(vertical ? 3 : 2, state);
    // A filled part shorter than its two ends is not drawn: its ends would overlap.
    if (filled > 0 && filled >= 2 * e->byte(0) && b.supplied()) {
        if (e->byte(2) != 0)
            DrawTiledBitmap(*painter, b, fill, key_of(*e), vertical);
        else
            nine_grid_along(*painter, *e, b, fill, vertical);
    }
    if (e->byte(1) != 0 && span > 0) {
        painter->save();
        painter->setPen(QColor(rgb_from_colorref(e->tail().textColor)));
        painter->drawText(r, Qt::AlignCenter, QString::number(done * 100 / span) + "%");
        painter->restore();
    }
    return true;
}

bool SliderPainter::paintComplex(QStyle::ComplexControl control, const QStyleOptionComplex* option,
                                 QPainter* painter) {
    auto* slider = qobject_cast<QSlider*>(widget());
    if (control != QStyle::CC_Slider || slider == nullptr) return false;
    const SkinElement* e = element();
    if (e == nullptr) return false;
    const bool vertical = slider->orientation() == Qt::Vertical;
    QStyle* base = skin_base_style();
    const QRect groove =
        base->subControlRect(QStyle::CC_Slider, option, QStyle::SC_SliderGroove, widget());
    const QRect handle =
        base->subControlRect(QStyle::CC_Slider, option, QStyle::SC_SliderHandle, widget());
    // Hover comes from the sub-control marked active in the style option, so no event filter is
    // needed for it. The groove ignores hover, press and focus and shows just the normal or
    // disabled picture.
    const int state = widget_state(widget(), slider->isSliderDown(),
                                   option->activeSubControls & QStyle::SC_SliderHandle);
    nine_grid_along(*painter, *e, e->group(vertical ? 1 : 0, slider->isEnabled() ? 0 : 4), groove,
                    vertical);
    nine_grid(*painter, *e, e->group(vertical ? 3 : 2, state), handle);
    return true;
}

// Saves the widget's palette before changing it, along with WA_SetPalette, which tells whether
// that palette was set on the widget or inherited. The disabled group gets only a new background;
// its text colour stays.
void EditPainter::attach() {
    SkinPainter::attach();
    QWidget* w = widget();
    const SkinElement* e = element();
    if (w == nullptr || e == nullptr) return;
    own_palette_set_ = w->testAttribute(Qt::WA_SetPalette);
    own_palette_ = w->palette();
    QPalette p = w->palette();
    const QColor text(rgb_from_colorref(e->tail().textColor));
    const QColor back(rgb_from_colorref(e->tail().backColor));
    const QColor disabled(rgb_from_colorref(e->tail().disabledColor));
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Text, text);
        p.setColor(g, QPalette::Base, back);
    }
    p.setColor(QPalette::Disabled, QPalette::Base, disabled);
    w->setPalette(p);
}

// Putting the saved palette back on a widget that had none of its own would freeze the inherited
// colours. Such a widget gets a default palette and loses the attribute, so it follows its parent
// and the application again.
void EditPainter::detach() {
    if (QWidget* w = widget()) {
        w->setPalette(own_palette_set_ ? own_palette_ : QPalette());
        if (!own_palette_set_) w->setAttribute(Qt::WA_SetPalette, false);
    }
    SkinPainter::detach();
}

// The panel request paints background and border, the frame requests only the border. The
// background comes first: its picture fills the area inside the corner margin, and the border goes
// around it. When disabled, a flat disabledColor takes the picture's place.
bool EditPainter::paintPrimitive(QStyle::PrimitiveElement element, const QStyleOption* option,
                                 QPainter* painter) {
    if (widget() == nullptr) return false;
    const bool panel = element == QStyle::PE_PanelLineEdit;
    const bool frame = element == QStyle::PE_Frame || element == QStyle::PE_FrameLineEdit;
    if (!panel && !frame) return false;
    const SkinElement* e = this->element();
    if (e == nullptr) return false;
    const QRect r = option->rect;
    const int c = e->tail().cornerSize;
    if (panel) {
        const SkinBitmap& back = e->single(0);
        if (!widget()->isEnabled())
            painter->fillRect(r, QColor(rgb_from_colorref(e->tail().disabledColor)));
        else if (back.supplied())
            StretchBitmapCentre(*painter, back, r.adjusted(c, c, -c, -c), c);
        else
            painter->fillRect(r, QColor(rgb_from_colorref(e->tail().backColor)));
    }
    const int state = !widget()->isEnabled() ? 4 : (widget()->hasFocus() ? 3 : 0);
    const SkinBitmap& border = e->group(0, state);
    if (border.supplied()) DrawFrameGrid(*painter, border, r, key_of(*e), c);
    return true;
}

}  // namespace glimra
