// The simulated device's file sessions: recordings played back to the client
// over a second connection.
//
// "filesess" (-file PATH) opens a session for any path (a path containing
// "missing" is refused with 404); "playfile" (-sessid ID) on a fresh TCP
// connection answers with the file's sound format, duration and start time
// and then sends the recording as frame records: every access unit of the
// clip as a video record (key flag on units with a sequence parameter set)
// and a G.711 sound record after each. The device closes the connection at
// the end. "stopfilesess" ends a session (the sending stops).
//
// Faults for the client's tests: pause after N records until released, stall
// (stop sending, keep the connection open), a record longer than any
// receive buffer, a record whose size does not match its length.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/devsim/ctp_service.h"
#include "tools/devsim/media_clip.h"

namespace devsim {

enum FileFault : uint32_t {
    kFileFaultNone = 0,
    kFileFaultStall = 1,       // after `fault_after` records: silence, connection open
    kFileFaultOversize = 2,    // after `fault_after` records: a 300000-byte record
    kFileFaultBadSize = 4,     // after `fault_after` records: size field != L - 16
    kFileFaultNoDuration = 8,  // "playfile" reply without "dwDuration"
};

struct FileConfig {
    std::string clip_path;
    uint32_t frame_interval_ms = 40;
    uint32_t record_pause_ms = 0;  // between records
    uint32_t duration_ms = 0;      // "dwDuration"; 0: the clip's length
    uint32_t start_time = 1700000000;
    uint32_t faults = kFileFaultNone;
    uint32_t fault_after = 10;
    // Send this many records, then wait until release_pause() (0: never).
    uint32_t pause_after = 0;
    std::string session_id_override;
};

struct FileCounters {
    std::atomic<int> sessions{0};
    std::atomic<int> plays{0};
    std::atomic<int> stops{0};
    std::atomic<int> records_sent{0};
};

class FileService {
public:
    explicit FileService(FileConfig config);
    ~FileService();
    FileService(const FileService&) = delete;
    FileService& operator=(const FileService&) = delete;

    // Loads the clip and hooks the commands into `ctp` (before ctp.start).
    // The service must outlive `ctp`'s sessions (stop `ctp` first).
    bool attach(CtpService& ctp, std::string* error);
    void release_pause();
    void stop();

    FileCounters& counters() { return counters_; }
    const MediaClip& clip() const { return clip_; }
    std::vector<std::string> stopped_sessions();
    std::vector<std::string> requested_files();
    // The records a full play sends (video and sound), in order, as packets.
    std::vector<Bytes> records() const;

private:
    struct Session {
        std::string id;
        std::string path;
        std::atomic<bool> stopped{false};
    };

    bool handle(CtpSession& s, int fd, const std::string& name, const std::string& body);
    void play(int fd, const std::shared_ptr<Session>& session);
    bool wait_pause(const std::shared_ptr<Session>& session);

    bool ending(const Session& session) const;

    FileConfig config_;
    MediaClip clip_;
    CtpService* ctp_ = nullptr;
    FileCounters counters_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable released_cv_;
    bool released_ = false;
    std::map<std::string, std::shared_ptr<Session>> sessions_;
    std::vector<std::string> stopped_;
    std::vector<std::string> files_;
    uint32_t next_session_ = 1;
};

}  // namespace devsim
