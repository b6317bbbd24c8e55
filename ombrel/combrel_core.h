// CombrelCore: what the facade's members act on: its stored properties, the
// size of its host dialog and the hosted video control.
//
// The facade's window and every call in flight share the core. Destroying
// the facade while other threads are inside its members leaves those calls a
// core and a video control to finish on: the window closes the core (no call
// reaches a video control or makes one from then on), and the video control
// goes on the GUI thread once the last call has left it.
#pragma once

#include <QSize>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/automation/automation.h"

namespace ombrel {

class MotherBoardWnd;

// 0, FALSE, an empty text or block: what a member gives when there is
// nothing to return.
platform::automation::Variant zero_value(platform::automation::Type type);

class CombrelCore {
public:
    // The host dialog's size until AboutBox sets another.
    static constexpr int kDefaultWidth = 580;
    static constexpr int kDefaultHeight = 490;

    CombrelCore();
    CombrelCore(const CombrelCore&) = delete;
    CombrelCore& operator=(const CombrelCore&) = delete;

    static const platform::automation::MemberTable<CombrelCore>& member_table();

    // GUI thread. The dialog that SetInit fills with a video control.
    void set_host(MotherBoardWnd* host);
    // GUI thread. The video control the dialog made, for the calls to use.
    void attach_video(std::shared_ptr<platform::automation::Dispatch> video);
    // GUI thread: the facade's window is going.
    void close();

    // The host dialog's size; applied at its next resize. Any thread.
    QSize stored_size() const;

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
    // none (before SetInit, after the facade closed).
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

private:
    // Runs `work` on the GUI thread, waiting for it when called from another.
    static void on_gui_thread(const std::function<void()>& work);
    std::shared_ptr<platform::automation::Dispatch> video() const;

    MotherBoardWnd* host_ = nullptr;  // GUI thread only; null once closed

    mutable std::mutex video_mutex_;
    std::shared_ptr<platform::automation::Dispatch> video_;

    mutable std::mutex mutex_;
    std::map<platform::automation::DispId, platform::automation::Variant> properties_;
    int32_t speed_ = 0;
    // The pane of the next PlayVideo; negative: the selected pane.
    int32_t play_pane_ = -1;
    QSize stored_size_{kDefaultWidth, kDefaultHeight};
};

}  // namespace ombrel
