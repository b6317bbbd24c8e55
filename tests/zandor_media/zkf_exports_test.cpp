// The exported ZKF_ functions, as a C caller uses them (real clock).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/wait.h"
#include "zandor/recfile/zandor_files.h"

namespace {

using test_support::TempDir;
using test_support::wait_until;

// These tests drive the C interface from end to end: a file is written through the default
// writer's function table, a reader is created on it with two callbacks, and playback is judged by
// what the callbacks recorded. Both callbacks receive the Sink as their user pointer and fill it
// under its mutex, while the test thread polls the atomic end flag without locking. The Sink must
// therefore outlive the reader, so each test that passes one destroys the reader before its Sink
// leaves scope.
struct Sink {
    std::mutex mutex;
    std::vector<uint32_t> stamps;
    std::vector<uint32_t> per_mille;
    uint32_t last_position = 0;
    uint32_t message = 0;
    std::atomic<bool> ended{false};
};

void OnFrame(uint32_t kind, const uint8_t* data, uint32_t ts, uint32_t length, int locating,
             void* user) {
    auto* sink = static_cast<Sink*>(user);
    std::lock_guard lock(sink->mutex);
    // Counts only payloads shaped like those of WriteFile and skips frames handed over while
    // locating. The length is tested first, so data[0] is not read from an empty frame.
    if (kind == 1 && length == 50 && data[0] == 0x5A && !locating) sink->stamps.push_back(ts);
}

void OnProgress(uint32_t message, uint32_t per_mille, uint32_t position, void* user) {
    auto* sink = static_cast<Sink*>(user);
    std::lock_guard lock(sink->mutex);
    sink->message = message;
    sink->per_mille.push_back(per_mille);
    sink->last_position = position;
    // Set last, under the lock, so a waiter that sees it and then takes the mutex finds the final
    // message, position and per-mille value.
    if (per_mille == 1000) sink->ended = true;
}

std::string WriteFile(const TempDir& dir, uint32_t frames, uint32_t spacing) {
    const std::string path = dir / "export.v264";
    const FileWriterOps* w = ZKF_GetDefaultWriter();
    void* h = nullptr;
    EXPECT_EQ(w->create(path.c_str(), 1, &h), 1);
    std::vector<uint8_t> data(50, 0x5A);
    // Frames 0, 10, 20 and so on carry the key flag. The last stamp is (frames - 1) * spacing, so
    // 41 frames at 25 ms end at 1000 ms.
    for (uint32_t i = 0; i < frames; ++i)
        w->write_frame(1, i * spacing, data.data(), 50, i % 10 == 0 ? 1 : 0, h);
    EXPECT_EQ(w->close(h), 1);
    return path;
}

TEST(ZkfExportsTest, PlaysAFileToItsEnd) {
    TempDir dir;
    Sink sink;
    const std::string path = WriteFile(dir, 41, 25);  // 1 s
    ZkfAVSyncReader* reader =
        ZKF_AVSyncReaderCreate(path.c_str(), OnProgress, 1025, OnFrame, &sink, nullptr);
    ASSERT_NE(reader, nullptr);
    // The duration is the last time stamp, 40 * 25 = 1000, not the frame count times the spacing,
    // which would be 1025.
    EXPECT_EQ(ZKF_AVSyncReaderGetFileDuration(reader), 1000u);
    FileInfo info{};
    EXPECT_EQ(ZKF_AVSyncReaderGetFileInfo(reader, &info), 1);
    EXPECT_EQ(info.duration_ms, 1000u);
    EXPECT_EQ(ZKF_AVSyncReaderSetXRate(reader, 3), 3);
    EXPECT_EQ(ZKF_AVSyncReaderStart(reader), 1);
    EXPECT_EQ(ZKF_AVSyncReaderStart(reader), 0);  // already started: no exception escapes
    ASSERT_TRUE(wait_until([&] { return sink.ended.load(); }, 10000));
    EXPECT_EQ(ZKF_AVSyncReaderStop(reader), 1);
    {
        std::lock_guard lock(sink.mutex);
        ASSERT_EQ(sink.stamps.size(), 41u);
        for (uint32_t i = 0; i < 41; ++i)
            EXPECT_EQ(sink.stamps[i], i * 25);
        EXPECT_EQ(sink.message, 1025u);
        EXPECT_EQ(sink.per_mille.back(), 1000u);
        EXPECT_EQ(sink.last_position, 1000u);
    }
    EXPECT_EQ(ZKF_AVSyncReaderGetProgress(reader), 1000u);
    ZKF_AVSyncReaderDestroy(reader);
}

TEST(ZkfExportsTest, ReaderOfAMissingFileEndsAtOnce) {
    TempDir dir;
    Sink sink;
    ZkfAVSyncReader* reader = ZKF_AVSyncReaderCreate((dir / "missing.v264").c_str(), OnProgress, 7,
                                                     OnFrame, &sink, nullptr);
    // Creation succeeds even when the file can't be opened. The failure shows in the queries,
    // which give 0 or null, while Start still returns 1 and playback reports 1000 per mille
    // straight away.
    ASSERT_NE(reader, nullptr);
    FileInfo info;
    EXPECT_EQ(ZKF_AVSyncReaderGetFileInfo(reader, &info), 0);
    EXPECT_EQ(ZKF_AVSyncReaderGetFileDuration(reader), 0u);
    EXPECT_EQ(ZKF_AVSyncReaderPlayOneFrame(reader), nullptr);
    EXPECT_EQ(ZKF_AVSyncReaderStart(reader), 1);
    ASSERT_TRUE(wait_until([&] { return sink.ended.load(); }));
    ZKF_AVSyncReaderDestroy(reader);
}

TEST(ZkfExportsTest, DestroyEndsARunningPlayer) {
    TempDir dir;
    Sink sink;
    // The last stamp is 399 * 40 = 15960 ms. The later jump to 8000 thus aims just past the middle
    // (501 per mille), and 500 is reached without playing the whole first half.
    const std::string path = WriteFile(dir, 400, 40);  // 16 s
    ZkfAVSyncReader* reader =
        ZKF_AVSyncReaderCreate(path.c_str(), OnProgress, 1, OnFrame, &sink, ZKF_GetDefaultReader());
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(ZKF_AVSyncReaderStart(reader), 1);
    EXPECT_EQ(ZKF_AVSyncReaderPause(reader), 1);
    EXPECT_EQ(ZKF_AVSyncReaderContinue(reader), 1);
    EXPECT_EQ(ZKF_AVSyncReaderLocateTimestamp(reader, 8000, 0), 1);
    ASSERT_TRUE(wait_until([&] { return ZKF_AVSyncReaderGetProgress(reader) >= 500; }));
    ZKF_AVSyncReaderDestroy(reader);  // joins the thread; nothing runs after this
    EXPECT_FALSE(sink.ended.load());
}

TEST(ZkfExportsTest, NullReaderIsRefused) {
    EXPECT_EQ(ZKF_AVSyncReaderStart(nullptr), 0);
    EXPECT_EQ(ZKF_AVSyncReaderStop(nullptr), 0);
    EXPECT_EQ(ZKF_AVSyncReaderGetProgress(nullptr), 0u);
    EXPECT_EQ(ZKF_AVSyncReaderPlayOneFrame(nullptr), nullptr);
    ZKF_AVSyncReaderDestroy(nullptr);
}

}  // namespace
