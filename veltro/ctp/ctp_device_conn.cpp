/*
 * Wraps one connection handle of the CTP library and keeps the tables and session state that
 * belong to it. A login, blocking or reported later, ends in AfterLogin, which either restarts the
 * existing sessions from a saved bit mask or rebuilds the channel tables from the device. Every
 * close passes through BeforeClose first, because the mask can only be read while the sessions
 * still run. Sessions are made on the handle, so they go before it does.
 */
#include "veltro/ctp/ctp_device_conn.h"

#include "veltro/ctp/recording_name.h"

namespace veltro {

namespace {

constexpr int32_t kConnIdle = 0;
constexpr int32_t kConnConnected = 2;

// A count of zero or less gives an empty list.
std::vector<std::string> names_of(const CtpNameEntry* entries, int32_t count) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < count; ++i)
        names.emplace_back(entries[i].name);
    return names;
}

}  // namespace

CCtpDeviceConn::CCtpDeviceConn() : conn_(CTPCreateConn()) {}

// Close returns early without a handle and otherwise stops the sessions; they are destroyed before
// CTPDestroyConn because they were made on this connection.
CCtpDeviceConn::~CCtpDeviceConn() {
    Close();
    streams_.clear();
    if (conn_) CTPDestroyConn(conn_);
}

int32_t CCtpDeviceConn::Connect(const std::string& host, uint16_t port, const std::string& user,
                                const std::string& password, int32_t flags) {
    if (!conn_) return -1;
    // Address and login are stored before the attempt, whatever its outcome, because Reconnect
    // takes them from here.
    host_ = host;
    port_ = port;
    user_ = user;
    password_ = password;
    flags_ = flags;
    const int32_t r = CTPConnect(conn_, host.c_str(), port, user.c_str(), password.c_str(), flags);
    if (r == 0) AfterLogin(false);
    return r;
}

int32_t CCtpDeviceConn::PrepareIncoming(const std::string& user, const std::string& password) {
    if (!conn_) return -1;
    attached_ = true;
    // Marks the login as still to come, so the later connected event runs AfterLogin; the blocking
    // Connect runs it itself and leaves this flag alone.
    awaiting_login_ = true;
    user_ = user;
    password_ = password;
    return CorvaneCtpSetLogin(conn_, user.c_str(), password.c_str());
}

int32_t CCtpDeviceConn::Reconnect(bool plain) {
    if (!conn_) return -1;
    awaiting_login_ = true;
    // Stored flags of 2 become 2 | 1 | 4 = 7; a plain reconnect ignores the stored flags and
    // passes 2 alone.
    const int32_t flags =
        plain ? kConnectFlagAlarm : (flags_ | kConnectFlagAsync | kConnectFlagReconnect);
    return CTPAsynConnect(conn_, host_.c_str(), port_, user_.c_str(), password_.c_str(), flags);
}

// The handle itself survives, so Reconnect can use it again; only the destructor gives it up.
void CCtpDeviceConn::Close() {
    if (!conn_) return;
    BeforeClose(false);
    if (CTPGetConnStatus(conn_) != kConnIdle) CTPDisconnect(conn_);
}

bool CCtpDeviceConn::logged_in() const {
    return conn_ && CTPGetConnStatus(conn_) == kConnConnected;
}

CtpDeviceInfo CCtpDeviceConn::device_info() const {
    CtpDeviceInfo info{};
    if (conn_) CTPGetDeviceInfo(conn_, &info);
    return info;
}

std::string CCtpDeviceConn::RecordingName() const {
    return RecordingConnectionName(host_, port_, attached_, has_parent());
}

// The pointer leads into streams_ and dies when FillTables or a final close clears the table, so
// don't keep it across a login or a close.
CtpChannelEntry* CCtpDeviceConn::Entry(int32_t channel) {
    if (channel < 0 || channel >= channel_count()) return nullptr;
    return &streams_[static_cast<size_t>(channel)];
}

