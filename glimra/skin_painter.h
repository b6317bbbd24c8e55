// Base of the per-widget painters: the object that the skin manager attaches
// to a widget it skins. It knows its widget, the element type it draws and
// the extra element bound to it; painters of each control derive from it and
// do their drawing and behaviour in `attach` (an event filter, a style).
#pragma once

#include <QObject>
#include <QPointer>
#include <QStyle>
#include <cstdint>

class QPainter;
class QStyleOption;
class QStyleOptionComplex;
class QWidget;

namespace glimra {

class SkinElement;

class SkinPainter : public QObject {
public:
    SkinPainter(QWidget* widget, int32_t type);
    ~SkinPainter() override;

    QWidget* widget() const { return widget_; }
    int32_t type() const { return type_; }
    bool attached() const { return attached_; }

    // Starts skinning the widget. Overrides call the base first.
    virtual void attach();
    // Gives the widget its own look back. Overrides call the base last.
    virtual void detach();
    // The widget is being destroyed: nothing may touch it any more.
    void forgetWidget();

    // Binds the extra element (`key`, `bound_type`) of the current skin;
    // false, and nothing changes, when the skin has none.
    virtual bool bindElement(int32_t key, int32_t bound_type);
    bool bound() const { return bound_; }
    int32_t boundKey() const { return bound_key_; }

    // The element to draw with: the bound extra element when the current skin
    // has it, otherwise the built-in element of `type()`. Asked for at every
    // paint, since a new skin replaces every element.
    const SkinElement* element() const;

    // Looks, called by the skin's style for this painter's widget: true when
    // the painter drew the element, false to leave it to the widget's own
    // style.
    virtual bool paintControl(QStyle::ControlElement, const QStyleOption*, QPainter*) {
        return false;
    }
    virtual bool paintComplex(QStyle::ComplexControl, const QStyleOptionComplex*, QPainter*) {
        return false;
    }
    virtual bool paintPrimitive(QStyle::PrimitiveElement, const QStyleOption*, QPainter*) {
        return false;
    }

private:
    QWidget* widget_;
    int32_t type_;
    bool attached_ = false;
    QPointer<QStyle> own_style_;  // the style the widget had set on itself
    bool bound_ = false;
    int32_t bound_key_ = 0;
    int32_t bound_type_ = 0;
};

}  // namespace glimra
