// The client's wrapper of the video control (the recordings browser's own
// instance): the members it calls, each an automation call by DISPID. A
// record the control takes "by address" is passed as its bytes, and a list
// it returns comes back as a byte block (or a result code).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/automation/automation.h"

class QWidget;

namespace corvane::live {

class VideoControl {
public:
    // Creates the control by its ProgID on the GUI thread (it is a widget);
    // null with the reason in `*error` when it cannot be made.
    static std::unique_ptr<VideoControl> Create(std::string* error = nullptr);
    explicit VideoControl(std::unique_ptr<platform::automation::Dispatch> control);
    ~VideoControl();
    VideoControl(const VideoControl&) = delete;
    VideoControl& operator=(const VideoControl&) = delete;

    QWidget* widget() const;

    void InitFor(int32_t mode);
    void PlayFile(uint32_t window, uint32_t flags, const std::string& path);
    platform::automation::Variant GetSearchListRecord(const std::string& server,
                                                      const std::string& device,
                                                      const std::string& user,
                                                      const std::string& pwd,
                                                      const platform::automation::Bytes& query);
    void PlayRemoteFile(uint32_t window, const platform::automation::Bytes& file);

private:
    std::unique_ptr<platform::automation::Dispatch> control_;
};

}  // namespace corvane::live
