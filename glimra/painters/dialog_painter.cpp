/*
 * Turns the bound frame element into a working window frame: its numbers become metrics, the
 * metrics give button rectangles and hit areas, and painting, masking and mouse handling all work
 * from those. Events of the dialog enter through eventFilter, which paints, cuts the mask on a
 * resize and passes mouse events to hover, press and release. These three share button_state_ and
 * capturing_, and paint picks the button pictures by button_state_. attach saves what it changes
 * on the dialog and detach puts it back, so the two belong in pairs. bindElement drops what was
 * derived from the previous element before it builds a new mask.
 */
#include "glimra/painters/dialog_painter.h"

#include <QDialog>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWindow>

#include "glimra/painters/paint_helpers.h"
#include "glimra/painters/skin_style.h"
#include "glimra/skin_element.h"
#include "glimra/skin_manager.h"
#include "glimra/skin_store.h"

namespace glimra {
namespace {

// Free pixels between two buttons. With a close button starting at x = 179 the next button's right
// limit is 177, so a 16 pixel wide one covers 161 to 176 and leaves 177 and 178 free.
constexpr int kCaptionButtonGap = 2;
constexpr int kCaptionButtonCorner = 8;
constexpr int kPointsPerInch = 72;
constexpr int kRegionPieceCount = 8;
constexpr int32_t kMenuType = 11;

// Each value is the hot state of a button, and the value plus 1 is its pressed state, so the
// number after each code must stay unused.
enum ButtonCode { kNone = 0, kCloseHot = 12, kMaximizeHot = 22, kMinimizeHot = 32 };

QColor colour(uint32_t colorref) {
    return QColor(rgb_from_colorref(colorref));
}

// Gives kNone for the caption, the borders and the client area, so callers also use the result to
// ask whether a caption button was hit.
int hot_code(FrameHit hit) {
    switch (hit) {
        case FrameHit::minimize:
            return kMinimizeHot;
        case FrameHit::maximize:
            return kMaximizeHot;
        case FrameHit::close:
            return kCloseHot;
        default:
            return kNone;
    }
}

}  // namespace

// Reads the element afresh at each call and keeps nothing, so a newly bound element counts from
// the next call on.
FrameMetrics FrameMetrics::of(const FrameElement& e) {
    FrameMetrics m;
    m.left = e.savedBorder(0);
    m.caption = e.savedBorder(1);
    m.right = e.savedBorder(2);
    m.bottom = e.savedBorder(3);
    m.caption_text_top = e.value(4);
    m.caption_left_end = e.value(5);
    m.caption_right_end = e.value(6);
    m.buttons_right_margin = e.value(7);
    m.buttons_top = e.value(8);
    // The first picture of a group sets the button's size for its hot and pressed pictures too.
    // Without that picture the default of 16 by 16 from the struct stays.
    auto size_of = [&](int group, QSize fallback) {
        const SkinBitmap& b = e.group(group, 0);
        return b.empty() ? fallback : b.image().size();
    };
    // Group 2, which paint uses for a maximized or minimized window, is not measured: it is drawn
    // in the rectangle of the button it replaces.
    m.close = size_of(0, m.close);
    m.maximize = size_of(1, m.maximize);
    m.minimize = size_of(3, m.minimize);
    return m;
}

// Places the buttons from right to left, with `right` as the limit for the next one. With w = 200,
// a right margin of 5 and 16 pixel buttons, close starts at 179, maximize at 161 and minimize at
// 143. Without maximize, `right` does not move and minimize takes the place at 161.
CaptionButtons layout_caption_buttons(int w, const FrameMetrics& m, bool has_minimize,
                                      bool has_maximize, bool has_close) {
    CaptionButtons b;
    // The close button anchors the row: without it no button is laid out, whatever the other two
    // flags say.
    if (!has_close) return b;
    const int top = m.buttons_top;
    b.close =
        QRect(w - m.buttons_right_margin - m.close.width(), top, m.close.width(), m.close.height());
    int right = b.close.left() - kCaptionButtonGap;
    if (has_maximize) {
        b.maximize =
            QRect(right - m.maximize.width(), top, m.maximize.width(), m.maximize.height());
        right = b.maximize.left() - kCaptionButtonGap;
    }
    if (has_minimize || !has_maximize)
        b.minimize = has_minimize ? QRect(right - m.minimize.width(), top, m.minimize.width(),
                                          m.minimize.height())
                                  : QRect();
    return b;
}

// A missing button has an empty rectangle, which contains no point, so it needs no test of its
// own. The caption strip spans the full width and is tested before the borders, so the side
// borders begin below it and the top edge never resizes.
FrameHit frame_hit(QSize window, const FrameMetrics& m, const CaptionButtons& b, QPoint p,
                   bool resizable) {
    if (b.minimize.contains(p)) return FrameHit::minimize;
    if (b.maximize.contains(p)) return FrameHit::maximize;
    if (b.close.contains(p)) return FrameHit::close;
    if (p.y() < m.caption) return FrameHit::caption;
    if (resizable) {
        const bool left = p.x() < m.left, right = p.x() >= window.width() - m.right;
        const bool bottom = p.y() >= window.height() - m.bottom;
        // Corners come before the edges because a corner point meets both conditions. In a window
        // 100 high with borders of 4, the point (2, 97) is in the left and in the bottom border
        // and must give bottom_left.
        if (bottom && left) return FrameHit::bottom_left;
        if (bottom && right) return FrameHit::bottom_right;
        if (bottom) return FrameHit::bottom;
        if (left) return FrameHit::left;
        if (right) return FrameHit::right;
    }
    return FrameHit::client;
}

// Estimates the fit from the font height alone, without measuring the text. Width 200 at 96 dpi
// with height 12 gives 19200 / 72 = 266, then 266 / 12 = 22, so a 30 character title becomes its
// first 20 characters and two dots. A title of 22 characters or fewer is returned whole.
QString shorten_caption(const QString& text, int width, int font_height, int dpi_y) {
    // A height of 0 would divide by zero below, so the text is returned as it is.
    if (font_height <= 0) return text;
    // The product is taken in 64 bits so that a large width times the dpi cannot overflow; each
    // division drops its remainder.
    int t = static_cast<int>(int64_t{width} * dpi_y / kPointsPerInch / font_height);
    if (t >= text.size()) return text;
    t -= t % 2;
    if (t < 2) return QString();
    return text.left(t - 2) + QStringLiteral("..");
}

// Collects each horizontal run of key pixels as a rectangle one pixel high. The image must have 32
// bits per pixel, since its lines are read as QRgb. The area is clipped to the image first, so an
// area outside it gives an empty region.
QRegion key_region(const QImage& frame, QRect area, QRgb key) {
    QRegion region;
    const QRect a = area.intersected(frame.rect());
    // Alpha is forced to opaque here and on each pixel below, so only red, green and blue are
    // compared.
    const QRgb match = key | 0xFF000000u;
    for (int y = a.top(); y <= a.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        int run = -1;
        // Goes one step past the last column, where `keyed` is false without reading a pixel, so
        // that a run reaching the right edge is closed too. Key pixels at 3 to 5 open a run at 3,
        // and x = 6 adds a rectangle 3 wide.
        for (int x = a.left(); x <= a.right() + 1; ++x) {
            const bool keyed = x <= a.right() && (line[x] | 0xFF000000u) == match;
            if (keyed && run < 0) run = x;
            if (!keyed && run >= 0) {
                region += QRect(run, y, x - run, 1);
                run = -1;
            }
        }
    }
    return region;
}

// Only the lowest bit of each group of four counts. For example 0x10000001 selects piece 0
// (top-left) and piece 7 (bottom-right).
std::array<bool, 8> region_pieces(int32_t flags) {
    std::array<bool, 8> pieces{};
    for (int i = 0; i < kRegionPieceCount; ++i)
        pieces[static_cast<size_t>(i)] = (static_cast<uint32_t>(flags) >> (4 * i)) & 1u;
    return pieces;
}

DialogPainter::DialogPainter(QWidget* widget, int32_t type) : SkinPainter(widget, type) {}

// Null when no element is bound or the bound one is not a frame element; callers must check for
// it.
const FrameElement* DialogPainter::frame() const {
    return dynamic_cast<const FrameElement*>(element());
}

bool DialogPainter::hasClose() const {
    return widget() != nullptr && widget()->windowFlags().testFlag(Qt::WindowCloseButtonHint);
}
bool DialogPainter::hasMaximize() const {
    return widget() != nullptr && widget()->windowFlags().testFlag(Qt::WindowMaximizeButtonHint);
}
bool DialogPainter::hasMinimize() const {
    return widget() != nullptr && widget()->windowFlags().testFlag(Qt::WindowMinimizeButtonHint);
}

// Returns 1 for minimized, 2 for maximized and 0 otherwise. Minimized is asked first because Qt
// can hold both states at once.
int DialogPainter::windowState() const {
    if (widget() == nullptr) return 0;
    if (widget()->isMinimized()) return 1;
    if (widget()->isMaximized()) return 2;
    return 0;
}

// Computed from the current width at every call, so painting and hit tests agree after a resize
// without a stored layout to refresh.
CaptionButtons DialogPainter::buttons() const {
    const FrameElement* e = frame();
    if (e == nullptr || widget() == nullptr) return {};
    return layout_caption_buttons(widget()->width(), FrameMetrics::of(*e), hasMinimize(),
                                  hasMaximize(), hasClose());
}

FrameHit DialogPainter::hitAt(QPoint p) const {
    const FrameElement* e = frame();
    if (e == nullptr || widget() == nullptr) return FrameHit::client;
    // A dialog of fixed size has equal minimum and maximum sizes; its borders then count as client
    // area.
    const bool resizable = widget()->minimumSize() != widget()->maximumSize();
    return frame_hit(widget()->size(), FrameMetrics::of(*e), buttons(), p, resizable);
}

void DialogPainter::attach() {
    QWidget* w = widget();
    if (w == nullptr) return;
    SkinPainter::attach();
    const Qt::WindowFlags flags = w->windowFlags();
    if (!flags.testFlag(Qt::FramelessWindowHint)) {
        // setWindowFlags hides a visible widget, so the visibility is read before the call and the
        // dialog is shown again after it.
        const bool visible = w->isVisible();
        // The close, minimize and maximize hints stay: they say which caption
        // buttons the skin draws.
        w->setWindowFlags(flags | Qt::FramelessWindowHint);
        // Remembers that the painter added the frameless flag, so detach leaves it on a dialog
        // that had it before.
        changed_flags_ = true;
        if (visible) w->show();
    }
    // Must be saved before the frame's margins are set below, because detach restores these
    // values.
    own_margins_ = w->contentsMargins();
    own_mouse_tracking_ = w->hasMouseTracking();
    // Without tracking Qt sends mouse moves only while a button is held, and no caption button
    // would turn hot.
    w->setMouseTracking(true);
    if (const FrameElement* e = frame()) {
        const FrameMetrics m = FrameMetrics::of(*e);
        w->setContentsMargins(m.left, m.caption, m.right, m.bottom);
    }
    updateMask();
    // Takes the menu bars that exist already; those added later arrive through ChildPolished in
    // eventFilter.
    for (QMenuBar* bar : w->findChildren<QMenuBar*>(Qt::FindDirectChildrenOnly))
        adoptMenuBar(bar);
    w->update();
}

void DialogPainter::adoptMenuBar(QMenuBar* bar) {
    // A bar can come here more than once. Adopting it again would record the skin's style as the
    // bar's own, and detach could not give the real one back.
    if (bar == nullptr || bar->style() == &skin_style()) return;
    AdoptedBar adopted{bar, {}};
    // The attribute is set only when the bar was given a style of its own. Otherwise own_style
    // stays null, and setStyle(nullptr) at release returns the bar to the application's style.
    if (bar->testAttribute(Qt::WA_SetStyle)) adopted.own_style = bar->style();
    std::erase_if(menu_bars_, [](const AdoptedBar& a) { return a.bar.isNull(); });
    menu_bars_.push_back(adopted);
    bar->setStyle(&skin_style());
}

void DialogPainter::releaseMenuBars() {
    // A bar that has been given another style since its adoption keeps that one.
    for (AdoptedBar& a : menu_bars_)
        if (!a.bar.isNull() && a.bar->style() == &skin_style()) a.bar->setStyle(a.own_style.data());
    menu_bars_.clear();
}

// Looks only at the bar's direct parent. Null when `bar` is not a menu bar, when the parent's
// painter is of another kind, or when that painter is not attached.
DialogPainter* DialogPainter::ofMenuBar(const QWidget* bar) {
    if (qobject_cast<const QMenuBar*>(bar) == nullptr) return nullptr;
    auto* dialog =
        dynamic_cast<DialogPainter*>(SkinManager::instance().painterOf(bar->parentWidget()));
    return dialog != nullptr && dialog->attached() ? dialog : nullptr;
}

void DialogPainter::paintMenuBarBackground(QPainter& painter, const QWidget* bar) const {
    // A minimized dialog shows no menu bar.
    if (bar == nullptr || windowState() == 1) return;
    const SkinElement* menu = SkinStore::instance().builtin(kMenuType);
    if (menu == nullptr) return;
    const int side = menu->byte(0);
    const int ends = menu->tail().cornerSize;
    DrawNineGridMargins(painter, menu->single(0), bar->rect(),
                        rgb_from_colorref(menu->tail().keyColor), Margins{side, ends, side, ends});
}

// Undoes attach. The widget may be gone already, so only the menu bar list and the base class are
// handled without it.
void DialogPainter::detach() {
    releaseMenuBars();
    QWidget* w = widget();
    if (w != nullptr) {
        w->clearMask();
        w->setContentsMargins(own_margins_);
        w->setMouseTracking(own_mouse_tracking_);
        if (changed_flags_) {
            const bool visible = w->isVisible();
            // Changing the flags hides the dialog again, as in attach, hence the check and the
            // show around it.
            w->setWindowFlags(w->windowFlags() & ~Qt::FramelessWindowHint);
            if (visible) w->show();
            changed_flags_ = false;
        }
    }
    SkinPainter::detach();
}

// When the base class refuses the element, nothing here changes.
bool DialogPainter::bindElement(int32_t key, int32_t bound_type) {
    if (!SkinPainter::bindElement(key, bound_type)) return false;
    // The cached corners come from the previous element's picture. The invalid size below equals
    // no widget's size, so updateMask runs even though the dialog has not been resized.
    corner_cache_.reset();
    masked_size_ = QSize();
    if (const FrameElement* e = frame(); e != nullptr && widget() != nullptr) {
        const FrameMetrics m = FrameMetrics::of(*e);
        widget()->setContentsMargins(m.left, m.caption, m.right, m.bottom);
    }
    updateMask();
    if (widget() != nullptr) widget()->update();
    return true;
}

// Cuts the key-coloured pixels of the selected frame pieces out of the full window rectangle. Does
// nothing while the size is the one last handled, so whoever changes the element must reset
// masked_size_ first.
void DialogPainter::updateMask() {
    QWidget* w = widget();
    const FrameElement* e = frame();
    if (w == nullptr || e == nullptr || w->size() == masked_size_) return;
    masked_size_ = w->size();
    // In this mode the element brings its own region, which is used as it is, without scanning a
    // picture.
    if (e->mode() == 1) {
        if (e->hasRegion()) w->setMask(e->region());
        return;
    }
    const std::array<bool, 8> pieces = region_pieces(e->value(9));
    // With no piece selected the window stays a plain rectangle and the drawing and scanning below
    // are saved.
    if (std::none_of(pieces.begin(), pieces.end(), [](bool b) { return b; })) {
        w->clearMask();
        return;
    }
    const FrameMetrics m = FrameMetrics::of(*e);
    const int W = w->width(), H = w->height();
    // The frame as drawn, key colour included, to find its key pixels.
    QImage drawn(w->size(), QImage::Format_RGB32);
    // Pixels that no piece covers stay white, so they do not match the key unless the key itself
    // is white.
    drawn.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter p(&drawn);
        const SkinBitmap& s0 = e->single(0);
        if (!s0.empty())
            draw_pieces(
                p, s0.image(),
                caption_frame_pieces(s0.image().size(), drawn.rect(),
                                     Margins{m.left, m.caption, m.right, m.bottom},
                                     m.caption_left_end, m.caption_right_end, e->byte(5) == 1));
    }
    const QRgb key = rgb_from_colorref(e->tail().keyColor);
    QRegion shape(0, 0, W, H);
    // Corners are scanned once per painter, relative to their corner.
    if (!corner_cache_) {
        // Each region is shifted to start at its own corner, so it fits any later window size.
        // With W = 300 and a right end of 40, the top-right region is moved by -260; at W = 400 it
        // is moved back by 360.
        corner_cache_ = std::array<QRegion, 4>{
            key_region(drawn, QRect(0, 0, m.caption_left_end, m.caption), key),
            key_region(drawn, QRect(W - m.caption_right_end, 0, m.caption_right_end, m.caption),
                       key)
                .translated(-(W - m.caption_right_end), 0),
            key_region(drawn, QRect(0, H - m.bottom, m.left, m.bottom), key)
                .translated(0, -(H - m.bottom)),
            key_region(drawn, QRect(W - m.right, H - m.bottom, m.right, m.bottom), key)
                .translated(-(W - m.right), -(H - m.bottom)),
        };
    }
    const auto& c = *corner_cache_;
    // The cache holds four corners in the order top-left, top-right, bottom-left, bottom-right,
    // which are pieces 0, 2, 5 and 7.
    if (pieces[0]) shape -= c[0];
    if (pieces[2]) shape -= c[1].translated(W - m.caption_right_end, 0);
    if (pieces[5]) shape -= c[2].translated(0, H - m.bottom);
    if (pieces[7]) shape -= c[3].translated(W - m.right, H - m.bottom);
    // The edges span the space between the corners, which changes with the window, so they are
    // scanned again for each new size.
    if (pieces[1])
        shape -= key_region(
            drawn,
            QRect(m.caption_left_end, 0, W - m.caption_right_end - m.caption_left_end, m.caption),
            key);
    if (pieces[3])
        shape -= key_region(drawn, QRect(0, m.caption, m.left, H - m.bottom - m.caption), key);
    if (pieces[4])
        shape -= key_region(drawn, QRect(W - m.right, m.caption, m.right, H - m.bottom - m.caption),
                            key);
    if (pieces[6])
        shape -=
            key_region(drawn, QRect(m.left, H - m.bottom, W - m.left - m.right, m.bottom), key);
    w->setMask(shape);
}

