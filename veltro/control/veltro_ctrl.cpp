// The control's own members: creation and destruction, InitFor, folders,
// colours, listener numbers and events.
#include "veltro/control/veltro_ctrl.h"

#include <QCoreApplication>
#include <algorithm>
#include <iterator>
#include <string_view>

#include "platform/base/debug.h"
#include "platform/ui/notify.h"
#include "platform/ui/paint_pool.h"
#include "veltro/control/control_folders.h"
#include "veltro/control/control_parts.h"
#include "veltro/control/folder_picker.h"
#include "veltro/control/language_text.h"
#include "veltro/control/member_rows.h"
#include "veltro/ui/splitview/split_view_wnd.h"
#include "veltro/veltro.h"

namespace veltro::control {
namespace {

// The language key of the name a screen reader says for the control.
constexpr std::string_view kControlNameKey = "VeltCtrl.Name";

// Colours travel as COLORREF values, 0x00BBGGRR.
QColor ColorOf(uint32_t colour_ref) {
    return QColor(static_cast<int>(colour_ref & 0xFF), static_cast<int>((colour_ref >> 8) & 0xFF),
                  static_cast<int>((colour_ref >> 16) & 0xFF));
}

uint32_t ColorRefOf(const QColor& colour) {
    return static_cast<uint32_t>(colour.red()) | (static_cast<uint32_t>(colour.green()) << 8) |
           (static_cast<uint32_t>(colour.blue()) << 16);
}

}  // namespace

using platform::automation::Variant;

CVeltroCtrl::CVeltroCtrl(QWidget* parent)
    : QWidget(parent),
      events_(std::vector<platform::automation::EventInfo>(DeclaredEvents().begin(),
                                                           DeclaredEvents().end())),
      parts_(std::make_unique<Parts>(*this)) {
    // Any host: the panes' paints must never wait for a pool thread the
    // system refuses (a host that kept them already loses nothing).
    platform::ui::KeepPaintPoolThreads();
    std::copy(std::begin(kDefaultColours), std::end(kDefaultColours), colours_);
    Create();
}

CVeltroCtrl::~CVeltroCtrl() {
    Destroy();
}

std::span<const platform::automation::EventInfo> CVeltroCtrl::events() const {
    return events_.events();
}

// What the window's creation does: the parts the control forwards to are made (the direct CTP path
// starts its 1-second reconnect timer 1002; its alarm-recording timer 1001
// runs while an alarm recording counts down), and the language of the
// control's texts is chosen.
void CVeltroCtrl::Create() {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    parts_->Create();
    InitLanguage();
    // The keyboard reaches the control: a screen reader says what it is.
    setAccessibleName(QString::fromStdString(GetLangText(kControlNameKey)));
    QCoreApplication::instance()->installEventFilter(this);
}

// The window's destruction: the devices are released, the direct CTP path
// (with its timers) goes, the picture server stops (joined). Nothing sleeps: the
// threads the parts own are stopped and joined by them.
void CVeltroCtrl::Destroy() {
    QCoreApplication::instance()->removeEventFilter(this);
    parts_->Destroy();
}

void CVeltroCtrl::InitFor(int32_t lFor) {
    switch (lFor) {
        case kInitForSplitView:
        case kInitForSinglePane:
            CreateSplitView(lFor == kInitForSinglePane);
            break;
        case kInitForPlayback:
            CreatePlaybackWindow();
            break;
        default:
            // A second server on the same port could never bind: the one
            // that runs keeps running and the call changes nothing.
            if (picture_server_running()) return;
            StartPictureServer();
            break;
    }
    init_for_mode_ = lFor;
}

std::string CVeltroCtrl::VideoPath() const {
    return VideoDir();
}

std::string CVeltroCtrl::PicturePath() const {
    return PictureDir();
}

void CVeltroCtrl::SelectVideoDirectory() {
    SelectDirectory(true);
}

void CVeltroCtrl::SelectPictureDirectory() {
    SelectDirectory(false);
}

void CVeltroCtrl::SelectDirectory(bool video) {
    const std::optional<std::string> chosen = PickFolder(this);
    if (!chosen || chosen->empty()) return;
    const bool written = video ? SetVideoDir(*chosen) : SetPictureDir(*chosen);
    if (!written) platform::debug_log("the chosen folder could not be stored");
}

// Before InitFor the folder is only kept: the split view gets it with the
// next write after it exists.
void CVeltroCtrl::SetCapturePath(const std::string& folder) {
    capture_path_ = folder;
    update();
    if (split_view() != nullptr) split_view()->SetCaptureFolder(folder);
    if (parts_->device_slots) parts_->device_slots->SetFolders(capture_path_, record_path_);
}

void CVeltroCtrl::SetRecordPath(const std::string& folder) {
    record_path_ = folder;
    update();
    if (split_view() != nullptr) split_view()->SetRecordFolder(folder);
    if (parts_->device_slots) parts_->device_slots->SetFolders(capture_path_, record_path_);
}

uint32_t CVeltroCtrl::Colour(ColourProperty which) const {
    if (split_view() == nullptr) return colours_[static_cast<int>(which)];
    switch (which) {
        case ColourProperty::kBackground:
            return ColorRefOf(split_view()->BackgroundColor());
        case ColourProperty::kBorder:
            return ColorRefOf(split_view()->BorderColor());
        case ColourProperty::kDragover:
            return ColorRefOf(split_view()->DragoverColor());
        case ColourProperty::kDragVideoPane:
            return split_view()->DragAllowed() ? 1 : 0;
        case ColourProperty::kHighlight:
            return ColorRefOf(split_view()->HighlightColor());
    }
    return 0;
}

void CVeltroCtrl::SetColour(ColourProperty which, uint32_t value) {
    colours_[static_cast<int>(which)] = value;
    if (split_view() != nullptr) HandColours(*split_view());
    update();
}

void CVeltroCtrl::HandColours(CSplitViewWnd& view) const {
    view.SetBackgroundColor(ColorOf(colours_[static_cast<int>(ColourProperty::kBackground)]));
    view.SetBorderColor(ColorOf(colours_[static_cast<int>(ColourProperty::kBorder)]));
    view.SetDragoverColor(ColorOf(colours_[static_cast<int>(ColourProperty::kDragover)]));
    view.SetDragAllowed(colours_[static_cast<int>(ColourProperty::kDragVideoPane)] != 0);
    view.SetHighlightColor(ColorOf(colours_[static_cast<int>(ColourProperty::kHighlight)]));
    view.update();
}

void CVeltroCtrl::SplitView(int32_t rows, int32_t columns) {
    if (split_view() != nullptr) split_view()->SetLayout(rows, columns);
}

void CVeltroCtrl::FullScreen() {
    if (split_view() != nullptr) split_view()->FullScreen();
}

// The split view selects pane 0 until told otherwise, also before it is
// shown.
int32_t CVeltroCtrl::GetSelectedPane() const {
    return split_view() != nullptr ? split_view()->SelectedIndex() : 0;
}

void CVeltroCtrl::SetEventListener(uint32_t window, uint32_t message) {
    // Kept for the host's sake; the control never sends anything to them.
    listener_window_ = window;
    listener_message_ = message;
}

uint32_t CVeltroCtrl::GetActiveVChnMask(uint32_t) {
    platform::ui::notify("This method is no longer used!");
    return 0;
}

void CVeltroCtrl::FireOnAlert(int32_t alert, uint32_t channel) {
    events_.fire(event::kOnAlert, {Variant(alert), Variant(channel)});
}

void CVeltroCtrl::FireOnClick() {
    events_.fire(event::kOnClick);
}

void CVeltroCtrl::FireOnFile(const std::string& file, const std::string& time, uint32_t length_s) {
    events_.fire(event::kOnFile, {Variant(file), Variant(time), Variant(length_s)});
}

void CVeltroCtrl::FireOnUpdate(int32_t event, const Variant& info) {
    events_.fire(event::kOnUpdate, {Variant(event), info});
}

void CVeltroCtrl::SetFolderPicker(FolderPicker picker) {
    SetPickFolder(std::move(picker));
}

}  // namespace veltro::control
