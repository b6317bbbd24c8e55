/*
 * Carries one window's pictures from a drawing thread to the paint. A draw fills back_ without
 * holding mutex_, swaps it into ready_ and wakes the present thread; TakePresent swaps ready_ to
 * front_, and Front hands the paint a shared copy. A picture that drops out may wait in spare_ for
 * its bytes to be written over. Draws need a successful CreateDDrawRenderer first. Calls into the
 * present machinery are made with mutex_ released, and where both locks are needed draw_mutex_ is
 * taken before mutex_.
 */
#include "platform/media/render/render_target.h"

#include <QCoreApplication>
#include <cstring>

#include "platform/media/render/present_thread.h"
#include "platform/media/render/render_events.h"

namespace platform::render {

namespace {
// Counting starts at 1, and the atomic add gives targets built at the same moment on different
// threads different numbers.
std::atomic<uint64_t> g_next_target_id{1};
}

CDDrawRenderTarget::CDDrawRenderTarget(QObject* window)
    : id_(g_next_target_id.fetch_add(1)), window_(window) {
    PresentMachinery& machinery = present_machinery();
    // Two constructors may both get past this test; the later Start finds the thread running and
    // leaves it on its source.
    if (!machinery.IsRunning()) machinery.Start();
}

CDDrawRenderTarget::~CDDrawRenderTarget() {
    // Must come before the lock below: Release locks mutex_ itself, and a std::mutex cannot be
    // locked twice by one thread.
    Release();
    std::lock_guard<std::mutex> lock(mutex_);
    // The event carries the number, not a pointer, because the target is gone by the time the GUI
    // thread handles it. Qt's queue owns the event and deletes it.
    if (window_) QCoreApplication::postEvent(window_, new ReleaseWindowEvent(id_));
    window_ = nullptr;
}

void CDDrawRenderTarget::PostLocked(QEvent::Type type) {
    // Posting is safe from any thread; the window cannot go meanwhile,
    // because DetachWindow takes the same lock.
    if (window_) QCoreApplication::postEvent(window_, new QEvent(type));
}

// The caller holds mutex_ and calls this after changing applied_rect_, the source size or
// display_mode_; otherwise the stored rectangles keep describing the old layout.
void CDDrawRenderTarget::ComputeTargetRectLocked() {
    target_rect_ = compute_target_rect(applied_rect_, source_width_, source_height_, display_mode_);
    overview_box_ = compute_overview_box(applied_rect_, source_width_, source_height_);
}

int CDDrawRenderTarget::CreateDDrawRenderer(uint32_t width, uint32_t height) {
    // Leaves the list and disables the target before the size is checked, so a refused size (1 or
    // 8193 on a side, say) leaves it disabled rather than running at the old size.
    Release();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!window_ || width < 2 || height < 2 || width > kMaxSurfaceSide ||
            height > kMaxSurfaceSide) {
            return kDrawNotEnabled;
        }
        mode_ = preferred_mode_ != SurfaceMode::kNone ? preferred_mode_ : screen_surface_mode();
        source_width_ = width;
        source_height_ = height;
        applied_rect_ = window_rect_;
        // Reads the source size and applied_rect_, so it has to follow the lines that set them.
        ComputeTargetRectLocked();
        // The zoom starts as the whole picture, which lets RenderTargetDraw store it at a smaller
        // shown size.
        zoom_ = QRect(0, 0, static_cast<int>(width), static_cast<int>(height));
        dragging_ = false;
        // A new size starts black: nothing of the old picture is shown.
        front_ = RenderPicture{};
        ready_ = RenderPicture{};
        spare_ = RenderPicture{};
        ready_fresh_ = false;
        has_picture_ = false;
        enabled_ = true;
    }
    // Joins the list once mutex_ is released, so the list lock is not taken inside the target's
    // own.
    present_machinery().Add(this);
    return kDrawOk;
}

void CDDrawRenderTarget::CheckForChange(uint32_t width, uint32_t height) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (enabled_ && width == source_width_ && height == source_height_) {
            if (window_rect_ == applied_rect_) return;
            applied_rect_ = window_rect_;
            ComputeTargetRectLocked();
            PostLocked(invalidate_event_type());
            return;
        }
    }
    // Runs outside the block above because the creation takes mutex_ itself.
    CreateDDrawRenderer(width, height);
    std::lock_guard<std::mutex> lock(mutex_);
    if (display_mode_ != kDisplayWholeWindow) PostLocked(invalidate_event_type());
}

