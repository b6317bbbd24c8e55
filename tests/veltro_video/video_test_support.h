// Helpers of the video control's video tests: the application object on
// the offscreen platform, a pump of the GUI thread's events with a
// deadline, a manual vertical blank for the present thread, and frames put
// into a frame ring as a live session would.
#pragma once

#include <QApplication>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/base/clock.h"
#include "platform/media/render/vertical_blank.h"
#include "common/runtime/frame_ring.h"

namespace veltro_test {

QApplication& app();

// Processes the GUI thread's events until `done` holds or `timeout_ms`
// passes; the result of the last look.
template <typename F>
bool pump_until(F done, uint32_t timeout_ms = 10000) {
    const uint32_t start = platform::tick_ms();
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (platform::tick_elapsed(start, platform::tick_ms()) > timeout_ms) return done();
    }
    return true;
}

// Restarts the process's present thread on a manual vertical blank; stops
// it again when it goes.
class ManualPresent {
public:
    ManualPresent();
    ~ManualPresent();
    // Lets the present thread through one blank once it waits for one.
    bool Tick();
    platform::render::ManualVerticalBlank& Blank() { return *blank_; }

private:
    std::shared_ptr<platform::render::ManualVerticalBlank> blank_;
};

// Commits one access unit as a complete frame; false when the ring refused.
bool push_unit(runtime::CFrameRing& ring, std::span<const uint8_t> unit, uint32_t timestamp_ms);
// Commits a frame of `bytes` filler bytes whose first NAL type is `type`.
bool push_filler(runtime::CFrameRing& ring, uint32_t bytes, uint8_t type, uint32_t timestamp_ms);

// The access units of a libx264 testsrc clip (parameter sets before every
// key picture, no B-frames).
std::vector<std::vector<uint8_t>> clip_units(uint32_t width, uint32_t height, uint32_t frames,
                                             uint32_t key_interval);

}  // namespace veltro_test
