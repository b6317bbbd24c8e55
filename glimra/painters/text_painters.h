// Painters of statics, tooltips and headers, and the item colours of list
// boxes, tree views and list views.
#pragma once

#include <QFont>
#include <QMargins>
#include <QPalette>
#include <QStyle>

#include "glimra/painters/control_painters.h"

namespace glimra {

// Static text (type 6): the skin's face, height and colours. Qt draws the
// text itself; the painter gives the label the font and palette.
class StaticPainter : public SkinPainter {
public:
    using SkinPainter::SkinPainter;
    void attach() override;
    void detach() override;

private:
    QFont own_font_;
    QPalette own_palette_;
    bool own_font_set_ = false;
    bool own_palette_set_ = false;
};

// Tooltips (type 17): the background picture S0 and the text colour. With
// B0 set the text is inset by the corner size on every side and the tip
// grows to match; otherwise it starts kTipTextLeft, kTipTextTop inside.
class ToolTipPainter : public SkinPainter {
public:
    using SkinPainter::SkinPainter;
    void attach() override;
    void detach() override;
    bool paintPrimitive(QStyle::PrimitiveElement element, const QStyleOption* option,
                        QPainter* painter) override;

private:
    QPalette own_palette_;
    QMargins own_margins_;
    int own_margin_ = 0;
    int own_indent_ = -1;
};

inline constexpr int kTipTextLeft = 3;
inline constexpr int kTipTextTop = 2;

// Header sections (type 18): G0 by state behind Qt's own label.
class HeaderPainter : public SkinPainter {
public:
    using SkinPainter::SkinPainter;
    bool paintControl(QStyle::ControlElement element, const QStyleOption* option,
                      QPainter* painter) override;
};

// List boxes, tree views and list views (types 5, 15, 16): the edit's frame,
// the selection colours V0 (focused) and V1, and the scroll area's corner
// from the scroll bar element. A list box (type 5) draws its items itself:
// the selection picture S1 (focused) or S2, else V0; a dotted outline in the
// hot colour round the current unselected item; the icon S3 left of the text.
class ListPainter : public EditPainter {
public:
    using EditPainter::EditPainter;
    void attach() override;
    bool paintControl(QStyle::ControlElement element, const QStyleOption* option,
                      QPainter* painter) override;
    bool paintPrimitive(QStyle::PrimitiveElement element, const QStyleOption* option,
                        QPainter* painter) override;

private:
    // A tree view's (type 15) selected item: its label on S1 or S2, else V0 or V1.
    bool paintTreeLabel(const QStyleOption* option, QPainter* painter);
};

// Items narrower than this get no icon, so that their text keeps the room.
inline constexpr int kListIconMinItemWidth = 51;

}  // namespace glimra
