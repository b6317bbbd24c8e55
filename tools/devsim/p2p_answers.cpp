// The handler of a link, its settings and recordings commands, and the
// factory that makes handlers.
#include "tools/devsim/p2p_answers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "common/p2precords/command_codes.h"
#include "common/p2precords/detection_records.h"
#include "common/p2precords/record_fields.h"
#include "platform/base/thread_start.h"
#include "tools/devsim/p2p_answer_handler.h"
#include "tools/devsim/p2p_logins.h"
#include "tools/devsim/p2p_snapshot_picture.h"

namespace devsim {

namespace code = p2precords::code;
using p2precords::encode;

namespace {

using Bytes = std::vector<uint8_t>;

// A request that carries exactly one record.
template <class R>
bool take(const P2pRequest& request, R& out) {
    // The size has to match exactly before anything is decoded; on a mismatch the output keeps its
    // old value and the caller refuses the request.
    if (request.payload.size() != p2precords::wire_size<R>()) return false;
    p2precords::decode(request.payload, out);
    return true;
}

// The same exact-size rule for a request that is one little-endian 32-bit number.
bool take_i32(const P2pRequest& request, int32_t* out) {
    if (request.payload.size() != 4) return false;
    *out = static_cast<int32_t>(platform::load_le32(request.payload.data()));
    return true;
}

// Negative values go out in two's complement, so -1 becomes four 0xFF bytes.
Bytes le32(int32_t v) {
    Bytes out(4);
    platform::store_le32(out.data(), static_cast<uint32_t>(v));
    return out;
}

void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// A set request of a detection record: the fixed part and exactly the plans
// that its count names.
template <class R>
bool take_detection(const P2pRequest& request, R& out) {
    using Shape = p2precords::Detection<R>;
    // This check has to come first, because the plan count is read from the last four bytes of the
    // fixed part.
    if (request.payload.size() < Shape::kFixedBytes) return false;
    const auto count =
        static_cast<int32_t>(platform::load_le32(request.payload.data() + Shape::kFixedBytes - 4));
    // The count comes from the client, so it is bounded before a length is computed from it.
    if (count < 0 || count > Shape::kMaxPlans) return false;
    if (request.payload.size() != p2precords::wire_length<R>(count)) return false;
    return p2precords::decode_detection(request.payload, out);
}

bool same_day(const CmdPlayBackReq& e, const kcs_date& d) {
    return e.year == d.year && e.mon == d.mon && e.mday == d.mday;
}

// Only the day added last is compared, so a day appears once as long as its recordings stand next
// to each other in the list.
std::vector<kcs_date> recorded_days(const std::vector<CmdPlayBackReq>& recordings) {
    std::vector<kcs_date> days;
    for (const auto& e : recordings) {
        if (days.empty() || !same_day(e, days.back())) days.push_back({e.year, e.mon, e.mday});
    }
    return days;
}

// Layout of the date answers: a 32-bit count of days, then one encoded date for each. Without
// recordings it is just the four bytes of a zero count.
Bytes date_list(const std::vector<CmdPlayBackReq>& recordings) {
    const auto days = recorded_days(recordings);
    Bytes out = le32(static_cast<int32_t>(days.size()));
    for (const auto& d : days)
        append(out, encode(d));
    return out;
}

// A recording's start as one comparable number, year to second.
uint64_t start_key(uint16_t year, uint8_t mon, uint8_t mday, uint8_t hour, uint8_t min,
                   uint8_t sec) {
    // Each step shifts by two decimal digits, so 2024-03-05 07:08:09 becomes 20240305070809.
    // Fields below 100 cannot spill into their neighbour, which makes number order the same as
    // time order; the result needs 64 bits.
    return ((((uint64_t{year} * 100 + mon) * 100 + mday) * 100 + hour) * 100 + min) * 100 + sec;
}

// Both ends are included and only the start counts: a recording that began before the range and
// runs into it is left out.
bool in_range(const CmdPlayBackReq& e, const kcs_datetime& begin, const kcs_datetime& end) {
    const uint64_t at = start_key(e.year, e.mon, e.mday, e.hour, e.min, e.sec);
    return at >= start_key(begin.year, begin.mon, begin.mday, begin.hour, begin.min, begin.sec) &&
           at <= start_key(end.year, end.mon, end.mday, end.hour, end.min, end.sec);
}

// One byte per 7.2 minutes of the day, 1 where a recording starts.
Bytes time_map(const std::vector<CmdPlayBackReq>& recordings, const kcs_date& day, size_t size) {
    Bytes out(size, 0);
    for (const auto& e : recordings) {
        if (!same_day(e, day)) continue;
        const size_t minute = e.hour * 60u + e.min;
        // Scales the minute of the day to a slot. For 13:30, minute 810, a map of 200 bytes gives
        // 810 * 200 / 1440 = 112 and one of 20 bytes gives 11. The last minute, 1439, lands in
        // slot 199 or 19, so a valid time stays inside the map. Recordings that share a slot
        // simply set it again.
        out[minute * size / 1440] = 1;
    }
    return out;
}

// Local time of the machine that runs the simulator. The tm structure counts years from 1900 and
// months from 0, hence the two additions.
kcs_datetime now_datetime() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    kcs_datetime d{};
    d.year = static_cast<uint16_t>(t.tm_year + 1900);
    d.mon = static_cast<uint8_t>(t.tm_mon + 1);
    d.mday = static_cast<uint8_t>(t.tm_mday);
    d.hour = static_cast<uint8_t>(t.tm_hour);
    d.min = static_cast<uint8_t>(t.tm_min);
    d.sec = static_cast<uint8_t>(t.tm_sec);
    return d;
}

}  // namespace

