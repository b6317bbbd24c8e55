// CBmpbtnContainer: a tool bar that draws its buttons and a list of
// decorative elements from pictures and keeps them in place by their
// anchors when the window is resized.
//
// The owner hands in the button and element tables laid out for a design
// size; every resize moves each item by its anchors and makes the new size
// the design size. Child-control elements name a child widget bound with
// BindChild; the layout moves it to the element's rectangle.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>

#include "veltro/ui/toolbar/v_toolbar.h"

namespace veltro::toolbar {

// A right or bottom edge of -1: left or top plus the picture's size.
inline constexpr int32_t kEdgeFromPicture = -1;

struct ButtonRecord {
    uint32_t id = 0;
    int32_t left = 0, top = 0, right = kEdgeFromPicture, bottom = kEdgeFromPicture;
    // Normal, pressed or checked, hover, disabled. With kSourceFile the
    // picture is read from picture_files instead.
    std::array<QImage, 4> pictures;
    std::array<QString, 4> picture_files;
    uint32_t state = kStateEnabled;  // low 16 bits: state bits
    uint32_t style = 0;
    uint32_t flags = 0;
    QRect Rect() const { return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)); }
};

struct ElementText {
    QFont font;
    QColor colour;
    QString text;
    int format = Qt::AlignLeft | Qt::AlignVCenter;  // the drawing format
};

struct ElementRecord {
    uint32_t kind = 0;
    // By kind: the child control's id (4), the picture (1, 2, 11, 12), the
    // colour (6, 7; 8 with colour2 and the mode: 0 horizontal, 1 vertical),
    // the text (5).
    uint32_t child_id = 0;
    QImage picture;
    QString picture_file;
    QColor colour, colour2;
    uint32_t gradient_mode = 0;
    ElementText text;
    int32_t left = 0, top = 0, right = kEdgeFromPicture, bottom = kEdgeFromPicture;
    uint32_t flags = 0;
    QRect Rect() const { return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)); }
};

class CBmpbtnContainer : public CVToolbar {
    Q_OBJECT
public:
    explicit CBmpbtnContainer(QWidget* parent = nullptr);
    ~CBmpbtnContainer() override;

    // Tables laid out for `design`. Pictures named by file are loaded here;
    // -1 edges take the normal picture's (or the element picture's) size.
    void SetTables(std::vector<ButtonRecord> buttons, std::vector<ElementRecord> elements,
                   QSize design);
    // The child control that element kind 4 with this id places.
    void BindChild(uint32_t id, QWidget* child);
    // The tip texts by button id ("title\ntip": the part after the line feed).
    void SetTipStrings(QHash<uint32_t, QString> strings) { tip_strings_ = std::move(strings); }

    const std::vector<ButtonRecord>& Buttons() const { return buttons_; }
    const std::vector<ElementRecord>& Elements() const { return elements_; }
    QSize DesignSize() const { return design_; }
    int ElementIndexFromId(uint32_t id) const;
    int ElementIdFromIndex(int index) const;

    uint32_t GetItemState(int index) const override;
    uint32_t GetItemStyle(int index) const override;
    int GetItemCount() const override;
    int IndexFromId(uint32_t id) const override;
    int IdFromIndex(int index) const override;
    bool PtInItem(int index, QPoint point) const override;
    int HitTest(QPoint point) const override;
    void DrawItem(QPainter& painter, int index, int picture) override;
    QString GetItemTip(int index) const override;
    void SetItemState(int index, uint32_t bits) override;
    void ClearItemState(int index, uint32_t bits) override;
    void InvalidateItem(int index) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Draws the elements and buttons into `canvas` (the window's picture);
    // a subclass paints its own parts over it.
    virtual void PaintContents(QImage& canvas, const QRect& update_area);

private:
    void DrawElement(QPainter& painter, const ElementRecord& element);
    void PlaceChildren();

    std::vector<ButtonRecord> buttons_;
    std::vector<ElementRecord> elements_;
    QSize design_;
    QHash<uint32_t, QPointer<QWidget>> children_;
    QHash<uint32_t, QString> tip_strings_;
};

// The picture with every white pixel made transparent.
QImage WhiteTransparent(const QImage& picture);
// Lightens (sunken: darkens) the three pixel rings around `control` channel
// by channel, the innermost most.
void DrawBevel(QImage& canvas, const QRect& control, bool sunken);

}  // namespace veltro::toolbar
