/*
 * Feeds the pumps under test from memory and reads back what they recorded. One mutex guards the
 * queues, the taken frames and the hold state, and one condition variable signals each change to
 * them. A frame moves from its queue into the channel's taken slot, where its bytes stay until a
 * later take replaces them, so the pointer handed out outlives the call. Recordings go the other
 * way: the reader turns a file into samples, which can then be narrowed to video.
 */
#include "tests/veltro_channel/channel_fixture.h"

#include <chrono>

#include "veltro/media/mp4/mp4_file.h"

namespace channel_test {

void FakeFrameSource::Push(int media_channel, LinkFrame frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    queues_[media_channel].push_back(std::move(frame));
    changed_.notify_all();
}

int FakeFrameSource::GetFrame(int media_channel, P2pFrameInfo* info, uint32_t timeout_ms) {
    if (media_channel < 0 || media_channel >= kChannels || !info) return KVP2P_ERR_BAD_CHANNEL;
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait gives up the mutex, so Push and HoldTakes can still get in. A held take is not yet
    // counted in takes_, and two pump threads caught here make held_ 2.
    if (media_channel == 0 && hold_) {
        ++held_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !hold_; });
        --held_;
    }
    if (outstanding_[media_channel]) return 0;  // one at a time, as the link
    auto& queue = queues_[media_channel];
    if (media_channel == 0 && script) {
        LinkFrame frame;
        // The script runs with the mutex held, so it must not call Push, Released or Queued, which
        // would lock it again. Its frame joins the back of the queue, behind frames already
        // pushed.
        if (script(++takes_, &frame)) queue.push_back(std::move(frame));
    } else if (media_channel == 0) {
        ++takes_;
    }
    if (queue.empty() && !at_once_)
        changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                          [&] { return !queue.empty(); });
    if (queue.empty()) return 0;
    // Moved out of the deque, so later pushes and pops cannot disturb the bytes that info->data
    // points to.
    taken_[media_channel] = std::move(queue.front());
    queue.pop_front();
    outstanding_[media_channel] = true;
    const LinkFrame& frame = taken_[media_channel];
    info->frame_type = frame.frame_type;
    info->info = static_cast<int>(frame.info);
    info->start = 1;  // as devices set it: on nearly every frame
    info->data = frame.data.data();
    info->length = static_cast<int>(frame.data.size());
    return 1;
}

int FakeFrameSource::ReleaseFrame(int media_channel, const P2pFrameInfo* info) {
    if (media_channel < 0 || media_channel >= kChannels || !info) return KVP2P_ERR_BAD_CHANNEL;
    std::lock_guard<std::mutex> lock(mutex_);
    // The data pointer identifies the frame, so releasing the same one twice returns 0 and is
    // counted once.
    if (!outstanding_[media_channel] || info->data != taken_[media_channel].data.data()) return 0;
    outstanding_[media_channel] = false;
    ++released_[media_channel];
    changed_.notify_all();
    return 1;
}

uint64_t FakeFrameSource::Released(int media_channel) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return released_[media_channel];
}

size_t FakeFrameSource::Queued(int media_channel) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queues_[media_channel].size();
}

void FakeFrameSource::HoldTakes(bool hold) {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = hold;
    changed_.notify_all();
}

int FakeFrameSource::HeldTakes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

namespace {

void AppendUnit(std::vector<uint8_t>& frame, std::initializer_list<uint8_t> unit,
                uint32_t extra = 0, uint8_t tag = 0x11) {
    // With no extra, a unit takes 4 start code bytes, its own bytes and one tag: a P-frame is 4 +
    // 3 + 1 = 8 bytes.
    frame.insert(frame.end(), {0, 0, 0, 1});
    frame.insert(frame.end(), unit);
    frame.push_back(tag);
    // Filler of the tag byte (never zero, so no start code appears inside):
    // a frame torn by a concurrent overwrite shows two tags.
    frame.insert(frame.end(), extra, tag);
}

}  // namespace

std::vector<uint8_t> KeyFrame(uint32_t extra, uint8_t tag) {
    std::vector<uint8_t> frame;
    // The low five bits of a unit's first byte are its type: 0x67 gives 7 (SPS), 0x68 gives 8
    // (PPS), 0x65 gives 5 (IDR). Only the slice takes extra and tag.
    AppendUnit(frame, {0x67, 0x42, 0xC0, 0x1E, 0xDA, 0x02, 0x80, 0xBF, 0xE5});
    AppendUnit(frame, {0x68, 0xCE, 0x3C, 0x80});
    AppendUnit(frame, {0x65, 0x88, 0x84}, extra, tag);
    return frame;
}

std::vector<uint8_t> PFrame(uint32_t extra, uint8_t tag) {
    std::vector<uint8_t> frame;
    AppendUnit(frame, {0x41, 0x9A, 0x02}, extra, tag);
    return frame;
}

std::vector<uint8_t> IdrOnlyFrame() {
    std::vector<uint8_t> frame;
    AppendUnit(frame, {0x65, 0x88, 0x84});
    return frame;
}

std::vector<uint8_t> AudKeyFrame() {
    std::vector<uint8_t> frame;
    AppendUnit(frame, {0x09, 0xF0});
    const auto key = KeyFrame();
    frame.insert(frame.end(), key.begin(), key.end());
    return frame;
}

std::vector<Sample> ReadRecording(const std::string& path) {
    veltro::mp4::Mp4Reader reader;
    if (reader.open(path) != 0) return {};
    std::vector<Sample> samples;
    std::vector<uint8_t> buffer(1 << 20);
    for (;;) {
        veltro::mp4::Mp4Reader::FrameHeader header;
        const int32_t rc = reader.read(header, buffer);
        if (rc == veltro::mp4::kMp4EndOfFile) break;
        // A read error keeps the samples gathered so far, so a damaged file shows up as a short
        // list.
        if (rc != 0) return samples;
        samples.push_back({header.codec,
                           header.timestamp_ms,
                           header.key,
                           {buffer.begin(), buffer.begin() + header.size}});
    }
    return samples;
}

std::vector<Sample> VideoSamples(const std::vector<Sample>& samples) {
    std::vector<Sample> video;
    for (const Sample& s : samples)
        if (veltro::mp4::is_video_codec(s.codec)) video.push_back(s);
    return video;
}

}  // namespace channel_test
