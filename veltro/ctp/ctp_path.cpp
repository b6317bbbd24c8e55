/*
 * Runs the direct CTP connections of one control: it owns them, reacts to what the library reports
 * and records on alarms. Reports come in two ways: OnLibraryEvent answers the library at once
 * through its return value, while messages reach event() and go on to HandleNotification. Two
 * timers do the delayed work, one counting down to reconnects, the other ending alarm recordings.
 * The two process-wide pointers at the top are shared by all paths, so each path withdraws only
 * what is still its own. Whenever a connection closes or goes, its panes are released first.
 */
#include "veltro/ctp/ctp_path.h"

#include <QTimerEvent>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/base/byte_order.h"
#include "veltro/ctp/recording_name.h"
#include "veltro/ctp/ctp_qt_listener.h"
#include "zandor/zandor_listener.h"

namespace veltro {

namespace {

// The connection that takes the next socket a device opens towards us;
// handed out once by the library's callback.
std::atomic<CtpConnection*> g_incoming{nullptr};
// The path whose listener is registered (the control created last).
std::atomic<CtpPath*> g_listening{nullptr};

// An empty folder stays empty, so the file name remains relative instead of moving to the root.
std::string with_separator(std::string folder) {
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder;
}

std::tm local_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace

// The panes are held by reference and still called in the destructor, so they must outlive this
// object.
CtpPath::CtpPath(CtpPanes& panes, CtpHost host, QObject* parent)
    : QObject(parent), panes_(panes), host_(std::move(host)) {
    // The control created last receives the notifications.
    listener_ = std::make_unique<CtpQtListener>(this);
    ZKH_SetEventListener(kCtpNotifyMessage, listener_.get());
    g_listening = this;
    ZKH_SetEventCallback(&OnLibraryEvent);
    reconnect_timer_ = startTimer(kTimerPeriodMs);
}

CtpPath::~CtpPath() {
    if (reconnect_timer_) killTimer(reconnect_timer_);
    if (alarm_timer_) killTimer(alarm_timer_);
    // Unregistered first: no event of the connections closing below is
    // posted to an object that is going. A control created later keeps its
    // own registration.
    CtpPath* self = this;
    if (g_listening.compare_exchange_strong(self, nullptr)) ZKH_SetEventListener(0, nullptr);
    // Withdraws the spare handle before the connection is destroyed, so the callback cannot hand
    // it out afterwards. The exchange only succeeds while the handle is still ours, because
    // another path may have put its own there.
    if (spare_incoming_) {
        CtpConnection* expected = spare_incoming_->handle();
        g_incoming.compare_exchange_strong(expected, nullptr);
    }
    // Panes and talkback are let go while the handles still exist; conns_.clear() then closes and
    // destroys the connections.
    for (auto& conn : conns_) {
        panes_.ReleaseConnection(conn.get());
        CTPStopTalkback(conn->handle());
    }
    conns_.clear();
    spare_incoming_.reset();
}

intptr_t CtpPath::OnLibraryEvent(int32_t code, void* object) {
    if (code == kCtpEventMediaIdle) {
        // The idle reconnect concerns connections under a parent (hub)
        // connection, which the library's C interface does not make: the
        // report is taken and nothing else happens.
        (void)object;
        return 1;
    }
    if (code == kCtpEventIncoming) {
        // The exchange gives the handle to one caller only; a further incoming socket gets 0 until
        // SetIncomingLogin supplies a new spare.
        return reinterpret_cast<intptr_t>(g_incoming.exchange(nullptr));
    }
    return 0;
}

// When the login is refused, the new connection is dropped and an earlier spare stays in place.
void CtpPath::SetIncomingLogin(const std::string& user, const std::string& password) {
    auto spare = std::make_unique<CCtpDeviceConn>();
    if (spare->PrepareIncoming(user, password) != 0) return;
    // Published before the assignment below destroys an earlier spare, so g_incoming does not keep
    // naming that one.
    g_incoming = spare->handle();
    spare_incoming_ = std::move(spare);
}

// The library's code goes to `result` on success and failure alike. The returned pointer stays
// valid while other connections come and go, since the list holds owning pointers, and ends with
// RemoveConnection or this object.
CCtpDeviceConn* CtpPath::AddConnection(const std::string& host, uint16_t port,
                                       const std::string& user, const std::string& password,
                                       int32_t* result) {
    auto conn = std::make_unique<CCtpDeviceConn>();
    const int32_t r = conn->Connect(host, port, user, password, kConnectFlagAlarm);
    if (result) *result = r;
    if (r != 0) return nullptr;
    conns_.push_back(std::move(conn));
    return conns_.back().get();
}

void CtpPath::RemoveConnection(CCtpDeviceConn* conn) {
    auto it = std::find_if(conns_.begin(), conns_.end(),
                           [conn](const auto& held) { return held.get() == conn; });
    if (it == conns_.end()) return;
    panes_.ReleaseConnection(conn);
    CTPStopTalkback(conn->handle());
    conns_.erase(it);
}

// Compares addresses without reading through `conn`, so it can also be asked about a connection
// that is already gone.
bool CtpPath::Holds(const CCtpDeviceConn* conn) const {
    return std::any_of(conns_.begin(), conns_.end(),
                       [conn](const auto& held) { return held.get() == conn; });
}

CCtpDeviceConn* CtpPath::Find(const CtpConnection* handle) const {
    for (const auto& conn : conns_) {
        if (conn->handle() == handle) return conn.get();
    }
    return nullptr;
}

bool CtpPath::event(QEvent* e) {
    if (e->type() != CtpEventMessage::type()) return QObject::event(e);
    auto* message = static_cast<CtpEventMessage*>(e);
    if (message->is_notify_record()) {
        void* record = message->take_record();
        HandleNotification(message->code(), record);
        // The default handler gets the record last, after HandleNotification has read it; keep
        // this order.
        ZKH_DefaultNotifyMessageHandler(static_cast<uint32_t>(message->code()), record);
    } else {
        HandleNotification(message->code(), message->object());
    }
    return true;
}

// What `object` points to depends on the code: an alarm record for kCtpNotifyAlarm, the library's
// connection handle for the other codes handled here.
void CtpPath::HandleNotification(int32_t code, void* object) {
    switch (code) {
        case kCtpEventStopService:
        case kCtpEventReboot: {
            CCtpDeviceConn* conn = Find(static_cast<CtpConnection*>(object));
            if (!conn) return;
            // Close leaves the countdown alone, so it survives the lines below and TickReconnects
            // can count it down.
            conn->reconnect_countdown = code == kCtpEventStopService ? kReconnectAfterStopSeconds
                                                                     : kReconnectAfterRebootSeconds;
            // Has to precede Close, which destroys the sessions that draw into these panes.
            panes_.ReleaseConnection(conn);
            CTPStopTalkback(conn->handle());
            conn->Close();
            return;
        }
        case kCtpNotifyAlarm: {
            const auto* alarm = static_cast<const CtpNotifyAlarmRecord*>(object);
            // The record carries its own kind, which must agree with the message code before the
            // fields are used.
            if (alarm && alarm->kind == kCtpNotifyAlarm) HandleAlarm(*alarm);
            return;
        }
        case kCtpEventConnected:
        case kCtpEventReconnected: {
            auto* handle = static_cast<CtpConnection*>(object);
            if (spare_incoming_ && spare_incoming_->handle() == handle) {
                // A device's own connection logged in: it joins the others.
                conns_.push_back(std::move(spare_incoming_));
            }
            // Looked up after the spare has joined the list, so a device's own connection is found
            // here too and gets its tables from AfterLogin.
            CCtpDeviceConn* conn = Find(handle);
            // A blocking connect ran its hook already.
            if (conn && conn->TakeAwaitedLogin()) {
                // Bit 30 is read before the call because AfterLogin clears it. Even when it is
                // set, sessions are only restored if a mask was saved; otherwise the tables are
                // rebuilt.
                conn->AfterLogin((conn->reconnect_word & kReconnectWithFlags) != 0);
            }
            return;
        }
        default:
            return;  // codes 2 to 4, 7 and the rest: nothing to do
    }
}

// Null without a connection or a login, so callers get no session that has no link to run on.
CCtpChannelSession* CtpPath::Stream(CCtpDeviceConn* conn, int32_t channel, bool create) {
    if (!conn || !conn->logged_in()) return nullptr;
    return conn->MainStream(channel, create);
}

std::string CtpPath::RecordingPath(CCtpDeviceConn* conn, int32_t channel,
                                   const std::tm& local) const {
    const std::string part = RecordingDevicePart(conn->RecordingName(), nullptr);
    const std::string folder = host_.video_dir ? with_separator(host_.video_dir()) : std::string();
    return folder + BuildRecordingName(channel, part, local);
}

// Needs a running recording, since WriteTag refuses otherwise. Text lengths leave out the closing
// zero, and the two numbers are written as four raw bytes in the machine's own order.
void CtpPath::WriteMeta(CCtpDeviceConn* conn, CCtpChannelSession* session, int32_t channel) {
    const CtpDeviceInfo info = conn->device_info();
    const std::string device_text = info.name;
    session->WriteTag(kTagDeviceInfo, nullptr, device_text.c_str(),
                      static_cast<uint32_t>(device_text.size()));
    const CtpChannelEntry* entry = conn->Entry(channel);
    const std::string channel_name = entry ? entry->name : std::string();
    session->WriteTag(kTagChannelName, nullptr, channel_name.c_str(),
                      static_cast<uint32_t>(channel_name.size()));
    session->WriteTag(kTagHost, nullptr, conn->host().c_str(),
                      static_cast<uint32_t>(conn->host().size()));
    const uint32_t type = static_cast<uint32_t>(info.device_type);
    session->WriteTag(kTagDeviceType, nullptr, &type, sizeof type);
    const uint32_t main_stream = 0;
    session->WriteTag(kTagStreamIndex, nullptr, &main_stream, sizeof main_stream);
}

// The descriptive tags follow directly after the start, ahead of any event tag. The result tells
// only whether the recording started.
bool CtpPath::StartDirectRecording(CCtpDeviceConn* conn, CCtpChannelSession* session,
                                   int32_t channel, const std::string& file) {
    if (!session->StartRecord(file)) return false;
    WriteMeta(conn, session, channel);
    return true;
}

void CtpPath::StartAlarmTimer() {
    // An id of 0 means no timer, which Qt does not use for a running one, so repeated alarms share
    // a single timer.
    if (!alarm_timer_) alarm_timer_ = startTimer(kTimerPeriodMs);
}

// Sound and onalert happen for every alarm that switches on, even if its connection is unknown or
// logged out; only panes and recordings need the login. A report that switches off returns at
// once, so the sound lasts until StopAlarmSound and the recording until its countdown ends.
void CtpPath::HandleAlarm(const CtpNotifyAlarmRecord& alarm) {
    if (alarm.onoff == 0) return;
    CCtpDeviceConn* conn = Find(alarm.object);
    if (host_.play_alert_loop) {
        host_.play_alert_loop(kAlertSoundFile);
    } else {
        // Made on the first alarm that needs it and kept for the next ones.
        if (!alert_) {
            alert_ = host_.sound_backend ? std::make_unique<AlertSound>(*host_.sound_backend)
                                         : std::make_unique<AlertSound>();
        }
        alert_->PlayLoop(kAlertSoundFile);
    }
    uint32_t mask = static_cast<uint32_t>(alarm.recchn);
    // A motion alarm that names no recording channels records its own: chn 3 gives mask 8. The
    // range test matters because shifting a 32-bit value by 32 or more, or by a negative count, is
    // undefined.
    if (alarm.type == kCtpAlarmMotion && mask == 0 && alarm.chn >= 0 && alarm.chn < 32) {
        mask = 1u << alarm.chn;
    }
    const int32_t channels = conn && conn->logged_in() ? conn->channel_count() : 0;
    for (int32_t i = 0; i < channels && i < 32; ++i) {
        const CtpChannelEntry* entry = conn->Entry(i);
        if (!entry || !entry->attributes.active || !(mask & (1u << i))) continue;
        // Channel i's own stream records channel i.
        CCtpChannelSession* session = Stream(conn, i, true);
        if (!session) continue;
        if (!session->started()) session->Start();
        int32_t pane = -1;
        if (panes_.exists() && alarm.vchn >= 0) {
            pane = panes_.PaneShowing(conn);
            if (pane < 0) {
                // A free pane is taken only if none shows this connection yet. Once bound, it is
                // found by PaneShowing, so the next channel of the same alarm does not take a
                // second pane.
                pane = panes_.FirstFreePane();
                if (pane >= 0) {
                    session->AttachWindow(panes_.PaneWindow(pane));
                    panes_.BindPane(pane, conn);
                }
            }
            if (pane >= 0 && alarm.type == kCtpAlarmMotion) panes_.Blink(pane);
        }
        if (!session->started()) continue;
        // A running recording is left as it is: a repeated alarm neither restarts it nor extends
        // its countdown, and one started by the host gets no countdown. Only the event tag below
        // is added.
        if (!session->recording()) {
            const std::string file = RecordingPath(conn, i, local_now());
            uint32_t seconds = host_.record_duration ? host_.record_duration() : 0;
            if (seconds == 0) seconds = kDefaultRecordDuration;
            session->remaining_seconds = static_cast<int32_t>(seconds);
            if (StartDirectRecording(conn, session, i, file)) {
                StartAlarmTimer();
                if (pane >= 0) panes_.SetRecordingMark(pane, true);
                if (host_.onclick) host_.onclick();
            } else {
                // Without this reset, a recording the host starts later on this session would be
                // counted down and stopped as if an alarm had started it.
                session->remaining_seconds = 0;
            }
        }
        char name[32];
        std::snprintf(name, sizeof name, kEventTagFormat, session->NextEventNumber());
        // Three little-endian words whatever the machine: time in bytes 0 to 3, alarm type in 4 to
        // 7, channel in 8 to 11. Channel 3 is stored as 3, 0, 0, 0.
        uint8_t values[12];
        platform::store_le32(values, static_cast<uint32_t>(std::time(nullptr)));
        platform::store_le32(values + 4, static_cast<uint32_t>(alarm.type));
        platform::store_le32(values + 8, static_cast<uint32_t>(alarm.chn));
        // If the recording could not start, the tag is refused, yet its event number is used up.
        session->WriteTag(ZKF_TAG_NAMED, name, values, sizeof values);
    }
    if (host_.onalert) {
        // Motion alarms report vchn, all others chn. The cast turns a -1 into 4294967295, so the
        // host has to expect that value.
        const int32_t chn = alarm.type == kCtpAlarmMotion ? alarm.vchn : alarm.chn;
        host_.onalert(alarm.type, static_cast<uint32_t>(chn));
    }
}

// Takes one off each running alarm recording per tick. With 15 left, the fifteenth tick reaches 0
// and stops it; that tick still counts as busy, so the timer itself ends on a later tick that
// finds nothing to count.
void CtpPath::TickAlarmRecordings() {
    bool counting = false;
    for (const auto& conn : conns_) {
        if (!conn->logged_in()) continue;
        for (int32_t i = 0; i < conn->channel_count(); ++i) {
            const CtpChannelEntry* entry = conn->Entry(i);
            if (!entry || !entry->attributes.active || !entry->main) continue;
            CCtpChannelSession* session = entry->main.get();
            // Only alarm recordings count down; one the host started runs on.
            if (session->remaining_seconds <= 0 || !session->recording()) continue;
            counting = true;
            if (--session->remaining_seconds > 0) continue;
            session->StopRecord();
            const int32_t pane = panes_.PaneShowing(conn.get());
            if (pane >= 0) panes_.SetRecordingMark(pane, false);
            if (host_.onclick) host_.onclick();
        }
    }
    if (!counting && alarm_timer_) {
        killTimer(alarm_timer_);
        alarm_timer_ = 0;
    }
}

// 0 means nothing is planned and 1 means now: a countdown of 3 goes to 2, then 1, and the third
// tick reconnects. It is zeroed before the attempt, so each countdown leads to one reconnect.
// Without bit 30 the plain form is used.
void CtpPath::TickReconnects() {
    for (const auto& conn : conns_) {
        if (conn->reconnect_countdown == 0) continue;
        if (conn->reconnect_countdown == 1) {
            conn->reconnect_countdown = 0;
            conn->Reconnect((conn->reconnect_word & kReconnectWithFlags) == 0);
        } else if (conn->reconnect_countdown > 1) {
            --conn->reconnect_countdown;
        }
    }
}

void CtpPath::timerEvent(QTimerEvent* e) {
    // While no alarm recording counts down alarm_timer_ can be 0, which matches no timer event.
    if (e->timerId() == alarm_timer_) {
        TickAlarmRecordings();
    } else if (e->timerId() == reconnect_timer_) {
        TickReconnects();
    }
}

// Both are stopped because the host may supply stop_sound without play_alert_loop, in which case
// alert_ is what plays. The object is kept for the next alarm.
void CtpPath::StopAlarmSound() {
    if (host_.stop_sound) host_.stop_sound();
    if (alert_) alert_->Stop();
}

FirmwareTarget CtpPath::FirmwareTargetFor(CCtpDeviceConn* conn) const {
    // Holds comes before handle(), so a pointer to a removed connection is not followed; an
    // unknown or null one yields a target with a null handle.
    return {FirmwareTarget::kCtp, conn && Holds(conn) ? conn->handle() : nullptr};
}

}  // namespace veltro
