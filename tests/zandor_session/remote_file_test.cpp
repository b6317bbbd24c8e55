// The remote-file source against the simulated device's file sessions: the
// spooled records, reads ahead of the download, seeking, the end of the
// download (closed or failed), refusals, and the file player on top.
#include <sys/stat.h>

#include <cstdlib>

#include "common/devtext/ctp_codes.h"
#include "common/recfile/av_sync_reader.h"
#include "common/recfile/spool_state.h"
#include "platform/base/byte_order.h"
#include "platform/base/clock.h"
#include "tests/zandor_session/session_fixture.h"
#include "tools/netlab/relay.h"
#include "zandor/common_names.h"
#include "zandor/session/remote_file_source.h"

namespace session_test {
namespace {

using zandor::GetRemoteFileSourceOps;
using zandor::RemoteOpenParam;

// A simulated device serves recordings, the remote source downloads them into a local spool file,
// and the tests read that spool through the source's function table while the download may still
// be running. The device's own packets, decoded into Records, are the reference that everything
// read back is compared with. Reads can get ahead of the download, so the fixture's Read helper
// retries while the source asks it to wait. The fixture also owns the handle and the connection,
// and closes the source before it lets go of the connection.
struct Record {
    uint32_t kind;
    uint32_t timestamp;
    uint32_t flags;
    Bytes data;
    friend bool operator==(const Record&, const Record&) = default;
};

// The records of a device's file packets ({u32, u32 L} + record).
std::vector<Record> Decode(const std::vector<Bytes>& packets) {
    std::vector<Record> out;
    for (const Bytes& p : packets) {
        // Skips the 8-byte packet prefix. The record header takes 16 bytes, with kind at 0, time
        // stamp at 8 and flags at 12, so a packet must hold at least 24 bytes for the data range
        // to be valid.
        const uint8_t* r = p.data() + 8;
        out.push_back({platform::load_le32(r), platform::load_le32(r + 8),
                       platform::load_le32(r + 12), Bytes(r + 16, p.data() + p.size())});
    }
    return out;
}

class Progress final : public recfile::RemoteProgressTarget {
public:
    void Notify(uint32_t message, uint32_t value, uint32_t timestamp) override {
        // Notifications may arrive while the test thread looks at the list, so both sides take
        // this mutex.
        std::lock_guard lock(mutex);
        seen.push_back({message, value, timestamp});
    }
    struct Seen {
        uint32_t message, value, timestamp;
    };
    std::mutex mutex;
    std::vector<Seen> seen;
};

class RemoteFile : public SessionFixture {
protected:
    int Open(const char* name, uint16_t port = 0) {
        conn_ = Connect(port);
        param_.connection = conn_;
        param_.window = &progress_;
        param_.message = 0x4321;
        // The handle works in both directions: it goes in pointing at the open parameters and
        // comes back as the source's own handle.
        handle_ = &param_;
        const int rc = ops_->open(name, &handle_);
        // After a failed open the pointer may still refer to param_. Clearing it keeps Close from
        // passing that to the source.
        if (rc != 0) handle_ = nullptr;
        return rc;
    }
    void Close() {
        if (handle_) ops_->close(handle_);
        handle_ = nullptr;
    }
    void TearDown() override {
        // The source was opened on this connection, so it is closed while the connection and the
        // device still exist.
        Close();
        conn_.reset();
        SessionFixture::TearDown();
    }
    // Reads one record, waiting while the source answers 1107 (at most
    // `ms`); the result code.
    int Read(Record* r, int ms = 5000) {
        std::vector<uint8_t> buffer(1 << 20);
        int rc = 0;
        wait_until(
            [&] {
                // The length goes in as the buffer's capacity and comes out as the record's size,
                // so it is set again for each attempt.
                uint32_t length = static_cast<uint32_t>(buffer.size());
                rc = ops_->read_frame(&r->kind, &r->timestamp, buffer.data(), &length, &r->flags,
                                      handle_);
                if (rc == 0) r->data.assign(buffer.begin(), buffer.begin() + length);
                // Any other code ends the wait, errors and end of file included. If the time runs
                // out, the caller gets the waiting code itself.
                return rc != ZKF_ERR_WAITING_FOR_FRAME;
            },
            ms);
        return rc;
    }
    std::vector<Record> ReadAll() {
        std::vector<Record> got;
        Record r;
        // Stops at the first nonzero code of any kind, so a caller that cares why the reading
        // ended has to check separately.
        while (Read(&r) == 0)
            got.push_back(r);
        return got;
    }

