// Talk: the microphone to the device, in the codec the device reports.
#include "platform/media/sound/sound.h"
#include "veltro/device/p2p/p2p_device.h"
#include "veltro/device/p2p/p2p_payloads.h"
#include "veltro/device/p2p/p2p_talk_target.h"
#include "veltro/media/channel/p2p_media_channel.h"
#include "common/talk/talkback.h"

namespace veltro {

namespace {
// The capture format: 8000 samples of 16 bits on one channel make 16000 bytes of sound a second
// before encoding.
constexpr uint32_t kTalkRateHz = 8000;
constexpr uint16_t kTalkBits = 16;
constexpr uint16_t kTalkChannels = 1;
// StartTalk without a microphone to capture from.
constexpr int32_t kTalkNoMicrophone = 2024;
}  // namespace

// Agrees on a codec first and opens the microphone last. Until capture runs, talkback_ and the
// talking flag stay unset, so a failed start can simply be tried again. A call during talk returns
// 0 and changes nothing.
int32_t CP2pDeviceBase::StartTalk() {
    std::lock_guard lock(op_lock_);
    P2pConnection* conn = conn_.load();
    if (conn == nullptr) return kNoConnection;
    if (talkback_) return 0;
    talk_target_->SetConnection(conn);
    // Codec 2 stands until the device's answer has been accepted.
    talk_target_->SetCodec(2);

    const auto query = EncodeWord(kTalkCodecQuery);
    std::array<uint8_t, 4> answer{};
    if (KVP2pCmdGetDefault(conn, query.data(), answer.data()) != 0) return kTalkCodecRefused;
    const uint32_t codec = DecodeWord(answer);
    // Only codecs the target can encode: a block labelled with one codec
    // must carry that codec's bytes.
    if (!IsTalkCodecSupported(codec)) return kTalkCodecRefused;
    talk_target_->SetCodec(codec);

    auto talkback = std::make_unique<talk::CTalkback>(
        talk_backend_ ? *talk_backend_ : platform::sound::system_backend());
    // The chain stops at the first step that fails, and the local object is destroyed on return.
    if (!talkback->Capture(kTalkRateHz, kTalkBits, kTalkChannels) || !talkback->StartSending() ||
        !talkback->AddTarget(talk_target_.get())) {
        return kTalkNoMicrophone;
    }
    // From here on StopTalkLocked has something to undo: the object, the channel's mark and the
    // flag.
    talkback_ = std::move(talkback);
    if (channel_) channel_->SetTalkMark(true);
    flags_ |= kFlagTalking;
    return 0;
}

void CP2pDeviceBase::StopTalk() {
    std::lock_guard lock(op_lock_);
    StopTalkLocked();
}

// The caller must hold op_lock_. Without the talking flag it does nothing, so a second call has no
// effect.
void CP2pDeviceBase::StopTalkLocked() {
    if ((flags_.load() & kFlagTalking) == 0) return;
    // The device is told while the link exists, but the local side is torn down regardless of the
    // outcome.
    if (P2pConnection* conn = conn_.load())
        KVP2pConnExec(conn, KVP2P_COMMAND_CHANNEL, kCmdTalkStop, nullptr, 0, kTalkStopWaitMs);
    if (talkback_) {
        talkback_->RemoveTarget(*talk_target_);
        talkback_->CloseCapture();
        talkback_.reset();
    }
    flags_ &= ~uint32_t{kFlagTalking};
    if (channel_) channel_->SetTalkMark(false);
}

}  // namespace veltro
