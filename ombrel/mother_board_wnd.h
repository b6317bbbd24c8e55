// MotherBoardWnd: the facade's host dialog, whose only content is the video
// control. It keeps a stored size and holds itself and the video control at
// that size whatever size it is given.
#pragma once

#include <QWidget>
#include <atomic>
#include <memory>
#include <mutex>

#include "platform/automation/automation.h"
#include "platform/base/handles.h"

namespace ombrel {

class MotherBoardWnd : public QWidget {
public:
    // The stored size until AboutBox sets another.
    static constexpr int kDefaultWidth = 580;
    static constexpr int kDefaultHeight = 490;

    explicit MotherBoardWnd(QWidget* parent);
    // Destroys the video control before the dialog's own children go.
    ~MotherBoardWnd() override;

    // Creates the video control and shows the dialog; GUI thread. False when
    // no video control class can be found.
    bool create();
    bool created() const { return video() != nullptr; }

    // The hosted control; null before create(). Any thread: the facade's
    // members read it on their callers' threads while create() runs on the
    // GUI thread.
    platform::automation::Dispatch* video() const {
        return video_seen_.load(std::memory_order_acquire);
    }

    // The stored size; applied at the next resize. Any thread.
    void set_stored_size(QSize size);
    QSize stored_size() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<platform::automation::Dispatch> video_;
    std::atomic<platform::automation::Dispatch*> video_seen_{nullptr};
    mutable std::mutex size_mutex_;
    QSize stored_{kDefaultWidth, kDefaultHeight};
    // The 32-bit stand-in for this dialog's window that SetEventListener
    // receives: the video control keeps it and never uses it.
    platform::Handle listener_ = platform::kNoHandle;
    bool in_resize_ = false;
};

}  // namespace ombrel
