#include "ombrel/mother_board_wnd.h"

#include <QResizeEvent>

#include "ombrel/video_control_class.h"
#include "ombrel/video_dispids.h"

namespace ombrel {

namespace am = platform::automation;

namespace {

// What the listener handle names: this dialog, for as long as it lives.
struct ListenerWindow {
    const MotherBoardWnd* dialog;
};

}  // namespace

MotherBoardWnd::MotherBoardWnd(QWidget* parent) : QWidget(parent) {
    hide();
    listener_ = platform::Handles::process().add(std::make_unique<ListenerWindow>(this), this);
}

MotherBoardWnd::~MotherBoardWnd() {
    video_seen_.store(nullptr, std::memory_order_release);
    video_.reset();
    platform::Handles::process().release_owned_by(this);
}

bool MotherBoardWnd::create() {
    if (video_) return true;
    video_ = create_video_control();
    if (!video_) return false;
    if (QWidget* w = video_->widget()) {
        w->setParent(this);
        w->show();
    }
    video_seen_.store(video_.get(), std::memory_order_release);
    show();
    // A first resize places the dialog and the control at the stored size.
    QResizeEvent event(size(), size());
    resizeEvent(&event);
    return true;
}

void MotherBoardWnd::set_stored_size(QSize size) {
    std::lock_guard lock(size_mutex_);
    stored_ = size;
}

QSize MotherBoardWnd::stored_size() const {
    std::lock_guard lock(size_mutex_);
    return stored_;
}

void MotherBoardWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Moving the dialog to its stored size resizes it again; that inner
    // resize has nothing left to do.
    if (in_resize_) return;
    in_resize_ = true;
    const QRect rect(QPoint(0, 0), stored_size());
    setGeometry(rect);
    if (video_) {
        if (QWidget* w = video_->widget()) w->setGeometry(rect);
        video_->invoke(video::kSetEventListener, am::Kind::Method,
                       {am::Variant(listener_), am::Variant(video::kListenerMessage)});
    }
    in_resize_ = false;
}

}  // namespace ombrel
