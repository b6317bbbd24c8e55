// The direct CTP path against the simulated device: live video in a pane,
// the alarm recording of the alarm's own channel, the reconnect after
// "reboot", the listings, and the texts and blocks the members refuse.
#include <QImage>
#include <filesystem>
#include <set>

#include "tests/support/wait.h"
#include "tests/veltro_ctp/ctp_path_fixture.h"
#include "tests/veltro_video/video_test_support.h"
#include "veltro/ctp/recording_name.h"
#include "zandor/zandor.h"

namespace veltro_test {
namespace {

constexpr uint32_t kWaitMs = 20000;

// Looks at every fourth pixel in both directions: a 176 by 144 image gives 44 x 36 = 1584 samples.
// The set keeps each colour once, so its size is the answer.
int distinct_colours(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

// The order of a directory iterator is unspecified; a caller may rely on the number of files but
// not on which comes first.
std::vector<std::filesystem::path> files_in(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        files.push_back(item.path());
    return files;
}

// ShowVideo is given pane 0 explicitly, so the label and the picture are both looked for there.
TEST_F(CtpPathTest, LiveVideoReachesThePane) {
    StartDevice();
    veltro::CCtpDeviceConn* conn = Connect();
    ASSERT_NE(conn, nullptr);
    QWidget* pane = panes_.PaneWindow(0);
    pane->show();
    EXPECT_EQ(path_->ShowVideo(conn, 0, nullptr), 0);
    EXPECT_EQ(panes_.labels[0], veltro::kDirectLabel);
    veltro::CCtpChannelSession* stream = conn->MainStream(0, false);
    ASSERT_NE(stream, nullptr);
    // The clip's pictures are drawn into the pane and shown by grab().
    EXPECT_TRUE(pump_until(
        [&] {
            // Both halves are needed: the counter shows that the session drew, and more than 16
            // colours in the grab rule out a pane that is still plainly filled.
            return stream->PicturesDrawn() > 0 && distinct_colours(pane->grab().toImage()) > 16;
        },
        kWaitMs));
    const uint32_t state = path_->GetSessionState(conn);
    // The state packs two values: the low sixteen bits are compared with 2, and the flags sit
    // above them, hence the shift by 16 before kSessionRenders is tested.
    EXPECT_EQ(state & 0xFFFFu, 2u);
    EXPECT_TRUE((state >> 16) & veltro::kSessionRenders);
    // A second ShowVideo finds the stream started.
    EXPECT_EQ(path_->ShowVideo(conn, 0, nullptr), -1);
    path_->StopSession(conn);
    // Zero for the whole word means that the number and the flags are both gone.
    EXPECT_EQ(path_->GetSessionState(conn), 0u);
}

TEST_F(CtpPathTest, VocalizePlaysTheDevicesSoundUntilMute) {
    StartDevice();
    veltro::CCtpDeviceConn* conn = Connect();
    ASSERT_NE(conn, nullptr);
    // The session is started without ShowVideo, so sound is tested with no pane involved.
    ASSERT_EQ(path_->StartSession(conn), 0);
    path_->Vocalize(conn);
    // The null backend keeps the bytes it was given, which lets the test see sound without an
    // audio device. Waiting for bytes first means the flag is read while sound really flows.
    EXPECT_TRUE(pump_until([&] { return !sound_.played_bytes().empty(); }, kWaitMs));
    EXPECT_TRUE((path_->GetSessionState(conn) >> 16) & veltro::kSessionSounds);
    path_->Mute(conn);
    EXPECT_FALSE((path_->GetSessionState(conn) >> 16) & veltro::kSessionSounds);
}

TEST_F(CtpPathTest, MotionAlarmRecordsItsOwnChannelForTheRecordDuration) {
    // Two channels are needed to tell a recording on the alarm's channel 1 from one that fell back
    // to channel 0.
    StartDevice(2);
    veltro::CCtpDeviceConn* conn = Connect();
    ASSERT_NE(conn, nullptr);
    ASSERT_EQ(conn->channel_count(), 2);
    // The expected 1 is the one alarm channel that Connect waited for; without that wait the push
    // could come too early to reach it.
    ASSERT_EQ(device_->push_notify({devsim::CtpService::make_notify(
                  "alarm", "-type md\r\n-chn 1\r\n-onoff 1\r\n-vchn 1\r\n\r\n")}),
              1);
    ASSERT_TRUE(pump_until([&] { return !log_.alerts.empty(); }, kWaitMs));
    EXPECT_EQ(log_.alerts[0], (std::pair<int32_t, uint32_t>(kCtpAlarmMotion, 1)));
    EXPECT_EQ(log_.sounds, std::vector<std::string>{"alert.wav"});
    // Channel 1's own stream records; channel 0 was never touched.
    ASSERT_NE(conn->Entry(1)->main, nullptr);
    EXPECT_EQ(conn->Entry(0)->main, nullptr);
    // The entry goes on owning the session. The pointer is used again after the recording ends, so
    // the session object has to outlive its recording.
    veltro::CCtpChannelSession* session = conn->Entry(1)->main.get();
    EXPECT_TRUE(session->recording());
    EXPECT_EQ(panes_.bound[0], conn);
    EXPECT_EQ(panes_.blinks[0], 1);
    EXPECT_TRUE(panes_.marks[0]);
    // One click belongs to the start of the recording and one to its end, so the count is 1 here
    // and 2 once the timer has stopped.
    EXPECT_EQ(log_.clicks, 1);
    EXPECT_TRUE(path_->alarm_timer_running());

    // Timer 1001 ends it after the record duration and then stops itself.
    ASSERT_TRUE(pump_until([&] { return !path_->alarm_timer_running(); }, kWaitMs));
    EXPECT_FALSE(session->recording());
    EXPECT_FALSE(panes_.marks[0]);
    EXPECT_EQ(log_.clicks, 2);

    // The folder was new and empty in SetUp, so exactly one file means one recording. Its name
    // must lead back to channel 1 and to the address and port of the connection.
    const auto files = files_in(video_dir_);
    ASSERT_EQ(files.size(), 1u);
    const auto parsed = veltro::ParseRecordingName(files[0].filename().string());
    ASSERT_TRUE(parsed) << files[0];
    EXPECT_EQ(parsed->channel, 1);
    EXPECT_EQ(parsed->host, "127.0.0.1");
    EXPECT_EQ(parsed->port, device_->port());

    // The meta entries and the alarm's event are in the file.
    const FileReaderOps* reader = ZKF_GetDefaultReader();
    void* handle = nullptr;
    ASSERT_EQ(reader->open(files[0].c_str(), &handle), 0);
    char host[64] = {};
    // The length goes in as the room in the buffer and comes back as the size read, so it is set
    // again before the next tag.
    uint32_t length = sizeof host;
    EXPECT_EQ(reader->read_tag(veltro::kTagHost, nullptr, host, &length, handle), 0);
    EXPECT_STREQ(host, "127.0.0.1");
    // Sixteen bytes leave room for the 12 of the event and the terminator, 13 in all.
    uint8_t event[16] = {};
    length = sizeof event;
    ASSERT_EQ(reader->read_tag(ZKF_TAG_NAMED, "EVENT0", event, &length, handle), 0);
    EXPECT_EQ(length, 12u + 1u);  // the reader counts the terminator it adds
    EXPECT_EQ(event[4], kCtpAlarmMotion);
    EXPECT_EQ(event[8], 1);
    reader->close(handle);
}

// The record goes straight into HandleAlarm instead of through the device, so the checks that
// nothing happened can follow directly, with no event to wait for.
TEST_F(CtpPathTest, AlarmThatEndsStartsNothing) {
    StartDevice(2);
    veltro::CCtpDeviceConn* conn = Connect();
    ASSERT_NE(conn, nullptr);
    CtpNotifyAlarmRecord off{kCtpNotifyAlarm, conn->handle(), kCtpAlarmIo, 0, 0, 1, -1};
    path_->HandleAlarm(off);
    EXPECT_TRUE(log_.alerts.empty());
    EXPECT_TRUE(log_.sounds.empty());
    EXPECT_EQ(conn->Entry(0)->main, nullptr);
}

TEST_F(CtpPathTest, RebootReconnectsAfterTwentySecondsAndStopServiceAfterThreeHundred) {
    StartDevice();
    veltro::CCtpDeviceConn* conn = Connect();
    ASSERT_NE(conn, nullptr);
    // Pane 2 is bound by hand so that the test can see the reboot take the connection out of its
    // pane.
    panes_.BindPane(2, conn);
    // The device announces its reboot on the alarm channel.
    ASSERT_EQ(device_->push_notify({devsim::CtpService::make_notify("reboot", "")}), 1);
    ASSERT_TRUE(pump_until([&] { return conn->reconnect_countdown != 0; }, kWaitMs));
    EXPECT_EQ(conn->reconnect_countdown, veltro::kReconnectAfterRebootSeconds);
    EXPECT_EQ(panes_.bound[2], nullptr);
    EXPECT_FALSE(conn->logged_in());
    // Counting from 1 makes one tick fewer than the constant: with 20 the loop ticks 19 times and
    // leaves 1. The tick after it reaches 0 and starts the connect, so the login must still be
    // absent here.
    for (int i = 1; i < veltro::kReconnectAfterRebootSeconds; ++i)
        path_->TickReconnects();
    EXPECT_EQ(conn->reconnect_countdown, 1);
    EXPECT_FALSE(conn->logged_in());
    path_->TickReconnects();
    EXPECT_EQ(conn->reconnect_countdown, 0);
    // The login hook fills the tables again once the connect succeeded.
    ASSERT_TRUE(
        pump_until([&] { return conn->logged_in() && conn->channel_count() == 1; }, kWaitMs));

    // Handed in directly, with the handle naming the connection, so the countdown can be checked
    // as soon as the call returns. This also shows that a connection which came back can be
    // scheduled again.
    path_->HandleNotification(kCtpEventStopService, conn->handle());
    EXPECT_EQ(conn->reconnect_countdown, veltro::kReconnectAfterStopSeconds);
    EXPECT_FALSE(conn->logged_in());
}

// The canned reply is the same whatever dates are asked for, so both of its lines must arrive. The
// fourth comma field is the length, 60 and 15. In the first line the third field, 1425723630, is
// 2015-03-07 10:20:30 UTC, the same time the file name spells out.
TEST_F(CtpPathTest, RemoteListingFiresEachLine) {
    StartDevice();
    veltro::CCtpDeviceConn* conn = Connect();
    ASSERT_NE(conn, nullptr);
    const auto result =
        path_->SearchFile(conn, false, veltro::kSearchRemote, "2015-3-1", "2015-3-9");
    // The result is optional: the first check is that the arguments were accepted, the second that
    // the search itself gave 0.
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 0);
    ASSERT_EQ(log_.files.size(), 2u);
    EXPECT_EQ(log_.files[0].name, "Chn0-a-150307102030.v264");
    EXPECT_EQ(log_.files[0].length, 60u);
    EXPECT_EQ(log_.files[1].name, "rec2.v264");
    EXPECT_EQ(log_.files[1].length, 15u);
}

// The files hold only "x", so the dates can come from nothing but the names: 150307102030 is read
// as 2015-03-07 10:20:30. Equal first and last dates cover that whole day, which keeps this file,
// drops the one from 2016 and leaves out notes.txt.
TEST_F(CtpPathTest, LocalListingDatesFilesByTheirNames) {
    test_support::write_text(std::filesystem::path(picture_dir_) / "Chn0-cam-150307102030.jpg",
                             "x");
    test_support::write_text(std::filesystem::path(picture_dir_) / "Chn0-cam-160307102030.jpg",
                             "x");
    test_support::write_text(std::filesystem::path(picture_dir_) / "notes.txt", "x");
    auto result =
        path_->SearchFile(nullptr, false, veltro::kSearchSnapshots, "2015-03-07", "2015-03-07");
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 0);
    ASSERT_EQ(log_.files.size(), 1u);
    EXPECT_EQ(log_.files[0].name, "Chn0-cam-150307102030.jpg");
    EXPECT_EQ(log_.files[0].time, "2015-03-07 10:20:30");
    // No recording at all: 204.
    result =
        path_->SearchFile(nullptr, false, veltro::kSearchRecordings, "2015-03-07", "2015-03-07");
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, veltro::kSearchNothingMatched);
    // Dates without month and day are an invalid argument; P2P a warning.
    EXPECT_FALSE(path_->SearchFile(nullptr, false, 1, "2015", "2015-03-07"));
    // A date of the right shape is still refused when the calendar has no such day.
    EXPECT_FALSE(path_->SearchFile(nullptr, false, 1, "2015-02-30", "2015-03-07"));
    EXPECT_EQ(path_->SearchFile(nullptr, true, 1, "2015-03-07", "2015-03-07"), 0);
    // Exactly one warning: the two refused dates above must not have added any.
    EXPECT_EQ(log_.warnings, std::vector<std::string>{"Not implemented for p2p|Warning"});
}

