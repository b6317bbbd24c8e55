/*
 * Gives skinned text widgets their look in two ways. In attach, the static, tooltip and list
 * painters write skin colours into the widget's palette, and the first two also adjust its font or
 * margins, so Qt's own drawing picks them up; detach puts the saved settings back. During
 * painting, the tooltip, header and list painters draw pictures or plain colours from the element,
 * and a false return leaves the drawing to the style. A picture the skin does not supply is
 * replaced by a fill with one of the element's colours.
 */
#include "glimra/painters/text_painters.h"

#include <QLabel>
#include <QPainter>
#include <QPen>
#include <QStyleOption>
#include <QWidget>

#include "glimra/painters/paint_helpers.h"
#include "glimra/painters/skin_style.h"
#include "glimra/skin_element.h"
#include "glimra/skin_store.h"

namespace glimra {
namespace {

// Skin colours keep red in the low byte, so 0x000000FF becomes pure red here.
QColor colour(uint32_t colorref) {
    return QColor(rgb_from_colorref(colorref));
}

}  // namespace

void StaticPainter::attach() {
    SkinPainter::attach();
    QWidget* w = widget();
    const auto* e = dynamic_cast<const FontElement*>(element());
    if (w == nullptr || e == nullptr) return;
    // These flags tell a font or palette set on the widget itself from an inherited one. They must
    // be read before the setFont and setPalette calls below, which set them.
    own_font_set_ = w->testAttribute(Qt::WA_SetFont);
    own_palette_set_ = w->testAttribute(Qt::WA_SetPalette);
    own_font_ = w->font();
    own_palette_ = w->palette();
    // With neither a face name nor a height in the skin, the widget keeps the font it has.
    if (!e->face().isEmpty() || e->byte(0) != 0) w->setFont(e->font());
    QPalette p = w->palette();
    p.setColor(QPalette::Active, QPalette::WindowText, colour(e->tail().textColor));
    p.setColor(QPalette::Inactive, QPalette::WindowText, colour(e->tail().textColor));
    p.setColor(QPalette::Disabled, QPalette::WindowText, colour(e->tail().disabledColor));
    w->setPalette(p);
}

void StaticPainter::detach() {
    if (QWidget* w = widget()) {
        // A default QFont or QPalette makes the widget inherit again. Putting back the saved copy
        // of an inherited one would pin it, and the widget would no longer follow its parent.
        w->setFont(own_font_set_ ? own_font_ : QFont());
        w->setPalette(own_palette_set_ ? own_palette_ : QPalette());
        if (!own_font_set_) w->setAttribute(Qt::WA_SetFont, false);
        if (!own_palette_set_) w->setAttribute(Qt::WA_SetPalette, false);
    }
    SkinPainter::detach();
}

void ToolTipPainter::attach() {
    SkinPainter::attach();
    QWidget* w = widget();
    const SkinElement* e = element();
    if (w == nullptr || e == nullptr) return;
    own_palette_ = w->palette();
    QPalette p = w->palette();
    p.setColor(QPalette::ToolTipText, colour(e->tail().textColor));
    p.setColor(QPalette::WindowText, colour(e->tail().textColor));
    p.setColor(QPalette::ToolTipBase, colour(e->tail().backColor));
    w->setPalette(p);
    own_margins_ = w->contentsMargins();
    if (auto* label = qobject_cast<QLabel*>(w)) {
        own_margin_ = label->margin();
        own_indent_ = label->indent();
        // The label adds its own margin and indent to the contents margins, so both go to 0 and
        // the text starts exactly at the inset set below.
        label->setMargin(0);
        label->setIndent(0);
    }
    const int c = corner_bits(e->tail().cornerSize);
    w->setContentsMargins(e->byte(0) != 0 ? QMargins(c, c, c, c)
                                          : QMargins(kTipTextLeft, kTipTextTop, 0, 0));
    // The tip sized itself for its own margins before it was skinned.
    w->resize(w->sizeHint());
}

void ToolTipPainter::detach() {
    if (QWidget* w = widget()) {
        w->setPalette(own_palette_);
        w->setContentsMargins(own_margins_);
        if (auto* label = qobject_cast<QLabel*>(w)) {
            label->setMargin(own_margin_);
            label->setIndent(own_indent_);
        }
    }
    SkinPainter::detach();
}

bool ToolTipPainter::paintPrimitive(QStyle::PrimitiveElement element, const QStyleOption* option,
                                    QPainter* painter) {
    // Only the panel is drawn here. The label draws its text afterwards with the palette and
    // margins from attach.
    if (element != QStyle::PE_PanelTipLabel) return false;
    const SkinElement* e = this->element();
    if (e == nullptr) return false;
    const SkinBitmap& back = e->single(0);
    if (back.supplied())
        DrawNineGrid(*painter, back, option->rect, rgb_from_colorref(e->tail().keyColor),
                     e->tail().cornerSize);
    else
        painter->fillRect(option->rect, colour(e->tail().backColor));
    return true;
}

bool HeaderPainter::paintControl(QStyle::ControlElement element, const QStyleOption* option,
                                 QPainter* painter) {
    if (element != QStyle::CE_HeaderSection) return false;
    const SkinElement* e = this->element();
    if (e == nullptr) return false;
    // The tests run in order of precedence: disabled beats pressed, and pressed beats hover. A
    // section that is enabled, sunken and under the mouse gives 2; a disabled one gives 4 whatever
    // else is set. State 3 is not used for headers.
    int state = 0;
    if (!(option->state & QStyle::State_Enabled))
        state = 4;
    else if (option->state & QStyle::State_Sunken)
        state = 2;
    else if (option->state & QStyle::State_MouseOver)
        state = 1;
    const SkinBitmap& face = e->group(0, state);
    if (face.supplied())
        DrawNineGrid(*painter, face, option->rect, rgb_from_colorref(e->tail().keyColor),
                     e->tail().cornerSize);
    else
        painter->fillRect(option->rect, colour(e->tail().backColor));
    return true;
}

void ListPainter::attach() {
    EditPainter::attach();  // keeps the widget's own palette for detach
    QWidget* w = widget();
    const SkinElement* e = element();
    if (w == nullptr || e == nullptr) return;
    QPalette p = w->palette();
    // Active and inactive highlights differ so that the selection shows whether the window is
    // active. The roles set without a group below apply to the disabled group too.
    p.setColor(QPalette::Active, QPalette::Highlight, colour(static_cast<uint32_t>(e->value(0))));
    p.setColor(QPalette::Inactive, QPalette::Highlight, colour(static_cast<uint32_t>(e->value(1))));
    p.setColor(QPalette::HighlightedText, colour(e->tail().selectedTextColor));
    p.setColor(QPalette::Text, colour(e->tail().textColor));
    p.setColor(QPalette::Base, colour(e->tail().backColor));
    w->setPalette(p);
}

bool ListPainter::paintControl(QStyle::ControlElement element, const QStyleOption* option,
                               QPainter* painter) {
    // Type 15 has only the label of its selected item painted and type 5 the whole item. Other
    // types return false and get their look from the palette set in attach.
    if (element == QStyle::CE_ItemViewItem && type() == 15) return paintTreeLabel(option, painter);
    if (element != QStyle::CE_ItemViewItem || type() != 5) return false;
    const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
    const SkinElement* e = this->element();
    if (item == nullptr || e == nullptr || widget() == nullptr) return false;
    const QRect r = item->rect;
    const QRgb key = rgb_from_colorref(e->tail().keyColor);
    const int corner = e->tail().cornerSize;
    const bool enabled = widget()->isEnabled();
    const bool selected = item->state & QStyle::State_Selected;
    painter->save();
    // A disabled list gets no item background, selection or outline; its icon and text are still
    // drawn.
    if (enabled) {
        const QColor back(rgb_from_colorref(e->tail().backColor));
        // The focused picture decides for both: a skin without S1 fills with V0.
        if (selected && e->single(1).supplied())
            DrawNineGrid(*painter, widget()->hasFocus() ? e->single(1) : e->single(2), r, key,
                         corner);
        else if (selected)
            painter->fillRect(r, colour(static_cast<uint32_t>(e->value(0))));
        else
            painter->fillRect(r, back);
        // The pen is 2 wide and centred on the line, so the inset of 1 keeps the outline inside
        // the item: at a width of 100 the line runs from 1 to 99 and the ink covers 0 to 100.
        if (!selected && (item->state & QStyle::State_HasFocus)) {
            QPen pen(colour(e->tail().hotColor), 2, Qt::DotLine);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(r.adjusted(1, 1, -1, -1));
        }
    }
    QRect text = r;
    if (r.width() >= kListIconMinItemWidth && e->single(3).supplied()) {
        // The icon is a square with 5 pixels free above, below and to its left. An item 40 high
        // gets a 30 pixel icon, and its text starts 40 from the left edge, 5 past the icon.
        const int h = r.height() - 10;
        DrawNineGrid(*painter, e->single(3), QRect(r.left() + 5, r.top() + 5, h, h), key, corner);
        text.setLeft(r.left() + h + 10);
    }
    // Disabled is tested before selected, so a selected item in a disabled list still gets the
    // disabled colour.
    const uint32_t ink = !enabled   ? e->tail().disabledColor
                         : selected ? e->tail().selectedTextColor
                                    : e->tail().textColor;
    painter->setPen(colour(ink));
    painter->setFont(item->font);
    // Eliding uses the width left after the icon, so long text ends in dots rather than running
    // past the item.
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      item->fontMetrics.elidedText(item->text, Qt::ElideRight, text.width()));
    painter->restore();
    return true;
}

