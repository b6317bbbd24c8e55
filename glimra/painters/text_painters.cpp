#include "glimra/painters/text_painters.h"

#include <QPainter>
#include <QStyleOption>
#include <QWidget>

#include "glimra/painters/paint_helpers.h"
#include "glimra/skin_element.h"
#include "glimra/skin_store.h"

namespace glimra {
namespace {

QColor colour(uint32_t colorref) {
    return QColor(rgb_from_colorref(colorref));
}

}  // namespace

void StaticPainter::attach() {
    SkinPainter::attach();
    QWidget* w = widget();
    const auto* e = dynamic_cast<const FontElement*>(element());
    if (w == nullptr || e == nullptr) return;
    own_font_set_ = w->testAttribute(Qt::WA_SetFont);
    own_palette_set_ = w->testAttribute(Qt::WA_SetPalette);
    own_font_ = w->font();
    own_palette_ = w->palette();
    if (!e->face().isEmpty() || e->byte(0) != 0) w->setFont(e->font());
    QPalette p = w->palette();
    p.setColor(QPalette::Active, QPalette::WindowText, colour(e->tail().textColor));
    p.setColor(QPalette::Inactive, QPalette::WindowText, colour(e->tail().textColor));
    p.setColor(QPalette::Disabled, QPalette::WindowText, colour(e->tail().disabledColor));
    w->setPalette(p);
}

void StaticPainter::detach() {
    if (QWidget* w = widget()) {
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
}

void ToolTipPainter::detach() {
    if (QWidget* w = widget()) w->setPalette(own_palette_);
    SkinPainter::detach();
}

bool ToolTipPainter::paintPrimitive(QStyle::PrimitiveElement element, const QStyleOption* option,
                                    QPainter* painter) {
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
    EditPainter::attach();
    QWidget* w = widget();
    const SkinElement* e = element();
    if (w == nullptr || e == nullptr) return;
    own_palette_ = w->palette();
    QPalette p = w->palette();
    p.setColor(QPalette::Active, QPalette::Highlight, colour(static_cast<uint32_t>(e->value(0))));
    p.setColor(QPalette::Inactive, QPalette::Highlight, colour(static_cast<uint32_t>(e->value(1))));
    p.setColor(QPalette::HighlightedText, colour(e->tail().selectedTextColor));
    p.setColor(QPalette::Text, colour(e->tail().textColor));
    p.setColor(QPalette::Base, colour(e->tail().backColor));
    w->setPalette(p);
}

void ListPainter::detach() {
    if (QWidget* w = widget()) w->setPalette(own_palette_);
    EditPainter::detach();
}

bool ListPainter::paintPrimitive(QStyle::PrimitiveElement element, const QStyleOption* option,
                                 QPainter* painter) {
    if (element == QStyle::PE_PanelScrollAreaCorner) {
        const SkinElement* bars = SkinStore::instance().builtin(4);
        if (bars == nullptr || !bars->single(0).supplied()) return false;
        StretchBitmapCentre(*painter, bars->single(0), option->rect, 0);
        return true;
    }
    return EditPainter::paintPrimitive(element, option, painter);
}

}  // namespace glimra