TEST_F(CtpPathTest, TextsWithLineBreaksAreNeverSent) {
    StartDevice();
    veltro::CCtpDeviceConn* conn = Connect();
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(path_->DeleteFile(conn, 0, "a.v264"), 0);
    // Read after a deletion that worked, so the connection is known to carry commands. An
    // unchanged count at the end then shows that the refusals come before anything is sent.
    const int before = device_->counters().commands.load();
    EXPECT_EQ(path_->DeleteFile(conn, 0, "a.v264\r\n-all 1"), 1002);
    // The explicit length keeps the NUL inside the string; built from the literal alone it would
    // end after "a".
    EXPECT_EQ(path_->DeleteFile(conn, 0, std::string("a\0b", 3)), 1002);
    EXPECT_EQ(path_->PTZControlEx(conn, 0, "left\r\nreboot", "1", 0), -1);
    EXPECT_EQ(path_->PTZControlEx(conn, 0, "left", "1\n", 0), -1);
    EXPECT_EQ(device_->counters().commands.load(), before);
}

// DeleteFile returns 0 here whether or not it removed something, so only the checks for the files
// themselves tell a refusal from a deletion.
TEST_F(CtpPathTest, LocalDeletionStaysInsideItsFolders) {
    const std::filesystem::path outside = dir_ / "outside.jpg";
    const std::filesystem::path snapshot = std::filesystem::path(picture_dir_) / "a#b.jpg";
    const std::filesystem::path capture = std::filesystem::path(capture_dir_) / "c.jpg";
    for (const auto& p : {outside, snapshot, capture})
        test_support::write_text(p, "x");
    EXPECT_EQ(path_->DeleteFile(nullptr, 2, "../outside.jpg"), 0);
    EXPECT_EQ(path_->DeleteFile(nullptr, 1, outside.string()), 0);
    // This path begins with the capture folder's name but resolves to the folder above it, where
    // outside.jpg lies. Comparing only the beginning of the text would let it through.
    EXPECT_EQ(path_->DeleteFile(nullptr, 1, capture_dir_ + "/../outside.jpg"), 0);
    EXPECT_TRUE(std::filesystem::exists(outside));
    // With 2 the name is not taken as a path: the slash stands for '#', so "a/b.jpg" removes
    // a#b.jpg from the picture folder.
    EXPECT_EQ(path_->DeleteFile(nullptr, 2, "a/b.jpg"), 0);
    EXPECT_FALSE(std::filesystem::exists(snapshot));
    // With 1 a full path is accepted when it lies in a folder the host names; the capture folder
    // is tried here and the video folder below.
    EXPECT_EQ(path_->DeleteFile(nullptr, 1, capture.string()), 0);
    EXPECT_FALSE(std::filesystem::exists(capture));
    const std::filesystem::path recording = std::filesystem::path(video_dir_) / "r.v264";
    test_support::write_text(recording, "x");
    EXPECT_EQ(path_->DeleteFile(nullptr, 1, recording.string()), 0);
    EXPECT_FALSE(std::filesystem::exists(recording));
}

