// Loading and merging the device lists, thumbnails, the local list file and
// the bounded connection tests.
#include <QSignalSpy>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "corvane/account/device_replies.h"
#include "corvane/account/login_file.h"
#include "corvane/account/reply_result.h"
#include "corvane/account/stored_replies.h"
#include "corvane/devices/ask_again_schedule.h"
#include "corvane/devices/device_link.h"
#include "corvane/devices/device_list_loader.h"
#include "corvane/devices/device_tile_delegate.h"
#include "corvane/devices/local_device_list.h"
#include "corvane/devices/probe_pool.h"
#include "corvane/devices/thumbnails.h"
#include "devices_fixture.h"
#include "tests/support/fifo_trap.h"
#include "tests/support/files.h"

namespace devices_test {
namespace {

using corvane::account::g_lanRemoteInfos;
using corvane::account::g_remoteInfos;
using corvane::account::g_storageStates;
namespace dev = corvane::devices;

// The record starts zeroed and each strncpy copies at most size - 1 bytes, so the last byte stays
// 0 and the text is terminated even when the input is too long.
CtpSearchRecord Found(const char* name, const char* sn, const char* ip, int32_t port) {
    CtpSearchRecord r{};
    std::strncpy(r.name, name, sizeof r.name - 1);
    std::strncpy(r.serial, sn, sizeof r.serial - 1);
    std::strncpy(r.address, ip, sizeof r.address - 1);
    r.ctp_port = port;
    r.external_port = 9001;
    return r;
}

// The three devices differ in serial, address and password so that a mixed-up record shows. SN2 is
// the one the merge test also finds on the LAN, and SN3 the one it marks as opened.
const char* kAccountList =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SPPacket><Msg Type=\"PostRemoteInfoResp\"/>"
    "<Remote RemoteID=\"11\" RemoteType=\"0\" RemoteName=\"one\" SN=\"SN1\" ViewUser=\"admin\" "
    "ViewUserPwd=\"p1\" TCPPort=\"80\" DomainInfo=\"10.0.0.1\" DevNum=\"1\" server=\"rv\"/>"
    "<Remote RemoteID=\"12\" RemoteType=\"0\" RemoteName=\"two\" SN=\"SN2\" ViewUser=\"admin\" "
    "ViewUserPwd=\"p2\" TCPPort=\"80\" DomainInfo=\"10.0.0.2\" DevNum=\"1\" server=\"rv\"/>"
    "<Remote RemoteID=\"13\" RemoteType=\"1\" RemoteName=\"three\" SN=\"SN3\" ViewUser=\"admin\" "
    "ViewUserPwd=\"p3\" TCPPort=\"80\" DomainInfo=\"10.0.0.3\" DevNum=\"8\" server=\"rv\"/>"
    "</SPPacket>";

// The helpers set up what a load reads: WriteLocalList puts a LAN search result into the data
// folder and Sources says which files to use. FillDeviceTables or the loader then fills the global
// tables, which the tests inspect.
class DeviceListFiles : public DevicesTest {
protected:
    void WriteLocalList(const std::vector<CtpSearchRecord>& found) {
        dev::LocalListDefaults defaults;
        defaults.password = "plenk";
        // An assertion inside a helper leaves only the helper. The calling test is marked as
        // failed but goes on, so its later checks may fail as a consequence.
        ASSERT_TRUE(dev::WriteListFile(
            Data("unrduan.xsf"),
            dev::FormatLocalDeviceList(found, "u", corvane::account::LoginFile(), defaults)));
    }
    // Describes a cloud login by default. Tests of the local login take a copy and set cloud_login
    // to false.
    dev::DeviceListSources Sources() const {
        dev::DeviceListSources s;
        s.cloud_login = true;
        s.account_user = "u";
        s.default_server = "rv.example";
        s.files = dev::DefaultDeviceListFiles();
        return s;
    }
};

TEST_F(DeviceListFiles, MergesTheLanIntoTheAccountListAndOrdersByOpened) {
    test_support::write_text(Data("rduan.xsf"), kAccountList);
    WriteLocalList({Found("cam", "SN2", "192.168.1.20", 8001)});
    test_support::write_text(Data("IpcInf.xin"), "[u:SN1]\nIPC=1\n");
    test_support::write_text(
        Data("OpenState.xsf"),
        "<?xml version=\"1.0\"?><SPPacket><Remote KVID=\"SN3\" ServerTypeID=\"2\" "
        "IsOpen=\"1\" Storagetoken=\"tok\" Storageserver=\"ss\"/></SPPacket>");

    // The result is optional: empty when there was no list to load, otherwise the display order as
    // indices into g_remoteInfos.
    const auto order =
        dev::FillDeviceTables(Sources(), g_remoteInfos, g_lanRemoteInfos, g_storageStates);
    ASSERT_TRUE(order);
    std::vector<std::string> sns;
    for (int32_t i : *order)
        sns.push_back(g_remoteInfos.at(i)->SN);
    // The records themselves are not moved. The order is 2, 1, 0 here, while index 0 in the table
    // is still SN1, as the loop below relies on.
    EXPECT_EQ(sns, (std::vector<std::string>{"SN3", "SN2", "SN1"}));

    struct Expect {
        int32_t index;
        int32_t kind;
        const char* url;
        const char* address;
        int32_t port;
    };
    for (const Expect& e :
         {Expect{0, 6, "SN1", "10.0.0.1", 80}, Expect{1, 3, "LocalSN2", "192.168.1.20", 8001},
          Expect{2, 6, "SN3", "10.0.0.3", 80}}) {
        const auto& r = *g_remoteInfos.at(e.index);
        SCOPED_TRACE(r.SN);
        EXPECT_EQ(r.Kind, e.kind);
        EXPECT_EQ(r.OnLan, e.kind == 3 ? 1 : 0);
        EXPECT_EQ(r.DomainInfo, e.address);
        EXPECT_EQ(r.TcpPort, e.port);
        // Loading does not test connections. A freshly filled record has state -1 and is marked as
        // still waiting for its test.
        EXPECT_EQ(r.State, -1);
        EXPECT_EQ(r.TestPending, 1);
        const auto target = dev::TargetOf(r);
        EXPECT_EQ(target.url, e.url);
        EXPECT_EQ(target.urlport, 0);
        EXPECT_EQ(target.pwd, r.ViewUserPwd);
    }
    // Storage states are matched to devices by KVID against the serial. SN3 has an entry and takes
    // its token; SN1 has none and its token stays empty.
    EXPECT_EQ(g_remoteInfos.at(2)->StorageToken, "tok");
    EXPECT_EQ(g_remoteInfos.at(2)->IsOpen, "1");
    EXPECT_TRUE(g_remoteInfos.at(0)->StorageToken.empty());
    // The LAN record gets default_server from Sources, not the "rv" that the account list gives.
    EXPECT_EQ(g_lanRemoteInfos.at(0)->Server, "rv.example");
}

// Storage states that come while a load reads the files (a late reply of
// the sign-in's, taken on the GUI thread) are newer than the states the
// load read: the load keeps them, and the devices it lists take them.
TEST_F(DeviceListFiles, StatesTakenWhileALoadRunsAreNotUndoneByIt) {
    // Builds the same state for SN3 with only the ServerTypeID differing, so that this one field
    // tells which of the two files won.
    const auto states = [](const char* type) {
        return std::string(
                   "<?xml version=\"1.0\"?><SPPacket><Remote KVID=\"SN3\" ServerTypeID=\"") +
               type + "\" IsOpen=\"1\" Storagetoken=\"tok\" Storageserver=\"ss\"/></SPPacket>";
    };
    test_support::write_text(Data("rduan.xsf"), kAccountList);
    // What the load reads, and the newer reply that comes meanwhile.
    test_support::write_text(Data("older.xsf"), states("1"));
    // The two sides read different files: the load is pointed at older.xsf through its sources
    // below, while the stored reply is taken from OpenState.xsf.
    test_support::write_text(Data("OpenState.xsf"), states("2"));
    auto sources = Sources();
    sources.files.storage_states = Data("older.xsf");

    dev::DeviceListLoader loader;
    // The spy is connected before Start, so the signal cannot be missed however quickly the load
    // finishes.
    QSignalSpy loaded(&loader, &dev::DeviceListLoader::Loaded);
    loader.Start(sources, 0);
    // The reply is told and taken before the load's answer is.
    corvane::account::NoteStoredReply(corvane::account::AccountRequest::kGetDevicesStorageType);
    // Delivers only queued calls addressed to the application object. Calls queued for other
    // objects wait until the event loop runs, which fixes the order this test is about: reply
    // first, load second.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    ASSERT_EQ(g_storageStates.count(), 1);
    ASSERT_EQ(g_storageStates.at(0)->ServerTypeID, "2");
    ASSERT_TRUE(WaitFor([&] { return loaded.count() == 1; }));
    EXPECT_EQ(g_storageStates.at(0)->ServerTypeID, "2") << "the older states came back";
    // Kept in a local so that begin(), end() and the iterator found belong to one sequence that
    // outlives the search.
    const auto listed = g_remoteInfos.valid();
    const auto sn3 =
        std::find_if(listed.begin(), listed.end(), [](const auto& r) { return r.SN == "SN3"; });
    ASSERT_NE(sn3, listed.end());
    EXPECT_EQ(sn3->ServerTypeID, "2");
}

TEST_F(DeviceListFiles, MissingAccountListLeavesNothingAndLocalLoginTakesTheLanList) {
    EXPECT_FALSE(
        dev::FillDeviceTables(Sources(), g_remoteInfos, g_lanRemoteInfos, g_storageStates));
    // A count of -1 means that no list was loaded. It is distinct from 0, which a list without
    // devices gives further down.
    EXPECT_EQ(g_remoteInfos.count(), -1);

    // No search wrote the LAN's list: that is no list, not a LAN without
    // devices; a search that found nothing writes an empty one.
    auto sources = Sources();
    sources.cloud_login = false;
    EXPECT_FALSE(dev::FillDeviceTables(sources, g_remoteInfos, g_lanRemoteInfos, g_storageStates));
    // An empty search still writes a file, and that file makes the difference: the load now
    // succeeds with an empty order.
    WriteLocalList({});
    const auto none =
        dev::FillDeviceTables(sources, g_remoteInfos, g_lanRemoteInfos, g_storageStates);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(g_remoteInfos.count(), 0);

    WriteLocalList({Found("a", "L1", "192.168.1.5", 7000), Found("b", "L2", "192.168.1.6", 7000)});
    const auto order =
        dev::FillDeviceTables(sources, g_remoteInfos, g_lanRemoteInfos, g_storageStates);
    ASSERT_TRUE(order);
    // Indices again: the second device is shown first although the table keeps the order of the
    // file.
    EXPECT_EQ(*order, (std::vector<int32_t>{1, 0}));
    // In a local login the LAN list is the device list, so the records take their login from the
    // defaults that WriteLocalList wrote: user "admin" and password "plenk", read back in plain
    // form although the file stores it protected.
    for (const auto& r : g_remoteInfos.valid()) {
        EXPECT_EQ(r.Kind, 3);
        EXPECT_EQ(r.RemoteType, 6);
        EXPECT_EQ(r.ChannelCount, 1);
        EXPECT_EQ(r.Server, "rv.example");
        EXPECT_EQ(r.ViewUser, "admin");
        EXPECT_EQ(r.ViewUserPwd, "plenk");
    }
}

TEST_F(DeviceListFiles, LocalListEscapesNamesAndIsReplacedWhole) {
    // Holds the five characters that XML reserves: & < > " and '. An unescaped one could break the
    // file or alter the name, which is compared after reading it back below.
    const char* name = "Door & <Gate> \"A\" 'b'";
    WriteLocalList({Found(name, "SN9", "192.168.1.9", 7000)});
    const std::string text = test_support::read_text(Data("unrduan.xsf"));
    // rfind at position 0 compares only the beginning. The expected text stops right before the
    // password's value, which is protected and therefore not spelled out here.
    EXPECT_EQ(text.rfind("<?xml version='1.0' encoding=\"gb2312\"?><SPPacket><Msg "
                         "Type=\"PostRemoteInfoResp\"/><Remote RRID=\"100\" RCID=\"101\" "
                         "RemoteID=\"1\" RemoteType=\"6\" ViewUser=\"admin\" ViewUserPwd=\"",
                         0),
              0u);
    EXPECT_EQ(text.find("plenk"), std::string::npos) << "the password is stored protected";
    corvane::account::DeviceTable table(4);
    // Reading the file back with the local form checks writer and reader against each other: the
    // name must lose its escapes and the password its protection.
    ASSERT_TRUE(corvane::account::ReadRemoteList(Data("unrduan.xsf"),
                                                 corvane::account::RemoteListForm::kLocal, table)
                    .loaded);
    ASSERT_EQ(table.count(), 1);
    EXPECT_EQ(table.at(0)->RemoteName, name);
    EXPECT_EQ(table.at(0)->ViewUserPwd, "plenk");
    EXPECT_EQ(table.at(0)->ChannelName[0], "1通道");
    // Only the list is left: the temporary file was renamed over it.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(Data("")))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(DeviceListFiles, ThumbnailPathsPassTheNameCheck) {
    const auto path = dev::ThumbnailPath("a:b", "X:1");
    ASSERT_TRUE(path);
    // A ':' in the user or serial becomes '-', and the two are joined by another '-': "a:b" and
    // "X:1" give "a-b-X-1.jpg".
    EXPECT_EQ(*path, Data("PIC/a-b-X-1.jpg"));
    // Path separators and an empty serial are refused rather than replaced, so a serial such as
    // "../x" cannot lead out of the PIC folder.
    for (const char* sn : {"../x", "a/b", "", "x\\y"})
        EXPECT_FALSE(dev::ThumbnailPath("u", sn)) << sn;
}

TEST_F(DeviceListFiles, PurgeTakesOnlyEmptyLowerCaseJpegs) {
    const auto pic = Data("PIC");
    std::filesystem::create_directories(pic / "sub");
    test_support::write_text(pic / "empty.jpg", "");
    test_support::write_text(pic / "sub" / "empty2.jpg", "");
    // Empty as well, but the extension is compared with its case, so this file stays. The test
    // needs a file system that tells it apart from empty.jpg.
    test_support::write_text(pic / "EMPTY.JPG", "");
    test_support::write_text(pic / "full.jpg", "x");
    dev::PurgeEmptyThumbnails(pic);
    EXPECT_FALSE(std::filesystem::exists(pic / "empty.jpg"));
    EXPECT_FALSE(std::filesystem::exists(pic / "sub" / "empty2.jpg"));
    EXPECT_TRUE(std::filesystem::exists(pic / "EMPTY.JPG"));
    EXPECT_TRUE(std::filesystem::exists(pic / "full.jpg"));
    // A folder that does not exist must be accepted quietly; an exception here would fail the
    // test.
    dev::PurgeEmptyThumbnails(Data("none"));
}

// FIFOs named like the tiles' pictures in the data folder (read on the GUI
// thread as the main window is made) are not opened: the pictures come from
// the resources instead.
TEST_F(DeviceListFiles, TilePicturesThatAreNoFilesAreNotRead) {
    std::filesystem::create_directories(Data("PIC"));
    // The traps have to be in place before Load and live until the last loop asks whether one was
    // opened.
    std::vector<std::unique_ptr<test_support::FifoTrap>> traps;
    for (const char* name :
         {"33.jpg", "22.jpg", "11.jpg", "BKColor.jpg", "default.jpg", "u-SN.jpg"})
        traps.push_back(std::make_unique<test_support::FifoTrap>(Data("PIC") / name));
    const dev::TilePictures pictures = dev::TilePictures::Load();
    EXPECT_FALSE(pictures.unreachable.isNull());
    EXPECT_FALSE(pictures.default_thumbnail.isNull());
    // A thumbnail has no substitute at this level: a path that is not a regular file gives a null
    // image. u-SN.jpg is the name ThumbnailPath builds for this user and serial.
    EXPECT_TRUE(dev::ReadThumbnail(*dev::ThumbnailPath("u", "SN")).isNull());
    for (const auto& trap : traps)
        EXPECT_FALSE(trap->sprung()) << trap->path();
}

TEST_F(DeviceListFiles, ReplyResultAcceptsOnlyAZero) {
    struct Case {
        const char* body;
        // The optional keeps a reply that says 1 apart from a file that holds no usable number. A
        // missing element, text that is no number, broken XML and a foreign root element all give
        // the empty value, so a caller that wants success must compare with 0.
        std::optional<int32_t> result;
    };
    for (const Case& c : {Case{"<SPPacket><Result>0</Result></SPPacket>", 0},
                          Case{"<SPPacket><Result>1</Result></SPPacket>", 1},
                          Case{"<SPPacket><Other>0</Other></SPPacket>", std::nullopt},
                          Case{"<SPPacket><Result>ok</Result></SPPacket>", std::nullopt},
                          Case{"<SPPacket><Result>0</SPPacket>", std::nullopt},
                          // Another document is no reply, whatever it holds.
                          Case{"<S><Result>0</Result></S>", std::nullopt}}) {
        test_support::write_text(Data("BindInf.xsf"), c.body);
        EXPECT_EQ(corvane::account::ReadReplyResultNumber(Data("BindInf.xsf")), c.result) << c.body;
    }
    EXPECT_FALSE(corvane::account::ReadReplyResultNumber(Data("missing.xsf")));
}

TEST(DeviceSubnet, UsesEachAdaptersOwnMask) {
    // Addresses and masks are numbers with the first octet highest: 0xC0A80114 is 192.168.1.20.
    // The last flag marks the loopback adapter.
    std::vector<platform::netif::InterfaceAddress> adapters = {
        {"lo", 0x7F000001, 0xFF000000, true, true},
        {"eth0", 0xC0A80114, 0xFFFFFF00, true, false},  // 192.168.1.20/24
        {"eth1", 0x0A000005, 0xFFFF0000, true, false},  // 10.0.0.5/16
    };
    EXPECT_TRUE(dev::OnLocalSubnet("192.168.1.200", adapters));
    EXPECT_FALSE(dev::OnLocalSubnet("192.168.2.20", adapters));
    EXPECT_TRUE(dev::OnLocalSubnet("10.0.44.1", adapters));
    EXPECT_FALSE(dev::OnLocalSubnet("127.0.1.1", adapters)) << "loopback is no subnet of devices";
    EXPECT_FALSE(dev::OnLocalSubnet("not-an-address", adapters));
}

// The pool answers every device once, with a failed or slow test among
// them, and never runs more tests at once than it is allowed.
TEST(ProbePool, AnswersEveryDeviceWithinItsBound) {
    constexpr int kDevices = 60;
    constexpr int kThreads = 4;
    // The probe function captures these by reference and runs on the pool's threads, so they are
    // declared before the pool and destroyed after it.
    std::mutex mutex;
    std::condition_variable cv;
    bool gate_open = false;
    dev::ProbePool pool(
        [&](const dev::ProbeTarget& t) -> int32_t {
            if (t.target.url == "SN7") return 105;  // unreachable
            if (t.target.url == "SN3") {            // the slow one waits for the gate
                // Holds one of the four threads until the gate opens, so the remaining devices
                // must get through on the other three.
                std::unique_lock lock(mutex);
                cv.wait(lock, [&] { return gate_open; });
            }
            return 2;
        },
        kThreads);
    std::map<int32_t, int32_t> answers;
    // There is no receiver object, so the lambda runs in whichever thread emits Tested. The map
    // has no lock and relies on that being the thread that waits below.
    QObject::connect(&pool, &dev::ProbePool::Tested,
                     [&](int32_t record, int32_t state) { answers[record] = state; });
    QSignalSpy idle(&pool, &dev::ProbePool::Idle);
    for (int i = 0; i < kDevices; ++i)
        pool.Submit(i, dev::ProbeTarget{"rv", {"SN" + std::to_string(i), 0, "admin", "x"}});
    // 59 of the 60 answers can come while the gate is shut; the one left over is SN3.
    ASSERT_TRUE(WaitFor([&] { return static_cast<int>(answers.size()) == kDevices - 1; }));
    EXPECT_EQ(pool.outstanding(), 1);
    // Idle must not be signalled while a test is still running, even when the queue is empty.
    EXPECT_EQ(idle.count(), 0);
    {
        // The flag changes under the mutex the probe waits with. Otherwise the change could fall
        // between its check and its sleep, and the wake-up would be lost.
        std::lock_guard lock(mutex);
        gate_open = true;
    }
    cv.notify_all();
    ASSERT_TRUE(WaitFor([&] { return pool.idle(); }));
    // One signal for the whole batch, not one per device.
    EXPECT_EQ(idle.count(), 1);
    EXPECT_EQ(answers.size(), static_cast<size_t>(kDevices));
    // A failed test is an answer like the others: its code 105 is delivered as the record's state.
    EXPECT_EQ(answers[7], 105);
    EXPECT_EQ(answers[3], 2);
    EXPECT_LE(pool.peak_threads(), kThreads);
}

TEST(ProbePool, CancelDropsLateAnswers) {
    std::mutex mutex;
    std::condition_variable cv;
    bool go = false;
    // Each probe blocks until go is set. With two threads and five submitted tests, at most two
    // are running when the cancel comes and the rest are still queued.
    dev::ProbePool pool(
        [&](const dev::ProbeTarget&) -> int32_t {
            std::unique_lock lock(mutex);
            cv.wait(lock, [&] { return go; });
            return 1;
        },
        2);
    int answers = 0;
    QObject::connect(&pool, &dev::ProbePool::Tested, [&](int32_t, int32_t) { ++answers; });
    for (int i = 0; i < 5; ++i)
        pool.Submit(i, {});
    pool.Cancel();
    // Cancel does not wait: the pool counts as idle at once, although probes that already run are
    // still blocked.
    EXPECT_TRUE(pool.idle());
    // Submitted while cancelled probes may still occupy the threads; the pool must take new work
    // and tell its answer from theirs.
    pool.Submit(9, {});
    {
        std::lock_guard lock(mutex);
        go = true;
    }
    cv.notify_all();
    ASSERT_TRUE(WaitFor([&] { return pool.idle(); }));
    // Only the test submitted after the cancel answers (the two that were
    // running when it came are dropped).
    ASSERT_TRUE(WaitFor([&] { return answers >= 1; }));
    // Gives answers that are still queued a chance to arrive, so that the count of exactly one
    // below also covers late ones.
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, 1);
}

// A list that did not come is asked for again after a pause that doubles
// up to its ceiling; only the first failure since a list came is said, and
// a list that came starts the pauses again from the first.
TEST(AskAgainSchedule, PausesDoubleUpToTheCeilingAndAListThatCameStartsThemAnew) {
    dev::AskAgainSchedule schedule(100, 700);
    int asked = 0;
    QObject::connect(&schedule, &dev::AskAgainSchedule::AskAgain, [&] { ++asked; });
    EXPECT_FALSE(schedule.failing());
    EXPECT_EQ(schedule.pause_ms(), 0);
    // The pauses double from 100: 200, 400, then 800, which is cut to the ceiling of 700 and stays
    // there. Only the first failure returns true, which is the caller's cue to report it.
    const struct {
        bool said;
        int pause_ms;
    } rounds[] = {{true, 100}, {false, 200}, {false, 400}, {false, 700}, {false, 700}};
    // No events are processed between the rounds, so no pause runs out here; each failure replaces
    // the pause before it.
    for (const auto& r : rounds) {
        EXPECT_EQ(schedule.Failed(), r.said);
        EXPECT_TRUE(schedule.failing());
        EXPECT_EQ(schedule.pause_ms(), r.pause_ms);
    }
    // Five failures lead to one question, since only the last pause is still pending. Once it has
    // been asked, pause_ms() is back to 0.
    ASSERT_TRUE(WaitFor([&] { return asked == 1; }));
    EXPECT_EQ(schedule.pause_ms(), 0);

    schedule.Failed();
    // Ends both the pending pause and the failing state, so the next failure starts at 100 again
    // and is reported again.
    schedule.Recovered();
    EXPECT_FALSE(schedule.failing());
    EXPECT_EQ(schedule.pause_ms(), 0) << "nothing is asked once a list came";
    EXPECT_TRUE(schedule.Failed()) << "a later failure is said again";
    EXPECT_EQ(schedule.pause_ms(), 100);
    // Stop drops the pause of 100 that the last failure started, so asked stays at the one
    // question counted earlier.
    schedule.Stop();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 300);
    EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace devices_test