// Paints from back to front: client area, frame, buttons, caption text. The later steps draw over
// the earlier ones, so the order matters.
void DialogPainter::paint() {
    QWidget* w = widget();
    const FrameElement* e = frame();
    if (w == nullptr || e == nullptr) return;
    const FrameMetrics m = FrameMetrics::of(*e);
    const QRect all = w->rect();
    const QRect client = all.adjusted(m.left, m.caption, -m.right, -m.bottom);
    QPainter p(w);
    const SkinBitmap& s0 = e->single(0);
    const SkinBitmap& s1 = e->single(1);
    const bool active = w->isActiveWindow();
    // An inactive window uses the second picture only if the skin supplies one. The client
    // background below comes from the first picture in both cases.
    const SkinBitmap& bitmap = !active && s1.supplied() ? s1 : s0;
    const QRgb key = rgb_from_colorref(e->tail().keyColor);
    // Client background.
    if (e->mode() < 2 && e->byte(4) != 0 && s0.supplied()) {
        const bool plain = m.caption <= 0;
        // With a caption, the source area moves one pixel left and up and keeps its size. With
        // borders of 4 in a picture 100 wide it covers columns 3 to 94 instead of 4 to 95.
        const Margins insets = plain
                                   ? Margins{m.left, m.caption, m.right, m.bottom}
                                   : Margins{m.left - 1, m.caption - 1, m.right + 1, m.bottom + 1};
        // The value 2 repeats the picture's interior as a pattern; other values except 0 stretch
        // it over the client area.
        if (e->byte(4) == 2) {
            const QImage pattern =
                s0.image().copy(insets.left, insets.top, s0.width() - m.left - m.right,
                                s0.height() - m.caption - m.bottom);
            p.fillRect(client, QBrush(pattern));
        } else {
            StretchBitmapInterior(p, s0, client, insets);
        }
    } else {
        // Also reached in modes of 2 and above, for which this colour is all that gets painted:
        // the return below skips the buttons and the caption text too.
        p.fillRect(client, colour(e->tail().backColor));
    }
    if (e->mode() >= 2) return;  // image frames are not drawn by this painter
    DrawCaptionFrame(p, bitmap, all, key, Margins{m.left, m.caption, m.right, m.bottom},
                     m.caption_left_end, m.caption_right_end, e->byte(5));
    // Caption buttons.
    const CaptionButtons b = buttons();
    const int state = windowState();
    auto draw_button = [&](QRect where, int group, int code) {
        if (where.isEmpty()) return;
        // Picks picture 2 for pressed, 1 for hot and 0 for normal. With button_state_ at 23, the
        // maximize button (code 22) gets picture 2 and the other buttons picture 0.
        const int s = button_state_ == code + 1 ? 2 : (button_state_ == code ? 1 : 0);
        const SkinBitmap& picture = e->group(group, s);
        if (!picture.empty()) DrawNineGrid(p, picture, where, key, kCaptionButtonCorner);
    };
    draw_button(b.close, 0, kCloseHot);
    // Group 2 stands in for whichever button would now restore the window: maximize when
    // maximized, minimize when minimized.
    draw_button(b.maximize, state == 2 ? 2 : 1, kMaximizeHot);
    draw_button(b.minimize, state == 1 ? 2 : 3, kMinimizeHot);
    // Caption text.
    if (e->byte(1) != 0) {
        QFont font = e->byte(0) != 0 ? e->font() : w->font();
        // Byte 0 is both a switch and a size: when it is not 0 the element's font is used and the
        // byte is the text height, otherwise the dialog's own font and its measured height apply.
        const int height = e->byte(0) != 0 ? e->byte(0) : QFontMetrics(font).height();
        p.setFont(font);
        p.setPen(colour(active ? e->tail().textColor : e->tail().disabledColor));
        const QRect text(m.caption_left_end, m.caption_text_top,
                         w->width() - m.caption_right_end - m.caption_left_end, height);
        // 1 aligns left, 3 aligns right, and other values centre the text; 0 was ruled out above
        // and draws no caption.
        const Qt::Alignment align = e->byte(1) == 1   ? Qt::AlignLeft
                                    : e->byte(1) == 3 ? Qt::AlignRight
                                                      : Qt::AlignHCenter;
        p.drawText(text, align | Qt::AlignVCenter | Qt::TextSingleLine,
                   shorten_caption(w->windowTitle(), text.width(), height, w->logicalDpiY()));
    }
}

