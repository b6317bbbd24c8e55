/*
 * Passes a pane's snapshot path to the device's media sink, answering 0 without one.
 */
#include "veltro/slots/p2p_pane_device.h"

#include "veltro/media/channel/media_sink.h"

namespace veltro {

int P2pPaneDevice::RequestSnapshot(const std::string& path) {
    CMediaSink* sink = device_->GetMediaSink();
    return sink ? sink->RequestSnapshot(path) : 0;
}

}  // namespace veltro
