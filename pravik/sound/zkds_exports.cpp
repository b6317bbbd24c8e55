// The ZKDS_ exports: the C handles are the addresses of the library's
// capturer and stream objects.
#include <new>

#include "pravik/pravik.h"
#include "pravik/sound/audio_capturer.h"
#include "pravik/sound/audio_stream.h"

namespace {

pravik::AudioCapturer* capturer_of(CAudioCapturer* handle) {
    return reinterpret_cast<pravik::AudioCapturer*>(handle);
}

pravik::AudioStream* stream_of(CAudioStream* handle) {
    return reinterpret_cast<pravik::AudioStream*>(handle);
}

}  // namespace

extern "C" {

CAudioCapturer* ZKDS_AudioCapturerCreate(uint32_t samples_per_second, uint32_t bits_per_sample,
                                         uint32_t channels, ZKDS_CaptureCallback callback,
                                         void* user) {
    try {
        return reinterpret_cast<CAudioCapturer*>(
            pravik::AudioCapturer::create(samples_per_second, bits_per_sample, channels, callback,
                                          user)
                .release());
    } catch (const std::exception&) {
        return nullptr;  // out of memory or no thread: no capturer
    }
}

int32_t ZKDS_AudioCapturerStart(CAudioCapturer* capturer) {
    if (capturer == nullptr) return 0;
    try {
        return capturer_of(capturer)->start() ? 1 : 0;
    } catch (const std::exception&) {
        return 0;  // the thread could not be made
    }
}

void ZKDS_AudioCapturerStop(CAudioCapturer* capturer) {
    if (capturer != nullptr) capturer_of(capturer)->stop();
}

int32_t ZKDS_AudioCapturerDestroy(CAudioCapturer* capturer) {
    if (capturer == nullptr) return 0;
    delete capturer_of(capturer);
    return 1;
}

CAudioStream* ZKDS_AudioStreamCreate(uint32_t samples_per_second, uint32_t bits_per_sample,
                                     uint32_t channels, void* /*window*/,
                                     uint32_t prebuffer_blocks) {
    try {
        return reinterpret_cast<CAudioStream*>(
            pravik::AudioStream::create(samples_per_second, bits_per_sample, channels,
                                        prebuffer_blocks)
                .release());
    } catch (const std::exception&) {
        return nullptr;
    }
}

void ZKDS_AudioStreamPlay(CAudioStream* stream, const void* data, uint32_t length,
                          uint32_t /*flags*/) {
    if (stream == nullptr) return;
    try {
        stream_of(stream)->play(static_cast<const uint8_t*>(data), length);
    } catch (const std::exception&) {
        // Out of memory for the queue: this block is lost, the stream goes on.
    }
}

void ZKDS_AudioStreamPause(CAudioStream* stream) {
    if (stream != nullptr) stream_of(stream)->pause();
}

void ZKDS_AudioStreamDestroy(CAudioStream* stream) {
    delete stream_of(stream);
}

}  // extern "C"