// The playing time of the clip that playback uses, in whole seconds. At 25 frames per second a
// frame lasts 40 ms, so 250 frames give 10 seconds; rounding goes down, and the minimum of 1
// covers an empty or very short clip.
int32_t P2pAnswers::Core::recording_seconds() const {
    const MediaClip& clip = has_playback ? playback_clip : live_clip;
    const auto frames = static_cast<int32_t>(clip.frames().size());
    return std::max<int32_t>(1, frames * static_cast<int32_t>(frame_ms()) / 1000);
}

// Links with the same device index share one state, made on first use under the lock. The serial
// of the first caller is the one kept; a later call with the same index gets the existing state
// whatever serial it passes. The recording length is fixed here as well, so the clips have to be
// loaded before the first device is asked for.
std::shared_ptr<P2pDeviceState> P2pAnswers::Core::device(int index, const std::string& serial) {
    std::lock_guard lock(mutex);
    auto& d = devices[index];
    if (!d)
        d = std::make_shared<P2pDeviceState>(serial, config.recordings, config.recent_recordings,
                                             recording_seconds());
    return d;
}

P2pAnswers::P2pAnswers(P2pAnswerConfig config) : core_(std::make_shared<Core>()) {
    core_->config = std::move(config);
}

P2pAnswers::~P2pAnswers() = default;

// Has to run before the first link, since handlers read the clips and the picture from the core
// without a lock. On failure it returns at once, and clips loaded up to then stay loaded.
bool P2pAnswers::load(std::string* error) {
    Core& c = *core_;
    if (!c.config.live_clip.empty()) {
        if (!c.live_clip.load(c.config.live_clip, error)) return false;
        c.has_live = true;
    }
    // Without a playback clip of its own, the device plays back the live clip, loaded a second
    // time into its own object. With neither configured, has_playback stays false.
    const std::string& playback =
        c.config.playback_clip.empty() ? c.config.live_clip : c.config.playback_clip;
    if (!playback.empty()) {
        if (!c.playback_clip.load(playback, error)) return false;
        c.has_playback = true;
    }
    c.picture =
        c.config.snapshot_file.empty() ? made_up_picture() : read_picture(c.config.snapshot_file);
    if (c.picture.empty()) {
        *error = "cannot read the picture " + c.config.snapshot_file;
        return false;
    }
    return true;
}

// The factory holds its own reference to the core, and so does each handler it makes, so links may
// outlive the P2pAnswers object.
P2pCommandHandlerFactory P2pAnswers::factory() {
    auto core = core_;
    return [core](const P2pLinkInfo& info, P2pLinkSink& sink) {
        return std::make_unique<P2pAnswerHandler>(core, info, sink);
    };
}

