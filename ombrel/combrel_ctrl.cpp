// The facade's window: its host dialog, and its calls handed to the core.
#include "ombrel/combrel_ctrl.h"

#include <QPainter>

namespace ombrel {

namespace am = platform::automation;

CombrelCtrl::CombrelCtrl()
    : core_(std::make_shared<CombrelCore>()), host_(new MotherBoardWnd(this, core_)) {
    core_->set_host(host_);
}

CombrelCtrl::~CombrelCtrl() {
    // Calls still inside members finish on the core without a window; the
    // host dialog then lets go of the video control.
    core_->close();
}

std::span<const am::Member> CombrelCtrl::members() const {
    return CombrelCore::member_table().members();
}

am::Result CombrelCtrl::invoke(am::DispId dispid, am::Kind kind, am::Args args) {
    // The call holds the core, not this window, while it runs.
    const std::shared_ptr<CombrelCore> core = core_;
    return CombrelCore::member_table().invoke(*core, dispid, kind, args);
}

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

}  // namespace ombrel