// Sets button_state_ from the pointer's position and repaints only when it changes.
void DialogPainter::hover(QPoint p) {
    const int code = hot_code(hitAt(p));
    // While the mouse button is held after a press on a caption button, the state is a pressed
    // code or none, so dragging off the buttons shows them released. No tips appear meanwhile.
    if (capturing_) {
        const int pressed = code == kNone ? kNone : code + 1;
        if (pressed != button_state_) {
            button_state_ = pressed;
            widget()->update();
        }
        return;
    }
    // Moves within the same button end here, which keeps the tip from being shown again at every
    // pixel.
    if (code == button_state_) return;
    button_state_ = code;
    const CaptionTips& tips = SkinStore::instance().captionTips();
    const int state = windowState();
    QString tip;
    if (code == kMinimizeHot) tip = state == 1 ? tips.restore : tips.minimise;
    if (code == kMaximizeHot) tip = state == 2 ? tips.restore : tips.maximise;
    if (code == kCloseHot) tip = tips.close;
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(widget()->mapToGlobal(p), tip, widget());
    widget()->update();
}

// A caption button is only marked here and acts in release. Presses on the caption or a border are
// handed to the platform, which then follows the mouse itself.
void DialogPainter::press(QPoint p) {
    QWidget* w = widget();
    const FrameHit hit = hitAt(p);
    if (const int code = hot_code(hit); code != kNone) {
        button_state_ = code + 1;
        capturing_ = true;
        QToolTip::hideText();
        w->update();
        return;
    }
    // The native window exists only once the dialog has been created on the platform; moving and
    // resizing need it.
    QWindow* window = w->windowHandle();
    if (window == nullptr) return;
    switch (hit) {
        case FrameHit::caption:
            window->startSystemMove();
            break;
        case FrameHit::left:
            window->startSystemResize(Qt::LeftEdge);
            break;
        case FrameHit::right:
            window->startSystemResize(Qt::RightEdge);
            break;
        case FrameHit::bottom:
            window->startSystemResize(Qt::BottomEdge);
            break;
        case FrameHit::bottom_left:
            window->startSystemResize(Qt::BottomEdge | Qt::LeftEdge);
            break;
        case FrameHit::bottom_right:
            window->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
            break;
        default:
            break;
    }
}

