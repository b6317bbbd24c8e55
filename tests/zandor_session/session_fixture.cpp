/*
 * Runs the simulated device and the client library in one process and records what the library
 * reports. SetUp installs the event callback and starts the library, StartDevice brings up the
 * services, and Connect logs in to them, so a test calls them in that order. Library events go
 * through RecordEvent into one process-wide EventLog, while session frames go into a FrameLog.
 * Both logs are guarded by a mutex and waited on by polling. ExpectedFrames and MatchFrames give
 * the reference that received frames are compared with.
 */
#include "tests/zandor_session/session_fixture.h"

#include <cstdlib>

#include "tools/media/annexb/annexb.h"
#include "zandor/ctp/ctp_library.h"

namespace session_test {

// Without the environment variable the path is relative to the working directory, which then has
// to be the source root.
std::string ClipPath() {
    const char* root = std::getenv("CORVANE_SOURCE_DIR");
    return std::string(root ? root : ".") + "/tests/zandor_session/data/clip.h264";
}

// Rebuilds the frames from the file alone. For example, units of types 7, 8, 5, 5 give three
// frames, the last holding both slices, because the second slice neither changes the type nor
// starts a picture.
std::vector<Bytes> ExpectedFrames(const std::string& clip_path) {
    const std::vector<uint8_t> stream = annexb::read_file(clip_path);
    std::vector<Bytes> frames;
    int current_type = -1;
    for (const annexb::NalUnit& nal : annexb::split_nal_units(stream)) {
        size_t at = 0;
        // Start codes may have two or three zeros before the 01. The loop relies on each unit
        // still carrying its start code.
        while (nal.bytes[at] == 0)
            ++at;
        ++at;  // the 01
        const uint8_t* unit = nal.bytes.data() + at;
        const size_t length = nal.bytes.size() - at;
        const bool slice = nal.type == 1 || nal.type == 5;
        // The slice header begins with first_mb_in_slice in Exp-Golomb code, where 0 is the single
        // bit 1. A set top bit after the NAL header byte therefore marks a picture's first slice,
        // which separates two successive pictures of the same type.
        const bool new_picture = slice && length > 1 && (unit[1] & 0x80);
        if (frames.empty() || nal.type != current_type || new_picture) {
            frames.emplace_back();
            current_type = nal.type;
        }
        Bytes& f = frames.back();
        // Each unit gets the four-byte start code whatever length the clip used, because frames
        // are compared byte for byte.
        f.insert(f.end(), {0, 0, 0, 1});
        f.insert(f.end(), unit, unit + length);
    }
    return frames;
}

void EventLog::Add(int32_t code, void* object) {
    std::lock_guard lock(mutex_);
    seen_.emplace_back(code, object);
    cv_.notify_all();
}

// A null object counts the code for all objects.
int EventLog::Count(int32_t code, void* object) {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& [c, o] : seen_)
        n += c == code && (!object || o == object);
    return n;
}

// Events logged since the last Clear count too, so an event that came before the call satisfies it
// at once. The lock is held only inside Count, which lets Add run between polls.
bool EventLog::Wait(int32_t code, void* object, int count, int ms) {
    return wait_until([&] { return Count(code, object) >= count; }, ms);
}

void EventLog::Clear() {
    std::lock_guard lock(mutex_);
    seen_.clear();
}

// The library's callback is a plain function with no user pointer, so the log has to be reachable
// globally.
EventLog& Events() {
    static EventLog log;
    return log;
}

std::atomic<CtpConnection*>& IncomingAnswer() {
    static std::atomic<CtpConnection*> answer{nullptr};
    return answer;
}

namespace {

intptr_t RecordEvent(int32_t code, void* object) {
    // The return value is the answer to an incoming link, so this event is not logged and waiting
    // for it in Events() would time out.
    if (code == kCtpEventIncoming) return reinterpret_cast<intptr_t>(IncomingAnswer().load());
    Events().Add(code, object);
    return 1;  // handled (NOTIFY records are freed by the library)
}

}  // namespace

void FrameLog::Add(uint32_t kind, const uint8_t* data, uint32_t length, uint32_t ts, bool key) {
    std::lock_guard lock(mutex_);
    // The bytes are copied because LoggingSession gives the frame back to the session right after
    // this call.
    frames_.push_back({kind, Bytes(data, data + length), ts, key});
}

