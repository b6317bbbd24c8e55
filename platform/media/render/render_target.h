// CDDrawRenderTarget: the pictures of one window.
//
// A drawing thread (a decode thread, or a caller of the display library)
// copies each decoded YUV 4:2:0 picture into the target's back picture (or,
// at its own size and kept alive by its caller, only references it) and
// hands it over; the process-wide present thread (present_thread.h) swaps it
// to the front once per vertical blank and posts kPresentedEvent to the
// window; the window's binding paints the front picture (FramePainter),
// converting it to RGB as it paints. Nobody waits: the drawing thread copies
// into its back picture without the target's lock and hands it over as the
// ready one, the present thread only swaps it to the front, and the GUI
// thread takes an implicitly shared copy of the front picture to paint. The
// front a present retires is the next draw's back picture, so a target whose
// draws are all presented keeps two pictures, not three.
//
// Pictures wait in YUV 4:2:0, not in RGB: a waiting picture costs 1.5 bytes
// a pixel instead of 4, and the one conversion a shown picture needs is
// made by the paint, straight into the window's backing store where it can.
//
// The target never touches a widget. Its window is a QObject that receives
// posted events; the window's binding, on the GUI thread, tells the target
// the window's rectangle in screen coordinates (SetWindowRect) and when the
// window goes (DetachWindow). A windowless target draws nothing (-1) and is
// never presented.
//
// Surface modes, the format the paint converts to: RGB 32 and RGB 5-6-5 are
// converted through the BT.601 tables when the picture is shown at its own
// size (or zoomed in) and scaled in the same conversion to the shown size
// otherwise; I420 is painted as RGB 32 (it names a path that converts on the
// graphics card). UYVY is never chosen: no display path here takes it.
//
// Threads: one drawing thread per target (CreateDDrawRenderer,
// CheckForChange, RenderTargetDraw, Release); the GUI thread for the window
// side; the present thread for TakePresent/DeliverPresented. Every member is
// safe against the others.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include <QByteArray>
#include <QEvent>
#include <QObject>
#include <QRect>

#include "platform/media/render/scaled_convert.h"
#include "platform/media/render/target_layout.h"
#include "platform/media/render/yuv_convert.h"

namespace platform::render {

enum class SurfaceMode : uint32_t {
    kNone = 0,  // not created, or: the screen's mode
    kUyvy = 1,
    kI420 = 2,
    kRgb565 = 3,
    kRgb32 = 4,
};

// Results of RenderTargetDraw.
inline constexpr int kDrawOk = 0;
inline constexpr int kDrawNotEnabled = -1;  // no window, or no surfaces
inline constexpr int kDrawLockFailed = -3;  // the picture could not be stored; dropped
inline constexpr int kDrawNoSurface = -9;

// Largest picture side a target takes.
inline constexpr uint32_t kMaxSurfaceSide = 8192;

// The mode of targets that prefer none (SetScreenSurfaceMode).
SurfaceMode screen_surface_mode();

// Keeps a drawing caller's planes valid and unchanged while a copy lives;
// the last copy may go on any thread.
using PictureKeep = std::shared_ptr<const void>;

// A picture as it waits to be shown: at its own size, or, shown smaller
// than that and not zoomed in, already scaled to the shown size (a wall of
// small panes keeps small pictures). At its own size and drawn with a keep,
// it is the caller's planes, referenced instead of copied.
struct RenderPicture {
    SurfaceMode mode = SurfaceMode::kNone;  // the format the paint converts to
    // Y, U, V at the picture's size, strides width and (width + 1) / 2,
    // each followed by kPlaneGapBytes (room for the scaler's overrun).
    // Empty for a referenced picture.
    QByteArray planes;
    // A referenced picture: the caller's planes and what keeps them alive.
    PictureKeep keep;
    YuvPlanes kept_planes;
    uint32_t width = 0;
    uint32_t height = 0;
    YuvRange range = YuvRange::kFull;  // of the samples; the paint expands a limited one
    uint32_t picture_tag = 0;          // the drawing caller's number for the picture
    std::chrono::steady_clock::time_point drawn_at{};

    static constexpr uint32_t kPlaneGapBytes = kScaledOverrunBytes;
    static size_t BytesFor(uint32_t width, uint32_t height);

    bool Empty() const { return width == 0 || height == 0; }
    // The planes, or empty planes (width 0) when the bytes are short.
    YuvPlanes Planes() const;
};

// What the window paints: the front picture and the layout, in the window's
// own (client) coordinates.
struct FrontView {
    RenderPicture picture;
    uint32_t source_width = 0;
    uint32_t source_height = 0;
    QRect zoom;  // in source pixels
    QRect target;
    QRect overview_box;
    bool show_overview = false;  // zoomed in, and the caller shows the overview
};

// What the present thread hands to the window.
struct PresentRecord {
    QObject* window = nullptr;
    QRect target_rect;  // screen coordinates
    uint32_t picture_tag = 0;
    std::chrono::steady_clock::time_point drawn_at{};
};

class CDDrawRenderTarget {
public:
    // `window` receives the posted events; null makes a windowless target.
    // Starts the present thread (with a clock at the screen's refresh rate)
    // when it is not running.
    explicit CDDrawRenderTarget(QObject* window);
    ~CDDrawRenderTarget();
    CDDrawRenderTarget(const CDDrawRenderTarget&) = delete;
    CDDrawRenderTarget& operator=(const CDDrawRenderTarget&) = delete;

