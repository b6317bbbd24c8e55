// Firmware uploads to the simulated device's update service on loopback.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/zandor_firmware/pk2_builder.h"
#include "tools/devsim/ctp_service.h"
#include "tools/devsim/update_service.h"
#include "zandor/ctp/ctp_library.h"
#include "common/devtext/ctp_codes.h"
#include "zandor/common_names.h"
#include "zandor/zandor_firmware.h"
#include "zandor/firmware/pk2_upload.h"

namespace zandor {
namespace {

using testing::BuildPackage;
using testing::CommandItem;
using testing::FileItem;
using testing::PatternBytes;
using testing::TestPackage;
using testing::WriteTempFile;

// Uploads packages to a simulated device on loopback and checks the result, the progress steps and
// what the device received. The fixture starts a CTP service with an update service attached and
// connects to it; each upload then runs over that connection. The package and its hardware code
// are checked first, and a failure there leaves the connection open. After that the CTP service is
// stopped, the connection closes for good and the items go to the update service one by one. The
// callback records the steps and holds the upload back until the update service is up.
struct Step {
    int32_t code;
    int32_t number;
    std::string text;
    bool operator==(const Step&) const = default;
};

// Lets GoogleTest print readable steps when two lists differ.
std::ostream& operator<<(std::ostream& os, const Step& s) {
    return os << "{" << s.code << ", " << s.number << ", \"" << s.text << "\"}";
}

struct Progress {
    std::vector<Step> steps;
    // Not owned. While it is null the callback only records and does not wait.
    devsim::UpdateService* device = nullptr;
};

// Expects a Progress as its context. A null text is stored as an empty string, since std::string
// cannot be built from a null pointer.
void record(int32_t code, int32_t number, const char* text, void* context) {
    auto* progress = static_cast<Progress*>(context);
    progress->steps.push_back({code, number, text ? text : ""});
    // The device's CTP service has been told to stop: on a loaded machine the
    // short test wait may end before it has, so wait for the update service.
    if (code == kUploadServiceStopped && progress->device) {
        EXPECT_TRUE(progress->device->wait_started(10000));
    }
}

class UploadTest : public ::testing::Test {
protected:
    void SetUp() override { ZK_InitNetLib(); }

    // The connection is destroyed before the library is shut down and while the services still
    // exist. The null checks cover tests whose StartDevice failed part way.
    void TearDown() override {
        if (conn_) CTPDestroyConn(conn_);
        ZK_UninitNetLib();
        if (update_) update_->stop();
        if (ctp_) ctp_->stop();
        for (const std::string& p : paths_)
            std::filesystem::remove(p);
    }

    void StartDevice(uint32_t update_faults = 0, int32_t device_type = 12) {
        devsim::DeviceConfig config;
        // Port 0 asks the system for a free port, so the connection below reads the real number
        // from the service after it has started.
        config.ctp_port = 0;
        config.device_type = device_type;
        ctp_ = std::make_unique<devsim::CtpService>(config);
        devsim::UpdateConfig update_config;
        update_config.faults = update_faults;
        update_ = std::make_unique<devsim::UpdateService>(update_config);
        update_->attach(*ctp_);
        std::string error;
        ASSERT_TRUE(ctp_->start(&error)) << error;
        conn_ = CTPCreateConn();
        ASSERT_EQ(CTPConnect(conn_, "127.0.0.1", ctp_->port(), "admin", "admin", 0), kCtpOk);
    }

    std::string Package(const TestPackage& p) {
        paths_.push_back(WriteTempFile(BuildPackage(p), "upload"));
        return paths_.back();
    }

    // Runs the upload with no pause after the stop and short retry waits, to keep the tests fast.
    // It needs StartDevice first, as it dereferences the looked-up connection, and reply_wait_ms_
    // must be set before the call because it is copied here.
    int32_t Upload(const std::string& path) {
        Pk2UploadOptions fast;
        fast.stop_wait_ms = 0;
        fast.retry_wait_ms = 20;
        fast.connect_timeout_ms = 8000;
        fast.reply_wait_ms = reply_wait_ms_;
        progress_.device = update_.get();
        return Pk2UploadFirmware(*CtpLookup(conn_), path.c_str(), &record, &progress_, fast);
    }

