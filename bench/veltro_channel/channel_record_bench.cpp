// Speed and peak memory of a 20-minute recording through the media channel:
// each video frame is copied into the ring, marked and written to the MP4
// file, each A-law sound frame (40 ms, with the voice kit's header) turned
// into AAC; against plain write() of the same frame bytes to the same
// folder in the same run. The stream (25 fps, a key frame every 2 s, about
// 640 kbit/s) stays below the 100 MiB limit for the whole 20 minutes.
// Run: veltro_channel_bench [--minutes N] [--dir PATH] [--rounds N]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/voice/g711.h"
#include "platform/media/voice/voice_frame.h"
#include "veltro/media/channel/p2p_media_channel.h"

namespace {

using Clock = std::chrono::steady_clock;

// The three constants hang together: 320 samples at the 8000 Hz used in make_stream last 40 ms, so
// one sound frame goes with each video frame, and 50 steps of 40 ms put a key frame every 2000 ms.
// Change one and the others have to follow.
constexpr uint32_t kFrameStepMs = 40;
constexpr uint32_t kKeyEveryFrames = 50;
constexpr uint32_t kSoundSamples = 320;

// A link source with nothing to give: the live pump idles, so recordings may
// start, and the bench is the channel's only producer.
class IdleSource final : public veltro::P2pFrameSource {
public:
    int GetFrame(int, P2pFrameInfo*, uint32_t timeout_ms) override {
        // Sleeping for the full timeout before reporting no frame keeps a polling caller from
        // spinning on a core, which would distort the timings.
        std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
        return 0;
    }
    int ReleaseFrame(int, const P2pFrameInfo*) override { return 0; }
};

// VmHWM is the process's high-water mark, so the figure can only rise and a later phase shows up
// only where it exceeds the earlier peak. atol skips the padding and stops before the unit. Gives
// -1 when the line cannot be read.
long peak_rss_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// `payload` counts only the filler after the slice's header byte: a P-frame is payload + 5 bytes,
// a key frame payload + 46 with its 31-byte SPS and 10-byte PPS in front. The filler 0x42 holds no
// zero bytes, so it cannot imitate a start code.
std::vector<uint8_t> annexb_frame(size_t payload, bool key) {
    std::vector<uint8_t> f;
    if (key) {
        const uint8_t sps[] = {0,    0,    0,    1,    0x67, 0x64, 0x00, 0x28, 0xac, 0xd9, 0x40,
                               0x78, 0x02, 0x27, 0xe5, 0xc0, 0x44, 0x00, 0x00, 0x03, 0x00, 0x04,
                               0x00, 0x00, 0x03, 0x00, 0xc8, 0x3c, 0x60, 0xc6, 0x58};
        const uint8_t pps[] = {0, 0, 0, 1, 0x68, 0xeb, 0xe3, 0xcb, 0x22, 0xc0};
        f.insert(f.end(), std::begin(sps), std::end(sps));
        f.insert(f.end(), std::begin(pps), std::end(pps));
    }
    f.insert(f.end(), {0, 0, 0, 1, uint8_t(key ? 0x65 : 0x41)});
    f.resize(f.size() + payload, 0x42);
    return f;
}

struct Stream {
    std::vector<std::vector<uint8_t>> video;  // key frame, then P-frames
    std::vector<uint8_t> sound;               // one headed A-law frame
    uint32_t frames = 0;
    // Video and sound together, the amount behind the write() rate and the rate with sound;
    // video_bytes serves the video-only rounds.
    uint64_t bytes = 0;
    uint64_t video_bytes = 0;

