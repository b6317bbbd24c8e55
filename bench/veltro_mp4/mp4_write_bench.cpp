// Write speed and peak memory of a 20-minute MP4 recording (25 fps H.264 at
// about 2 Mbit/s with a key frame every 2 s, AAC every 128 ms), against
// plain fwrite of the same frame bytes to the same folder in the same run.
// Run: veltro_mp4_bench [--minutes N] [--dir PATH] [--rounds N]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "veltro/media/mp4/mp4_file.h"

namespace {

using Clock = std::chrono::steady_clock;

// One entry of the recording's timeline. `data` is not owned: it points into Stream::buffers, so
// thousands of frames share a few payloads.
struct Frame {
    uint32_t codec;
    uint32_t time_ms;
    const std::vector<uint8_t>* data;
};

// Peak resident memory of the process so far (kB).
long peak_rss_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    // Reached when the status file is missing or has no such line.
    return -1;
}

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
    // The slice gets the three-byte start code, the parameter sets the four-byte one; Annex B
    // allows both. A P-frame is thus payload + 4 bytes, a key frame payload + 45.
    f.insert(f.end(), {0, 0, 1, uint8_t(key ? 0x65 : 0x41)});
    f.resize(f.size() + payload, 0x42);
    return f;
}

// Frames point at the elements of `buffers`. Moving a Stream keeps those addresses, but a copy's
// frames would still point into the original, and adding a buffer later may reallocate and leave
// them dangling.
struct Stream {
    std::vector<std::vector<uint8_t>> buffers;
    std::vector<Frame> frames;
    uint64_t bytes = 0;
};

Stream make_stream(uint32_t minutes) {
    Stream s;
    // The order matters to the indexing below: the key frame at 0, sixteen P-frames of 8004 to
    // 9879 bytes at 1 to 16, the sound last. All must be in place before the first pointer is
    // taken.
    s.buffers.push_back(annexb_frame(60000, true));
    for (uint32_t i = 0; i < 16; ++i)
        s.buffers.push_back(annexb_frame(8000 + i * 125, false));
    s.buffers.push_back(std::vector<uint8_t>(180, 0x21));  // AAC, 16 kbit/s
    const uint32_t video_frames = minutes * 60 * 25;
    uint32_t sound_ms = 0;
    for (uint32_t i = 0; i < video_frames; ++i) {
        const uint32_t t = i * 40;
        const auto* video = i % 50 == 0 ? &s.buffers[0] : &s.buffers[1 + i % 16];
        s.frames.push_back({1, t, video});
        // Sound is added once the video time has reached its 128 ms slot. The second one, due at
        // 128, waits for the video frame at 160 and is stamped 135, so times rise within each
        // track but can step back from one entry to the next.
        while (sound_ms <= t) {
            s.frames.push_back({59, sound_ms + 7, &s.buffers.back()});
            sound_ms += 128;
        }
    }
    // Summed over the timeline, so a shared buffer counts each time it is used.
    for (const Frame& f : s.frames)
        s.bytes += f.data->size();
    return s;
}

// Writes the same interleaved frames through stdio's buffer. fclose is inside the timing because
// it hands over what is still buffered.
double write_fwrite(const Stream& s, const std::string& path) {
    const auto start = Clock::now();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    for (const Frame& f : s.frames)
        if (std::fwrite(f.data->data(), 1, f.data->size(), file) != f.data->size()) std::abort();
    std::fclose(file);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Closing the writer is timed as part of the recording. Any failing call aborts, so a rate is
// printed only for runs whose calls all succeeded.
double write_mp4(const Stream& s, const std::string& path) {
    const auto start = Clock::now();
    veltro::mp4::Mp4Writer writer;
    if (writer.open(path) != 0) std::abort();
    for (const Frame& f : s.frames)
        if (writer.write_frame(f.codec, f.time_ms, *f.data) != 0) std::abort();
    if (writer.close() != 0) std::abort();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t minutes = 20;
    uint32_t rounds = 3;
    std::string dir;
    // Steps over option and value together; unknown options are skipped with their value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--minutes") minutes = uint32_t(std::atoi(argv[i + 1]));
        if (option == "--rounds") rounds = uint32_t(std::atoi(argv[i + 1]));
        if (option == "--dir") dir = argv[i + 1];
    }
    std::string folder = dir;
    if (folder.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "mp4benchXXXXXX").string();
        if (!::mkdtemp(pattern.data())) return 1;
        folder = pattern;
    }
    const std::string plain = folder + "/plain.bin";
    const std::string mp4 = folder + "/rec.mp4";

    const Stream stream = make_stream(minutes);
    const double mb = double(stream.bytes) / 1e6;
    std::printf("%u min: %zu frames, %.1f MB of frames\n", minutes, stream.frames.size(), mb);

    // The frame buffers and the timeline already exist here, so they are not charged to either
    // writer.
    const long rss_start = peak_rss_kb();
    std::vector<double> plain_s, mp4_s;
    long rss_after_plain = 0;
    // Runs before the MP4 rounds because the peak only grows: the final difference is what the
    // recording needs beyond the highest point reached so far.
    for (uint32_t r = 0; r < rounds; ++r) {
        plain_s.push_back(write_fwrite(stream, plain));
        std::filesystem::remove(plain);
        rss_after_plain = std::max(rss_after_plain, peak_rss_kb());
    }
    for (uint32_t r = 0; r < rounds; ++r) {
        mp4_s.push_back(write_mp4(stream, mp4));
        // Earlier files are removed so that each round creates a new one; the last is kept for
        // file_size.
        if (r + 1 < rounds) std::filesystem::remove(mp4);
    }
    const long rss_after_mp4 = peak_rss_kb();
    const uint64_t file_bytes = std::filesystem::file_size(mp4);
    std::filesystem::remove(mp4);
    // A plain remove works because both files are gone by now; a folder named by the user is left
    // in place.
    if (dir.empty()) std::filesystem::remove(folder);

    // Sorted for the medians below, which take the upper middle element when the number of rounds
    // is even.
    std::sort(plain_s.begin(), plain_s.end());
    std::sort(mp4_s.begin(), mp4_s.end());
    const double plain_rate = mb / plain_s[plain_s.size() / 2];
    // Uses the frame bytes, not the larger or smaller size of the finished file, so that both
    // rates share one numerator and their ratio is purely one of time.
    const double mp4_rate = mb / mp4_s[mp4_s.size() / 2];
    std::printf("fwrite of the frame bytes (reference): %.0f MB/s (median of %u)\n", plain_rate,
                rounds);
    std::printf("MP4 recording:                         %.0f MB/s (median of %u), %.1f MB file\n",
                mp4_rate, rounds, double(file_bytes) / 1e6);
    std::printf("MP4 / fwrite: %.2f\n", mp4_rate / plain_rate);
    std::printf(
        "peak memory: at start %ld kB, after fwrite %ld kB, after MP4 %ld kB "
        "(the recording adds %ld kB)\n",
        rss_start, rss_after_plain, rss_after_mp4, rss_after_mp4 - rss_after_plain);
    return 0;
}
