// The facade's state, its window and its calls on the video control.
#include "ombrel/combrel_ctrl.h"

#include <QMetaObject>
#include <QPainter>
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

CombrelCtrl::CombrelCtrl() : host_(new MotherBoardWnd(this)) {
    // Every get row of the facade is a stored property, empty or 0 at first.
    for (const am::Member& m : member_table().members()) {
        if (m.kind == am::Kind::Get) properties_[m.dispid] = zero_value(m.result);
    }
}

CombrelCtrl::~CombrelCtrl() = default;

void CombrelCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void CombrelCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The host dialog is moved to the control's bounds; it then keeps itself
    // at its stored size.
    if (host_->created()) host_->setGeometry(rect());
}

void CombrelCtrl::on_gui_thread(const std::function<void()>& work) {
    if (QThread::currentThread() == thread()) {
        work();
    } else {
        QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
    }
}

am::Result CombrelCtrl::video_call(am::DispId dispid, am::Args args) {
    am::Dispatch* video = host_->video();
    if (!video) return am::Result();
    return video->invoke(dispid, am::Kind::Method, args);
}

void CombrelCtrl::video_put(am::DispId dispid, am::Variant value) {
    if (am::Dispatch* video = host_->video()) {
        video->invoke(dispid, am::Kind::Put, am::Args(&value, 1));
    }
}

am::Variant CombrelCtrl::property(am::DispId dispid) const {
    std::lock_guard lock(mutex_);
    const auto it = properties_.find(dispid);
    return it == properties_.end() ? am::Variant() : it->second;
}

void CombrelCtrl::set_property(am::DispId dispid, am::Variant value) {
    {
        std::lock_guard lock(mutex_);
        properties_[dispid] = value;
    }
    if (dispid == kCapturePath) video_put(video::kCapturePath, value);
    if (dispid == kRecordPath) video_put(video::kRecordPath, value);
}

std::string CombrelCtrl::text(am::DispId dispid) const {
    return property(dispid).str();
}

int32_t CombrelCtrl::number(am::DispId dispid) const {
    return property(dispid).i4();
}

uint32_t CombrelCtrl::speed() const {
    std::lock_guard lock(mutex_);
    return static_cast<uint32_t>(speed_);
}

void CombrelCtrl::put_folders() {
    video_put(video::kCapturePath, text(kCapturePath));
    video_put(video::kRecordPath, text(kRecordPath));
}

std::vector<am::Variant> CombrelCtrl::device_arguments() const {
    // The port goes as UI2, as the video control declares it; the stored
    // value is a long and only its low 16 bits are a port.
    return {text(kSever1), text(kUrl), static_cast<uint16_t>(number(kUrlPort)), text(kUser),
            text(kPwd)};
}

std::vector<am::Variant> CombrelCtrl::login_arguments() const {
    return {text(kSever1), text(kUrl), text(kUser), text(kPwd)};
}

}  // namespace ombrel
