#include "corvane/controls/look.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include "corvane/controls/look_colours.h"

namespace corvane::controls::look {
namespace {

constexpr int kBasePointSize = 9;
constexpr qreal kButtonRadius = 4;

// Fusion with flat, rounded push buttons (the main one in the accent, with
// white words), flat table headers and no pictures on dialog buttons. A
// style, not a style sheet: it costs nothing per widget made.
class LookStyle final : public QProxyStyle {
public:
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
                QStyleOptionButton words = *button;
                words.palette.setColor(QPalette::ButtonText, LabelInk(*button));
                QProxyStyle::drawControl(element, &words, painter, widget);
                return;
            }
        }
        if (element == CE_HeaderSection) {
            painter->save();
            painter->fillRect(option->rect, kSunken);
            painter->setPen(kBorder);
            painter->drawLine(option->rect.topRight(), option->rect.bottomRight());
            painter->drawLine(option->rect.bottomLeft(), option->rect.bottomRight());
            painter->restore();
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

private:
    static bool IsMain(const QStyleOptionButton& button) {
        return (button.features & QStyleOptionButton::DefaultButton) &&
               (button.state & State_Enabled);
    }

    static QColor LabelInk(const QStyleOptionButton& button) {
        if (!(button.state & State_Enabled)) return kDisabledInk;
        return IsMain(button) ? kOnAccent : kInk;
    }

    static void DrawButtonPanel(const QStyleOption* option, QPainter* painter) {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        const bool main = button && IsMain(*button);
        const bool enabled = option->state & State_Enabled;
        const bool down = option->state & (State_Sunken | State_On);
        const bool hovered = option->state & State_MouseOver;
        QColor fill = kSurface;
        QColor edge = kBorder;
        if (!enabled) {
            fill = edge = kDisabledFill;
        } else if (main) {
            fill = down ? kAccentPressed : hovered ? kAccentHover : kAccent;
            edge = fill;
        } else {
            if (down) fill = kSunken;
            if (hovered) fill = kAccentSoft;
            if (down || hovered || (option->state & State_HasFocus)) edge = kAccent;
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(edge);
        painter->setBrush(fill);
        painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), kButtonRadius,
                                 kButtonRadius);
        painter->restore();
    }
};

}  // namespace

QStringList FontFamilies() {
    return {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("DejaVu Sans"),
            QStringLiteral("sans-serif")};
}

QFont Font(int point_size, bool bold) {
    QFont font;
    font.setFamilies(FontFamilies());
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(point_size > 0 ? point_size : kBasePointSize);
    font.setBold(bold);
    return font;
}

QFont PixelFont(int pixel_size, bool bold) {
    QFont font = Font(0, bold);
    font.setPixelSize(pixel_size);
    return font;
}

QPalette Palette() {
    QPalette p;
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
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                     QPalette::Link, QPalette::LinkVisited})
        p.setColor(QPalette::Disabled, role, kDisabledInk);
    p.setColor(QPalette::Disabled, QPalette::Window, kWindow);
    p.setColor(QPalette::Disabled, QPalette::Base, kDisabledFill);
    p.setColor(QPalette::Disabled, QPalette::Button, kDisabledFill);
    p.setColor(QPalette::Disabled, QPalette::Highlight, kBorder);
    return p;
}

QStyle* Style() {
    return new LookStyle;
}

void Apply(QApplication& app) {
    app.setStyle(Style());
    app.setFont(Font());
    app.setPalette(Palette());
}

}  // namespace corvane::controls::look
