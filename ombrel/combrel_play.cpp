// The facade's members with logic of their own: the play builders, SetInit,
// the pane-count map and the few that keep a value.
#include <algorithm>

#include "ombrel/combrel_core.h"
#include "ombrel/mother_board_wnd.h"
#include "ombrel/ombrel.h"
#include "ombrel/video_dispids.h"
#include "platform/base/handles.h"

namespace ombrel {

namespace am = platform::automation;

namespace {

// UpdateFirmware's device value that names the thumbnail file instead.
constexpr uint32_t kThumbnailTarget = 100;
// StopSession's device and channel values that release a pane.
constexpr uint32_t kReleasePane = 100;

// The 32 bits of an I4 or UI4 result, as the caller's long or ULONG would
// hold them.
uint32_t bits(const am::Result& r) {
    const am::Variant& v = r.value();
    if (v.type() == am::Type::I4) return static_cast<uint32_t>(v.i4());
    return v.as<uint32_t>();
}

int32_t signed_bits(const am::Result& r) {
    return static_cast<int32_t>(bits(r));
}

struct Grid {
    int32_t panes;
    int32_t rows;
    int32_t cols;
};

// Pane counts and the split layouts they ask for; (1, 0) is the video
// control's special six-pane layout.
constexpr Grid kGrids[] = {
    {0, 1, 1},  {1, 1, 1},  {4, 2, 2},  {6, 1, 0},    {9, 3, 3},
    {16, 4, 4}, {36, 6, 6}, {64, 8, 8}, {108, 9, 12},
};

}  // namespace

int32_t CombrelCore::Play() {
    const int32_t pane = signed_bits(video_call(video::kGetSelectedPane));
    const int32_t channel = number(kChannel);
    // Play passes the channel where the other builders pass the port.
    const std::vector<am::Variant> args = {text(kSever1), text(kUrl),
                                           static_cast<uint16_t>(channel), text(kUser), text(kPwd)};
    const uint32_t device = bits(video_call(video::kConnectServer, am::Args(args)));
    if (device == 0) return 0;
    // Only a device identifier goes on to ShowVideo; a connection error is
    // Play's result.
    if (!platform::Handles::in_range(device)) return static_cast<int32_t>(device);
    video_call(video::kUpdateFirmware, {kThumbnailTarget, text(kCapturePath1)});
    put_folders();
    return signed_bits(video_call(video::kShowVideo, {device, channel, uint32_t{0}, pane}));
}

int32_t CombrelCore::PlayIndex(int32_t pane) {
    video_call(video::kStopSession, {kReleasePane, kReleasePane, static_cast<uint32_t>(pane)});
    const std::vector<am::Variant> args = device_arguments();
    const uint32_t device = bits(video_call(video::kConnectServer, am::Args(args)));
    if (device == 0 || !platform::Handles::in_range(device)) return 0;
    video_call(video::kUpdateFirmware, {kThumbnailTarget, text(kCapturePath1)});
    put_folders();
    video_call(video::kShowVideo, {device, int32_t{0}, uint32_t{0}, pane});
    return 1;
}

int32_t CombrelCore::PlayVideo(int32_t index) {
    const auto device = static_cast<uint32_t>(index);
    if (!platform::Handles::in_range(device)) return -1;
    int32_t pane;
    {
        std::lock_guard lock(mutex_);
        pane = play_pane_;
    }
    if (pane < 0) pane = signed_bits(video_call(video::kGetSelectedPane));
    // The snapshot folder property names the thumbnail here, not CapturePath1.
    video_call(video::kUpdateFirmware, {kThumbnailTarget, text(kCapturePath)});
    const int32_t shown =
        signed_bits(video_call(video::kShowVideo, {device, int32_t{0}, uint32_t{0}, pane}));
    return shown == -1 ? -1 : 1;
}

int32_t CombrelCore::TestPlay() {
    video_call(video::kGetSelectedPane);
    video_call(video::kUpdateFirmware, {kThumbnailTarget, text(kCapturePath1)});
    const std::vector<am::Variant> args = device_arguments();
    return signed_bits(video_call(video::kConnectServers, am::Args(args)));
}

void CombrelCore::SetInit(int32_t n) {
    if (n == kSetInitFullScreen) {
        video_call(video::kFullScreen);
        return;
    }
    if (n == kSetInitExitScreen) {
        video_call(video::kExitScreen);
        return;
    }
    on_gui_thread([&] {
        // Once the facade's window has gone no video control is made.
        if (host_ == nullptr || host_->created() || !host_->create()) return;
        if (const QWidget* facade = host_->parentWidget()) host_->setGeometry(facade->rect());
        video_put(video::kBackgroundColor, uint32_t{0});
        video_call(video::kInitFor, {n});
        {
            std::lock_guard lock(mutex_);
            speed_ = 0;
            properties_[kChannel] = int32_t{0};
        }
    });
}

bool CombrelCore::ShowWindow(int32_t panes) {
    const auto grid = std::find_if(std::begin(kGrids), std::end(kGrids),
                                   [panes](const Grid& g) { return g.panes == panes; });
    if (grid != std::end(kGrids)) video_call(video::kSplitView, {grid->rows, grid->cols});
    return true;
}

void CombrelCore::AboutBox() {
    // Applied at the host dialog's next resize; a negative size means none.
    const QSize size(std::max(0, number(kScreenWidth)), std::max(0, number(kScreenHeight)));
    std::lock_guard lock(mutex_);
    stored_size_ = size;
}

bool CombrelCore::ClearVideo(int32_t device) {
    const auto id = static_cast<uint32_t>(device);
    if (!platform::Handles::in_range(id)) return false;
    video_call(video::kDisconnectServer, {id});
    return true;
}

void CombrelCore::SetIsControlAll(int32_t value) {
    if (value == 5 || value == 6) return;
    video_call(video::kSetIsControlAll, {value != 0});
}

bool CombrelCore::SetSpeed(int32_t speed) {
    std::lock_guard lock(mutex_);
    speed_ = speed;
    return true;
}

int32_t CombrelCore::ShowIndex(int32_t pane) {
    std::lock_guard lock(mutex_);
    play_pane_ = pane;
    return 1;
}

}  // namespace ombrel