    // Frame 50 gives the key frame, frame 51 gives video[1 + 51 % 16] = video[4]. Needs at least
    // one P-frame in `video`, or the modulo divides by zero. The reference points into the stream,
    // which must outlive its use.
    const std::vector<uint8_t>& Video(uint32_t i) const {
        return i % kKeyEveryFrames == 0 ? video[0] : video[1 + i % (video.size() - 1)];
    }
};

Stream make_stream(uint32_t minutes) {
    Stream s;
    s.video.push_back(annexb_frame(20000, true));
    // Sixteen P-frames from 2805 to 3180 bytes, so that frame sizes vary without storing the whole
    // recording in memory.
    for (uint32_t i = 0; i < 16; ++i)
        s.video.push_back(annexb_frame(2800 + i * 25, false));
    s.sound.resize(platform::voice::kFrameHeaderBytes + kSoundSamples);
    platform::voice::write_frame_header(s.sound.data(), kSoundSamples);
    // A-law takes one byte per sample, hence the buffer of header plus kSoundSamples. The 440 Hz
    // tone makes 17.6 periods in a frame, so its phase jumps where the repeated frame meets
    // itself.
    for (uint32_t i = 0; i < kSoundSamples; ++i)
        s.sound[platform::voice::kFrameHeaderBytes + i] =
            platform::voice::alaw_encode(int16_t(6000 * std::sin(2 * M_PI * 440.0 * i / 8000.0)));
    // 20 minutes give 20 * 60 * 1000 / 40 = 30000 video frames and as many sound frames.
    s.frames = minutes * 60 * 1000 / kFrameStepMs;
    for (uint32_t i = 0; i < s.frames; ++i)
        s.bytes += s.Video(i).size() + s.sound.size();
    for (uint32_t i = 0; i < s.frames; ++i)
        s.video_bytes += s.Video(i).size();
    return s;
}

// One write() per frame, in the order the channel gets them. Opening and closing are timed too,
// but nothing is synced, so the rate may be that of the page cache rather than of the disk.
double write_plain(const Stream& s, const std::string& path) {
    const auto start = Clock::now();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) std::abort();
    auto put = [fd](const std::vector<uint8_t>& bytes) {
        // A short write counts as a failure: a run that stored fewer bytes would make the
        // reference look too fast.
        if (::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::abort();
    };
    for (uint32_t i = 0; i < s.frames; ++i) {
        put(s.Video(i));
        put(s.sound);
    }
    ::close(fd);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Times one recording from MediaChannelStartRecord to the end of StopRecord. Setting up and
// stopping the pump stay outside the clock. `source` is declared before `channel` so that it
// outlives the channel holding its pointer.
double write_channel(const Stream& s, const std::string& path, bool with_sound, bool* whole) {
    IdleSource source;
    veltro::CP2pMediaChannel channel;
    channel.SetFrameSource(&source);
    if (!channel.StartLivePump()) std::abort();
    const auto start = Clock::now();
    if (channel.MediaChannelStartRecord(path, false) != 1) std::abort();
    for (uint32_t i = 0; i < s.frames; ++i) {
        // Video and sound of one step share the same time; the last step of 20 minutes is 29999 *
        // 40 = 1199960 ms.
        const uint32_t t = i * kFrameStepMs;
        const auto& video = s.Video(i);
        channel.QueueVideoFrame(video.data(), uint32_t(video.size()), t);
        if (with_sound) channel.PutAudio(2, s.sound.data(), uint32_t(s.sound.size()), t);
        // Nobody decodes here: the ring keeps making room, as with a
        // hidden pane.
    }
    *whole = channel.IsRecording();
    channel.StopRecord();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    channel.StopLivePump();
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t minutes = 20;
    uint32_t rounds = 3;
    std::string dir;
    // Options are read as pairs, so a last option without a value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--minutes") minutes = uint32_t(std::atoi(argv[i + 1]));
        // At least one round, since the medians index into the results and file_size needs a
        // recording to exist.
        if (option == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
        if (option == "--dir") dir = argv[i + 1];
    }
    std::string folder = dir;
    if (folder.empty()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "channelbenchXXXXXX").string();
        // mkdtemp overwrites the X's in place, so `pattern` then holds the real folder name.
        if (!::mkdtemp(pattern.data())) return 1;
        folder = pattern;
    }
    const std::string plain = folder + "/plain.bin";
    const std::string mp4 = folder + "/rec.mp4";

    const Stream stream = make_stream(minutes);
    const double mb = double(stream.bytes) / 1e6;
    std::printf("%u min: %u video and %u sound frames, %.1f MB of frames\n", minutes, stream.frames,
                stream.frames, mb);

    // Taken after the stream is built, so its buffers belong to the baseline.
    const long rss_start = peak_rss_kb();
    std::vector<double> plain_s, channel_s;
    long rss_after_plain = 0;
    // The reference rounds all come before the channel's: as the peak cannot fall, running them
    // later would hide their own share and leave no baseline for what the channel adds.
    for (uint32_t r = 0; r < rounds; ++r) {
        plain_s.push_back(write_plain(stream, plain));
        std::filesystem::remove(plain);
        rss_after_plain = std::max(rss_after_plain, peak_rss_kb());
    }
    // One cut recording in any round, with or without sound, is enough to add the note to the last
    // rate line.
    bool whole = true;
    std::vector<double> video_s;
    for (uint32_t r = 0; r < rounds; ++r) {
        bool round_whole = false;
        video_s.push_back(write_channel(stream, mp4, false, &round_whole));
        whole = whole && round_whole;
        std::filesystem::remove(mp4);
    }
    for (uint32_t r = 0; r < rounds; ++r) {
        bool round_whole = false;
        channel_s.push_back(write_channel(stream, mp4, true, &round_whole));
        whole = whole && round_whole;
        // The last round's file stays, because its size is read below and file_size throws on a
        // missing file.
        if (r + 1 < rounds) std::filesystem::remove(mp4);
    }
    const long rss_after_channel = peak_rss_kb();
    const uint64_t file_bytes = std::filesystem::file_size(mp4);
    std::filesystem::remove(mp4);
    // Only the folder made here is removed, not one given with --dir; it must be empty by now, as
    // this remove does not recurse.
    if (dir.empty()) std::filesystem::remove(folder);

    // Sorts the caller's vector and takes the upper middle: index 1 of 3 rounds, index 2 of 4.
    auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double plain_rate = mb / median(plain_s);
    const double channel_s_median = median(channel_s);
    // Divides the bytes fed in, not the size of the MP4 file, so the ratio to write() compares
    // equal input even though the sound is re-encoded.
    const double channel_rate = mb / channel_s_median;
    // Video only: its own bytes, against the reference's rate.
    const double video_rate = double(stream.video_bytes) / 1e6 / median(video_s);
    std::printf("write() of the frame bytes (reference): %.0f MB/s (median of %u)\n", plain_rate,
                rounds);
    std::printf("channel recording, video only:          %.0f MB/s (ratio %.3f)\n", video_rate,
                video_rate / plain_rate);
    std::printf("channel recording, video and AAC sound: %.0f MB/s (ratio %.3f), %.1f MB file%s\n",
                channel_rate, channel_rate / plain_rate, double(file_bytes) / 1e6,
                whole ? "" : " (cut short by a limit)");
    std::printf("%.1f s of recording per second with sound\n", minutes * 60.0 / channel_s_median);
    std::printf(
        "peak memory: at start %ld kB, after write() %ld kB, after the channel %ld kB "
        "(the channel adds %ld kB)\n",
        rss_start, rss_after_plain, rss_after_channel, rss_after_channel - rss_after_plain);
    return 0;
}