// Chroma sides round up, so odd sizes keep their last column and row: 5 x 3 needs 15 luma bytes
// and 3 x 2 = 6 for each chroma plane, 27 in all, plus three gaps. The casts make the products
// size_t rather than 32-bit.
size_t RenderPicture::BytesFor(uint32_t width, uint32_t height) {
    const size_t luma = static_cast<size_t>(width) * height;
    const size_t chroma = static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2);
    return luma + 2 * chroma + 3 * size_t{kPlaneGapBytes};
}

YuvPlanes RenderPicture::Planes() const {
    // A referenced picture has no bytes of its own, so it must be answered before the size check
    // below; it keeps the caller's strides.
    if (keep) return Empty() ? YuvPlanes{} : kept_planes;
    if (Empty() || static_cast<size_t>(planes.size()) < BytesFor(width, height)) return {};
    const size_t luma = static_cast<size_t>(width) * height;
    const uint32_t cw = (width + 1) / 2;
    const size_t chroma = static_cast<size_t>(cw) * ((height + 1) / 2);
    const auto* y = reinterpret_cast<const uint8_t*>(planes.constData());
    // For 5 x 3, U starts at 15 plus one gap, and V another 6 bytes and one gap further on.
    const uint8_t* u = y + luma + kPlaneGapBytes;
    const uint8_t* v = u + chroma + kPlaneGapBytes;
    return {y, u, v, width, cw, width, height};
}

// Runs without mutex_, on a picture that no other thread can reach. The size is set first because
// Planes() works out its offsets from it.
bool CDDrawRenderTarget::StoreInto(RenderPicture* picture, SurfaceMode mode, const YuvPlanes& in,
                                   uint32_t out_width, uint32_t out_height) {
    picture->mode = mode;
    picture->width = out_width;
    picture->height = out_height;
    // With a keep still set, Planes() below would return the referenced planes instead of this
    // buffer.
    picture->keep.reset();
    picture->kept_planes = {};
    const size_t bytes = RenderPicture::BytesFor(out_width, out_height);
    // Same size as the last picture: the bytes are written over in place
    // (data() copies them first only when a paint still holds them).
    picture->planes.resize(static_cast<qsizetype>(bytes));
    if (picture->planes.size() != static_cast<qsizetype>(bytes)) return false;
    picture->planes.data();  // detached: Planes() below points into this copy
    const YuvPlanes out = picture->Planes();
    // Planes() reads through constData(), which does not detach. Writing through these pointers
    // relies on the data() call above; without it a paint sharing the bytes would see them change.
    auto* y = const_cast<uint8_t*>(out.y);
    auto* u = const_cast<uint8_t*>(out.u);
    auto* v = const_cast<uint8_t*>(out.v);
    if (out_width != in.width || out_height != in.height)
        return scaler_.ScaleI420(in, y, u, v, out.y_stride, out.uv_stride, out_width, out_height);
    const uint32_t ch = (in.height + 1) / 2;
    // Goes row by row because the caller's stride may exceed the width: at width 1920 and stride
    // 2048, 1920 bytes are copied and 128 skipped.
    for (uint32_t row = 0; row < in.height; ++row)
        std::memcpy(y + static_cast<size_t>(row) * in.width,
                    in.y + static_cast<size_t>(row) * in.y_stride, in.width);
    for (uint32_t row = 0; row < ch; ++row) {
        std::memcpy(u + static_cast<size_t>(row) * out.uv_stride,
                    in.u + static_cast<size_t>(row) * in.uv_stride, out.uv_stride);
        std::memcpy(v + static_cast<size_t>(row) * out.uv_stride,
                    in.v + static_cast<size_t>(row) * in.uv_stride, out.uv_stride);
    }
    return true;
}