    // --- drawing thread ---
    // Sets the target up for width x height pictures: 0, or -1 (no window,
    // or an unusable size). Joins the present list.
    int CreateDDrawRenderer(uint32_t width, uint32_t height);
    // Same size and enabled: takes a changed window rectangle (new layout,
    // repaint). Otherwise re-creates the target for the size.
    void CheckForChange(uint32_t width, uint32_t height);
    // Stores one picture of the created size in the target (scaled to the
    // shown size when shown smaller) and marks it for presenting: kDrawOk, kDrawNotEnabled,
    // kDrawNoSurface or kDrawLockFailed. A changed display mode is stored (with a repaint when it
    // is not 0). `picture_tag` travels with the picture to the present observer.
    // With a `keep` that holds the planes, a picture kept at its own size is
    // referenced, not copied: the caller must not write into them while
    // any copy of `keep` lives (the target's last one goes when a later
    // picture replaces it, at Clear, re-creation or destruction). `range`
    // is that of the samples (a caller that cannot tell gives full: the
    // tables' own reading).
    int RenderTargetDraw(const uint8_t* y, uint32_t y_stride, const uint8_t* u, const uint8_t* v,
                         uint32_t uv_stride, uint32_t display_mode, uint32_t picture_tag = 0,
                         PictureKeep keep = {}, YuvRange range = YuvRange::kFull);
    // Leaves the present list; not enabled.
    void Release();

    // --- window side (GUI thread) ---
    void SetWindowRect(const QRect& screen_rect);
    // The window is going: from now on the target is windowless.
    void DetachWindow();
    // One wheel step; true when the zoom changed.
    bool WheelZoom(int delta);
    // Left button down / mouse move at a point of the window: true when the
    // point drives the zoom through the overview box (then the window
    // passes the event on to nobody).
    bool OverviewPress(const QPoint& client_point);
    bool OverviewMove(const QPoint& client_point);
    void OverviewRelease();
    FrontView Front() const;
    // Shows the front picture again at the next present.
    void Represent();
    // Forgets the pictures: the window shows black (or its own background)
    // until the next draw.
    void Clear();

    // Posts an event of `type` to the window, if it still has one (any
    // thread; the window cannot go meanwhile).
    void Notify(QEvent::Type type);
    // Asks the window to repaint.
    void Invalidate();

    // --- settings, any thread ---
    // kNone (the default) takes the screen's mode: RGB 5-6-5 on a 16-bit
    // screen, else RGB 32. Applies from the next creation.
    void SetPreferredSurfaceMode(SurfaceMode mode);
    static void SetScreenSurfaceMode(SurfaceMode mode);
    // The video control draws the zoom overview; the display library does not.
    void SetOverviewShown(bool shown);
    // Sets the zoom (source) rectangle as given; callers clamp it.
    void SetZoomRect(const QRect& zoom);

    // --- state, any thread ---
    // Unique in the process (addresses are reused; this is not).
    uint64_t Id() const { return id_; }
    QObject* Window() const;
    bool Enabled() const;
    bool HasPicture() const;
    SurfaceMode Mode() const;
    uint32_t DisplayMode() const;
    uint32_t SourceWidth() const;
    uint32_t SourceHeight() const;
    QRect WindowRect() const;
    QRect TargetRect() const;
    QRect ZoomRect() const;
    QRect OverviewBox() const;
    struct Counters {
        uint64_t drawn = 0;      // pictures handed over
        uint64_t presented = 0;  // presents
        uint64_t replaced = 0;   // handed over, then replaced before a present
    };
    Counters GetCounters() const;

    // --- present thread ---
    bool PresentPending() const;
    // Swaps a new picture to the front and clears the mark; false when the
    // target is not to be presented.
    bool TakePresent(PresentRecord* record);
    // Posts kPresentedEvent with `rect`, unless the window went meanwhile.
    void DeliverPresented(QObject* window, const QRect& rect);

private:
    void ComputeTargetRectLocked();
    void PostLocked(QEvent::Type type);
    // The picture into `picture` at out_width x out_height (scaled when
    // that is not its own size).
    bool StoreInto(RenderPicture* picture, SurfaceMode mode, const YuvPlanes& in,
                   uint32_t out_width, uint32_t out_height);

    const uint64_t id_;
    mutable std::mutex mutex_;
    QObject* window_ = nullptr;
    QRect window_rect_;   // as the window last reported it
    QRect applied_rect_;  // the one the layout was computed from
    QRect target_rect_;
    QRect overview_box_;
    QRect zoom_;
    bool dragging_ = false;
    bool overview_shown_ = true;
    uint32_t source_width_ = 0;
    uint32_t source_height_ = 0;
    bool enabled_ = false;
    uint32_t display_mode_ = kDisplayWholeWindow;
    SurfaceMode mode_ = SurfaceMode::kNone;
    SurfaceMode preferred_mode_ = SurfaceMode::kNone;
    bool has_picture_ = false;
    bool ready_fresh_ = false;  // `ready_` holds a picture not yet presented
    RenderPicture ready_;
    RenderPicture front_;
    // A picture nobody shows, kept for the next draw to convert into: at
    // most one waits, so a target that presents every draw holds two.
    // Referenced pictures are never kept as spares: their planes are not
    // the target's to write, and keeping them would hold the caller's.
    RenderPicture spare_;
    Counters counters_;

    // Owned by the drawing thread (taken from spare_ and swapped with ready_
    // under mutex_); empty between draws.
    RenderPicture back_;
    ScaledConverter scaler_;  // the drawing thread's, under draw_mutex_
    std::mutex draw_mutex_;   // one drawing call at a time
};

}  // namespace platform::render
