// UpdateFirmware and VerifyFile against the simulated device: the steps of
// a sound package reach the GUI thread in order, each with its own value;
// an unopenable or unsound package ends with its code and nothing is sent.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "tests/support/files.h"
#include "tests/zandor_firmware/pk2_builder.h"
#include "tools/devsim/ctp_service.h"
#include "tools/devsim/update_service.h"
#include "veltro/firmware/firmware_upgrade.h"
#include "zandor/zandor.h"

namespace veltro {
namespace {

using zandor::testing::BuildPackage;
using zandor::testing::CommandItem;
using zandor::testing::FileItem;
using zandor::testing::PatternBytes;
using zandor::testing::TestPackage;

// Runs whole firmware upgrades over a local connection to a simulated device. SetUp() starts the
// device, connects to it and builds a FirmwareUpgrade whose two callbacks append to fired_ and
// warnings_. A test typically writes a package, calls UpdateFirmware(), pumps the event loop with
// WaitFinished(), then compares fired_ with the expected steps and asks update_ what the device
// received. The return value of UpdateFirmware() only tells whether the call was taken; the
// outcome of an upgrade comes later, as the value of its last event.
constexpr uint32_t kUpgradeWaitMs = 60000;

// QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so all of
// these are static. Only one instance may exist per process, hence the shared accessor.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "veltro_firmware_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// Equality also compares which alternative the info holds, so a number never equals a text.
struct Fired {
    int32_t event;
    UpdateInfo info;
    bool operator==(const Fired&) const = default;
};

// Lets gtest print the events when a comparison fails. An info that is not an int32_t must be a
// string, or std::get throws.
std::ostream& operator<<(std::ostream& os, const Fired& f) {
    os << "{" << f.event << ", ";
    if (const auto* n = std::get_if<int32_t>(&f.info)) return os << *n << "}";
    return os << "\"" << std::get<std::string>(f.info) << "\"}";
}

class FirmwareUpgradeTest : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        ZK_InitNetLib();
        devsim::DeviceConfig config;
        // Port 0 lets the system pick a free port; the connection below asks port() for the real
        // one.
        config.ctp_port = 0;
        // The same number as the hardware field of the package that Sound() builds.
        config.device_type = 12;
        ctp_ = std::make_unique<devsim::CtpService>(config);
        update_ = std::make_unique<devsim::UpdateService>(devsim::UpdateConfig{});
        update_->attach(*ctp_);
        std::string error;
        ASSERT_TRUE(ctp_->start(&error)) << error;
        conn_ = CTPCreateConn();
        ASSERT_EQ(CTPConnect(conn_, "127.0.0.1", ctp_->port(), "admin", "admin", 0), 0);
        // The callbacks fill plain vectors without a lock, so they must run on the thread that
        // pumps events and reads the results.
        upgrade_ = std::make_unique<FirmwareUpgrade>(
            &gui_,
            [this](int32_t event, const UpdateInfo& info) {
                fired_.push_back({event, info});
            },
            [this](const std::string& text, const std::string& caption) {
                warnings_.push_back(text + "|" + caption);
            });
    }

    void TearDown() override {
        // The upgrade goes first because its work uses conn_. The connection follows while the
        // network library is still initialised, and the simulated services stop last.
        upgrade_.reset();
        CTPDestroyConn(conn_);
        ZK_UninitNetLib();
        update_->stop();
        ctp_->stop();
    }

    // Each call writes a new file, p0.pk2, then p1.pk2, so building a second package leaves the
    // file of a running upgrade untouched.
    std::string Package(const TestPackage& p) {
        const auto path = dir_ / ("p" + std::to_string(paths_++) + ".pk2");
        test_support::write_text(path, BuildPackage(p));
        return path.string();
    }

    // The file comes first and the command second; tests rely on that order when they alter
    // items[1] or list the expected events.
    static TestPackage Sound() {
        TestPackage p;
        p.hardware = 12;
        p.items = {FileItem("app.bin", PatternBytes(3000)), CommandItem("sync; reboot")};
        return p;
    }

    // Pumps the GUI thread until the upgrade's last event came.
    bool WaitFinished() {
        const uint32_t start = platform::tick_ms();
        // Only the newest event is examined, so this relies on kUpdateFinished being the last one
        // fired.
        while (fired_.empty() || fired_.back().event != kUpdateFinished) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // Giving up after 60 seconds turns a stuck upgrade into a failed assertion instead of
            // a hang.
            if (platform::tick_elapsed(start, platform::tick_ms()) > kUpgradeWaitMs) return false;
        }
        return true;
    }

    FirmwareTarget Ctp() const { return {FirmwareTarget::kCtp, conn_}; }

    test_support::TempDir dir_;
    int paths_ = 0;
    std::unique_ptr<devsim::CtpService> ctp_;
    std::unique_ptr<devsim::UpdateService> update_;
    CtpConnection* conn_ = nullptr;
    QObject gui_;
    std::vector<Fired> fired_;
    std::vector<std::string> warnings_;
    std::unique_ptr<FirmwareUpgrade> upgrade_;
};

