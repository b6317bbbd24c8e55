// Benchmarks of the media core:
//  - frame ring: frames pushed and popped per second, on one thread and
//    between a producer and a consumer thread;
//  - .v264: write speed of a synthetic one-hour recording (25 fps video with
//    a key frame every 2 s, G.711 audio) and the time to seek by its index
//    and read the key frame, with the file in the page cache and after its
//    pages were dropped.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/recfile/file_readers.h"
#include "common/runtime/frame_ring.h"
#include "zandor/common_names.h"
#include "zandor/zandor_files.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Frame sizes of a 2 Mbit/s-ish stream: a 60 KB key frame every 50 frames,
// 8 KB otherwise.
uint32_t FrameBytes(uint32_t i) {
    // Delta frames range from 8000 to 9999 bytes: frame 1 has 8000 + 7919 % 2000 = 9919, frame 2
    // has 9838. For large `i` the product wraps, which is defined for unsigned values and keeps
    // the range. A group of 50 averages about 10 KB a frame, hence roughly 2 Mbit/s at 25 fps.
    return i % 50 == 0 ? 60000 : 8000 + (i * 7919) % 2000;
}

void BenchRingOneThread(uint32_t frames) {
    runtime::CFrameRing ring(runtime::kLiveVideoRing);
    // Must be at least as large as the biggest FrameBytes result, 60000, since the copy reads `n`
    // bytes from it.
    std::vector<uint8_t> payload(70000, 0x42);
    const auto start = Clock::now();
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        runtime::FrameDesc* slot = ring.GetWriteSlot();
        const uint32_t n = FrameBytes(i);
        // The slot and the bytes are claimed separately, and both must succeed before the frame is
        // written. Each frame is released before the next is pushed, so the ring can't fill up
        // here and a failure aborts instead of retrying.
        if (!slot || !ring.Reserve(n)) std::abort();
        std::memcpy(slot->data, payload.data(), n);
        slot->length = n;
        slot->timestamp = i * 40;
        slot->key = i % 50 == 0;
        ring.Commit(slot);
        // Not tested for null: the same thread has just committed a frame.
        runtime::FrameDesc* f = ring.Front();
        bytes += f->length;
        ring.Release(f);
    }
    const double s = Seconds(start);
    std::printf("frame ring, one thread (push with copy + pop): %.2f M frames/s, %.0f MB/s\n",
                frames / s / 1e6, bytes / s / 1e6);
}

// Leaves the payload untouched, so the figure is the cost of the ring's own bookkeeping, without
// the memory copy that dominates larger frames.
void BenchRingDescriptorsOnly(uint32_t frames) {
    runtime::CFrameRing ring(runtime::kLiveVideoRing);
    const auto start = Clock::now();
    for (uint32_t i = 0; i < frames; ++i) {
        runtime::FrameDesc* slot = ring.GetWriteSlot();
        if (!slot || !ring.Reserve(64)) std::abort();
        slot->length = 64;
        slot->timestamp = i * 40;
        slot->key = i % 50 == 0;
        ring.Commit(slot);
        ring.Release(ring.Front());
    }
    const double s = Seconds(start);
    std::printf("frame ring, one thread (64-byte frames, no copy): %.1f M frames/s\n",
                frames / s / 1e6);
}

void BenchRingTwoThreads(uint32_t frames) {
    runtime::CFrameRing ring(runtime::kLiveVideoRing);
    std::vector<uint8_t> payload(70000, 0x42);
    const auto start = Clock::now();
    // The ring has one producer and one consumer here: this thread claims and commits slots, while
    // the calling thread takes and releases them.
    std::thread producer([&] {
        for (uint32_t i = 0; i < frames;) {
            runtime::FrameDesc* slot = ring.GetWriteSlot();
            const uint32_t n = FrameBytes(i);
            // A full ring is normal here. The thread yields and retries the same frame, because
            // `i` advances after a commit; no frame is skipped.
            if (!slot || !ring.Reserve(n)) {
                std::this_thread::yield();
                continue;
            }
            std::memcpy(slot->data, payload.data(), n);
            slot->length = n;
            slot->timestamp = i * 40;
            slot->key = i % 50 == 0;
            ring.Commit(slot);
            ++i;
        }
    });
    uint64_t bytes = 0;
    // Ends after exactly `frames` frames, so it relies on the producer committing every one of
    // them.
    for (uint32_t got = 0; got < frames;) {
        runtime::FrameDesc* f = ring.Front();
        if (!f) {
            std::this_thread::yield();
            continue;
        }
        // The length has to be read before Release, after which the producer may reuse the slot.
        bytes += f->length;
        ring.Release(f);
        ++got;
    }
    producer.join();
    const double s = Seconds(start);
    std::printf("frame ring, producer and consumer threads: %.2f M frames/s, %.0f MB/s\n",
                frames / s / 1e6, bytes / s / 1e6);
}

void DropPages(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    // Dirty pages can't be dropped, so they are written to disk first. In the call below, a length
    // of 0 means up to the end of the file.
    fdatasync(fd);
    posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    close(fd);
}

// Reads the whole file once so that its pages are in the cache.
void WarmPages(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    std::vector<char> block(1 << 20);
    // A read shorter than 1 MiB means the end of the file or an error, and either ends the loop.
    while (std::fread(block.data(), 1, block.size(), f) == block.size()) {
    }
    std::fclose(f);
}

