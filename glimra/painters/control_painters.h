// Painters of the controls whose behaviour Qt keeps and whose looks come
// from the skin: spin boxes' arrow buttons, combo boxes, progress bars,
// sliders and edits.
#pragma once

#include <QComboBox>
#include <QPalette>
#include <QPointer>
#include <QRect>
#include <QStyle>
#include <QStyledItemDelegate>
#include <memory>

#include "glimra/skin_painter.h"

namespace glimra {

// Which half of an up-down column `p` hits: 1 the first (upper or left),
// 2 the second, 0 neither. The column splits at mid = start + length / 2;
// the first half ends before mid - 1 and the second starts at mid + 1, so the
// two lines mid - 1 and mid belong to neither.
int spin_half_at(QRect column, bool horizontal, QPoint p);
// The two halves as drawn: the first up to mid, the second from mid + 1.
QRect spin_half_rect(QRect column, bool horizontal, int half);

// Height of the drop-down list's frame: the items plus 2 when they are
// shorter than the dropped rectangle less 2, else the whole rectangle.
int drop_frame_height(int item_count, int item_height, int dropped_height);
// Item height of a combo box's list: B0, 20 when B0 is 0.
inline constexpr int kDefaultComboItemHeight = 20;

class SpinPainter : public SkinPainter {
public:
    using SkinPainter::SkinPainter;
    bool paintComplex(QStyle::ComplexControl control, const QStyleOptionComplex* option,
                      QPainter* painter) override;
    // 0 none, 1 first hot, 2 first pressed, 3 second hot, 4 second pressed.
    int state() const { return state_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect column() const;
    int state_ = 0;
};

// Draws a combo box's list items from the combo element: backgrounds S1
// (focused) and S2 or the colours V0 and V1 for the selected item, the
// icon S3, rows B0 pixels tall.
class ComboItemDelegate : public QStyledItemDelegate {
public:
    // `owner` (the combo's painter, which owns the delegate) gives the
    // element at every paint: a new skin replaces every element.
    ComboItemDelegate(QComboBox* combo, const SkinPainter* owner) : combo_(combo), owner_(owner) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QPointer<QComboBox> combo_;
    const SkinPainter* owner_;
};

// Items narrower than this get no icon.
inline constexpr int kComboIconMinItemWidth = 51;
// Text start of an item without an icon.
inline constexpr int kComboTextLeft = 5;

class ComboPainter : public SkinPainter {
public:
    using SkinPainter::SkinPainter;
    void attach() override;
    void detach() override;
    bool paintComplex(QStyle::ComplexControl control, const QStyleOptionComplex* option,
                      QPainter* painter) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> popup_;
    std::unique_ptr<ComboItemDelegate> delegate_;
    QPointer<QAbstractItemDelegate> own_delegate_;
    bool pressed_ = false;
    bool hot_ = false;
};

class ProgressPainter : public SkinPainter {
public:
    using SkinPainter::SkinPainter;
    bool paintControl(QStyle::ControlElement element, const QStyleOption* option,
                      QPainter* painter) override;
};

class SliderPainter : public SkinPainter {
public:
    using SkinPainter::SkinPainter;
    bool paintComplex(QStyle::ComplexControl control, const QStyleOptionComplex* option,
                      QPainter* painter) override;
};

// Edits (type 2) and the frames of list boxes, tree views and list views
// (types 5, 15, 16): the border by state around the background picture, a
// disabled control's background in the disabled colour, and the text in the
// skin's text colour rather than the system's.
class EditPainter : public SkinPainter {
public:
    using SkinPainter::SkinPainter;
    void attach() override;
    void detach() override;
    bool paintPrimitive(QStyle::PrimitiveElement element, const QStyleOption* option,
                        QPainter* painter) override;

private:
    QPalette own_palette_;
    bool own_palette_set_ = false;
};

}  // namespace glimra