    static TestPackage StandardPackage(int32_t hardware = 12) {
        TestPackage p;
        p.hardware = hardware;
        p.items = {FileItem("app.bin", PatternBytes(3000)), CommandItem("sync; reboot")};
        return p;
    }

    std::unique_ptr<devsim::CtpService> ctp_;
    std::unique_ptr<devsim::UpdateService> update_;
    CtpConnection* conn_ = nullptr;
    // Long enough for a busy machine's answer; a case whose device never
    // answers makes it short, as the outcome then does not depend on it.
    uint32_t reply_wait_ms_ = 8000;
    Progress progress_;
    // Another name for progress_.steps. Nothing clears it between uploads, so the steps of several
    // uploads in one test add up.
    std::vector<Step>& steps_ = progress_.steps;
    std::vector<std::string> paths_;
};

TEST_F(UploadTest, SendsEveryItemWithItsProgress) {
    StartDevice();
    const TestPackage p = StandardPackage();
    ASSERT_EQ(Upload(Package(p)), kCtpOk);
    // Code 3 is the stop, 1 a file's start, 4 its percentage, 5 a command and 2 the end of an
    // item. Percentages are rounded down: pieces of 1400 bytes, for instance, give 1400 / 3000 =
    // 46, 2800 / 3000 = 93 and then 100.
    const std::vector<Step> expected = {
        {3, 0, ""}, {1, 0, "app.bin[3000B]"}, {4, 46, ""}, {4, 93, ""}, {4, 100, ""},
        {2, 0, ""}, {5, 0, "sync; reboot"},   {2, 0, ""}};
    EXPECT_EQ(steps_, expected);
    // The device got the unscrambled data, checked its digest, and the command.
    const std::vector<devsim::ReceivedFile> files = update_->files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].name, "app.bin");
    EXPECT_EQ(files[0].data, p.items[0].data);
    EXPECT_EQ(update_->digest_mismatches(), 0);
    EXPECT_EQ(update_->commands(), std::vector<std::string>{"sync; reboot"});
    // One probe is enough because the callback has already waited for the update service to start.
    EXPECT_EQ(update_->probes(), 1);
    // The control connection stays closed.
    EXPECT_EQ(CTPGetConnStatus(conn_), 0);
}

TEST_F(UploadTest, RepliesInPiecesWithContinueLines) {
    StartDevice(devsim::kUpdateChatty);
    TestPackage p = StandardPackage();
    p.items.push_back(FileItem("empty.cfg", ""));
    ASSERT_EQ(Upload(Package(p)), kCtpOk);
    ASSERT_EQ(update_->files().size(), 2u);
    // A file without data must still arrive as a file of its own.
    EXPECT_EQ(update_->files()[1].data, "");
}

TEST_F(UploadTest, HardwareCodeZeroStopsTheServiceWithQuit) {
    StartDevice(0, 7);  // a device type of 10 or less takes any package
    ASSERT_EQ(Upload(Package(StandardPackage(0))), kCtpOk);
    EXPECT_EQ(update_->files().size(), 1u);
}

// Device type 12 is above 10, so the code has to match, and 3516 does not. The upload ends before
// the stop: no steps, the connection still in state 2, and port 0 because the update service never
// began to listen.
TEST_F(UploadTest, PackageForOtherHardwareLeavesTheServiceRunning) {
    StartDevice(0, 12);
    EXPECT_EQ(Upload(Package(StandardPackage(3516))), kUploadOtherHardware);
    EXPECT_TRUE(steps_.empty());
    EXPECT_EQ(CTPGetConnStatus(conn_), 2);
    EXPECT_EQ(CTPExecCmd(conn_, "echo"), kCtpOk);  // the CTP service still answers
    EXPECT_EQ(update_->port(), 0);
}

TEST_F(UploadTest, OldDeviceTypesTakeAnyHardware) {
    StartDevice(0, 7);
    EXPECT_EQ(Upload(Package(StandardPackage(3516))), kCtpOk);
}