int CDDrawRenderTarget::RenderTargetDraw(const uint8_t* y, uint32_t y_stride, const uint8_t* u,
                                         const uint8_t* v, uint32_t uv_stride,
                                         uint32_t display_mode, uint32_t picture_tag,
                                         PictureKeep keep, YuvRange range) {
    // Held for the whole call, since back_ and scaler_ are used below outside mutex_.
    std::lock_guard<std::mutex> draw_lock(draw_mutex_);
    SurfaceMode mode;
    YuvPlanes in;
    uint32_t out_width = 0;
    uint32_t out_height = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!window_ || !enabled_) return kDrawNotEnabled;
        if (mode_ == SurfaceMode::kNone) return kDrawNoSurface;
        if (!y || !u || !v || y_stride < source_width_ || uv_stride < (source_width_ + 1) / 2)
            return kDrawLockFailed;
        // Handled before the stored size is chosen, because a new display mode moves target_rect_.
        // The repaint may be posted before the layout is computed: Front() needs mutex_, so it
        // cannot see the old one.
        if (display_mode != display_mode_) {
            display_mode_ = display_mode;
            if (display_mode != kDisplayWholeWindow) PostLocked(invalidate_event_type());
            ComputeTargetRectLocked();
        }
        mode = mode_;
        in = {y, u, v, y_stride, uv_stride, source_width_, source_height_};
        out_width = source_width_;
        out_height = source_height_;
        // Shown smaller than itself and not zoomed in: kept at the shown
        // size (the paint then converts it as it is).
        const bool whole = !zoomed_in(zoom_, source_width_) && zoom_.top() == 0 &&
                           zoom_.height() == static_cast<int>(source_height_);
        // A 1920 x 1080 source shown at 640 x 360 is stored at 640 x 360: 345,600 sample bytes
        // instead of 3,110,400. If either side is shown larger than the source, or is under 2, the
        // picture stays at its own size.
        if (whole && target_rect_.width() >= 2 && target_rect_.height() >= 2 &&
            static_cast<uint32_t>(target_rect_.width()) <= source_width_ &&
            static_cast<uint32_t>(target_rect_.height()) <= source_height_) {
            out_width = static_cast<uint32_t>(target_rect_.width());
            out_height = static_cast<uint32_t>(target_rect_.height());
        }
    }
    // At its own size the caller's planes are shown as they are: a
    // reference instead of a copy, where the caller keeps them for us.
    const bool by_reference = keep && out_width == in.width && out_height == in.height;
    {
        // The picture the last present retired is drawn into again: two
        // pictures circulate while every draw is presented. Referenced
        // pictures need none, so a spare left from copies is let go.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!by_reference) back_ = std::move(spare_);
        // Moving from a picture leaves its width and height behind, so without this reset the
        // spare would not count as empty.
        spare_ = RenderPicture{};
    }
    if (by_reference) {
        back_.mode = mode;
        back_.width = out_width;
        back_.height = out_height;
        back_.keep = std::move(keep);
        back_.kept_planes = in;
    } else if (!StoreInto(&back_, mode, in, out_width, out_height)) {
        return kDrawLockFailed;
    }
    // A recycled picture still carries the range and tag of its previous use, so both storing
    // paths set them here.
    back_.range = range;
    back_.picture_tag = picture_tag;
    back_.drawn_at = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Asked again because the window may have been detached while the planes were copied
        // without mutex_.
        if (!window_ || !enabled_) {
            if (back_.keep) back_ = RenderPicture{};  // the caller's planes are not held on
            return kDrawNotEnabled;
        }
        // If A is drawn and then B before any present, this swap puts B in ready_ and A in back_;
        // A becomes the spare, and the next copying draw writes into its bytes.
        std::swap(back_, ready_);
        // A replaced picture waits as the spare; no more than one waits.
        if (spare_.Empty() && !back_.keep) spare_ = std::move(back_);
        back_ = RenderPicture{};
        // Tested before the flag is set again: at this point it still speaks of the picture just
        // swapped out.
        if (ready_fresh_) ++counters_.replaced;
        ready_fresh_ = true;
        has_picture_ = true;
        ++counters_.drawn;
    }
    // Comes after the mark is set and mutex_ released, so a pass woken by it can find the picture
    // and take the lock at once.
    present_machinery().Wake();
    return kDrawOk;
}

// The pictures stay, so Front() still returns the last one until Clear or a new creation.
void CDDrawRenderTarget::Release() {
    present_machinery().Remove(this);
    std::lock_guard<std::mutex> lock(mutex_);
    enabled_ = false;
    has_picture_ = false;
}

void CDDrawRenderTarget::SetWindowRect(const QRect& screen_rect) {
    std::lock_guard<std::mutex> lock(mutex_);
    window_rect_ = screen_rect;
    // A disabled target just remembers the rectangle; the next creation lays out from it.
    if (!enabled_) return;
    applied_rect_ = screen_rect;
    ComputeTargetRectLocked();
}

// Posting takes the same lock, so once this returns the target posts nothing more to the window.
// Later draws return kDrawNotEnabled, though enabled_ is unchanged.
void CDDrawRenderTarget::DetachWindow() {
    std::lock_guard<std::mutex> lock(mutex_);
    window_ = nullptr;
    has_picture_ = false;
}

void CDDrawRenderTarget::Notify(QEvent::Type type) {
    std::lock_guard<std::mutex> lock(mutex_);
    PostLocked(type);
}

void CDDrawRenderTarget::Invalidate() {
    Notify(invalidate_event_type());
}