const CtpChannelInfo* CCtpDeviceConn::Info(int32_t channel) const {
    if (channel < 0 || static_cast<size_t>(channel) >= infos_.size()) return nullptr;
    return &infos_[static_cast<size_t>(channel)];
}

CCtpChannelSession* CCtpDeviceConn::MainStream(int32_t channel, bool create) {
    CtpChannelEntry* entry = Entry(channel);
    if (!entry) return nullptr;
    if (!entry->main && create) {
        auto session = std::make_unique<CCtpChannelSession>(conn_, channel, kVideoMediumMain);
        // Checked before it is stored, so the table never holds a session without a library handle
        // and a later call can try again.
        if (!session->valid()) return nullptr;
        entry->main = std::move(session);
    }
    return entry->main.get();
}

void CCtpDeviceConn::AfterLogin(bool reconnected) {
    if (reconnected && mask_saved_) {
        ApplySavedMask();
    } else {
        FillTables();
    }
    mask_saved_ = false;
    reconnect_countdown = 0;
    pending_reconnects = 0;
    // Drops bit 30, so the reconnect with full flags has to be asked for anew after each login.
    reconnect_word &= 0xFFFF;
}

void CCtpDeviceConn::FillTables() {
    const int32_t count = std::max(device_info().video_channels, 0);
    // Clearing first destroys the old sessions; resize alone would keep them in the entries that
    // remain.
    streams_.clear();
    streams_.resize(static_cast<size_t>(count));
    infos_.assign(static_cast<size_t>(count), {});
    for (int32_t i = 0; i < count; ++i) {
        CtpChannelEntry& entry = streams_[static_cast<size_t>(i)];
        if (CTPGetVChnInfo(conn_, i, &entry.attributes) == 0) entry.name = entry.attributes.name;
        if (!entry.attributes.active) continue;
        CtpNameEntry names[kMaxNameEntries];
        // Goes in as the capacity and comes back as the number of names, so it has to be reset
        // before the second query.
        int32_t n = kMaxNameEntries;
        if (CTPGetPresetPoints(conn_, i, names, &n) == 0) {
            infos_[static_cast<size_t>(i)].presets = names_of(names, n);
        }
        n = kMaxNameEntries;
        if (CTPGetCruiseTracks(conn_, i, names, &n) == 0) {
            infos_[static_cast<size_t>(i)].cruise_tracks = names_of(names, n);
        }
    }
}

uint32_t CCtpDeviceConn::CurrentMask() const {
    uint32_t mask = 0;
    // Three bits for each of ten channels fill bits 0 to 29; an eleventh would need bits 30 to 32.
    // Channel 2, started and recording, gives 5 << 6 = 320.
    for (size_t i = 0; i < streams_.size() && i < 10; ++i) {
        const CCtpChannelSession* main = streams_[i].main.get();
        if (!main || !main->started()) continue;
        uint32_t bits = kMaskStarted;
        if (main->sounding()) bits |= kMaskSound;
        if (main->recording()) bits |= kMaskRecording;
        mask |= bits << (3 * i);
    }
    return mask;
}

void CCtpDeviceConn::ApplySavedMask() {
    for (size_t i = 0; i < streams_.size() && i < 10; ++i) {
        CCtpChannelSession* main = streams_[i].main.get();
        if (!main) continue;
        main->Stop();
        const uint32_t bits = (saved_mask_ >> (3 * i)) & 7;
        if (bits & kMaskStarted) {
            main->Start();
            if (bits & kMaskSound) main->StartSound();
        }
        // A recording is not resumed: the file it wrote ended with the link.
    }
}

void CCtpDeviceConn::BeforeClose(bool reconnecting) {
    // A mask already saved is kept: by a second call the sessions are stopped, and reading them
    // again would replace it with 0.
    if (!mask_saved_) {
        saved_mask_ = CurrentMask();
        mask_saved_ = reconnecting;
    }
    for (CtpChannelEntry& entry : streams_) {
        if (entry.main) entry.main->Stop();
        if (entry.sub) entry.sub->Stop();
    }
    if (!reconnecting) {
        streams_.clear();
        infos_.clear();
    }
}

}  // namespace veltro
