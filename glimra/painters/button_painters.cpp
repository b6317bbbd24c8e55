/*
 * Draws push buttons, check boxes, radio buttons and group boxes from skin pictures and colours,
 * and tracks the buttons' look from widget events. The shared event filter updates the button
 * state, requests a repaint when it changes and lets the event go on to the widget; the paint
 * methods later turn that state into a picture index. Check boxes and radio buttons also hook the
 * clicked signal, where they overrule the check state Qt has just set. The paint methods return
 * false, before drawing, for elements they don't handle.
 */
#include "glimra/painters/button_painters.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QRegion>
#include <QStyleOption>

#include "glimra/painters/paint_helpers.h"
#include "glimra/skin_element.h"
#include "glimra/skin_store.h"
#include "glimra/widget_class.h"

namespace glimra {
namespace {

constexpr int kGroupCaptionPadding = 4;
constexpr int kGroupTopWithoutText = 4;

QColor colour(uint32_t colorref) {
    return QColor(rgb_from_colorref(colorref));
}

QRgb key_of(const SkinElement& e) {
    return rgb_from_colorref(e.tail().keyColor);
}

}  // namespace

// Disabled outranks the tracked state, so a button disabled while pressed shows picture 4. The
// enum's own numbers are not the picture indexes: hot is 3 in the enum but 1 here.
int group_state_for(ButtonState state, bool enabled) {
    if (!enabled) return 4;
    switch (state) {
        case ButtonState::focused:
            return 3;
        case ButtonState::hot:
            return 1;
        case ButtonState::pressed:
            return 2;
        default:
            return 0;
    }
}

// A control lower than the mark shrinks it in proportion: height 10 with a 13x13 mark gives 10x10.
// Otherwise the mark keeps its size and is centred: height 20 gives y = (20 - 13) / 2 = 3. A mark
// without height gives an empty rectangle, which also avoids dividing by zero.
QRect check_box_rect(int height, QSize mark) {
    if (mark.height() <= 0) return QRect();
    if (height < mark.height()) return QRect(0, 0, height * mark.width() / mark.height(), height);
    return QRect(0, (height - mark.height()) / 2, mark.width(), mark.height());
}

// Returns indexes into radios, not ids. The range starts at the last group start before the
// clicked entry and ends at the first one after it. For ids 10 (start), 11, 12 (clicked), 20
// (start), 21 it is [10, 20), so the result is {0, 1}. Without any group start it is [0,
// kOpenGroupEnd).
std::vector<size_t> radio_group_to_uncheck(const std::vector<RadioEntry>& radios) {
    int32_t low = 0, high = kOpenGroupEnd;
    bool passed = false;
    for (const RadioEntry& r : radios) {
        if (r.is_clicked) {
            passed = true;
            // Skips the start test below, which would otherwise take a clicked group start as the
            // end of its own group.
            continue;
        }
        if (!r.group_start) continue;
        if (!passed) {
            low = r.id;
        } else {
            high = r.id;
            break;
        }
    }
    // The clicked button may itself start its group.
    for (const RadioEntry& r : radios)
        if (r.is_clicked && r.group_start) low = r.id;
    std::vector<size_t> out;
    for (size_t i = 0; i < radios.size(); ++i) {
        if (radios[i].id >= high) break;
        if (radios[i].id >= low && !radios[i].is_clicked) out.push_back(i);
    }
    return out;
}

QAbstractButton* ButtonPainterBase::button() const {
    return qobject_cast<QAbstractButton*>(widget());
}

int ButtonPainterBase::groupState() const {
    return group_state_for(state_, widget() != nullptr && widget()->isEnabled());
}

// Returns false on every path, so the widget still handles the event itself. The latest event
// decides: a left release sets focused even with the pointer still over the button, and losing the
// focus sets normal.
bool ButtonPainterBase::eventFilter(QObject* watched, QEvent* event) {
    if (watched != widget()) return false;
    const ButtonState before = state_;
    switch (event->type()) {
        case QEvent::Enter:
            state_ = ButtonState::hot;
            break;
        case QEvent::Leave:
            state_ = widget()->hasFocus() ? ButtonState::focused : ButtonState::normal;
            break;
        case QEvent::FocusIn:
            state_ = ButtonState::focused;
            break;
        case QEvent::FocusOut:
            state_ = ButtonState::normal;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                state_ = ButtonState::pressed;
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                state_ = ButtonState::focused;
            break;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)
                state_ = ButtonState::pressed;
            break;
        case QEvent::KeyRelease:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)
                state_ = ButtonState::focused;
            break;
        default:
            break;
    }
    if (state_ != before) widget()->update();
    return false;
}

