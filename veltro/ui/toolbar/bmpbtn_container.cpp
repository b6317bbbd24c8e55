/*
 * Keeps a table of buttons and a table of decorative elements, and turns them into a painted
 * picture and positions for child widgets. SetTables loads the pictures, settles open edges and
 * replaces both tables; after that resizeEvent rewrites the stored rectangles in place, so hit
 * testing, painting and PlaceChildren read the same current coordinates. A repaint builds the
 * picture off screen through PaintContents, elements first and buttons over them, then copies the
 * damaged part to the widget. Changing a button's state bits and asking for its repaint are
 * separate calls.
 */
#include "veltro/ui/toolbar/bmpbtn_container.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

namespace veltro::toolbar {
namespace {

// Right and bottom are exclusive: a picture 24 pixels wide at left 10 gives right 34, and Rect()
// covers 10 to 33. A null picture measures 0 by 0, so an open edge then falls on left or top and
// the rectangle is empty in that direction.
void FillEdges(int32_t& right, int32_t& bottom, int32_t left, int32_t top, QSize picture) {
    if (right == kEdgeFromPicture) right = left + picture.width();
    if (bottom == kEdgeFromPicture) bottom = top + picture.height();
}

}  // namespace

CBmpbtnContainer::CBmpbtnContainer(QWidget* parent) : CVToolbar(parent) {}
CBmpbtnContainer::~CBmpbtnContainer() = default;

void CBmpbtnContainer::SetTables(std::vector<ButtonRecord> buttons,
                                 std::vector<ElementRecord> elements, QSize design) {
    for (ButtonRecord& button : buttons) {
        if ((button.flags & kSourceFile) != 0) {
            for (size_t i = 0; i < button.pictures.size(); ++i) {
                // An empty name keeps the picture already in the record, so one button can mix
                // files with supplied pictures.
                if (!button.picture_files[i].isEmpty())
                    button.pictures[i] = QImage(button.picture_files[i]);
            }
        }
        // Has to follow the loading, since the size comes from the normal picture; the other three
        // do not affect the rectangle.
        FillEdges(button.right, button.bottom, button.left, button.top, button.pictures[0].size());
    }
    for (ElementRecord& element : elements) {
        if ((element.flags & kSourceFile) != 0 && !element.picture_file.isEmpty())
            element.picture = QImage(element.picture_file);
        FillEdges(element.right, element.bottom, element.left, element.top, element.picture.size());
    }
    buttons_ = std::move(buttons);
    elements_ = std::move(elements);
    // The widget's present size is not looked at here; the next resize event moves the items by
    // its difference from this size.
    design_ = design;
    PlaceChildren();
    update();
}

// Binding works before or after SetTables, because both end in PlaceChildren. A second widget for
// the same id replaces the first in the map. The map holds QPointer, so a child destroyed
// elsewhere reads as null and is skipped.
void CBmpbtnContainer::BindChild(uint32_t id, QWidget* child) {
    children_.insert(id, child);
    PlaceChildren();
}

int CBmpbtnContainer::ElementIndexFromId(uint32_t id) const {
    for (size_t i = 0; i < elements_.size(); ++i) {
        // The kind is tested too, because child_id is 0 by default on elements of other kinds and
        // would match a search for 0.
        if (elements_[i].kind == kElementChild && elements_[i].child_id == id)
            return static_cast<int>(i);
    }
    return -1;
}

int CBmpbtnContainer::ElementIdFromIndex(int index) const {
    if (index < 0 || index >= static_cast<int>(elements_.size())) return -1;
    const ElementRecord& element = elements_[static_cast<size_t>(index)];
    return element.kind == kElementChild ? static_cast<int>(element.child_id) : -1;
}

uint32_t CBmpbtnContainer::GetItemState(int index) const {
    if (index < 0 || index >= GetItemCount()) return 0;
    return buttons_[static_cast<size_t>(index)].state & 0xFFFFu;
}

uint32_t CBmpbtnContainer::GetItemStyle(int index) const {
    if (index < 0 || index >= GetItemCount()) return 0;
    return buttons_[static_cast<size_t>(index)].style;
}

int CBmpbtnContainer::GetItemCount() const {
    return static_cast<int>(buttons_.size());
}

int CBmpbtnContainer::IndexFromId(uint32_t id) const {
    for (size_t i = 0; i < buttons_.size(); ++i) {
        if (buttons_[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

int CBmpbtnContainer::IdFromIndex(int index) const {
    if (index < 0 || index >= GetItemCount()) return -1;
    return static_cast<int>(buttons_[static_cast<size_t>(index)].id);
}

bool CBmpbtnContainer::PtInItem(int index, QPoint point) const {
    if (index < 0 || index >= GetItemCount()) return false;
    return buttons_[static_cast<size_t>(index)].Rect().contains(point);
}

// Searches from the start of the table, so where two visible buttons overlap the lower index is
// returned. A hidden button lets the point through to those after it, while a disabled one is
// still hit. PtInItem tests the rectangle alone.
int CBmpbtnContainer::HitTest(QPoint point) const {
    for (size_t i = 0; i < buttons_.size(); ++i) {
        if ((buttons_[i].state & kStateHidden) == 0 && buttons_[i].Rect().contains(point))
            return static_cast<int>(i);
    }
    return -1;
}

// Adds to the bits already set and schedules no repaint; InvalidateItem has to be called for the
// change to show.
void CBmpbtnContainer::SetItemState(int index, uint32_t bits) {
    if (index < 0 || index >= GetItemCount()) return;
    buttons_[static_cast<size_t>(index)].state |= bits;
}

void CBmpbtnContainer::ClearItemState(int index, uint32_t bits) {
    if (index < 0 || index >= GetItemCount()) return;
    buttons_[static_cast<size_t>(index)].state &= ~bits;
}

void CBmpbtnContainer::InvalidateItem(int index) {
    if (index < 0 || index >= GetItemCount()) return;
    update(buttons_[static_cast<size_t>(index)].Rect());
}

QString CBmpbtnContainer::GetItemTip(int index) const {
    if (index < 0 || index >= GetItemCount()) return {};
    const QString text = tip_strings_.value(buttons_[static_cast<size_t>(index)].id);
    const qsizetype line_feed = text.indexOf(QLatin1Char('\n'));
    // The text "Open", a line feed, "Open a file" gives "Open a file". A text without a line feed
    // is returned whole, and an id with no entry gives an empty string.
    return line_feed >= 0 ? text.mid(line_feed + 1) : text;
}

void CBmpbtnContainer::DrawItem(QPainter& painter, int index, int picture) {
    if (index < 0 || index >= GetItemCount()) return;
    const ButtonRecord& button = buttons_[static_cast<size_t>(index)];
    // The mask keeps the index within the four pictures: 5 becomes 1. A look without a picture
    // falls back to the normal one.
    const QImage* image = &button.pictures[static_cast<size_t>(picture & 3)];
    if (image->isNull()) image = &button.pictures[0];
    if (image->isNull()) return;
    const QRect area = button.Rect();
    if ((button.flags & kDrawWhiteTransparent) != 0) {
        painter.drawImage(area, WhiteTransparent(*image));
    } else if ((button.flags & kDrawOwnSize) != 0) {
        painter.drawImage(area.topLeft(), *image);
    } else {
        painter.drawImage(area, *image);
    }
}

void CBmpbtnContainer::DrawElement(QPainter& painter, const ElementRecord& element) {
    const QRect area = element.Rect();
    switch (element.kind) {
        case kElementTile:
        case kElementTileEmbedded:
            if (!element.picture.isNull())
                painter.drawTiledPixmap(area, QPixmap::fromImage(element.picture));
            break;
        case kElementDraw:
        case kElementDrawEmbedded:
            if (element.picture.isNull()) break;
            // Stretching is tested first, so an element with both flags is stretched and its white
            // stays opaque. DrawItem tests white transparency first instead.
            if ((element.flags & kDrawStretch) != 0) {
                painter.drawImage(area, element.picture);
            } else if ((element.flags & kDrawWhiteTransparent) != 0) {
                painter.drawImage(area.topLeft(), WhiteTransparent(element.picture));
            } else {
                painter.drawImage(area.topLeft(), element.picture);
            }
            break;
        case kElementText:
            painter.setFont(element.text.font);
            painter.setPen(element.text.colour);
            painter.drawText(area, element.text.format, element.text.text);
            break;
        case kElementSolid:
            painter.fillRect(area, element.colour);
            break;
        case kElementFrame:
            painter.setPen(element.colour);
            painter.setBrush(Qt::NoBrush);
            // drawRect with a one-pixel pen covers one pixel more than the width and height it is
            // given. The -1 keeps the frame on the area's own outermost pixels.
            painter.drawRect(area.adjusted(0, 0, -1, -1));
            break;
        case kElementGradient: {
            QLinearGradient gradient(area.topLeft(), element.gradient_mode == 0
                                                         ? QPointF(area.right(), area.top())
                                                         : QPointF(area.left(), area.bottom()));
            gradient.setColorAt(0, element.colour);
            gradient.setColorAt(1, element.colour2);
            painter.fillRect(area, gradient);
            break;
        }
        default:  // child controls paint themselves
            break;
    }
}

void CBmpbtnContainer::PaintContents(QImage& canvas, const QRect& update_area) {
    {
        // The inner block ends this painter before DrawBevel reads and writes the canvas pixels
        // directly.
        QPainter painter(&canvas);
        painter.setClipRect(update_area);
        for (const ElementRecord& element : elements_) {
            if (element.Rect().intersects(update_area) || element.kind == kElementChild)
                DrawElement(painter, element);
        }
        for (int i = 0; i < GetItemCount(); ++i) {
            if (buttons_[static_cast<size_t>(i)].Rect().intersects(update_area))
                DrawItemByState(painter, i);
        }
    }
    // Bevels come last because they shade what is already drawn around a control. They are not
    // clipped to the update area, but paintEvent copies just the damaged rectangle to the screen.
    for (const ElementRecord& element : elements_) {
        if (element.kind == kElementChild && (element.flags & kBevel) != 0)
            DrawBevel(canvas, element.Rect(), (element.flags & kBevelSunken) != 0);
    }
}

void CBmpbtnContainer::paintEvent(QPaintEvent* event) {
    // A new canvas for each paint matters: DrawBevel adds to the colours it finds, so a canvas
    // kept between paints would be shaded again each time. The full widget size lets item
    // rectangles apply without an offset.
    QImage canvas(size(), QImage::Format_RGB32);
    canvas.fill(palette().color(QPalette::Window));
    PaintContents(canvas, event->rect());
    QPainter painter(this);
    painter.drawImage(event->rect(), canvas, event->rect());
}

void CBmpbtnContainer::resizeEvent(QResizeEvent* event) {
    const QSize now = event->size();
    const int dx = now.width() - design_.width();
    const int dy = now.height() - design_.height();
    auto move = [dx, dy](int32_t& left, int32_t& top, int32_t& right, int32_t& bottom,
                         uint32_t flags) {
        // The right anchor alone moves an item; with the left anchor as well it stretches. When
        // the width goes from 800 to 900, an item at 700 to 780 becomes 800 to 880 with the right
        // anchor and 700 to 880 with both. Top and bottom work the same way.
        if ((flags & kAnchorRight) != 0) {
            right += dx;
            if ((flags & kAnchorLeft) == 0) left += dx;
        } else if ((flags & kCentreHorizontally) != 0) {
            left += dx / 2;
            right += dx / 2;
        }
        if ((flags & kAnchorBottom) != 0) {
            bottom += dy;
            if ((flags & kAnchorTop) == 0) top += dy;
        } else if ((flags & kCentreVertically) != 0) {
            top += dy / 2;
            bottom += dy / 2;
        }
    };
    for (ButtonRecord& b : buttons_)
        move(b.left, b.top, b.right, b.bottom, b.flags);
    for (ElementRecord& e : elements_)
        move(e.left, e.top, e.right, e.bottom, e.flags);
    // The rectangles now belong to this size. Without this step the next resize would add the same
    // difference again.
    design_ = now;
    PlaceChildren();
    update();
}

void CBmpbtnContainer::PlaceChildren() {
    for (const ElementRecord& element : elements_) {
        if (element.kind != kElementChild) continue;
        QWidget* child = children_.value(element.child_id);
        // setGeometry works in the coordinates of the child's parent, so the child lines up with
        // the drawn elements when this bar is its parent.
        if (child != nullptr) child->setGeometry(element.Rect());
    }
}

QImage WhiteTransparent(const QImage& picture) {
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // The mask ignores alpha, so white of any opacity becomes fully transparent, while a
            // near white such as 0xFEFEFE is kept.
            if ((line[x] & 0x00FFFFFFu) == 0x00FFFFFFu) line[x] = 0;
        }
    }
    return out;
}

void DrawBevel(QImage& canvas, const QRect& control, bool sunken) {
    constexpr int kRings = 3;
    constexpr int kStep = 5;
    for (int ring = 1; ring <= kRings; ++ring) {
        // The rings change by 15, 10 and 5 going outwards, negative when sunken. The clamp keeps a
        // channel in range: 250 plus 15 gives 255.
        const int change = (kRings + 1 - ring) * kStep * (sunken ? -1 : 1);
        auto shade = [&](int x, int y) {
            if (!canvas.rect().contains(x, y) || control.contains(x, y)) return;
            const QRgb c = canvas.pixel(x, y);
            auto clamp = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
            canvas.setPixel(
                x, y,
                qRgb(clamp(qRed(c) + change), clamp(qGreen(c) + change), clamp(qBlue(c) + change)));
        };
        const QRect full = control.adjusted(-ring, -ring, ring, ring);
        for (int x = full.left(); x <= full.right(); ++x) {
            shade(x, full.top());
            shade(x, full.bottom());
        }
        // The rows above already shaded the corners; leaving them out here keeps them from being
        // shaded twice.
        for (int y = full.top() + 1; y < full.bottom(); ++y) {
            shade(full.left(), y);
            shade(full.right(), y);
        }
    }
}

}  // namespace veltro::toolbar