void DialogPainter::release(QPoint p) {
    if (!capturing_) return;
    // Both fields are cleared before the window is changed, because showing or closing it can send
    // events that come back into eventFilter.
    capturing_ = false;
    button_state_ = kNone;
    QWidget* w = widget();
    w->update();
    const int state = windowState();
    // The action depends on where the pointer is now, so letting go away from the buttons does
    // nothing. Minimize and maximize restore the window if it is already in that state.
    switch (hitAt(p)) {
        case FrameHit::minimize:
            state == 1 ? w->showNormal() : w->showMinimized();
            break;
        case FrameHit::maximize:
            state == 2 ? w->showNormal() : w->showMaximized();
            break;
        case FrameHit::close:
            w->close();
            break;
        default:
            break;
    }
    QToolTip::hideText();
}

bool DialogPainter::eventFilter(QObject* watched, QEvent* event) {
    // Past this line widget() cannot be null, since it equals the watched object.
    if (watched != widget()) return false;
    switch (event->type()) {
        case QEvent::Paint:
            paint();
            // Returning true keeps the dialog's own paintEvent from running and drawing over the
            // skin. Child widgets get paint events of their own.
            return true;
        case QEvent::Resize:
            updateMask();
            return false;
        // Polishing comes after the child is fully constructed, so the cast to QMenuBar works;
        // when a child is merely added it may not be one yet.
        case QEvent::ChildPolished:
            if (auto* bar = qobject_cast<QMenuBar*>(static_cast<QChildEvent*>(event)->child()))
                adoptMenuBar(bar);
            return false;
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            widget()->update();
            return false;
        case QEvent::MouseMove:
            hover(static_cast<QMouseEvent*>(event)->position().toPoint());
            return false;
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            const FrameHit hit = hitAt(mouse->position().toPoint());
            // Presses in the client area go on to the dialog as usual; those on the frame are
            // consumed.
            if (hit == FrameHit::client) return false;
            press(mouse->position().toPoint());
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Consumed only when the matching press was on a caption button.
            if (mouse->button() != Qt::LeftButton || !capturing_) return false;
            release(mouse->position().toPoint());
            return true;
        }
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (hitAt(mouse->position().toPoint()) != FrameHit::caption || !hasMaximize())
                return false;
            windowState() != 0 ? widget()->showNormal() : widget()->showMaximized();
            return true;
        }
        case QEvent::Leave:
            // During a capture the state stays, since the mouse is still grabbed and further moves
            // keep it up to date.
            if (!capturing_ && button_state_ != kNone) {
                button_state_ = kNone;
                QToolTip::hideText();
                widget()->update();
            }
            return false;
        default:
            return false;
    }
}

}  // namespace glimra