// The expected numbers are those of kCommands in the fixture: 40, 50, 60 and 70 from the cfglum
// reply and the 0 of -norm from cfgviattr. Changing the canned text means changing them here.
TEST_F(CtpPathTest, PictureSettingsComeFromChannelZero) {
    StartDevice();
    veltro::CCtpDeviceConn* conn = Connect();
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(path_->GetHZ(conn), 0);
    EXPECT_EQ(path_->GetBright(conn), 40);
    EXPECT_EQ(path_->GetContrast(conn), 50);
    EXPECT_EQ(path_->GetSaturation(conn), 60);
    EXPECT_EQ(path_->GetHue(conn), 70);
    EXPECT_EQ(path_->SetZoom(conn, 2), 0);
    EXPECT_EQ(path_->SetHue(conn, 101), 0);
    EXPECT_EQ(path_->SetHue(conn, 7), -1);
    EXPECT_EQ(path_->GetCurIndexUrl(conn), "127.0.0.1");
    EXPECT_EQ(path_->GetCurIndexUrlport(conn), device_->port());
    // Without a login nothing is asked.
    veltro::CCtpDeviceConn idle;
    // The -1 is distinct from a real answer; for GetHZ a plain 0 is one, as seen above.
    EXPECT_EQ(path_->GetBright(&idle), -1);
    EXPECT_EQ(path_->GetHZ(&idle), -1);
}

