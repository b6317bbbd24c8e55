/*
 * Feeds a frame ring and drives the present thread for the video tests. A coded unit or a block of
 * filler goes through one shared path that takes a write slot, reserves room, fills it and commits
 * it. The manual vertical blank replaces the present machinery's timing, so presentation moves
 * only when a test ticks it, and the Qt application is created before that machinery starts.
 */
#include "tests/veltro_video/video_test_support.h"

#include <cstring>

#include "platform/media/render/present_thread.h"
#include "tests/support/h264_clips.h"
#include "tools/media/annexb/annexb.h"

namespace veltro_test {

QApplication& app() {
    // Qt keeps references to argc and argv for as long as the application lives, so all three are
    // static.
    static int argc = 1;
    static char name[] = "veltro_video_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own statics go first at exit, and a Qt
    // application destroyed after them crashes.
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

ManualPresent::ManualPresent() : blank_(std::make_shared<platform::render::ManualVerticalBlank>()) {
    app();
    // Stopped first, so that the restart runs on this object's blank.
    platform::render::present_machinery().Stop();
    platform::render::present_machinery().Start(blank_);
}

ManualPresent::~ManualPresent() {
    platform::render::present_machinery().Stop();
}

bool ManualPresent::Tick() {
    // Ticking waits until the present thread is at the blank, with GUI events processed meanwhile;
    // after the default ten seconds it gives up and returns false.
    if (!pump_until([&] { return blank_->Waiting(); })) return false;
    blank_->Tick();
    return true;
}

namespace {

bool push(runtime::CFrameRing& ring, const uint8_t* bytes, uint32_t length, uint8_t type,
          uint32_t timestamp_ms) {
    runtime::FrameDesc* slot = ring.GetWriteSlot();
    if (!slot) return false;
    if (!ring.Reserve(length)) {
        ring.Commit(slot);
        return false;
    }
    if (bytes) {
        std::memcpy(slot->data, bytes, length);
    } else {
        std::memset(slot->data, 0, length);
        // Longer filler starts with 00 00 01 and the type byte; four bytes or fewer stay zero,
        // though the slot still carries the type.
        if (length > 4) {
            slot->data[2] = 1;
            slot->data[3] = type;
        }
    }
    slot->length = length;
    slot->timestamp = timestamp_ms;
    slot->kind = 1;
    slot->first_unit_type = type;
    // In H.264, type 7 is a sequence parameter set, which marks the frame as a key frame here.
    slot->key = type == 7 ? 1 : 0;
    slot->done = 1;
    return ring.Commit(slot);
}

}  // namespace

bool push_unit(runtime::CFrameRing& ring, std::span<const uint8_t> unit, uint32_t timestamp_ms) {
    const std::vector<uint8_t> types = annexb::nal_types(unit);
    const uint8_t first = types.empty() ? 0 : types.front();
    return push(ring, unit.data(), static_cast<uint32_t>(unit.size()), first, timestamp_ms);
}

bool push_filler(runtime::CFrameRing& ring, uint32_t bytes, uint8_t type, uint32_t timestamp_ms) {
    return push(ring, nullptr, bytes, type, timestamp_ms);
}

std::vector<std::vector<uint8_t>> clip_units(uint32_t width, uint32_t height, uint32_t frames,
                                             uint32_t key_interval) {
    test_support::ClipOptions options;
    options.width = width;
    options.height = height;
    options.frames = frames;
    options.key_interval = key_interval;
    // Has x264 repeat the parameter sets at each key picture, so later key units are recognisable
    // too.
    options.x264_params = "repeat-headers=1";
    return test_support::access_units(test_support::h264_clip(options));
}

}  // namespace veltro_test
