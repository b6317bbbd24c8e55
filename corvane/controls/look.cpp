/*
 * Sets the program's look: a style laid over Qt's Fusion, a font and a palette, put on the
 * application together by Apply. The style draws push button panels, header sections, scroll bars
 * and plain horizontal sliders itself, adjusts button and heading text, and leaves the rest to
 * Fusion. Its own drawing takes colours straight from the look's constants, while Fusion's drawing
 * takes them from the palette, so a change of colour has to suit both. Sizes and positions of
 * scroll bar and slider parts still come from the base style, which keeps drawing in step with
 * mouse handling.
 */
#include "corvane/controls/look.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOption>
#include <algorithm>

#include "corvane/controls/look_colours.h"

namespace corvane::controls::look {
namespace {

// Used when Font is asked for a size of zero or less.
constexpr int kBasePointSize = 9;
constexpr qreal kButtonRadius = 4;

// Fusion with flat, rounded push buttons (the main one in the accent, with
// white words), flat table headers with bold headings, scroll bars whose
// thumb shows on its track and no pictures on dialog buttons. A style, not
// a style sheet: it costs nothing per widget made.
class LookStyle final : public QProxyStyle {
public:
    // The proxy takes ownership of the Fusion style created here.
    LookStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_PanelButtonCommand) {
            DrawButtonPanel(option, painter);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_PushButtonLabel) {
            if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
                // The option is const, so the text colour is changed in a copy. Fusion then draws
                // the words with ButtonText from that copy.
                QStyleOptionButton words = *button;
                words.palette.setColor(QPalette::ButtonText, LabelInk(*button));
                QProxyStyle::drawControl(element, &words, painter, widget);
                return;
            }
        }
        if (element == CE_HeaderLabel) {
            // A column's heading in bold, so it does not read as one more row
            // (the header measures its sections in bold already).
            painter->save();
            QFont heading = painter->font();
            heading.setBold(true);
            painter->setFont(heading);
            QProxyStyle::drawControl(element, option, painter, widget);
            painter->restore();
            return;
        }
        if (element == CE_HeaderSection) {
            painter->save();
            // Only the right and bottom edges are drawn, so neighbouring sections share a single
            // line instead of showing two.
            painter->fillRect(option->rect, kSunken);
            painter->setPen(kBorder);
            painter->drawLine(option->rect.topRight(), option->rect.bottomRight());
            painter->drawLine(option->rect.bottomLeft(), option->rect.bottomRight());
            painter->restore();
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        if (control == CC_ScrollBar) {
            // If the option is not of the expected type, control falls through to Fusion's drawing
            // below.
            if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
                DrawScrollBar(*bar, painter, widget);
                return;
            }
        }
        if (control == CC_Slider) {
            const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
            // Vertical sliders and those with tick marks go to Fusion, as DrawSlider lays out
            // neither.
            if (slider && slider->orientation == Qt::Horizontal &&
                slider->tickPosition == QSlider::NoTicks) {
                DrawSlider(*slider, painter, widget);
                return;
            }
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

private:
    // A disabled default button does not count as main, so it loses the accent and looks like any
    // other disabled button.
    static bool IsMain(const QStyleOptionButton& button) {
        return (button.features & QStyleOptionButton::DefaultButton) &&
               (button.state & State_Enabled);
    }

    static QColor LabelInk(const QStyleOptionButton& button) {
        // Tested first, so a disabled button has grey words whether or not it is the default.
        if (!(button.state & State_Enabled)) return kDisabledInk;
        return IsMain(button) ? kOnAccent : kInk;
    }

    // A flat track in the bars' colour, arrows in soft ink and a rounded
    // thumb that stands out from the track.
    void DrawScrollBar(const QStyleOptionSlider& bar, QPainter* painter,
                       const QWidget* widget) const {
        const bool enabled = bar.state & State_Enabled;
        const bool horizontal = bar.orientation == Qt::Horizontal;
        // activeSubControls names the part and state says what is happening to it. Both are
        // needed, or pressing one arrow would light up the thumb and the other arrow too.
        const auto held = [&bar](SubControl part) {
            return (bar.activeSubControls & part) && (bar.state & State_Sunken);
        };
        const auto hovered = [&bar](SubControl part) {
            return (bar.activeSubControls & part) && (bar.state & State_MouseOver);
        };
        painter->save();
        painter->fillRect(bar.rect, kSunken);
        const struct {
            SubControl part;
            PrimitiveElement arrow;
        } ends[] = {
            {SC_ScrollBarSubLine, horizontal ? PE_IndicatorArrowLeft : PE_IndicatorArrowUp},
            {SC_ScrollBarAddLine, horizontal ? PE_IndicatorArrowRight : PE_IndicatorArrowDown},
        };
        for (const auto& end : ends) {
            // Copies just the common part of the option (state, palette, direction), which is what
            // an arrow needs; the bar itself stays unchanged.
            QStyleOption arrow = bar;
            arrow.rect = subControlRect(CC_ScrollBar, &bar, end.part, widget);
            // A bar too short, or a layout without arrow buttons, can leave a part with no area.
            if (arrow.rect.isEmpty()) continue;
            // Pressed wins over hovered; an arrow at rest shows the bare track behind it.
            if (enabled && (held(end.part) || hovered(end.part)))
                painter->fillRect(arrow.rect, held(end.part) ? kBorder : kAccentSoft);
            arrow.palette.setColor(QPalette::WindowText, enabled ? kInk : kDisabledInk);
            // Goes through proxy() so that a style wrapped around this one can still replace the
            // arrows.
            proxy()->drawPrimitive(end.arrow, &arrow, painter, widget);
        }
        QRectF thumb = subControlRect(CC_ScrollBar, &bar, SC_ScrollBarSlider, widget);
        // With nothing to scroll, minimum equals maximum and the bar shows only its track and
        // arrows.
        if (!thumb.isEmpty() && bar.maximum > bar.minimum) {
            // Inset 3 pixels across the bar and 1 along it: a vertical thumb of 16 by 40 is drawn
            // 10 by 38.
            thumb = horizontal ? thumb.adjusted(1, 3, -1, -3) : thumb.adjusted(3, 1, -3, -1);
            // The order sets the priority: disabled, then held, then hovered, then at rest.
            const QColor fill = !enabled                      ? kBorder
                                : held(SC_ScrollBarSlider)    ? kAccent
                                : hovered(SC_ScrollBarSlider) ? kThumbHover
                                                              : kThumb;
            // Half the shorter side makes the ends full half circles: 5 for a thumb 10 wide.
            const qreal radius = std::min(thumb.width(), thumb.height()) / 2;
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(thumb, radius, radius);
        }
        painter->restore();
    }

    // A slider as the program's own slider pictures draw one (the players'
    // position and volume, the settings' sliders): a thin track, the part
    // before the handle in the accent, a round accent handle ringed in white.
    void DrawSlider(const QStyleOptionSlider& slider, QPainter* painter,
                    const QWidget* widget) const {
        const bool enabled = slider.state & State_Enabled;
        const QRectF groove = subControlRect(CC_Slider, &slider, SC_SliderGroove, widget);
        const QRectF handle = subControlRect(CC_Slider, &slider, SC_SliderHandle, widget);
        const bool held =
            (slider.activeSubControls & SC_SliderHandle) && (slider.state & State_Sunken);
        const bool hovered =
            (slider.activeSubControls & SC_SliderHandle) && (slider.state & State_MouseOver);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        // Four pixels high whatever the groove's height: a groove from 0 to 20 gives a track from
        // 8 to 12.
        const QRectF track(groove.left(), groove.center().y() - 2, groove.width(), 4);
        painter->setBrush(enabled ? kBorder : kDisabledFill);
        painter->drawRoundedRect(track, 2, 2);
        // A disabled slider shows a bare track with no accent part.
        if (enabled) {
            QRectF done = track;
            // upsideDown means the minimum is at the right, as in a right-to-left layout, so the
            // finished part runs from the handle to the right end.
            if (slider.upsideDown) {
                done.setLeft(handle.center().x());
            } else {
                done.setRight(handle.center().x());
            }
            painter->setBrush(kAccent);
            painter->drawRoundedRect(done, 2, 2);
        }
        // Leaves one pixel free on each side of the handle for the focus ring drawn below.
        const qreal side = std::min(handle.width(), handle.height()) - 2;
        QRectF knob(0, 0, side, side);
        knob.moveCenter(handle.center());
        const QColor fill = !enabled  ? kDisabledInk
                            : held    ? kAccentPressed
                            : hovered ? kAccentHover
                                      : kAccent;
        painter->setPen(QPen(kSurface, 2));
        painter->setBrush(fill);
        // The two-pixel pen straddles the outline, so the ellipse is inset by one to keep the
        // white ring inside the knob: a handle of 16 gives a knob of 14 and an ellipse of 12.
        painter->drawEllipse(knob.adjusted(1, 1, -1, -1));
        if (slider.state & State_HasFocus) {
            painter->setPen(QPen(kAccent, 1));
            painter->setBrush(Qt::NoBrush);
            // Lies just outside the white ring: for the knob of 14 the circle is 15 across, and
            // its one-pixel pen reaches from 14 to 16, the handle's full size.
            painter->drawEllipse(knob.adjusted(-0.5, -0.5, 0.5, 0.5));
        }
        painter->restore();
    }

    static void DrawButtonPanel(const QStyleOption* option, QPainter* painter) {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        // An option that is not a button's own leaves this false, and the panel is drawn as an
        // ordinary one.
        const bool main = button && IsMain(*button);
        const bool enabled = option->state & State_Enabled;
        // A checked button (State_On) is drawn as if pressed.
        const bool down = option->state & (State_Sunken | State_On);
        const bool hovered = option->state & State_MouseOver;
        QColor fill = kSurface;
        QColor edge = kBorder;
        if (!enabled) {
            fill = edge = kDisabledFill;
        } else if (main) {
            fill = down ? kAccentPressed : hovered ? kAccentHover : kAccent;
            // The main button has no separate border colour; its edge follows the fill through
            // every state.
            edge = fill;
        } else {
            if (down) fill = kSunken;
            if (hovered) fill = kAccentSoft;
            // Keyboard focus changes only the edge of an ordinary button, not its fill.
            if (down || hovered || (option->state & State_HasFocus)) edge = kAccent;
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(edge);
        painter->setBrush(fill);
        // The half-pixel inset puts the one-pixel outline on pixel centres, so straight edges stay
        // sharp under antialiasing and nothing is drawn outside the rectangle.
        painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), kButtonRadius,
                                 kButtonRadius);
        painter->restore();
    }
};

}  // namespace