// OnLibraryEvent is called on the class, yet its answer depends on what SetIncomingLogin did
// through path_. One prepared login serves one incoming event: 0 before it, nonzero once, then 0
// again.
TEST_F(CtpPathTest, DeviceOpenedSocketGoesToThePreparedConnectionOnce) {
    CtpIncomingRecord incoming{"DS0000000001", "DEVID0001", -1};
    EXPECT_EQ(veltro::CtpPath::OnLibraryEvent(kCtpEventIncoming, &incoming), 0);
    path_->SetIncomingLogin("admin", "admin");
    EXPECT_NE(veltro::CtpPath::OnLibraryEvent(kCtpEventIncoming, &incoming), 0);
    EXPECT_EQ(veltro::CtpPath::OnLibraryEvent(kCtpEventIncoming, &incoming), 0);
    // A login that does not fit is never prepared.
    path_->SetIncomingLogin("admin", std::string(40, 'p'));
    EXPECT_EQ(veltro::CtpPath::OnLibraryEvent(kCtpEventIncoming, &incoming), 0);
    // These two events are passed without a record, so the handler must answer them from the event
    // number alone.
    EXPECT_EQ(veltro::CtpPath::OnLibraryEvent(kCtpEventMediaIdle, nullptr), 1);
    EXPECT_EQ(veltro::CtpPath::OnLibraryEvent(kCtpEventConnected, nullptr), 0);
}

