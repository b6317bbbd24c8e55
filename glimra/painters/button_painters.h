// Push buttons, check boxes, radio buttons and group boxes drawn from the
// skin. The widgets keep Qt's own click handling, which fires only for a
// press on the control followed by a release inside it; the painters keep
// the look's state machine (normal, focused, hot, pressed), the check box's
// toggle order and the radio buttons' grouping by control-id range.
#pragma once

#include <QStyle>

#include "glimra/skin_painter.h"

class QAbstractButton;

namespace glimra {

class SkinBitmap;

// Dynamic property (bool) that starts a radio group, as a group-start style
// bit does: the group runs from it to the next radio button that has it.
inline constexpr const char* kGroupStartProperty = "groupStart";
// Upper id bound of a radio group that no later group closes.
inline constexpr int32_t kOpenGroupEnd = 88888888;
// Left edge of a check box's or radio button's text.
inline constexpr int kCheckTextLeft = 18;
// How far a pressed push button's text moves right and down.
inline constexpr int kPressedTextShift = 2;

enum class ButtonState : uint8_t { normal = 1, focused = 2, hot = 3, pressed = 4 };

// The state picture of a group (states 0 normal, 1 hot, 2 pressed,
// 3 focused, 4 disabled) for a button state.
int group_state_for(ButtonState state, bool enabled);

// The mark's box inside a control of `height` for a mark of `mark` size.
QRect check_box_rect(int height, QSize mark);

// Ids of the radio buttons that a click on `clicked` unchecks: the siblings
// in its group's id range [low, high), in their parent's child order.
struct RadioEntry {
    int32_t id;
    bool group_start;
    bool is_clicked;
};
std::vector<size_t> radio_group_to_uncheck(const std::vector<RadioEntry>& radios);

class ButtonPainterBase : public SkinPainter {
public:
    using SkinPainter::SkinPainter;
    ButtonState state() const { return state_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    int groupState() const;
    QAbstractButton* button() const;

private:
    ButtonState state_ = ButtonState::normal;
};

// Dynamic property (a bool) of a push button that stands for a control with
// a window border: its face picture's interior fills the button inside a
// one-pixel border drawn from the picture's edge pieces.
inline constexpr const char* kBorderedProperty = "bordered";
inline constexpr int kButtonBorderWidth = 1;

class PushButtonPainter : public ButtonPainterBase {
public:
    using ButtonPainterBase::ButtonPainterBase;
    bool paintControl(QStyle::ControlElement element, const QStyleOption* option,
                      QPainter* painter) override;
};

// Check boxes (type 8) and radio buttons (type 7).
class CheckPainter : public ButtonPainterBase {
public:
    CheckPainter(QWidget* widget, int32_t type);
    void attach() override;
    void detach() override;
    bool paintControl(QStyle::ControlElement element, const QStyleOption* option,
                      QPainter* painter) override;
    bool isRadio() const { return type() == 7; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clicked();
    void uncheckRestOfGroup();

    int before_click_ = 0;  // Qt::CheckState when the click began
    bool own_auto_exclusive_ = false;
    QMetaObject::Connection on_clicked_;
};

// Distance of a left- or right-aligned caption from the group box's side.
inline constexpr int kGroupCaptionInset = 12;

class GroupBoxPainter : public SkinPainter {
public:
    GroupBoxPainter(QWidget* widget, int32_t type);
    bool paintComplex(QStyle::ComplexControl control, const QStyleOptionComplex* option,
                      QPainter* painter) override;
    bool usesBitmap() const { return use_bitmap_; }

private:
    bool use_bitmap_;
};

}  // namespace glimra