// In order of preference: Qt goes on to the next name when a family is not installed or lacks a
// character, and ends with a generic one.
QStringList FontFamilies() {
    return {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("DejaVu Sans"),
            QStringLiteral("sans-serif")};
}

QFont Font(int point_size, bool bold) {
    QFont font;
    font.setFamilies(FontFamilies());
    font.setStyleHint(QFont::SansSerif);
    // QFont does not accept sizes of zero or less, so these mean the base size of 9 points.
    font.setPointSize(point_size > 0 ? point_size : kBasePointSize);
    font.setBold(bold);
    return font;
}

QFont PixelFont(int pixel_size, bool bold) {
    QFont font = Font(0, bold);
    // Must come after Font has set a point size: a QFont holds one or the other, and the later
    // call wins. `pixel_size` has to be above zero.
    font.setPixelSize(pixel_size);
    return font;
}

QPalette Palette() {
    QPalette p;
    // Active and inactive windows get the same colours, so nothing changes shade when a window
    // loses the focus. The disabled group is filled separately below.
    const auto both = [&p](QPalette::ColorRole role, const QColor& colour) {
        p.setColor(QPalette::Active, role, colour);
        p.setColor(QPalette::Inactive, role, colour);
    };
    both(QPalette::Window, kWindow);
    both(QPalette::WindowText, kInk);
    both(QPalette::Base, kSurface);
    both(QPalette::AlternateBase, kWindow);
    both(QPalette::Text, kInk);
    both(QPalette::PlaceholderText, kInkSoft);
    both(QPalette::Button, kSurface);
    both(QPalette::ButtonText, kInk);
    both(QPalette::BrightText, kOnAccent);
    both(QPalette::Highlight, kAccent);
    both(QPalette::HighlightedText, kOnAccent);
    both(QPalette::Link, kAccent);
    both(QPalette::LinkVisited, kAccentPressed);
    both(QPalette::ToolTipBase, kSurface);
    both(QPalette::ToolTipText, kInk);
    both(QPalette::Light, kSurface);
    both(QPalette::Midlight, kSunken);
    both(QPalette::Mid, kBorder);
    both(QPalette::Dark, kInkSoft);
    both(QPalette::Shadow, kInkSoft);
    // Every text role named here falls back to one grey when disabled, so links lose their accent
    // as well.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                     QPalette::Link, QPalette::LinkVisited})
        p.setColor(QPalette::Disabled, role, kDisabledInk);
    p.setColor(QPalette::Disabled, QPalette::Window, kWindow);
    p.setColor(QPalette::Disabled, QPalette::Base, kDisabledFill);
    p.setColor(QPalette::Disabled, QPalette::Button, kDisabledFill);
    // A selection in a disabled control is shown in the border colour instead of the accent.
    p.setColor(QPalette::Disabled, QPalette::Highlight, kBorder);
    return p;
}

// Makes a new style on each call; it belongs to the caller until handed on, as Apply does with
// QApplication::setStyle, which takes ownership.
QStyle* Style() {
    return new LookStyle;
}

// The style goes in first and the font and palette follow, so these explicit choices stand over
// any defaults the style brings.
void Apply(QApplication& app) {
    app.setStyle(Style());
    app.setFont(Font());
    app.setPalette(Palette());
}

}  // namespace corvane::controls::look
