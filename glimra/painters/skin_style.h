// The style that skinned widgets draw with: for each widget it asks the
// widget's painter first and falls back to the application's style for
// anything the painter leaves alone.
#pragma once

#include <QProxyStyle>

namespace glimra {

class SkinStyle : public QProxyStyle {
public:
    SkinStyle();

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    // Scroll bars as thick as the skin's arrow pictures.
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override;
    // A skinned check box or radio button takes clicks on its whole rectangle.
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override;
};

// The style under the skin (the application's), for the parts painters
// leave to it.
QStyle* skin_base_style();

// The one instance; made on first use on the GUI thread and kept until the
// application ends.
SkinStyle& skin_style();

}  // namespace glimra
