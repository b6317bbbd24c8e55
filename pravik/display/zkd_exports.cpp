// The ZKD_ exports: the C handles are the addresses of the library's
// display targets; windows are QWidget pointers.
#include <QWidget>
#include <exception>

#include "platform/media/render/present_thread.h"
#include "pravik/display/display_target.h"
#include "pravik/display/draw_callback.h"
#include "pravik/pravik.h"

namespace {

// The global CDDrawRenderTarget is only an opaque name for C callers, distinct from the renderer's
// class in platform::render; a handle must be cast back to DisplayTarget and nothing else.
pravik::DisplayTarget* target_of(CDDrawRenderTarget* handle) {
    return reinterpret_cast<pravik::DisplayTarget*>(handle);
}

}  // namespace

extern "C" {

// Ownership passes to the caller through release(), and ZKD_DestroyDDrawObject takes it back.
// `window` must have been converted from a QWidget*, since a cast from void* adjusts no address.
CDDrawRenderTarget* ZKD_CreateDDrawObject(void* window) {
    try {
        return reinterpret_cast<CDDrawRenderTarget*>(
            pravik::DisplayTarget::create(static_cast<QWidget*>(window)).release());
    } catch (const std::exception&) {
        return nullptr;  // out of memory
    }
}

// Deleting a null pointer does nothing, so null needs no check.
void ZKD_DestroyDDrawObject(CDDrawRenderTarget* target) {
    delete target_of(target);
}

// 0 says only that the handle was not null; nothing about the size is reported.
int32_t ZKD_CheckForChange(CDDrawRenderTarget* target, uint32_t width, uint32_t height) {
    if (target == nullptr) return -1;
    target_of(target)->renderer().CheckForChange(width, height);
    return 0;
}

int32_t ZKD_DrawYUV(CDDrawRenderTarget* target, const uint8_t* y, uint32_t y_pitch,
                    const uint8_t* u, const uint8_t* v, uint32_t uv_pitch, uint32_t display_mode) {
    if (target == nullptr) return ZKD_DRAW_NOT_READY;
    // The exception ends here because C callers cannot handle it.
    try {
        return target_of(target)->renderer().RenderTargetDraw(y, y_pitch, u, v, uv_pitch,
                                                              display_mode);
    } catch (const std::exception&) {
        return ZKD_DRAW_LOCK_FAILED;  // no memory for the picture: dropped
    }
}

int32_t ZKD_ClearScreen(CDDrawRenderTarget* target) {
    if (target != nullptr) target_of(target)->clear_screen();
    return 0;
}

void* ZKD_GetHWnd(CDDrawRenderTarget* target) {
    return target == nullptr ? nullptr : target_of(target)->window();
}

int32_t ZKD_SetSourceRect(CDDrawRenderTarget* target, const ZKD_Rect* rect) {
    if (target == nullptr || rect == nullptr) return 0;
    // An empty rectangle gives the same 0 as a null argument.
    return target_of(target)->set_source_rect(rect->left, rect->top, rect->right, rect->bottom) ? 1
                                                                                                : 0;
}

int32_t ZKD_GetTargetRect(CDDrawRenderTarget* target, ZKD_Rect* rect) {
    if (target == nullptr || rect == nullptr) return 0;
    // Right and bottom are computed because QRect::right() is the last column inside: left 100 and
    // width 640 give 740, not 739.
    const QRect r = target_of(target)->renderer().TargetRect();
    *rect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return 1;
}

int32_t ZKD_InitBlter(void* /*window*/) {
    try {
        return platform::render::present_machinery().Start() ? 1 : 0;
    } catch (const std::exception&) {
        return 0;  // no memory for the clock
    }
}

void ZKD_UninitBlter(void) {
    platform::render::present_machinery().Stop();
}

// Returns the callback just stored, not the one it replaced, so a caller cannot use the result to
// restore the earlier one.
ZKD_DrawCallback ZKD_SetVideoDrawCallback(ZKD_DrawCallback callback) {
    pravik::set_draw_callback(callback);
    return callback;
}

}  // extern "C"
