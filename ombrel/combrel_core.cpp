// The facade's state and its calls on the video control.
#include "ombrel/combrel_core.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "ombrel/ombrel.h"
#include "ombrel/video_dispids.h"

namespace ombrel {

namespace am = platform::automation;

am::Variant zero_value(am::Type type) {
    switch (type) {
        case am::Type::I2:
            return int16_t{0};
        case am::Type::I4:
            return int32_t{0};
        case am::Type::UI2:
            return uint16_t{0};
        case am::Type::UI4:
            return uint32_t{0};
        case am::Type::Bool:
            return false;
        case am::Type::String:
            return std::string();
        case am::Type::Bytes:
            return am::Bytes();
        default:
            return am::Variant();
    }
}

CombrelCore::CombrelCore() {
    // Every get row of the facade is a stored property, empty or 0 at first.
    for (const am::Member& m : member_table().members()) {
        // Only get rows are taken, so the map holds one entry for each readable DISPID, already of
        // its declared type.
        if (m.kind == am::Kind::Get) properties_[m.dispid] = zero_value(m.result);
    }
}

void CombrelCore::set_host(MotherBoardWnd* host) {
    host_ = host;
}

void CombrelCore::attach_video(std::shared_ptr<am::Dispatch> video) {
    std::lock_guard lock(video_mutex_);
    video_ = std::move(video);
}

// Calls in flight hold their own shared_ptr from video(), so this reset takes the control from
// later calls only.
void CombrelCore::close() {
    host_ = nullptr;
    std::lock_guard lock(video_mutex_);
    video_.reset();
}

QSize CombrelCore::stored_size() const {
    std::lock_guard lock(mutex_);
    return stored_size_;
}

void CombrelCore::on_gui_thread(const std::function<void()>& work) {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no GUI thread to run on, and the work is dropped.
    if (app == nullptr) return;
    // A blocking queued call to the current thread would deadlock, so the work runs directly here.
    // From another thread the caller waits, and must not hold a lock that the work needs.
    if (QThread::currentThread() == app->thread()) {
        work();
    } else {
        QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection);
    }
}

std::shared_ptr<am::Dispatch> CombrelCore::video() const {
    std::lock_guard lock(video_mutex_);
    return video_;
}

am::Result CombrelCore::video_call(am::DispId dispid, am::Args args) {
    // The pointer is copied under video_mutex_ and the call made after its release, so a long call
    // does not block close() or other callers.
    const std::shared_ptr<am::Dispatch> video = this->video();
    if (!video) return am::Result();
    return video->invoke(dispid, am::Kind::Method, args);
}

void CombrelCore::video_put(am::DispId dispid, am::Variant value) {
    if (const std::shared_ptr<am::Dispatch> video = this->video()) {
        // The argument view points at the local `value` and is good only during this call.
        video->invoke(dispid, am::Kind::Put, am::Args(&value, 1));
    }
}

am::Variant CombrelCore::property(am::DispId dispid) const {
    std::lock_guard lock(mutex_);
    const auto it = properties_.find(dispid);
    return it == properties_.end() ? am::Variant() : it->second;
}

void CombrelCore::set_property(am::DispId dispid, am::Variant value) {
    {
        // The lock ends before the puts below, so mutex_ is not held while the video control runs.
        std::lock_guard lock(mutex_);
        properties_[dispid] = value;
    }
    // The two folders are passed on at once; other properties are just stored until a member sends
    // them.
    if (dispid == kCapturePath) video_put(video::kCapturePath, value);
    if (dispid == kRecordPath) video_put(video::kRecordPath, value);
}

std::string CombrelCore::text(am::DispId dispid) const {
    return property(dispid).str();
}

int32_t CombrelCore::number(am::DispId dispid) const {
    return property(dispid).i4();
}

uint32_t CombrelCore::speed() const {
    std::lock_guard lock(mutex_);
    return static_cast<uint32_t>(speed_);
}

// A folder stored while no video control was attached never reached one, so both are sent again
// before they are needed.
void CombrelCore::put_folders() {
    video_put(video::kCapturePath, text(kCapturePath));
    video_put(video::kRecordPath, text(kRecordPath));
}

// The order is positional. A stored port of 65616 goes out as 80, which is 65616 - 65536.
std::vector<am::Variant> CombrelCore::device_arguments() const {
    // The port goes as UI2, as the video control declares it; the stored
    // value is a long and only its low 16 bits are a port.
    return {text(kSever1), text(kUrl), static_cast<uint16_t>(number(kUrlPort)), text(kUser),
            text(kPwd)};
}

std::vector<am::Variant> CombrelCore::login_arguments() const {
    return {text(kSever1), text(kUrl), text(kUser), text(kPwd)};
}

}  // namespace ombrel