// Sends the event through every device known so far and returns the sum of what they report.
int P2pAnswers::raise_event(int32_t code) {
    std::vector<std::shared_ptr<P2pDeviceState>> devices;
    {
        // The list is copied so that the core's mutex is free again before the devices are called;
        // the shared pointers keep the states alive meanwhile.
        std::lock_guard lock(core_->mutex);
        for (auto& [index, d] : core_->devices)
            devices.push_back(d);
    }
    int sent = 0;
    for (auto& d : devices)
        sent += d->raise_event(code);
    return sent;
}

std::shared_ptr<P2pDeviceState> P2pAnswers::device(int index, const std::string& serial) {
    return core_->device(index, serial);
}

// The counters are read one after another, so under traffic the values may belong to slightly
// different moments.
P2pAnswerCounters P2pAnswers::counters() const {
    const Core& c = *core_;
    return {c.commands.load(),  c.answers.load(),      c.talk_bytes.load(),
            c.ptz_steps.load(), c.video_frames.load(), c.refused.load()};
}

// The initialisers depend on the member order in the header: core_ takes over the pointer first,
// and device_ then reaches the core through the member, because the parameter is empty by that
// time.
P2pAnswerHandler::P2pAnswerHandler(std::shared_ptr<P2pAnswers::Core> core, const P2pLinkInfo& info,
                                   P2pLinkSink& sink)
    : core_(std::move(core)),
      device_(core_->device(info.device_index, info.serial)),
      serial_(info.serial),
      sink_(sink) {
    // Paired with the detach in on_link_closed; the device is handed the address of the link's
    // sink, so the sink has to stay valid until then.
    device_->attach(&sink_);
    // Refused a thread, the link has no timed events.
    if (core_->config.event_every_ms > 0)
        (void)platform::TryStartThread(timer_, [this] { event_timer(); });
}

P2pAnswerHandler::~P2pAnswerHandler() {
    // The link may have been closed already. The second pass then finds the timer joined and skips
    // it.
    on_link_closed();
}

// Ends what the link has running, in this order: the device lets go of the sink, the timer thread
// is joined, then the media streams are stopped.
void P2pAnswerHandler::on_link_closed() {
    device_->detach(&sink_);
    {
        // The flag is set under the mutex so that the timer cannot check it, miss the notification
        // and then sleep through a whole interval.
        std::lock_guard lock(timer_mutex_);
        timer_stop_ = true;
        timer_wake_.notify_all();
    }
    // Joined only after the lock is released, because the timer needs the mutex to wake up and
    // leave its loop.
    if (timer_.joinable()) timer_.join();
    stop_all();
}

void P2pAnswerHandler::event_timer() {
    int32_t code = 1;
    std::unique_lock lock(timer_mutex_);
    // wait_for returns false when the interval runs out with no stop requested, which is the cue
    // to send an event, and true once timer_stop_ is set. The mutex is held again while sending,
    // so closing the link waits for an event that is under way.
    while (!timer_wake_.wait_for(lock, std::chrono::milliseconds(core_->config.event_every_ms),
                                 [&] { return timer_stop_; })) {
        const uint8_t channel[4] = {0, 0, 0, 0};
        sink_.send_event(code, channel);
        // Steps through 1, 2, 3 and back: 1 % 3 + 1 = 2, 2 % 3 + 1 = 3, 3 % 3 + 1 = 1.
        code = code % 3 + 1;
    }
}

// The common way out for answers: it plays the stale fault, keeps the counters and cuts the
// payload into chunks. A status other than kStatusOk drops the payload and sends one empty final
// chunk.
void P2pAnswerHandler::answer(const P2pRequest& request, std::span<const uint8_t> payload,
                              uint8_t status) {
    if (core_->config.faults & kAnswerFaultStale) {
        // A late answer to the request before: the client must not take it.
        P2pRequest stale = previous_.value_or(request);
        // The late answer carries the number before the current one, so request 7 is preceded by
        // an answer numbered 6. On the first command there is no previous request, and the current
        // one lends its other fields. This extra answer is not counted.
        stale.sequence = request.sequence - 1;
        stale.payload = {};
        const uint8_t junk[4] = {0xDE, 0xAD, 0xBE, 0xEF};
        sink_.send_answer(stale, 0, junk, true);
    }
    previous_ = request;
    // The remembered request outlives this call and only its header fields are used later, so the
    // payload is dropped.
    previous_->payload = {};
    ++core_->answers;
    // A refusal counts twice, once as an answer and once as refused.
    if (status != kStatusOk) ++core_->refused;
    // A chunk size of 0 would keep the loop below from ever advancing.
    const size_t chunk = std::max<size_t>(core_->config.answer_chunk, 1);
    if (payload.empty() || status != kStatusOk) {
        sink_.send_answer(request, status, {}, true);
        return;
    }
    // With 2500 bytes and chunks of 1024 the pieces are 1024, 1024 and 452 bytes. The final flag
    // is set on the piece that ends exactly at the payload's size.
    for (size_t at = 0; at < payload.size(); at += chunk) {
        const size_t n = std::min(chunk, payload.size() - at);
        sink_.send_answer(request, kStatusOk, payload.subspan(at, n), at + n == payload.size());
    }
}

