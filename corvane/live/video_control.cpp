/*
 * Owns one automation object and forwards typed calls to it through am::call. Create first has the
 * control's class ensured, then asks the process-wide registry for an object by ProgID, and gives
 * null when either step fails. An instance made this way therefore holds an object for its whole
 * life, and the methods use it without checking.
 */
#include "corvane/live/video_control.h"

#include "corvane/live/control_modules.h"
#include "veltro/veltro.h"

namespace corvane::live {

namespace am = platform::automation;

std::unique_ptr<VideoControl> VideoControl::Create(std::string* error) {
    if (!EnsureControlClass(veltro::kProgId, kVideoControlModule, error)) return nullptr;
    std::unique_ptr<am::Dispatch> control = am::ClassRegistry::process().create(veltro::kProgId);
    if (!control) {
        // A caller may pass null when it does not want the reason.
        if (error) *error = "the video control's class made no object";
        return nullptr;
    }
    return std::make_unique<VideoControl>(std::move(control));
}

VideoControl::VideoControl(std::unique_ptr<am::Dispatch> control) : control_(std::move(control)) {}

VideoControl::~VideoControl() = default;

QWidget* VideoControl::widget() const {
    return control_->widget();
}

void VideoControl::InitFor(int32_t mode) {
    am::call(*control_, veltro::method::kInitFor, mode);
}

void VideoControl::PlayFile(uint32_t window, uint32_t flags, const std::string& path) {
    am::call(*control_, veltro::method::kPlayFile, window, flags, path);
}

am::Variant VideoControl::GetSearchListRecord(const std::string& server, const std::string& device,
                                              const std::string& user, const std::string& pwd,
                                              const am::Bytes& query) {
    // The explicit result type asks for the answer as a Variant, which goes to the caller
    // uninterpreted.
    return am::call<am::Variant>(*control_, veltro::method::kGetSearchListRecord, server, device,
                                 user, pwd, query);
}

void VideoControl::PlayRemoteFile(uint32_t window, const am::Bytes& file) {
    am::call(*control_, veltro::method::kPlayRemoteFile, window, file);
}

}  // namespace corvane::live