void BenchV264(const std::string& dir, uint32_t minutes) {
    const std::string path = dir + "/bench.v264";
    const FileWriterOps* w = recfile::V264WriterOps();
    // 60 minutes give 90000 video frames, and the same number of audio frames.
    const uint32_t video_frames = minutes * 60 * 25;
    std::vector<uint8_t> payload(70000, 0x17);
    // G.711 has one byte per sample at 8000 samples a second, so 320 bytes last 40 ms, as long as
    // one video frame.
    std::vector<uint8_t> audio(320, 0xD5);
    void* h = nullptr;
    // The writer's calls return 1 on success, while the reader's open and read_frame below return
    // 0.
    if (w->create(path.c_str(), 1, &h) != 1) {
        std::printf("cannot create %s\n", path.c_str());
        return;
    }
    uint64_t bytes = 0;
    const auto start = Clock::now();
    for (uint32_t i = 0; i < video_frames; ++i) {
        const uint32_t ts = i * 40;
        const uint32_t n = FrameBytes(i);
        if (w->write_frame(1, ts, payload.data(), n, i % 50 == 0 ? 1 : 0, h) != 1) std::abort();
        // Audio lies halfway between two pictures, so timestamps rise through the file: 0, 20, 40,
        // 60.
        if (w->write_frame(2, ts + 20, audio.data(), 320, 1, h) != 1) std::abort();
        bytes += n + 320 + 32;
    }
    // Closed inside the timed part, and before the file is measured and read back.
    if (w->close(h) != 1) std::abort();
    const double s = Seconds(start);
    const auto size = std::filesystem::file_size(path);
    std::printf(
        ".v264 write, %u min (%u video + %u audio frames, %.0f MB): %.2f s, %.0f MB/s "
        "(to the page cache, close included)\n",
        minutes, video_frames, video_frames, size / 1e6, s, bytes / s / 1e6);

    // What is timed here is mainly the fdatasync in DropPages, as the writes above went to the
    // page cache.
    const auto synced = Clock::now();
    DropPages(path);
    std::printf(".v264 flush to disk: %.2f s\n", Seconds(synced));

    const FileReaderOps* r = recfile::V264ReaderOps();
    std::vector<uint8_t> buffer(1 << 20);
    // A fixed seed repeats the same seek targets on every run of the bench, so results can be
    // compared.
    std::mt19937 random(7);
    for (const bool cold : {false, true}) {
        if (cold)
            DropPages(path);
        else
            WarmPages(path);
        const auto opened = Clock::now();
        if (r->open(path.c_str(), &h) != 0) std::abort();
        const double open_s = Seconds(opened);
        const int seeks = cold ? 200 : 2000;
        std::vector<double> us;
        for (int i = 0; i < seeks; ++i) {
            // Seeks fill the cache again, so the pages are dropped anew every 20 seeks, outside
            // the timed part. Later seeks in such a batch can still hit pages loaded by earlier
            // ones.
            if (cold && i % 20 == 0) DropPages(path);
            // Any millisecond of the recording: below 3600000 for 60 minutes.
            const uint32_t target = random() % (video_frames * 40);
            const auto t = Clock::now();
            const uint32_t key = r->seek(target, h);
            // `length` goes in as the buffer's capacity and comes back as the frame's size, so it
            // must be set again before every read. The timestamp read must equal the one the seek
            // returned, or the bench aborts.
            uint32_t kind, ts, flags, length = uint32_t(buffer.size());
            if (r->read_frame(&kind, &ts, buffer.data(), &length, &flags, h) != 0 || ts != key)
                std::abort();
            us.push_back(Seconds(t) * 1e6);
        }
        r->close(h);
        // Sorting allows percentiles by index: of 200 seeks the median is us[100] and the p99
        // us[198].
        std::sort(us.begin(), us.end());
        double sum = 0;
        for (double v : us)
            sum += v;
        std::printf(
            ".v264 seek + read key frame (%s): open %.1f ms, mean %.1f us, median %.1f us, "
            "p99 %.1f us over %d seeks\n",
            cold ? "pages dropped" : "page cache", open_s * 1e3, sum / us.size(), us[us.size() / 2],
            us[us.size() * 99 / 100], seeks);
    }
    std::filesystem::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t minutes = 60;
    std::string dir;
    // Options are read in pairs; an unknown pair or a lone last argument is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--minutes") == 0) minutes = uint32_t(std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--dir") == 0) dir = argv[i + 1];
    }
    std::string made;
    if (dir.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "zmbench.XXXXXX").string();
        // mkdtemp writes the final name into the string itself. `made` is set just in this case,
        // so a directory given with --dir is not deleted at the end.
        if (!mkdtemp(pattern.data())) return 1;
        dir = made = pattern;
    }
    BenchRingDescriptorsOnly(20000000);
    BenchRingOneThread(2000000);
    BenchRingTwoThreads(2000000);
    // At least one minute, because zero video frames would make the seek target a remainder by
    // zero.
    BenchV264(dir, std::max<uint32_t>(minutes, 1));
    if (!made.empty()) std::filesystem::remove_all(made);
    return 0;
}
