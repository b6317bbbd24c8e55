// A simulated device on loopback with media and file sessions, the library
// with its event callback, the test clip and the frames a session must
// rebuild from it.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/devsim/ctp_service.h"
#include "tools/devsim/file_service.h"
#include "tools/devsim/media_service.h"
#include "zandor/ctp/ctp_api.h"
#include "zandor/ctp/ctp_conn.h"
#include "zandor/ctp/ctp_manager.h"
#include "zandor/session/ctp_session.h"

namespace session_test {

using Bytes = std::vector<uint8_t>;

// The test clip (50 frames of 176x144 at 25 fps, two slices a picture, a
// key frame every 10).
std::string ClipPath();
// The frames a depacketizer makes of the clip: runs of NAL units of one
// type, a new picture starting a new run; each unit behind 00 00 00 01.
std::vector<Bytes> ExpectedFrames(const std::string& clip_path);

// Waits until `done` holds, at most `ms`.
bool Eventually(const std::function<bool()>& done, int ms = 5000);

// Events delivered to the library's callback.
class EventLog {
public:
    void Add(int32_t code, void* object);
    int Count(int32_t code, void* object = nullptr);
    bool Wait(int32_t code, void* object, int count = 1, int ms = 5000);
    void Clear();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::pair<int32_t, void*>> seen_;
};
EventLog& Events();
// The connection that takes a device-opened link (event 219); null refuses.
std::atomic<CtpConnection*>& IncomingAnswer();

// Frames a session handed out.
struct Frame {
    uint32_t kind;
    Bytes data;
    uint32_t timestamp;
    bool key;
};

class FrameLog {
public:
    void Add(uint32_t kind, const uint8_t* data, uint32_t length, uint32_t ts, bool key);
    std::vector<Frame> Video();
    std::vector<Frame> Audio();
    size_t VideoCount();
    size_t AudioCount();
    bool WaitVideo(size_t count, int ms = 10000);

private:
    std::mutex mutex_;
    std::vector<Frame> frames_;
};

// A session that logs its frames (and releases them).
class LoggingSession final : public zandor::CCtpSession {
public:
    LoggingSession(std::shared_ptr<zandor::CCtpConn> conn, int32_t channel)
        : CCtpSession(std::move(conn), channel) {}
    ~LoggingSession() override { Stop(); }
    bool OnFrame(uint32_t kind, const uint8_t* data, uint32_t length, uint32_t ts,
                 bool key) override {
        log.Add(kind, data, length, ts, key);
        return true;
    }
    FrameLog log;
};

// Indexes of `got` in `expected` (-1 where a frame is not one of them).
std::vector<int> MatchFrames(const std::vector<Frame>& got, const std::vector<Bytes>& expected);

class SessionFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the device with media and file sessions on loopback.
    void StartDevice(const std::function<void(devsim::DeviceConfig&)>& device = {},
                     const std::function<void(devsim::MediaConfig&)>& media = {},
                     const std::function<void(devsim::FileConfig&)>& files = {});
    // A logged-in connection to `port` (the device's by default).
    std::shared_ptr<zandor::CCtpConn> Connect(uint16_t port = 0);

    std::unique_ptr<devsim::MediaService> media_;
    std::unique_ptr<devsim::FileService> files_;
    std::unique_ptr<devsim::CtpService> device_;
    std::shared_ptr<zandor::CCtpConnManager> manager_;
};

}  // namespace session_test
