/*
 * Plays a recorded clip to clients as file sessions on top of the CTP service. attach() loads the
 * clip and puts handle() in front of the service's command hook; "filesess" then creates a
 * session, "playfile" streams its records on the requesting connection's own thread, and
 * "stopfilesess", sent on another connection, ends the stream through the session's stopped flag.
 * mutex_ guards the session map, the lists of files and stopped ids, and the pause state.
 */
#include "tools/devsim/file_service.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/base/clock.h"
#include "platform/base/net.h"
#include "tools/devsim/ctp_session.h"
#include "tools/devsim/media_packets.h"
#include "tools/devsim/session_text.h"

namespace devsim {

namespace net = platform::net;

namespace {

constexpr uint32_t kSendTimeoutMs = 3000;
constexpr uint32_t kSleepStepMs = 10;
constexpr uint32_t kOversizeRecordBytes = 300000;
constexpr uint32_t kVideoKind = 1;
constexpr uint32_t kAudioKind = 2;

bool send_bytes(int fd, const Bytes& bytes) {
    // The Socket only borrows the descriptor: release() takes it back before the destructor runs,
    // which would otherwise close the session's connection. Writing here bypasses
    // CtpSession::send(), so the split-write fault does not apply to records.
    net::Socket borrowed(fd);
    const bool ok = net::send_all(borrowed, bytes.data(), bytes.size(), kSendTimeoutMs) ==
                    static_cast<ssize_t>(bytes.size());
    borrowed.release();
    return ok;
}

}  // namespace

FileService::FileService(FileConfig config) : config_(std::move(config)) {}

FileService::~FileService() {
    stop();
}

bool FileService::attach(CtpService& ctp, std::string* error) {
    // The clip is loaded first, so a failure leaves the service's hook unchanged.
    if (!clip_.load(config_.clip_path, error)) return false;
    ctp_ = &ctp;
    auto previous = ctp.command_hook();
    // This service sees each command first and passes on what handle() declines to the hook that
    // was set before. The lambda holds this, so the object must outlive the sessions that can call
    // it, and the hook must be set before the CTP service starts.
    ctp.set_command_hook(
        [this, previous](CtpSession& s, int fd, const std::string& name, const std::string& body) {
            return handle(s, fd, name, body) || (previous && previous(s, fd, name, body));
        });
    return true;
}

void FileService::stop() {
    // The flag is set before waiters are woken, so wait_pause() finds the end and not just a
    // release. Streaming threads belong to the CTP service and are not joined here.
    stopping_ = true;
    release_pause();
}

void FileService::release_pause() {
    std::lock_guard lock(mutex_);
    released_ = true;
    released_cv_.notify_all();
}

std::vector<std::string> FileService::stopped_sessions() {
    std::lock_guard lock(mutex_);
    return stopped_;
}

std::vector<std::string> FileService::requested_files() {
    std::lock_guard lock(mutex_);
    return files_;
}

// Builds the whole stream in sending order: each frame gives one video record and one audio record
// with the same timestamp. With a 40 ms interval, frame 3 is stamped 120.
std::vector<Bytes> FileService::records() const {
    std::vector<Bytes> out;
    uint32_t audio_index = 0;
    for (size_t i = 0; i < clip_.frames().size(); ++i) {
        const ClipFrame& f = clip_.frames()[i];
        const uint32_t ts = static_cast<uint32_t>(i) * config_.frame_interval_ms;
        // The access unit with 4-byte start codes, as a recording holds it.
        Bytes unit;
        for (const Bytes& nal : f.nals) {
            unit.insert(unit.end(), {0, 0, 0, 1});
            unit.insert(unit.end(), nal.begin(), nal.end());
        }
        out.push_back(file_record_packet(kVideoKind, ts, f.key ? 1u : 0u, unit));
        out.push_back(file_record_packet(kAudioKind, ts, 1, alaw_tone_frame(audio_index++)));
    }
    return out;
}

bool FileService::ending(const Session& session) const {
    return stopping_.load() || session.stopped.load() || (ctp_ && ctp_->stopping());
}

// Returns false when the stream must end, even if the pause was released as well. The wait is cut
// into 50 ms steps because a stopped session or CTP service does not notify the condition
// variable.
bool FileService::wait_pause(const std::shared_ptr<Session>& session) {
    std::unique_lock lock(mutex_);
    while (!released_ && !ending(*session))
        released_cv_.wait_for(lock, std::chrono::milliseconds(50));
    return !ending(*session);
}

void FileService::play(int fd, const std::shared_ptr<Session>& session) {
    // A configured duration of 0 means the clip's own length: 250 frames at 40 ms give 10000.
    const uint32_t duration = config_.duration_ms ? config_.duration_ms
                                                  : static_cast<uint32_t>(clip_.frames().size()) *
                                                        config_.frame_interval_ms;
    std::string reply = "-nSamplesPerSec 8000\r\n-nBitPerSample 16\r\n-nChannels 1\r\n";
    if (!(config_.faults & kFileFaultNoDuration))
        reply += "-dwDuration " + std::to_string(duration) + "\r\n";
    reply += "-tmStart " + std::to_string(config_.start_time) + "\r\n\r\n";
    const std::string head = ok_with_body(reply);
    // The reply and the first record go out in one write, as devices do.
    Bytes pending(head.begin(), head.end());
    const std::vector<Bytes> all = records();
    uint32_t sent = 0;
    for (const Bytes& record : all) {
        if (ending(*session)) return;
        // sent counts whole records, so a value of 2 lets two records out and holds the third; 0
        // turns the pause off.
        if (config_.pause_after && sent == config_.pause_after && !wait_pause(session)) return;
        // Only the first round finds the reply head in pending; clear() gives the moved-from
        // vector a defined empty state for the later rounds.
        Bytes bytes = std::move(pending);
        pending.clear();
        // The fault strikes once, just before the record with this 0-based index; 0 means no
        // fault.
        if (config_.fault_after && sent == config_.fault_after) {
            // A stall keeps the connection open and sends no more records until the session or a
            // service ends.
            if (config_.faults & kFileFaultStall) {
                send_bytes(fd, bytes);
                while (!ending(*session))
                    platform::sleep_ms(kSleepStepMs);
                return;
            }
            if (config_.faults & kFileFaultOversize) {
                // The oversize record goes ahead of the regular one in the same write, and the
                // stream then continues normally.
                const Bytes big(kOversizeRecordBytes, 0x11);
                const Bytes p = file_record_packet(kVideoKind, 0, 0, big);
                bytes.insert(bytes.end(), p.begin(), p.end());
            }
            if (config_.faults & kFileFaultBadSize) {
                Bytes p = file_record_packet(kVideoKind, 0, 0, Bytes(64, 0x22));
                p[12] = 200;  // size field says 200, L says 64 + 16
                bytes.insert(bytes.end(), p.begin(), p.end());
            }
        }
        bytes.insert(bytes.end(), record.begin(), record.end());
        if (!send_bytes(fd, bytes)) return;
        ++sent;
        ++counters_.records_sent;
        // The pause is slept in steps of at most 10 ms so that stop() takes effect quickly: 25 ms
        // becomes 10, 10 and 5.
        for (uint32_t slept = 0; slept < config_.record_pause_ms && !stopping_.load();
             slept += kSleepStepMs)
            platform::sleep_ms(std::min(kSleepStepMs, config_.record_pause_ms - slept));
    }
}

bool FileService::handle(CtpSession& s, int fd, const std::string& name, const std::string& body) {
    if (name == "filesess") {
        const std::string path = body_value(body, "file");
        {
            std::lock_guard lock(mutex_);
            // The path is noted before it is judged, so requested_files() also lists refused
            // requests.
            files_.push_back(path);
        }
        // An empty path, or one containing "missing", plays the part of a file the device does not
        // have.
        if (path.empty() || path.find("missing") != std::string::npos) {
            s.send(status_reply(404, "Not Found"));
            return true;
        }
        auto session = std::make_shared<Session>();
        session->path = path;
        {
            std::lock_guard lock(mutex_);
            if (config_.session_id_override.empty()) {
                char id[16];
                // Number 7 becomes "F0007". With an override all sessions share one id, and the
                // newest replaces the earlier one in the map.
                std::snprintf(id, sizeof id, "F%04u", next_session_++);
                session->id = id;
            } else {
                session->id = config_.session_id_override;
            }
            sessions_[session->id] = session;
        }
        ++counters_.sessions;
        s.send(ok_with_body("-sessid " + session->id + "\r\n-length 123456\r\n\r\n"));
        return true;
    }
    if (name == "playfile") {
        std::shared_ptr<Session> session;
        {
            // The lock covers only the lookup, since play() lasts as long as the stream and takes
            // the same mutex in wait_pause().
            std::lock_guard lock(mutex_);
            auto it = sessions_.find(body_value(body, "sessid"));
            if (it != sessions_.end()) session = it->second;
        }
        if (!session) {
            s.send(status_reply(404, "Not Found"));
            return true;
        }
        ++counters_.plays;
        play(fd, session);
        // The end of the connection marks the end of the stream for the client, and run() then
        // returns.
        s.shutdown();
        return true;
    }
    if (name == "stopfilesess") {
        const std::string id = body_value(body, "sessid");
        std::lock_guard lock(mutex_);
        // Unknown ids are recorded and answered with 200 too, so a repeated stop succeeds.
        stopped_.push_back(id);
        ++counters_.stops;
        auto it = sessions_.find(id);
        if (it != sessions_.end()) {
            // The flag is what ends a running play(), which holds its own shared_ptr and so
            // survives the erase.
            it->second->stopped = true;
            sessions_.erase(it);
        }
        s.send(status_reply(200, "OK"));
        return true;
    }
    return false;
}

}  // namespace devsim
