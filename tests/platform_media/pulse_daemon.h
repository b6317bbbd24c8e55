// A PulseAudio daemon of the test's own: runtime, state and home folders in a
// fresh temporary folder, a null sink ("speaker", whose monitor records every
// sample played: the sink never rewinds) and a pipe source ("talkmic", fed through a FIFO) at 8000 Hz,
// 16 bits, mono. Killed and cleaned up by the destructor.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mediatest {

class PulseDaemon {
public:
    static constexpr const char* kSink = "speaker";
    static constexpr const char* kSinkMonitor = "speaker.monitor";
    static constexpr const char* kPipeSource = "talkmic";

    PulseDaemon();
    ~PulseDaemon();
    PulseDaemon(const PulseDaemon&) = delete;
    PulseDaemon& operator=(const PulseDaemon&) = delete;

    // Whether the daemon answers; `error()` says why not.
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    // The server string for clients ("unix:<socket>").
    std::string server() const { return "unix:" + socket_path_; }
    // Writes PCM into the pipe source (blocks until the daemon reads it).
    bool feed_source(const std::vector<int16_t>& samples);
    // Record streams the daemon serves now (pactl's source outputs).
    int record_streams() const;
    // Stops the daemon at once (SIGKILL), as a crash would.
    void kill_now();

private:
    bool wait_ready(uint32_t timeout_ms);
    void stop();

    std::string dir_;
    std::string socket_path_;
    std::string fifo_path_;
    pid_t pid_ = -1;
    bool ok_ = false;
    std::string error_;
};

}  // namespace mediatest