bool ListPainter::paintTreeLabel(const QStyleOption* option, QPainter* painter) {
    const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
    const SkinElement* e = this->element();
    // Unselected items and disabled trees are left to the style, which draws them with the palette
    // from attach.
    if (item == nullptr || e == nullptr || widget() == nullptr ||
        !(item->state & QStyle::State_Selected) || !widget()->isEnabled())
        return false;
    // The item as unselected and without its text, then the label on the
    // selection picture (S1 focused, S2 otherwise) or colour (V0, V1).
    QStyleOptionViewItem rest(*item);
    // Without the selected state and the text, the base style draws the rest of the item, such as
    // its icon, with no highlight of its own and no second copy of the text under the label.
    rest.state &= ~QStyle::State_Selected;
    rest.text.clear();
    QStyle* base = skin_base_style();
    base->drawControl(QStyle::CE_ItemViewItem, &rest, painter, widget());
    // Measured from the full item, not from the copy whose text was cleared.
    const QRect label = base->subElementRect(QStyle::SE_ItemViewItemText, item, widget());
    const bool focused = widget()->hasFocus();
    painter->save();
    // S1 decides for both pictures, as in list boxes, but the fallback colour here does follow the
    // focus: V0 with it, V1 without.
    if (e->single(1).supplied())
        DrawNineGrid(*painter, e->single(focused ? 1 : 2), label,
                     rgb_from_colorref(e->tail().keyColor), e->tail().cornerSize);
    else
        painter->fillRect(label, colour(static_cast<uint32_t>(e->value(focused ? 0 : 1))));
    painter->setPen(colour(e->tail().selectedTextColor));
    painter->setFont(item->font);
    painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      item->fontMetrics.elidedText(item->text, Qt::ElideRight, label.width()));
    painter->restore();
    return true;
}

bool ListPainter::paintPrimitive(QStyle::PrimitiveElement element, const QStyleOption* option,
                                 QPainter* painter) {
    if (element == QStyle::PE_PanelScrollAreaCorner) {
        const SkinElement* bars = SkinStore::instance().builtin(4);
        // Returning false here passes over EditPainter, so the corner goes straight to the style.
        if (bars == nullptr || !bars->single(0).supplied()) return false;
        StretchBitmapCentre(*painter, bars->single(0), option->rect, 0);
        return true;
    }
    return EditPainter::paintPrimitive(element, option, painter);
}

}  // namespace glimra