void P2pAnswerHandler::refuse(const P2pRequest& request, uint8_t status) {
    answer(request, {}, status);
}

namespace {

// "p2p set <code> <payload in hex>": what a test reads to see the record a
// client set, byte for byte.
void log_set(const P2pRequest& request) {
    std::string hex;
    hex.reserve(request.payload.size() * 2);
    static constexpr char kDigits[] = "0123456789abcdef";
    for (const uint8_t b : request.payload) {
        // High half first, so the byte 0x3A is written as "3a".
        hex.push_back(kDigits[b >> 4]);
        hex.push_back(kDigits[b & 15]);
    }
    std::printf("p2p set %u %s\n", static_cast<unsigned>(request.command), hex.c_str());
    // Flushed at once, because stdout is normally buffered when it goes to a pipe or file and a
    // waiting reader would not see the line.
    std::fflush(stdout);
}

}  // namespace

// Entry point for each command of the link. It counts and logs first, then applies the silence and
// delay faults, then offers the command to the three groups in turn.
void P2pAnswerHandler::on_command(const P2pRequest& request, P2pLinkSink&) {
    ++core_->commands;
    // Every command that arrives, answered or not: what a test reads to see
    // that something never reached the device.
    std::printf("p2p got %u\n", static_cast<unsigned>(request.command));
    std::fflush(stdout);
    // Leaves before the command is carried out, so under this fault a set request changes nothing
    // either.
    if (core_->config.faults & kAnswerFaultSilence) return;
    if (core_->config.answer_delay_ms != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(core_->config.answer_delay_ms));
    // A group that returns true has already answered or refused the request itself. The chain
    // stops there, which keeps it to one reply; only a code that all three decline is refused as
    // unknown.
    if (settings_command(request) || recordings_command(request) || media_command(request)) return;
    refuse(request, kStatusUnknown);
}