bool PushButtonPainter::paintControl(QStyle::ControlElement element, const QStyleOption* option,
                                     QPainter* painter) {
    if (element != QStyle::CE_PushButton || widget() == nullptr) return false;
    const SkinElement* e = this->element();
    if (e == nullptr) return false;
    const QRect r = option->rect;
    const SkinBitmap& face = e->group(0, groupState());
    // A bordered button gets its face in two steps: the picture's interior fills the inner
    // rectangle, then the picture's edges are drawn with the clip set to the one-pixel ring around
    // it. An 80x24 button has a 78x22 interior. The clip keeps the frame drawing from touching
    // that interior.
    if (face.supplied() && widget()->property(kBorderedProperty).toBool()) {
        const QRect inner = r.adjusted(kButtonBorderWidth, kButtonBorderWidth, -kButtonBorderWidth,
                                       -kButtonBorderWidth);
        StretchBitmapCentre(*painter, face, inner, e->tail().cornerSize);
        painter->save();
        painter->setClipRegion(QRegion(r).subtracted(QRegion(inner)));
        DrawFrameGrid(*painter, face, r, key_of(*e), e->tail().cornerSize);
        painter->restore();
    } else if (face.supplied()) {
        DrawNineGrid(*painter, face, r, key_of(*e), e->tail().cornerSize);
    }
    const bool enabled = widget()->isEnabled();
    QColor text = colour(e->tail().textColor);
    if (!enabled)
        text = colour(e->tail().disabledColor);
    else if (state() != ButtonState::normal)
        text = colour(e->tail().hotColor);
    QRect text_rect = r;
    if (state() == ButtonState::pressed)
        text_rect.adjust(kPressedTextShift, kPressedTextShift, kPressedTextShift,
                         kPressedTextShift);
    painter->save();
    painter->setFont(widget()->font());
    painter->setPen(text);
    const auto* b = button();
    painter->drawText(text_rect, Qt::AlignCenter | Qt::TextSingleLine,
                      b != nullptr ? b->text() : QString());
    painter->restore();
    return true;
}

CheckPainter::CheckPainter(QWidget* widget, int32_t type) : ButtonPainterBase(widget, type) {}

void CheckPainter::attach() {
    ButtonPainterBase::attach();
    QAbstractButton* b = button();
    if (b == nullptr) return;
    if (isRadio()) {
        // The group is the id range, not Qt's siblings.
        own_auto_exclusive_ = b->autoExclusive();
        b->setAutoExclusive(false);
    }
    on_clicked_ = QObject::connect(b, &QAbstractButton::clicked, this, [this] { clicked(); });
}

void CheckPainter::detach() {
    QObject::disconnect(on_clicked_);
    if (QAbstractButton* b = button(); b != nullptr && isRadio())
        b->setAutoExclusive(own_auto_exclusive_);
    ButtonPainterBase::detach();
}

// An event filter sees the press before the widget does, so the check state read here is the one
// from before Qt's toggle. By the time clicked() runs, the box itself no longer holds it.
bool CheckPainter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress)) {
        if (auto* box = qobject_cast<QCheckBox*>(widget())) before_click_ = box->checkState();
    }
    return ButtonPainterBase::eventFilter(watched, event);
}