TEST_F(UploadTest, UnsoundPackageIsNotSent) {
    StartDevice();
    TestPackage p = StandardPackage();
    p.items[1].wrong_digest = true;  // the second item: nothing at all may go out
    EXPECT_EQ(Upload(Package(p)), kCtpBadFileFormat);
    TestPackage cut = StandardPackage();
    // The header now claims three items where two are present. This second upload can use the same
    // connection because the failed check before it left that open.
    cut.count_delta = 1;
    EXPECT_EQ(Upload(Package(cut)), kCtpBadFileFormat);
    EXPECT_TRUE(steps_.empty());
    EXPECT_EQ(CTPGetConnStatus(conn_), 2);
    EXPECT_EQ(update_->port(), 0);
}

TEST_F(UploadTest, MissingPackageAndClosedConnection) {
    StartDevice();
    EXPECT_EQ(Upload("/nonexistent/zcfg.pk2"), kCtpCannotOpenFile);
    CTPDisconnect(conn_);
    // The package is sound here, so the closed connection is the only reason left to fail.
    EXPECT_EQ(Upload(Package(StandardPackage())), kCtpNotConnected);
}

struct FaultCase {
    const char* label;
    uint32_t faults;
    int32_t result;
    // Files the device should have received in full by the end of the upload.
    size_t files;
};

// Uses WithParamInterface and not TestWithParam, because UploadTest already derives from Test and
// a second Test base would be ambiguous.
class UploadFaultTest : public UploadTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(UploadFaultTest, ReportsTheFault) {
    StartDevice(GetParam().faults);
    if (GetParam().faults & devsim::kUpdateNoAnswer) reply_wait_ms_ = 500;
    EXPECT_EQ(Upload(Package(StandardPackage())), GetParam().result);
    EXPECT_EQ(update_->files().size(), GetParam().files);
    EXPECT_EQ(CTPGetConnStatus(conn_), 0);  // closed whatever the outcome
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UploadFaultTest,
    ::testing::Values(
        // Accepts, never answers the probe.
        FaultCase{"no_answer", devsim::kUpdateNoAnswer, kCtpNoUpdateService, 0},
        FaultCase{"probe_refused", devsim::kUpdateRefuseProbe, kCtpNoUpdateService, 0},
        // Never listens: ten failed probes end the upload; nothing is sent.
        FaultCase{"absent", devsim::kUpdateAbsent, kCtpTimeout, 0},
        FaultCase{"file_refused", devsim::kUpdateRefuseFile, kUploadRefused, 0},
        // The command's refusal is reported, after the file went through.
        FaultCase{"command_refused", devsim::kUpdateRefuseCommand, kUploadRefused, 1}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.label; });

TEST_F(UploadTest, ProgressStopsAtARefusedFile) {
    StartDevice(devsim::kUpdateRefuseFile);
    EXPECT_EQ(Upload(Package(StandardPackage())), kUploadRefused);
    // The file is announced, but no percentage or end follows, and the command after it is never
    // begun.
    const std::vector<Step> expected = {{3, 0, ""}, {1, 0, "app.bin[3000B]"}};
    EXPECT_EQ(steps_, expected);
}

// The exported function, with its waits (3 s after the stop).
TEST_F(UploadTest, ExportedUpload) {
    StartDevice();
    Progress progress;
    progress.device = update_.get();
    const std::string path = Package(StandardPackage());
    ASSERT_EQ(CTPUploadFirmware(conn_, path.c_str(), &record, &progress), kCtpOk);
    EXPECT_EQ(progress.steps.front(), (Step{3, 0, ""}));
    EXPECT_EQ(progress.steps.back(), (Step{2, 0, ""}));
    EXPECT_EQ(update_->files().size(), 1u);
    // The pointer is no connection the library handed out. The call has to notice that without
    // following it, as reading address 0x10 would crash.
    EXPECT_EQ(
        CTPUploadFirmware(reinterpret_cast<CtpConnection*>(0x10), path.c_str(), nullptr, nullptr),
        kCtpOtherError);
}

}  // namespace
}  // namespace zandor