// Handles the settings codes, mostly through the small helpers below, and returns false for a code
// that is not its own. The "return answer(...), true" form sends the reply and reports the command
// as handled in one statement; true therefore covers refusals too.
bool P2pAnswerHandler::settings_command(const P2pRequest& request) {
    // A get answers the record; a set takes exactly one record and keeps it.
    auto get = [&](auto field) {
        // The record is encoded inside with_records and sent after it returns, so no sending
        // happens while the records are in use. The request's payload is not looked at.
        const Bytes bytes =
            device_->with_records([&](P2pDeviceRecords& r) { return encode(r.*field); });
        answer(request, bytes);
    };
    auto set = [&](auto field) {
        using R = std::remove_reference_t<decltype(std::declval<P2pDeviceRecords&>().*field)>;
        R record{};
        // A record of the wrong size is refused before the stored one is touched.
        if (!take(request, record)) return refuse(request, kStatusBadRequest);
        device_->with_records([&](P2pDeviceRecords& r) { r.*field = record; });
        log_set(request);
        answer(request, {});
    };
    auto get_detection = [&](auto field) {
        const Bytes bytes = device_->with_records(
            [&](P2pDeviceRecords& r) { return p2precords::encode_detection(r.*field); });
        answer(request, bytes);
    };
    auto set_detection = [&](auto field) {
        using R = std::remove_reference_t<decltype(std::declval<P2pDeviceRecords&>().*field)>;
        R record{};
        // Detection records vary in length with their plan count, so they need their own size
        // check; unlike plain records they are not logged.
        if (!take_detection(request, record)) return refuse(request, kStatusBadRequest);
        device_->with_records([&](P2pDeviceRecords& r) { r.*field = record; });
        answer(request, {});
    };
    auto get_value = [&](int32_t P2pDeviceRecords::*field) {
        int32_t ignored = 0;
        // The number is required but not used: a request without its four bytes is refused.
        if (!take_i32(request, &ignored)) return refuse(request, kStatusBadRequest);
        answer(request, le32(device_->with_records([&](P2pDeviceRecords& r) { return r.*field; })));
    };
    auto set_value = [&](int32_t P2pDeviceRecords::*field) {
        int32_t value = 0;
        if (!take_i32(request, &value)) return refuse(request, kStatusBadRequest);
        device_->with_records([&](P2pDeviceRecords& r) { r.*field = value; });
        log_set(request);
        answer(request, {});
    };
    auto plain = [&] {
        // For commands that carry nothing and get an empty answer.
        if (!request.payload.empty()) return refuse(request, kStatusBadRequest);
        answer(request, {});
    };

    switch (request.command) {
        case code::kReboot:
            device_->with_records([](P2pDeviceRecords& r) { ++r.reboots; });
            return plain(), true;
        case code::kUpdateFirmware:
            // The update is only acknowledged; no record changes.
            return plain(), true;
        case code::kGetPowerFreq:
            return get_value(&P2pDeviceRecords::power_freq), true;
        case code::kSetPowerFreq: {
            CmdSetPowerFreqReq req{};
            if (!take(request, req)) return refuse(request, kStatusBadRequest), true;
            // Any non-zero flag is stored as 1, so a later read gives back 0 or 1.
            device_->with_records([&](P2pDeviceRecords& r) { r.power_freq = req.flag ? 1 : 0; });
            return answer(request, {}), true;
        }
        case code::kGetVideoParam: {
            kcs_chnvideo which{};
            if (!take(request, which)) return refuse(request, kStatusBadRequest), true;
            // The stream number wraps round the list: with two entries, stream 3 reads entry 3 % 2
            // = 1. The list needs at least one entry for this.
            const Bytes bytes = device_->with_records([&](P2pDeviceRecords& r) {
                // The first entry's values, in the older record's 10 bytes.
                Bytes out = encode(r.video_params.at(which.stream % r.video_params.size()));
                out.resize(10);
                return out;
            });
            return answer(request, bytes), true;
        }
        case code::kSetVideoParam:
        // Both codes take the same new-style record, whose first small field picks the entry to
        // replace, wrapped round the list in the same way.
        case code::kSetVideoParamNew: {
            kcs_video_param_new param{};
            if (!take(request, param)) return refuse(request, kStatusBadRequest), true;
            device_->with_records([&](P2pDeviceRecords& r) {
                r.video_params.at(param.small[0] % r.video_params.size()) = param;
            });
            return answer(request, {}), true;
        }
        case code::kGetVideoColor: {
            kcs_chnvideo which{};
            if (!take(request, which)) return refuse(request, kStatusBadRequest), true;
            const uint32_t color =
                device_->with_records([](P2pDeviceRecords& r) { return r.color; });
            return answer(request, le32(static_cast<int32_t>(color))), true;
        }
        case code::kSetVideoColor: {
            CmdSetVideoColorReq req{};
            if (!take(request, req)) return refuse(request, kStatusBadRequest), true;
            device_->with_records([&](P2pDeviceRecords& r) {
                // Brightness sits in the lowest byte, and le32 sends the lowest byte first, so the
                // values 1, 2, 3, 4 are stored as 0x04030201 and read back as the bytes 1, 2, 3,
                // 4.
                r.color = uint32_t{req.brightness} | uint32_t{req.contrast} << 8 |
                          uint32_t{req.saturation} << 16 | uint32_t{req.hue} << 24;
            });
            return answer(request, {}), true;
        }
        case code::kListWifiAp: {
            if (!request.payload.empty()) return refuse(request, kStatusBadRequest), true;
            const Bytes bytes = device_->with_records([](P2pDeviceRecords& r) {
                Bytes out = le32(static_cast<int32_t>(r.access_points.size()));
                for (const auto& ap : r.access_points) {
                    // A fixed entry of 40 bytes: 32 for the name, then security and signal with
                    // four each. The zero fill pads short names; a name of 32 bytes or more fills
                    // its field with no terminator.
                    uint8_t entry[40] = {};
                    std::memcpy(entry, ap.name.data(), std::min<size_t>(ap.name.size(), 32));
                    platform::store_le32(entry + 32, ap.security);
                    platform::store_le32(entry + 36, ap.signal);
                    out.insert(out.end(), entry, entry + sizeof entry);
                }
                return out;
            });
            return answer(request, bytes), true;
        }
        case code::kGetWifi:
            return get(&P2pDeviceRecords::wifi), true;
        case code::kSetWifi:
            return set(&P2pDeviceRecords::wifi), true;
        case code::kGetRotation:
            return get_value(&P2pDeviceRecords::rotation), true;
        case code::kSetRotation: {
            // Two 32-bit numbers are expected, and only the second one, the rotation, is used.
            if (request.payload.size() != 8) return refuse(request, kStatusBadRequest), true;
            const auto value =
                static_cast<int32_t>(platform::load_le32(request.payload.data() + 4));
            device_->with_records([&](P2pDeviceRecords& r) { r.rotation = value; });
            return answer(request, {}), true;
        }
        case code::kChangePassword: {
            const auto& p = request.payload;
            // The password must end in a zero byte and take at most 64 bytes with it, which leaves
            // 63 characters. A single zero byte is accepted as an empty password.
            if (p.empty() || p.back() != 0 || p.size() > 64) {
                return refuse(request, kStatusBadRequest), true;
            }
            const std::string password(reinterpret_cast<const char*>(p.data()), p.size() - 1);
            device_->with_records([&](P2pDeviceRecords& r) { r.password = password; });
            // Later logins take the new password. The log names the command,
            // never the password.
            P2pLogins::process().set_password(serial_, password);
            std::printf("p2p command %u: password changed\n", unsigned{request.command});
            std::fflush(stdout);
            return answer(request, {}), true;
        }
        case code::kGetBaseInfo:
        case code::kGetBaseInfoNew:
            // Checked here because the get helper does not look at the payload.
            if (!request.payload.empty()) return refuse(request, kStatusBadRequest), true;
            return get(&P2pDeviceRecords::base_info), true;
        case code::kSetKvInfo:
            return set(&P2pDeviceRecords::kv_info), true;
        case code::kGetDefault: {
            if (request.payload.size() != 4) return refuse(request, kStatusBadRequest), true;
            // The four request bytes are tried first as the text "1001" and then as a
            // little-endian number, where 101 arrives as 65 00 00 00 in hex. Any other key is
            // answered with four zero bytes and not refused.
            Bytes out(4, 0);
            if (std::memcmp(request.payload.data(), "1001", 4) == 0) {
                out[0] = '1';  // Wi-Fi connected
            } else if (platform::load_le32(request.payload.data()) == 101) {
                out = le32(2);  // talk codec: G.711 A-law
            }
            return answer(request, out), true;
        }
        case code::kGetMailInfo:
            return get(&P2pDeviceRecords::mail), true;
        case code::kSetMailInfo:
            return set(&P2pDeviceRecords::mail), true;
        case code::kGetOsdInfo:
            return get(&P2pDeviceRecords::osd), true;
        case code::kSetOsdInfo:
            return set(&P2pDeviceRecords::osd), true;
        case code::kGetNetInfo:
            return get(&P2pDeviceRecords::net), true;
        case code::kSetNetInfo:
            return set(&P2pDeviceRecords::net), true;
        case code::kSetInitInfo:
            return set_value(&P2pDeviceRecords::init_value), true;
        case code::kGetTimeInfo:
            // The clock is written into the stored record just before it is read, so the client
            // gets the current time, while the other time fields stay as they were last set.
            device_->with_records([](P2pDeviceRecords& r) { r.time.nowTime = now_datetime(); });
            return get(&P2pDeviceRecords::time), true;
        case code::kSetTimeInfo:
            return set(&P2pDeviceRecords::time), true;
        case code::kGetLogInfo: {
            // The condition only has to have the right size; its values do not narrow the list.
            KVSearchLOGInf condition{};
            if (!take(request, condition)) return refuse(request, kStatusBadRequest), true;
            const Bytes bytes = device_->with_records([](P2pDeviceRecords& r) {
                const size_t n = std::min<size_t>(r.log.size(), KVP2P_LOG_ENTRIES_MAX);
                Bytes out = le32(static_cast<int32_t>(n));
                for (size_t i = 0; i < n; ++i)
                    append(out, encode(r.log[i]));
                return out;
            });
            return answer(request, bytes), true;
        }
        // Motion, I2O and sound records carry a variable number of plans and go through the
        // detection helpers; the cover record goes through the plain ones.
        case code::kGetMotionInfo:
            return get_detection(&P2pDeviceRecords::motion), true;
        case code::kSetMotionInfo:
            return set_detection(&P2pDeviceRecords::motion), true;
        case code::kGetI2OInfo:
            return get_detection(&P2pDeviceRecords::i2o), true;
        case code::kSetI2OInfo:
            return set_detection(&P2pDeviceRecords::i2o), true;
        case code::kGetSoundDetection:
            return get_detection(&P2pDeviceRecords::sound), true;
        case code::kSetSoundDetection:
            return set_detection(&P2pDeviceRecords::sound), true;
        case code::kGetCoverDetection:
            return get(&P2pDeviceRecords::cover), true;
        case code::kSetCoverDetection:
            return set(&P2pDeviceRecords::cover), true;
        case code::kGetTimingCapture:
            return get(&P2pDeviceRecords::timing_capture), true;
        case code::kSetTimingCapture:
            return set(&P2pDeviceRecords::timing_capture), true;
        case code::kGetTimingRecord:
            return get(&P2pDeviceRecords::timing_record), true;
        case code::kSetTimingRecord:
            return set(&P2pDeviceRecords::timing_record), true;
        case code::kGetDevState:
            return get(&P2pDeviceRecords::state), true;
        case code::kSetApWifi:
            return set(&P2pDeviceRecords::ap_wifi), true;
        case code::kGetScenes:
            return get_value(&P2pDeviceRecords::scene), true;
        case code::kSetScenes:
            return set_value(&P2pDeviceRecords::scene), true;
        case code::kGetCloudAlarm:
            return get(&P2pDeviceRecords::cloud_alarm), true;
        case code::kSetCloudAlarm:
            return set(&P2pDeviceRecords::cloud_alarm), true;
        case code::kGetVideoParamNew: {
            if (!request.payload.empty()) return refuse(request, kStatusBadRequest), true;
            const Bytes bytes = device_->with_records([](P2pDeviceRecords& r) {
                // Sends every entry at full length after a count, where kGetVideoParam sends one
                // entry cut to 10 bytes.
                Bytes out = le32(static_cast<int32_t>(r.video_params.size()));
                for (const auto& p : r.video_params)
                    append(out, encode(p));
                return out;
            });
            return answer(request, bytes), true;
        }
        default:
            // Not a settings code: on_command goes on to the recordings group.
            return false;
    }
}

