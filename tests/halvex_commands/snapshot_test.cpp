// The device's picture streamed into a file: only chunks of this request
// are written, and a failure leaves no file behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/halvex_commands/command_fixture.h"

namespace halvex_test {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own, so that a file found or missing there is the work of that
// test's snapshot calls.
class Snapshot : public CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        // The process number and the test's name together keep tests that run at the same time in
        // several processes out of each other's folders.
        dir_ = fs::path(::testing::TempDir()) /
               ("snapshot-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        path_ = (dir_ / "picture.jpg").string();
    }
    void TearDown() override {
        CommandTest::TearDown();
        // With an error code given, remove_all reports a failure there instead of throwing out of
        // the tear-down.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // The call runs on while the test goes on, so the path is copied into it; a reference could
    // outlive the temporary string that UnwritablePathIsAFileError passes.
    std::unique_ptr<PendingCall> snap(const std::string& path) {
        return start([path](P2pConnection* c) { return KVP2pCmdSnapshot(c, path.c_str()); });
    }
    // A file that cannot be opened reads as empty, so tests of a missing file ask fs::exists
    // instead.
    ByteVec file_bytes() {
        std::ifstream in(path_, std::ios::binary);
        return ByteVec(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path dir_;
    std::string path_;
};

ByteVec join3(ByteVec a, const ByteVec& b, const ByteVec& c) {
    a.insert(a.end(), b.begin(), b.end());
    a.insert(a.end(), c.begin(), c.end());
    return a;
}

// Together the parts begin with the JPEG start marker FF D8 and end with the end marker FF D9. No
// two parts are alike, so a lost or misplaced chunk changes the 12 joined bytes.
const ByteVec kPart1 = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2};
const ByteVec kPart2 = {3, 4, 5};
const ByteVec kPart3 = {6, 0xFF, 0xD9};

TEST_F(Snapshot, ChunksAreJoinedIntoTheFile) {
    auto call = snap(path_);
    const auto request = expect_request(311);
    EXPECT_EQ(request.payload, layout(8, {{4, le32(100)}}));
    answer(request, kPart1, 0, false);
    answer(request, kPart2, 0, false);
    answer(request, kPart3, 0, true);
    EXPECT_EQ(call->finish(), 0);
    EXPECT_EQ(file_bytes(), join3(kPart1, kPart2, kPart3));
}

TEST_F(Snapshot, LateChunksOfAnEarlierSnapshotAreNotWritten) {
    auto first = snap(path_);
    const auto old_request = expect_request(311);
    answer(old_request, {0xAA, 0xAA}, 0, false);
    // The chunk must be in before the clock moves, because each chunk starts the time-out again;
    // the 8000 ms then count from it.
    await_delivery();
    advance(8000);
    EXPECT_EQ(first->finish(), 105);
    EXPECT_FALSE(fs::exists(path_));

    auto second = snap(path_);
    const auto request = expect_request(311);
    answer(old_request, {0xBB, 0xBB}, 0, false);  // the device catches up late
    answer(request, kPart1, 0, false);
    // This late chunk is also marked as the last one: it must neither add its byte nor end the
    // second snapshot.
    answer(old_request, {0xCC}, 0, true);
    answer(request, kPart2, 0, false);
    answer(request, kPart3, 0, true);
    EXPECT_EQ(second->finish(), 0);
    EXPECT_EQ(file_bytes(), join3(kPart1, kPart2, kPart3));
}

TEST_F(Snapshot, StatusInASecondChunkLeavesNoFile) {
    auto call = snap(path_);
    const auto request = expect_request(311);
    answer(request, kPart1, 0, false);
    // The status comes in a chunk not marked as the last, and must end the call all the same.
    answer(request, {}, 5, false);
    EXPECT_EQ(call->finish(), 5);
    EXPECT_FALSE(fs::exists(path_));
}

TEST_F(Snapshot, SilenceAfterAChunkLeavesNoFile) {
    auto call = snap(path_);
    const auto request = expect_request(311);
    answer(request, kPart1, 0, false);
    await_delivery();
    advance(8000);
    EXPECT_EQ(call->finish(), 105);
    EXPECT_FALSE(fs::exists(path_));
}

TEST_F(Snapshot, LinkEndingLeavesNoFile) {
    auto call = snap(path_);
    const auto request = expect_request(311);
    answer(request, kPart1, 0, false);
    await_delivery();
    device_.close();
    // The snapshot gives 105 here too, where a plain command would give KVP2P_ERR_LINK_BROKEN.
    EXPECT_EQ(call->finish(), 105);
    EXPECT_FALSE(fs::exists(path_));
}

TEST_F(Snapshot, ReplacesAnExistingFile) {
    // The old file is longer than the three-byte picture, so any of it left behind would show.
    std::ofstream(path_, std::ios::binary) << std::string(100, 'x');
    auto call = snap(path_);
    answer(expect_request(311), kPart3);
    EXPECT_EQ(call->finish(), 0);
    EXPECT_EQ(file_bytes(), kPart3);
}

TEST_F(Snapshot, UnwritablePathIsAFileError) {
    // The folder "missing" is never made, so the file cannot be created there although the device
    // answers properly.
    auto call = snap((dir_ / "missing" / "picture.jpg").string());
    answer(expect_request(311), kPart1);
    EXPECT_EQ(call->finish(), KVP2P_ERR_FILE);
}

}  // namespace
}  // namespace halvex_test