// Runs after Qt has changed the check state and sets its own. A radio button is checked again
// because, with auto-exclusion off, a click on a checked one turns it off. A tristate box that was
// indeterminate is set to unchecked, where Qt's own cycle would go on to checked.
void CheckPainter::clicked() {
    if (isRadio()) {
        if (QAbstractButton* b = button()) b->setChecked(true);
        uncheckRestOfGroup();
        return;
    }
    // Unchecked becomes checked; checked and indeterminate become unchecked.
    if (auto* box = qobject_cast<QCheckBox*>(widget()))
        box->setCheckState(before_click_ == Qt::Unchecked ? Qt::Checked : Qt::Unchecked);
}

// Collects the parent's visible radio buttons in child order. entries and radios are filled in
// step, so an index returned for one is valid for the other. A radio button without a control id
// counts as id 0, and one without the group property as no group start.
void CheckPainter::uncheckRestOfGroup() {
    QWidget* parent = widget() != nullptr ? widget()->parentWidget() : nullptr;
    if (parent == nullptr) return;
    std::vector<RadioEntry> entries;
    std::vector<QRadioButton*> radios;
    for (QObject* child : parent->children()) {
        auto* radio = qobject_cast<QRadioButton*>(child);
        if (radio == nullptr || !radio->isVisible()) continue;
        radios.push_back(radio);
        entries.push_back({radio->property(kControlIdProperty).toInt(),
                           radio->property(kGroupStartProperty).toBool(), radio == widget()});
    }
    for (size_t i : radio_group_to_uncheck(entries)) {
        radios[i]->setChecked(false);
        radios[i]->update();
    }
}