// Answers from the device's list of recordings and its record plans. It follows the same contract
// as settings_command: true once a reply has gone out, false for a foreign code.
bool P2pAnswerHandler::recordings_command(const P2pRequest& request) {
    switch (request.command) {
        case code::kGetDateList: {
            if (!request.payload.empty()) return refuse(request, kStatusBadRequest), true;
            const Bytes bytes =
                device_->with_records([](P2pDeviceRecords& r) { return date_list(r.recordings); });
            return answer(request, bytes), true;
        }
        case code::kQueryRecordDays: {
            // Only the length of the request is checked; its content does not limit the days.
            if (request.payload.size() != 12) return refuse(request, kStatusBadRequest), true;
            const Bytes bytes =
                device_->with_records([](P2pDeviceRecords& r) { return date_list(r.recordings); });
            // Always two chunks: the count, then the days.
            sink_.send_answer(request, kStatusOk, std::span(bytes).first(4), false);
            // These two sends bypass answer, so the configured chunk size and the stale fault do
            // not apply and the answer is counted by hand. With no recordings the second chunk is
            // empty but still goes out, as it carries the final flag.
            sink_.send_answer(request, kStatusOk, std::span(bytes).subspan(4), true);
            ++core_->answers;
            return true;
        }
        case code::kGetTimeMap:
        case code::kGetTimeMapNew: {
            kcs_date day{};
            if (!take(request, day)) return refuse(request, kStatusBadRequest), true;
            // The older code gets slots of 7.2 minutes, the newer one slots of 1440 / 20 = 72
            // minutes.
            const size_t size = request.command == code::kGetTimeMap ? 200 : 20;
            const Bytes bytes = device_->with_records(
                [&](P2pDeviceRecords& r) { return time_map(r.recordings, day, size); });
            return answer(request, bytes), true;
        }
        case code::kSearchRecord: {
            GetSearchRecordReq req{};
            if (!take(request, req)) return refuse(request, kStatusBadRequest), true;
            // The older search: a count and the recordings, as many as fit.
            const Bytes bytes = device_->with_records([](P2pDeviceRecords& r) {
                // Four bytes are set aside for the count and 20 for each recording. A limit of
                // 1000 bytes, for example, would leave room for 996 / 20 = 49 recordings; the rest
                // are dropped, and the count names only those sent.
                const size_t n =
                    std::min<size_t>(r.recordings.size(), (KVP2P_LIST_ANSWER_MAX - 4) / 20);
                Bytes out = le32(static_cast<int32_t>(n));
                for (size_t i = 0; i < n; ++i)
                    append(out, encode(r.recordings[i]));
                return out;
            });
            return answer(request, bytes), true;
        }
        case code::kRecordListByTime: {
            CmdSearchRecordReq req{};
            if (!take(request, req)) return refuse(request, kStatusBadRequest), true;
            const bool by_time = core_->config.search_by_time;
            const Bytes bytes = device_->with_records([&](P2pDeviceRecords& r) {
                std::vector<CmdPlayBackReq> found;
                // Without search_by_time the requested range is ignored and every recording is
                // found.
                for (const CmdPlayBackReq& e : r.recordings)
                    if (!by_time || in_range(e, req.begin, req.end)) found.push_back(e);
                const auto per_page = static_cast<size_t>(
                    std::clamp<int32_t>(req.record_count, 1, KVP2P_SEARCH_RECORDS_MAX));
                // Pages count from 1, and anything lower is taken as page 1. With 25 found and 10
                // per page, page 3 starts at index 20 and holds min(10, 25 - 20) = 5 entries; page
                // 4 would start at 30, past the end, and holds none.
                const size_t first = static_cast<size_t>(std::max(req.page, 1) - 1) * per_page;
                const size_t n =
                    first < found.size() ? std::min(per_page, found.size() - first) : 0;
                // The header is three numbers: all recordings found, the position of the page's
                // first one counted from 1, and how many follow. Page 3 of the example above sends
                // 25, 21, 5.
                Bytes out = le32(static_cast<int32_t>(found.size()));
                append(out, le32(static_cast<int32_t>(first + 1)));
                append(out, le32(static_cast<int32_t>(n)));
                for (size_t i = 0; i < n; ++i)
                    append(out, encode(found[first + i]));
                return out;
            });
            return answer(request, bytes), true;
        }
        case code::kGetRecordPlans: {
            int32_t channel = 0;
            if (!take_i32(request, &channel)) return refuse(request, kStatusBadRequest), true;
            const Bytes bytes = device_->with_records([&](P2pDeviceRecords& r) {
                // The stored count came from a client and was kept unchecked by kSetRecordPlans,
                // so it is bounded here before it indexes the plans.
                const int32_t n = std::clamp(r.record_plans.count, 0, KVP2P_SET_RECORD_PLANS);
                Bytes out = le32(n);
                for (int32_t i = 0; i < n; ++i) {
                    // Works on a copy: the answer shows the channel that was asked for, and the
                    // stored plan keeps its own.
                    RecordPlanEntry plan = r.record_plans.plans[i];
                    plan.channel = channel;
                    append(out, encode(plan));
                }
                return out;
            });
            return answer(request, bytes), true;
        }
        case code::kSetRecordPlans: {
            CmdSetRecordPlanListResp plans{};
            if (!take(request, plans)) return refuse(request, kStatusBadRequest), true;
            // Replaces the whole set of plans; nothing is merged with the earlier ones.
            device_->with_records([&](P2pDeviceRecords& r) { r.record_plans = plans; });
            return answer(request, {}), true;
        }
        case code::kSdFormat:
            if (!request.payload.empty()) return refuse(request, kStatusBadRequest), true;
            device_->with_records([](P2pDeviceRecords& r) {
                // Formatting empties the recordings and the log, so later searches report zero
                // entries. The record plans and the other settings stay.
                r.recordings.clear();
                r.log.clear();
            });
            return answer(request, {}), true;
        default:
            return false;
    }
}

}  // namespace devsim
