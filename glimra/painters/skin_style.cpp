/*
 * Sends each drawing call for a widget to the skin painter registered for it and hands the call to
 * the proxied style when there is no painter or the painter returns false. Menu bar elements are
 * tried first against the dialog's painter, which owns their background. Click areas and the
 * scroll bar thickness are answered here without asking a painter to draw. Painters reach the
 * style underneath through skin_base_style, so an element they pass on does not come straight back
 * to them.
 */
#include "glimra/painters/skin_style.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>

#include "glimra/painters/dialog_painter.h"
#include "glimra/painters/scroll_bar_painter.h"
#include "glimra/skin_manager.h"
#include "glimra/skin_painter.h"

namespace glimra {
namespace {

SkinPainter* painter_of(const QWidget* widget) {
    return widget != nullptr ? SkinManager::instance().painterOf(widget) : nullptr;
}

}  // namespace

SkinStyle::SkinStyle() = default;

void SkinStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const {
    if (element == CE_MenuBarEmptyArea || element == CE_MenuBarItem) {
        if (const DialogPainter* dialog = DialogPainter::ofMenuBar(widget)) {
            painter->save();
            // Intersecting keeps a clip already set on the painter, and the background stays
            // inside this one element's rectangle.
            painter->setClipRect(option->rect, Qt::IntersectClip);
            dialog->paintMenuBarBackground(*painter, widget);
            painter->restore();
            if (element == CE_MenuBarEmptyArea) return;
            // The item keeps its text and highlight; a transparent window
            // brush keeps the base style from filling over the skin's bar.
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                // The option is const, so the brush is changed on a copy. An option of another
                // kind falls through to the painter lookup below.
                QStyleOptionMenuItem over = *item;
                over.palette.setBrush(QPalette::Window, Qt::transparent);
                QProxyStyle::drawControl(element, &over, painter, widget);
                return;
            }
        }
    }
    SkinPainter* p = painter_of(widget);
    if (p != nullptr && p->paintControl(element, option, painter)) return;
    QProxyStyle::drawControl(element, option, painter, widget);
}

void SkinStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                   QPainter* painter, const QWidget* widget) const {
    SkinPainter* p = painter_of(widget);
    if (p != nullptr && p->paintComplex(control, option, painter)) return;
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void SkinStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                              QPainter* painter, const QWidget* widget) const {
    SkinPainter* p = painter_of(widget);
    if (p != nullptr && p->paintPrimitive(element, option, painter)) return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QRect SkinStyle::subElementRect(SubElement element, const QStyleOption* option,
                                const QWidget* widget) const {
    if ((element == SE_CheckBoxClickRect || element == SE_RadioButtonClickRect) &&
        painter_of(widget) != nullptr)
        return option->rect;
    return QProxyStyle::subElementRect(element, option, widget);
}

QStyle* skin_base_style() {
    return skin_style().baseStyle();
}

int SkinStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                           const QWidget* widget) const {
    if (metric == PM_ScrollBarExtent) {
        // Widget and option are not looked at, so an unskinned scroll bar asking this style gets
        // the same thickness.
        if (const int extent = skin_scroll_bar_extent(); extent > 0) return extent;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

SkinStyle& skin_style() {
    // Owned by the application so it goes before the application's own style.
    static QPointer<SkinStyle> style;
    // The pointer turns null when the application deletes its child, so a call under a later
    // application makes a new style instead of returning a dead one.
    if (style.isNull()) {
        style = new SkinStyle;
        style->setParent(qApp);
    }
    return *style;
}

}  // namespace glimra