TEST_F(CtpPathTest, RecordFileAndRelayRefusals) {
    // Without a login nothing records, and the result says so.
    veltro::CCtpDeviceConn idle;
    // Here 0 is the refusal; StartRecordFile answers 1 when the recording runs, as the next test
    // shows.
    EXPECT_EQ(path_->StartRecordFile(&idle, 0, (dir_ / "x.v264").string()), 0);
    EXPECT_EQ(path_->StartRecordFile(nullptr, 0, (dir_ / "x.v264").string()), 0);
    // One byte over the limit, so -2 is the answer to the size. The null connection gets just
    // three of these bytes, which leaves the missing connection as the reason for its -1.
    std::vector<uint8_t> block(veltro::kRelay485MaxBytes + 1, 0x55);
    EXPECT_EQ(path_->Relay485(&idle, block), -2);
    EXPECT_EQ(path_->Relay485(nullptr, std::span<const uint8_t>(block).first(3)), -1);
}

TEST_F(CtpPathTest, RecordFileRunsWithItsMetaEntries) {
    StartDevice();
    veltro::CCtpDeviceConn* conn = Connect();
    ASSERT_NE(conn, nullptr);
    // StartRecordFile is not told a pane; the mark appears in pane 1 because that pane shows the
    // connection.
    panes_.BindPane(1, conn);
    const std::string file = (dir_ / "manual.v264").string();
    EXPECT_EQ(path_->StartRecordFile(conn, 0, file), 1);
    EXPECT_TRUE(panes_.marks[1]);
    veltro::CCtpChannelSession* stream = conn->MainStream(0, false);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->recording());
    // Not an alarm recording: timer 1001 leaves it alone.
    path_->TickAlarmRecordings();
    EXPECT_TRUE(stream->recording());
    // The recording is ended before the reader opens the file, so the tags are read from a
    // finished file.
    stream->StopRecord();
    const FileReaderOps* reader = ZKF_GetDefaultReader();
    void* handle = nullptr;
    ASSERT_EQ(reader->open(file.c_str(), &handle), 0);
    uint32_t type = 0;
    uint32_t length = sizeof type;
    EXPECT_EQ(reader->read_tag(veltro::kTagDeviceType, nullptr, &type, &length, handle), 0);
    EXPECT_EQ(type, 12u);
    char name[64] = {};
    length = sizeof name;
    EXPECT_EQ(reader->read_tag(veltro::kTagChannelName, nullptr, name, &length, handle), 0);
    // The name comes from -cname in the fixture's cfgviattr reply.
    EXPECT_STREQ(name, "door");
    reader->close(handle);
}

}  // namespace
}  // namespace veltro_test
