// CP2pDevice: live video and sound also drive the media sink.
#include "veltro/device/p2p/p2p_device.h"

#include "veltro/media/channel/media_sink.h"

namespace veltro {

CP2pDevice::~CP2pDevice() {
    // The sink steps below are this class's: close while they still exist.
    Close();
}

bool CP2pDevice::AfterLiveVideoStarted() {
    CMediaSink* sink = GetMediaSink();
    return sink == nullptr || sink->AttachDecoder();
}

void CP2pDevice::BeforeLiveVideoStops() {
    if (CMediaSink* sink = GetMediaSink()) sink->StopDecoding();
}

void CP2pDevice::BeforeLiveAudioStarts() {
    if (CMediaSink* sink = GetMediaSink()) sink->StartSound();
}

void CP2pDevice::AfterLiveAudioStopped() {
    if (CMediaSink* sink = GetMediaSink()) sink->StopSound();
}

}  // namespace veltro