TEST_F(FirmwareUpgradeTest, SoundPackageIsUploadedWithEveryStepInOrder) {
    ASSERT_EQ(upgrade_->UpdateFirmware(7, Ctp(), Package(Sound())), 0);
    ASSERT_TRUE(WaitFinished());
    // The progress values fit whole percentages of 3000 bytes, rounded down: 1400 bytes sent is
    // 46.6, shown as 46, and 2800 is 93.3, shown as 93. A {2, 0} follows the file and another
    // follows the command.
    const std::vector<Fired> expected = {{3, 0}, {1, "app.bin[3000B]"}, {4, 46}, {4, 93}, {4, 100},
                                         {2, 0}, {5, "sync; reboot"},   {2, 0},  {6, 0}};
    EXPECT_EQ(fired_, expected);
    ASSERT_EQ(update_->files().size(), 1u);
    EXPECT_EQ(update_->files()[0].data, PatternBytes(3000));
    EXPECT_EQ(update_->commands(), std::vector<std::string>{"sync; reboot"});
    // Ended: a new upgrade is accepted again.
    EXPECT_FALSE(upgrade_->upgrading());
}

TEST_F(FirmwareUpgradeTest, SecondUpgradeWhileOneRunsIsRefused) {
    ASSERT_EQ(upgrade_->UpdateFirmware(7, Ctp(), Package(Sound())), 0);
    // The refusal shows at once in the return value and leaves the first upgrade running; the
    // single file on the device proves that only one package arrived.
    EXPECT_EQ(upgrade_->UpdateFirmware(7, Ctp(), Package(Sound())), -1);
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(update_->files().size(), 1u);
}

TEST_F(FirmwareUpgradeTest, UnopenableFileEndsWith1106) {
    // The call itself succeeds. The failure to open the file arrives as the value of the finishing
    // event, with no step before it.
    ASSERT_EQ(upgrade_->UpdateFirmware(7, Ctp(), (dir_ / "none.pk2").string()), 0);
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(fired_, (std::vector<Fired>{{6, 1106}}));
}

TEST_F(FirmwareUpgradeTest, UnsoundPackageIsNeverSent) {
    TestPackage p = Sound();
    // Only the second item is damaged. The sound file ahead of it must not be sent either, so the
    // whole package has to be checked before the device is contacted.
    p.items[1].wrong_digest = true;
    ASSERT_EQ(upgrade_->UpdateFirmware(7, Ctp(), Package(p)), 0);
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(fired_, (std::vector<Fired>{{6, kUpdatePackageUnsound}}));
    EXPECT_EQ(update_->probes(), 0);
    EXPECT_TRUE(update_->files().empty());
    // The device's service was never told to stop.
    EXPECT_EQ(CTPGetConnStatus(conn_), 2);
}

TEST_F(FirmwareUpgradeTest, ThumbnailP2pAndMissingConnection) {
    // This device id only stores the path, and -1 is the expected answer here, not a failure.
    // TakeThumbnailPath() hands the path over and clears it.
    EXPECT_EQ(upgrade_->UpdateFirmware(kThumbnailDevId, {}, "/tmp/thumb.jpg"), -1);
    EXPECT_EQ(upgrade_->thumbnail_path(), "/tmp/thumb.jpg");
    EXPECT_EQ(upgrade_->TakeThumbnailPath(), "/tmp/thumb.jpg");
    EXPECT_EQ(upgrade_->thumbnail_path(), "");

    // A p2p target returns 0 although no upgrade starts; the user is told through the warning
    // callback, recorded as text|caption.
    EXPECT_EQ(upgrade_->UpdateFirmware(7, {FirmwareTarget::kP2p, nullptr}, "x"), 0);
    EXPECT_EQ(warnings_, std::vector<std::string>{"Not implemented for p2p|Warning"});

    EXPECT_EQ(upgrade_->UpdateFirmware(7, {FirmwareTarget::kCtp, nullptr}, "x"), -1);
    EXPECT_FALSE(upgrade_->upgrading());
}

TEST_F(FirmwareUpgradeTest, VerifyFileTellsSoundFromEverythingElse) {
    EXPECT_EQ(FirmwareUpgrade::VerifyFile(Package(Sound())), 0);
    const auto text = dir_ / "notes.txt";
    test_support::write_text(text, "not a package at all");
    EXPECT_EQ(FirmwareUpgrade::VerifyFile(text.string()), -1);
    EXPECT_EQ(FirmwareUpgrade::VerifyFile((dir_ / "none").string()), -1);
}

TEST_F(FirmwareUpgradeTest, OwnerGoingMidUpgradeJoinsAndFiresNothingMore) {
    ASSERT_EQ(upgrade_->UpdateFirmware(7, Ctp(), Package(Sound())), 0);
    // Nothing has pumped the event loop yet, so steps may already be queued for the GUI thread.
    // The rounds below give them the chance to arrive, and none may reach the callback.
    upgrade_.reset();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(fired_.empty());
}

}  // namespace
}  // namespace veltro
