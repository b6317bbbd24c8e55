// MotherBoardWnd: the facade's host dialog, whose only content is the video
// control. It keeps itself and the video control at the stored size of the
// facade's core whatever size it is given. GUI thread only.
#pragma once

#include <QWidget>
#include <memory>

#include "platform/automation/automation.h"
#include "platform/base/handles.h"

namespace ombrel {

class CombrelCore;

class MotherBoardWnd : public QWidget {
public:
    MotherBoardWnd(QWidget* parent, std::shared_ptr<CombrelCore> core);
    // Lets go of the video control: destroyed now, or, while calls on other
    // threads are still inside it, taken out of this dialog and destroyed
    // when the last of them leaves.
    ~MotherBoardWnd() override;

    // Creates the video control, hands it to the core and shows the dialog.
    // False when no video control class can be found.
    bool create();
    bool created() const { return video_ != nullptr; }

    // The hosted control; null before create().
    platform::automation::Dispatch* video() const { return video_.get(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    const std::shared_ptr<CombrelCore> core_;
    std::shared_ptr<platform::automation::Dispatch> video_;
    // The 32-bit stand-in for this dialog's window that SetEventListener
    // receives: the video control keeps it and never uses it.
    platform::Handle listener_ = platform::kNoHandle;
    bool in_resize_ = false;
};

}  // namespace ombrel