bool CheckPainter::paintControl(QStyle::ControlElement element, const QStyleOption* option,
                                QPainter* painter) {
    const QStyle::ControlElement mine = isRadio() ? QStyle::CE_RadioButton : QStyle::CE_CheckBox;
    if (element != mine || widget() == nullptr) return false;
    const SkinElement* e = this->element();
    // The mark's box is sized from the store's builtin element, not from the skin's own picture,
    // so a skin with a larger or smaller picture doesn't move or resize the mark; its picture is
    // fitted to that box.
    const SkinElement* builtin = SkinStore::instance().builtin(type());
    if (e == nullptr || builtin == nullptr) return false;
    const QRect r = option->rect;
    const QAbstractButton* b = button();
    const auto* box = qobject_cast<const QCheckBox*>(widget());
    // Indeterminate has no picture of its own: it uses the checked picture, with the text in
    // disabledColor.
    const bool indeterminate = box != nullptr && box->checkState() == Qt::PartiallyChecked;
    const bool checked = b != nullptr && (b->isChecked() || indeterminate);

    const QRect mark =
        check_box_rect(r.height(), builtin->group(0, 0).image().size()).translated(r.topLeft());
    if (!mark.isEmpty()) {
        painter->fillRect(mark, colour(e->tail().backColor));
        const SkinBitmap& picture = e->group(checked ? 1 : 0, groupState());
        if (picture.supplied())
            DrawNineGrid(*painter, picture, mark, key_of(*e), e->tail().cornerSize);
    }
    const QString text = b != nullptr ? b->text() : QString();
    if (!text.isEmpty()) {
        QColor pen = colour(e->tail().textColor);
        if (!widget()->isEnabled() || (!isRadio() && indeterminate))
            pen = colour(e->tail().disabledColor);
        else if (state() == ButtonState::hot)
            pen = colour(e->tail().hotColor);
        painter->save();
        painter->setFont(widget()->font());
        painter->setPen(pen);
        painter->drawText(r.adjusted(kCheckTextLeft, 0, 0, -2),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter->restore();
    }
    return true;
}

// Decided once for the painter's lifetime: a supplied picture selects the nine-grid frame,
// otherwise the frame is drawn with a pen.
GroupBoxPainter::GroupBoxPainter(QWidget* widget, int32_t type) : SkinPainter(widget, type) {
    const SkinElement* e = element();
    use_bitmap_ = e != nullptr && e->single(0).supplied();
}

bool GroupBoxPainter::paintComplex(QStyle::ComplexControl control,
                                   const QStyleOptionComplex* option, QPainter* painter) {
    auto* group = qobject_cast<QGroupBox*>(widget());
    if (control != QStyle::CC_GroupBox || group == nullptr || group->isCheckable()) return false;
    const SkinElement* e = element();
    if (e == nullptr) return false;
    QRect r = option->rect;
    const int c = e->tail().cornerSize;
    // Both ends of the gap coincide when there is no caption, so the top edge is drawn unbroken:
    // with the box at x = 0 and c = 4, the left picture segment covers x = 4 and the right one
    // goes on from x = 5.
    int gap_left = c + 1, gap_right = c + 1;
    const QString text = group->title();
    painter->save();
    if (!text.isEmpty()) {
        painter->setFont(widget()->font());
        painter->setPen(
            colour(widget()->isEnabled() ? e->tail().textColor : e->tail().disabledColor));
        const QFontMetrics fm(widget()->font());
        const int width = fm.horizontalAdvance(text) + kGroupCaptionPadding;
        const int height = fm.height();
        const int top = r.top();
        // The frame's top edge runs through the middle of the caption: a font height of 16 moves
        // it down 8 pixels.
        r.setTop(r.top() + height / 2);
        // For a 200-pixel box at x = 0 and a 44-pixel caption, the caption starts at 12 when
        // left-aligned, 78 when centred and 144 when right-aligned.
        int left = r.left() + kGroupCaptionInset;
        if (group->alignment() & Qt::AlignHCenter)
            left = r.width() / 2 - width / 2;
        else if (group->alignment() & Qt::AlignRight)
            left = r.right() + 1 - width - kGroupCaptionInset;
        painter->drawText(QRect(left, top, width, height), Qt::AlignCenter | Qt::TextSingleLine,
                          text);
        gap_left = left;
        gap_right = left + width;
    } else {
        r.setTop(r.top() + kGroupTopWithoutText);
    }
    if (use_bitmap_) {
        const SkinBitmap& frame = e->single(0);
        std::vector<Piece> pieces =
            nine_grid_pieces(frame.image().size(), r, Margins::uniform(c), false);
        const int right = r.left() + r.width();
        // The top edge is split around the caption.
        const Piece top = pieces[2];
        pieces.erase(pieces.begin() + 2);
        // A caption reaching into a corner cuts that corner piece back to the gap's edge. The
        // erase removed index 2, so the corners keep indexes 0 and 1, and both new top segments
        // reuse the removed piece's source.
        if (gap_left < r.left() + c) pieces[0].dst.setWidth(std::max(0, gap_left - r.left()));
        if (gap_right > right - c) pieces[0 + 1].dst.setLeft(gap_right);
        pieces.push_back({QRect(r.left() + c, r.top(), gap_left - r.left() - c, c), top.src});
        pieces.push_back({QRect(gap_right, r.top(), right - c - gap_right, c), top.src});
        draw_pieces(*painter, frame.keyed(key_of(*e)), pieces);
    } else {
        // A width byte of 0 still gives a one-pixel line.
        const int line = std::max<int>(1, e->byte(0));
        QRect box = r.adjusted(line, line, -line - 1, -line - 1);
        if (!text.isEmpty()) box.adjust(0, -1, -1, -1);
        QPen pen(colour(static_cast<uint32_t>(e->value(0))));
        pen.setWidth(line);
        painter->setPen(pen);
        // A 2-pixel pen lies half outside its line: the bottom edge starts one
        // pixel further left to close the corner, and the top segments come
        // one row lower to meet the sides, the left one stopping short of
        // the caption.
        const bool two = line == 2;
        const int top = box.top() + (two ? 1 : 0);
        painter->drawLine(box.topLeft(), box.bottomLeft());
        painter->drawLine(QPoint(box.left() - (two ? 1 : 0), box.bottom()), box.bottomRight());
        painter->drawLine(box.bottomRight(), box.topRight());
        painter->drawLine(QPoint(box.right(), top),
                          QPoint(std::min(gap_right + 1, box.right()), top));
        painter->drawLine(QPoint(box.left(), top),
                          QPoint(std::max(gap_left - (two ? 1 : 0), box.left()), top));
    }
    painter->restore();
    return true;
}

}  // namespace glimra