std::vector<Frame> FrameLog::Video() {
    std::lock_guard lock(mutex_);
    std::vector<Frame> out;
    for (const Frame& f : frames_)
        if (f.kind == 1) out.push_back(f);
    return out;
}

std::vector<Frame> FrameLog::Audio() {
    std::lock_guard lock(mutex_);
    std::vector<Frame> out;
    for (const Frame& f : frames_)
        if (f.kind == 2) out.push_back(f);
    return out;
}

size_t FrameLog::VideoCount() {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const Frame& f : frames_)
        n += f.kind == 1;
    return n;
}

size_t FrameLog::AudioCount() {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const Frame& f : frames_)
        n += f.kind == 2;
    return n;
}

bool FrameLog::WaitVideo(size_t count, int ms) {
    return wait_until([&] { return VideoCount() >= count; }, ms);
}

std::vector<int> MatchFrames(const std::vector<Frame>& got, const std::vector<Bytes>& expected) {
    std::map<Bytes, int> index;
    // emplace keeps the first index of equal frames: if frames 0 and 12 are identical, both match
    // as 0. Repeated parameter sets therefore do not give rising indexes.
    for (size_t i = 0; i < expected.size(); ++i)
        index.emplace(expected[i], static_cast<int>(i));
    std::vector<int> out;
    for (const Frame& f : got) {
        auto it = index.find(f.data);
        out.push_back(it == index.end() ? -1 : it->second);
    }
    return out;
}

void SessionFixture::SetUp() {
    // The log and the answer are process-wide, so what an earlier test left must go before the
    // library can raise events.
    Events().Clear();
    IncomingAnswer() = nullptr;
    ZKH_SetEventCallback(&RecordEvent);
    zandor::CtpManagerOptions options;
    manager_ = zandor::CtpInitLibrary(options);
}

void SessionFixture::TearDown() {
    // A test may not have called StartDevice, or it may have failed early, so each service can be
    // null. The callback is removed last, so events raised during the shutdown still reach the
    // log.
    if (files_) files_->stop();
    if (device_) device_->stop();
    if (media_) media_->stop();
    zandor::CtpUninitLibrary();
    manager_.reset();
    ZKH_SetEventCallback(nullptr);
}

void SessionFixture::StartDevice(const std::function<void(devsim::DeviceConfig&)>& device,
                                 const std::function<void(devsim::MediaConfig&)>& media,
                                 const std::function<void(devsim::FileConfig&)>& files) {
    devsim::DeviceConfig config;
    config.bind_address = "127.0.0.1";
    // Port 0 lets the system choose a free port; Connect reads it back from the device.
    config.ctp_port = 0;
    // Each hook runs after the defaults are set and before the service is built, so a test can
    // override any of them.
    if (device) device(config);
    devsim::MediaConfig media_config;
    media_config.clip_path = ClipPath();
    media_config.send_interval_ms = 10;
    if (media) media(media_config);
    devsim::FileConfig file_config;
    file_config.clip_path = ClipPath();
    if (files) files(file_config);
    device_ = std::make_unique<devsim::CtpService>(config);
    media_ = std::make_unique<devsim::MediaService>(media_config);
    files_ = std::make_unique<devsim::FileService>(file_config);
    std::string error;
    // Both services are attached before the device starts. A failed ASSERT leaves only this
    // function, so a caller that must not go on checks HasFatalFailure.
    ASSERT_TRUE(media_->attach(*device_, &error)) << error;
    ASSERT_TRUE(files_->attach(*device_, &error)) << error;
    ASSERT_TRUE(device_->start(&error)) << error;
    ASSERT_TRUE(media_->start(&error)) << error;
}

std::shared_ptr<zandor::CCtpConn> SessionFixture::Connect(uint16_t port) {
    auto conn = zandor::CtpCreateConnection();
    const int32_t r =
        CTPConnect(conn->handle(), "127.0.0.1", port ? port : device_->port(), "admin", "admin", 0);
    // A failed login is reported but the connection is still returned. With port 0 the device must
    // already be running, as its port is read above.
    EXPECT_EQ(r, 0);
    return conn;
}

}  // namespace session_test
