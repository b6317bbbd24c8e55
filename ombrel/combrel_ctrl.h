// CombrelCtrl: the facade control. Its stored properties name a device; its
// methods forward to the hosted video control by DISPID (ombrel.h). The
// members act on the control's core (combrel_core.h), which every call holds
// while it runs, so the control may be destroyed while other threads are
// inside its members.
#pragma once

#include <QWidget>
#include <memory>

#include "ombrel/combrel_core.h"
#include "ombrel/mother_board_wnd.h"
#include "platform/automation/automation.h"

namespace ombrel {

class CombrelCtrl : public QWidget, public platform::automation::Dispatch {
public:
    CombrelCtrl();
    ~CombrelCtrl() override;

    std::span<const platform::automation::Member> members() const override;
    platform::automation::Result invoke(platform::automation::DispId dispid,
                                        platform::automation::Kind kind,
                                        platform::automation::Args args) override;
    using platform::automation::Dispatch::invoke;
    platform::automation::ConnectionPoint* connection_point() override { return &events_; }
    QWidget* widget() override { return this; }

    // The host dialog (for tests and the host's geometry).
    MotherBoardWnd* host() const { return host_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    platform::automation::ConnectionPoint events_{{}};
    const std::shared_ptr<CombrelCore> core_;
    MotherBoardWnd* host_;  // a child: goes with this widget
};

}  // namespace ombrel
