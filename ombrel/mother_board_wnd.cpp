#include "ombrel/mother_board_wnd.h"

#include <QResizeEvent>

#include "ombrel/combrel_core.h"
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

MotherBoardWnd::MotherBoardWnd(QWidget* parent, std::shared_ptr<CombrelCore> core)
    : QWidget(parent), core_(std::move(core)) {
    hide();
    listener_ = platform::Handles::process().add(std::make_unique<ListenerWindow>(this), this);
}

MotherBoardWnd::~MotherBoardWnd() {
    // The core was closed first, so no call takes the video control any
    // more; calls that hold it already keep it, out of this dialog.
    if (video_ && video_.use_count() > 1) {
        if (QWidget* w = video_->widget()) {
            w->hide();
            w->setParent(nullptr);
        }
    }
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
    core_->attach_video(video_);
    show();
    // A first resize places the dialog and the control at the stored size.
    QResizeEvent event(size(), size());
    resizeEvent(&event);
    return true;
}

void MotherBoardWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Moving the dialog to its stored size resizes it again; that inner
    // resize has nothing left to do.
    if (in_resize_) return;
    in_resize_ = true;
    const QRect rect(QPoint(0, 0), core_->stored_size());
    setGeometry(rect);
    if (video_) {
        if (QWidget* w = video_->widget()) w->setGeometry(rect);
        video_->invoke(video::kSetEventListener, am::Kind::Method,
                       {am::Variant(listener_), am::Variant(video::kListenerMessage)});
    }
    in_resize_ = false;
}

}  // namespace ombrel