    const FileReaderOps* ops_ = GetRemoteFileSourceOps();
    std::shared_ptr<zandor::CCtpConn> conn_;
    RemoteOpenParam param_;
    Progress progress_;
    void* handle_ = nullptr;
};

TEST_F(RemoteFile, SpoolsEveryRecordAndEndsWithEndOfFile) {
    StartDevice({}, {}, [](devsim::FileConfig& f) { f.record_pause_ms = 1; });
    ASSERT_EQ(Open("/sd/20260101/rec1.v264"), 0);
    // These two entries are null for the remote source, so a caller of the table must test them
    // before calling.
    EXPECT_EQ(ops_->probe, nullptr);
    EXPECT_EQ(ops_->read_tag, nullptr);

    FileInfo info{};
    ASSERT_EQ(ops_->get_info(&info, handle_), 0);
    EXPECT_EQ(info.duration_ms, 2000u);
    EXPECT_EQ(info.start_time, 1700000000u);
    EXPECT_EQ(info.end_time, 1700000002u);
    EXPECT_EQ(info.sample_rate, 8000u);
    EXPECT_EQ(info.bits_per_sample, 16u);
    EXPECT_EQ(info.channels, 1u);

    // The spool file: exclusive, this user's only.
    const std::string spool = recfile::RemoteFileSpoolPath(handle_);
    struct stat st {};
    ASSERT_EQ(::stat(spool.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(spool.find("/ZPF"), std::string::npos);

    const std::vector<Record> expected = Decode(files_->records());
    EXPECT_EQ(ReadAll(), expected);
    Record r;
    EXPECT_EQ(Read(&r), ZKF_ERR_END_OF_FILE);
    EXPECT_EQ(recfile::RemoteFileDownloadEnd(handle_), recfile::kDownloadClosed);

    {
        std::lock_guard lock(progress_.mutex);
        ASSERT_FALSE(progress_.seen.empty());
        EXPECT_EQ(progress_.seen.back().message, 0x4321u);
        // The value is the position in thousandths of the duration, plus one: 1960 * 1000 / 2000 +
        // 1 = 981. The last record lies at 1960 ms of 2000, so the download's notifications don't
        // end on 1000.
        EXPECT_EQ(progress_.seen.back().value, 1960u * 1000 / 2000 + 1);
        EXPECT_EQ(progress_.seen.back().timestamp, 1960u);
    }
    Close();
    // Closing removes the spool file and ends the device session; the list shows that the session
    // was stopped exactly once.
    EXPECT_NE(::stat(spool.c_str(), &st), 0);
    EXPECT_EQ(files_->stopped_sessions(), std::vector<std::string>{"F0001"});
}

TEST_F(RemoteFile, ReadsAheadOfTheDownloadWaitThenEnd) {
    // The device stays silent while paused: however slow the machine, the
    // download must not end for silence before the test releases it.
    struct LongSilence {
        LongSilence() { recfile::g_remote_silence_limit_ms = 600000; }
        // Restoring in a destructor also covers a failed ASSERT, which returns early and would
        // otherwise leave the changed limit to later tests.
        ~LongSilence() { recfile::g_remote_silence_limit_ms = recfile::kRemoteSilenceLimitMs; }
    } long_silence;
    StartDevice({}, {}, [](devsim::FileConfig& f) { f.pause_after = 30; });
    ASSERT_EQ(Open("/sd/rec2.v264"), 0);
    const std::vector<Record> expected = Decode(files_->records());
    std::vector<Record> got;
    Record r;
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(Read(&r), 0);
        got.push_back(r);
    }
    uint32_t kind, ts, flags, length;
    EXPECT_EQ(ops_->read_frame_header(&kind, &ts, &flags, &length, handle_),
              ZKF_ERR_WAITING_FOR_FRAME);
    uint32_t buffered_ts = 0, bytes = 0;
    ASSERT_EQ(ops_->buffered_range(&buffered_ts, &bytes, handle_), 0);
    EXPECT_EQ(buffered_ts, expected[29].timestamp);
    // Beyond the downloaded part: the last key frame downloaded (frame 10).
    EXPECT_EQ(ops_->seek(100000, handle_), 400u);
    ASSERT_EQ(Read(&r), 0);
    EXPECT_EQ(r, expected[20]);
    // Rewinds so that the loop after the release reads the whole recording from record 0, across
    // the place where the download had paused.
    EXPECT_EQ(ops_->seek(0, handle_), 0u);

    files_->release_pause();
    got.clear();
    while (Read(&r) == 0)
        got.push_back(r);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(Read(&r), ZKF_ERR_END_OF_FILE);
}

TEST_F(RemoteFile, SeekLandsOnTheKeyFrameBeforeTheTarget) {
    StartDevice();
    ASSERT_EQ(Open("/sd/rec3.v264"), 0);
    // A seek sees only what has been downloaded, so the expected key frames hold only once the
    // download is complete.
    ASSERT_TRUE(wait_until([&] { return recfile::RemoteFileDownloadFinished(handle_); }));
    const std::vector<Record> expected = Decode(files_->records());
    struct Case {
        uint32_t target;
        uint32_t reached;
        size_t record;
    };
    // Key frames at 0, 400, 800, 1200 and 1600 ms (records 0, 20, 40, ...).
    for (const Case& c : {Case{400, 0, 0}, Case{401, 400, 20}, Case{0, 0, 0}, Case{1599, 1200, 60},
                          Case{1960, 1600, 80}, Case{99999, 1600, 80}}) {
        // The key frame must lie strictly before the target: 400 goes back to 0, while 401 reaches
        // 400. Target 0 has nothing before it and stays at 0, and targets beyond the end give the
        // last key frame.
        EXPECT_EQ(ops_->seek(c.target, handle_), c.reached) << c.target;
        Record r;
        ASSERT_EQ(Read(&r), 0);
        EXPECT_EQ(r, expected[c.record]) << c.target;
    }
}

TEST_F(RemoteFile, ReplyWithoutDurationKeepsTheDefault) {
    StartDevice({}, {}, [](devsim::FileConfig& f) { f.faults = devsim::kFileFaultNoDuration; });
    ASSERT_EQ(Open("/sd/rec4.v264"), 0);
    FileInfo info{};
    ASSERT_EQ(ops_->get_info(&info, handle_), 0);
    // Without a duration in the reply the source assumes 99999 s, and the end time follows from it
    // as start time plus 99999.
    EXPECT_EQ(info.duration_ms, 99999000u);
    EXPECT_EQ(info.end_time, 1700000000u + 99999u);
}

struct FailureCase {
    const char* name;
    uint32_t fault;
};

class RemoteFileFailure : public RemoteFile, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RemoteFileFailure, BadRecordEndsTheDownloadAsAnErrorAndTheSpoolStillPlays) {
    StartDevice({}, {}, [](devsim::FileConfig& f) {
        f.faults = GetParam().fault;
        f.fault_after = 10;
    });
    // The open succeeds because the fault comes only after ten good records.
    ASSERT_EQ(Open("/sd/rec5.v264"), 0);
    const std::string spool = recfile::RemoteFileSpoolPath(handle_);
    const std::vector<Record> expected = Decode(files_->records());
    const std::vector<Record> got = ReadAll();
    // The records spooled before the fault stay readable, and the bad one is not handed out. How
    // the download ended is told by RemoteFileDownloadEnd below.
    EXPECT_EQ(got, std::vector<Record>(expected.begin(), expected.begin() + 10));
    EXPECT_EQ(recfile::RemoteFileDownloadEnd(handle_), recfile::kDownloadFailed);
    Close();
    struct stat st {};
    EXPECT_NE(::stat(spool.c_str(), &st), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RemoteFileFailure,
    ::testing::Values(FailureCase{"longer_than_the_buffer", devsim::kFileFaultOversize},
                      FailureCase{"size_not_matching_length", devsim::kFileFaultBadSize}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RemoteFile, RefusedOpensLeaveNothingOnTheDevice) {
    StartDevice({}, {}, [](devsim::FileConfig& f) { f.session_id_override = "F1\rX"; });
    // The device refuses the file.
    EXPECT_EQ(Open("/sd/missing.v264"), 404);
    // A path that would add lines to the command is never sent.
    EXPECT_EQ(Open("/sd/a\r\n-file /etc/passwd"), zandor::kCtpInvalidParameter);
    // A session id that would change the next commands is not used.
    EXPECT_EQ(Open("/sd/rec6.v264"), zandor::kCtpBadBody);
    // Two names for three opens: the path with the line break was turned down before anything was
    // sent. The last open did reach the device, but its session id was rejected, so no play
    // followed.
    EXPECT_EQ(files_->requested_files(),
              (std::vector<std::string>{"/sd/missing.v264", "/sd/rec6.v264"}));
    EXPECT_EQ(files_->counters().plays.load(), 0);
}

TEST_F(RemoteFile, FailedOpenAfterTheSessionStartedEndsTheSession) {
    StartDevice();
    const char* old = std::getenv("TMPDIR");
    // Copied because the setenv below may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", "/nonexistent-zandor-test", 1);
    // The result is kept and checked only after TMPDIR is back in place, so the other tests don't
    // inherit the bad directory.
    const int rc = Open("/sd/rec7.v264");
    if (old)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    // The spool file can't be created in a directory that doesn't exist. By then the device has a
    // session, which the failing open must still stop.
    EXPECT_EQ(rc, ZKF_ERR_CANNOT_OPEN);
    EXPECT_EQ(files_->stopped_sessions(), std::vector<std::string>{"F0001"});
}

TEST_F(RemoteFile, ThroughASlowJitteryLink) {
    StartDevice();
    netlab::RelayConfig config;
    config.protocol = netlab::RelayProtocol::kTcp;
    config.target = {platform::net::kLoopback, device_->port()};
    config.down.delay_ms = 5;
    config.down.jitter_ms = 5;
    config.down.rate_kbps = 4000;
    std::string error;
    auto relay = netlab::Relay::start(config, &error);
    ASSERT_TRUE(relay) << error;
    // Control and data connections both go through the relay.
    ASSERT_EQ(Open("/sd/rec8.v264", relay->local_endpoint().port), 0);
    EXPECT_EQ(ReadAll(), Decode(files_->records()));
    Close();
    // One relay session for the control connection and one for the data connection, which shows
    // that neither went around the slow link.
    EXPECT_EQ(relay->counters().sessions, 2u);
    relay->stop();
}

// The file player on top of the source: every frame, then the end.
class CountingPlayer final : public recfile::CFileAVSyncReader {
public:
    // The player must be ended here and not left to the base class: once this destructor is done,
    // the overridden callbacks and the counters are gone, and a running player could still call
    // them.
    ~CountingPlayer() override { Terminate(0, true); }
    bool OnFrame(int kind, runtime::FrameDesc*, bool locating) override {
        // Frames passed while locating are left out, so the totals count played frames only.
        if (!locating) (kind == 1 ? video : audio)++;
        return true;
    }
    void OnProgress(uint32_t per_mille, uint32_t) override {
        if (per_mille == 1000) ended = true;
    }
    std::atomic<int> video{0};
    std::atomic<int> audio{0};
    std::atomic<bool> ended{false};
};

TEST_F(RemoteFile, FilePlayerPlaysTheRemoteRecording) {
    StartDevice({}, {}, [](devsim::FileConfig& f) { f.record_pause_ms = 2; });
    conn_ = Connect();
    param_.connection = conn_;
    CountingPlayer player;
    // The player opens the source itself, so the fixture's handle_ stays null and TearDown has
    // nothing to close.
    ASSERT_EQ(player.Open("/sd/rec9.v264", ops_, &param_, true), 0);
    player.SetXRate(3);
    player.Start();
    ASSERT_TRUE(wait_until([&] { return player.ended.load(); }, 15000));
    // Video and audio together make up the 100 records of the 2 s recording, one video frame every
    // 40 ms.
    EXPECT_EQ(player.video.load(), 50);
    EXPECT_EQ(player.audio.load(), 50);
    uint32_t code = 0;
    player.Stop(&code, 50);
    // Polled because the device may handle the stop command only after the player's Stop has
    // returned.
    EXPECT_TRUE(wait_until([&] { return files_->counters().stops.load() == 1; }));
}

}  // namespace
}  // namespace session_test