void CDDrawRenderTarget::Represent() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!enabled_ || !window_) return;
        // ready_fresh_ is left as it is: with no new picture waiting, TakePresent keeps the front
        // one and reports its tag again.
        has_picture_ = true;
    }
    present_machinery().Wake();
}

// Dropping the mark also cancels a present that was due. The target stays enabled, and the spare
// stays for the next draw.
void CDDrawRenderTarget::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    front_ = RenderPicture{};
    ready_ = RenderPicture{};
    ready_fresh_ = false;
    has_picture_ = false;
    PostLocked(invalidate_event_type());
}

FrontView CDDrawRenderTarget::Front() const {
    std::lock_guard<std::mutex> lock(mutex_);
    FrontView view;
    // The copy also shares the keep, so a referenced picture's planes outlive a present that
    // replaces it during the paint.
    view.picture = front_;  // the planes are shared, not copied
    view.source_width = source_width_;
    view.source_height = source_height_;
    view.zoom = zoom_;
    // Layout is kept in screen coordinates; with the window at (100, 50), a target at (100, 95)
    // becomes (0, 45).
    const QPoint origin = window_rect_.topLeft();
    view.target = target_rect_.translated(-origin);
    view.overview_box = overview_box_.translated(-origin);
    view.show_overview = overview_shown_ && zoomed_in(zoom_, source_width_);
    return view;
}

void CDDrawRenderTarget::SetPreferredSurfaceMode(SurfaceMode mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A request for kUyvy is ignored and the earlier preference stands.
    if (mode != SurfaceMode::kUyvy) preferred_mode_ = mode;
}

void CDDrawRenderTarget::SetOverviewShown(bool shown) {
    std::lock_guard<std::mutex> lock(mutex_);
    overview_shown_ = shown;
}

// Posts no repaint and wakes nothing; the next draw reads the new zoom when it chooses the stored
// size.
void CDDrawRenderTarget::SetZoomRect(const QRect& zoom) {
    std::lock_guard<std::mutex> lock(mutex_);
    zoom_ = zoom;
}

// The lock covers the read alone: the window may be detached as soon as this returns.
QObject* CDDrawRenderTarget::Window() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return window_;
}

bool CDDrawRenderTarget::Enabled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return enabled_;
}

// Tells whether a present is due, not whether a picture is shown: TakePresent clears it while the
// front picture stays.
bool CDDrawRenderTarget::HasPicture() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return has_picture_;
}

SurfaceMode CDDrawRenderTarget::Mode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mode_;
}

uint32_t CDDrawRenderTarget::DisplayMode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return display_mode_;
}

uint32_t CDDrawRenderTarget::SourceWidth() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return source_width_;
}

uint32_t CDDrawRenderTarget::SourceHeight() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return source_height_;
}

QRect CDDrawRenderTarget::WindowRect() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return window_rect_;
}

QRect CDDrawRenderTarget::TargetRect() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return target_rect_;
}

QRect CDDrawRenderTarget::ZoomRect() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return zoom_;
}

QRect CDDrawRenderTarget::OverviewBox() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return overview_box_;
}

CDDrawRenderTarget::Counters CDDrawRenderTarget::GetCounters() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return counters_;
}

bool CDDrawRenderTarget::PresentPending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return enabled_ && has_picture_ && window_;
}

// Repeats the test of PresentPending, because the target may have been released, cleared or
// detached since that was asked.
bool CDDrawRenderTarget::TakePresent(PresentRecord* record) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!enabled_ || !has_picture_ || !window_) return false;
    if (ready_fresh_) {
        std::swap(ready_, front_);
        ready_fresh_ = false;
        // The retired front becomes the next draw's picture (a paint still
        // holding it makes the draw take a copy of its own).
        if (spare_.Empty() && !ready_.keep) spare_ = std::move(ready_);
        // Clears the size a move leaves behind, or lets go of a picture that was not kept as the
        // spare, and with it the caller's planes.
        ready_ = RenderPicture{};
    }
    has_picture_ = false;
    ++counters_.presented;
    record->window = window_;
    record->target_rect = target_rect_;
    // Read after the swap, so the tag and time are those of the picture now in front.
    record->picture_tag = front_.picture_tag;
    record->drawn_at = front_.drawn_at;
    return true;
}

void CDDrawRenderTarget::DeliverPresented(QObject* window, const QRect& rect) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The window passed in is compared, not dereferenced, so a pointer from before a detach does
    // no harm here.
    if (window_ && window_ == window)
        QCoreApplication::postEvent(window_, new PresentedEvent(rect));
}

}  // namespace platform::render
