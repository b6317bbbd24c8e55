// CombrelCtrl: the facade control. Its stored properties name a device; its
// methods forward to the hosted video control by DISPID (ombrel.h).
#pragma once

#include <QWidget>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>

#include "ombrel/mother_board_wnd.h"
#include "platform/automation/automation.h"

namespace ombrel {

// 0, FALSE, an empty text or block: what a member gives when there is
// nothing to return.
platform::automation::Variant zero_value(platform::automation::Type type);

class CombrelCtrl : public QWidget, public platform::automation::TableDispatch<CombrelCtrl> {
public:
    CombrelCtrl();
    ~CombrelCtrl() override;

    static const platform::automation::MemberTable<CombrelCtrl>& member_table();
    platform::automation::ConnectionPoint* connection_point() override { return &events_; }
    QWidget* widget() override { return this; }

    // The host dialog (for tests and the host's geometry).
    MotherBoardWnd* host() const { return host_; }

    // ---- members with logic of their own (combrel_play.cpp) ----
    int32_t Play();
    int32_t PlayIndex(int32_t pane);
    int32_t PlayVideo(int32_t index);
    int32_t TestPlay();
    void SetInit(int32_t n);
    bool ShowWindow(int32_t panes);
    void AboutBox();
    bool ClearVideo(int32_t device);
    void SetIsControlAll(int32_t value);
    bool SetSpeed(int32_t speed);
    int32_t ShowIndex(int32_t pane);

    // A call on the hosted video control; an empty result while there is
    // none yet (before SetInit).
    platform::automation::Result video_call(platform::automation::DispId dispid,
                                            platform::automation::Args args);
    platform::automation::Result video_call(
        platform::automation::DispId dispid,
        std::initializer_list<platform::automation::Variant> args = {}) {
        return video_call(dispid, platform::automation::Args(args.begin(), args.size()));
    }
    void video_put(platform::automation::DispId dispid, platform::automation::Variant value);

    // Stored properties. Any thread.
    platform::automation::Variant property(platform::automation::DispId dispid) const;
    void set_property(platform::automation::DispId dispid, platform::automation::Variant value);
    std::string text(platform::automation::DispId dispid) const;
    int32_t number(platform::automation::DispId dispid) const;

    // The PTZ speed of the direction members.
    uint32_t speed() const;
    // Puts the stored snapshot and recording folders into the video control.
    void put_folders();
    // sever1, url, urlport as UI2, user, pwd.
    std::vector<platform::automation::Variant> device_arguments() const;
    // sever1, url, user, pwd.
    std::vector<platform::automation::Variant> login_arguments() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Runs `work` on the GUI thread, waiting for it when called from another.
    void on_gui_thread(const std::function<void()>& work);

    platform::automation::ConnectionPoint events_{{}};
    MotherBoardWnd* host_;  // a child: goes with this widget

    mutable std::mutex mutex_;
    std::map<platform::automation::DispId, platform::automation::Variant> properties_;
    int32_t speed_ = 0;
    // The pane of the next PlayVideo; negative: the selected pane.
    int32_t play_pane_ = -1;
};

}  // namespace ombrel
