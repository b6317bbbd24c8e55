// The sign-in's answers that the device list and the cloud pages show: the
// account's device list (the panel's tiles), the devices' storage states
// (which devices the cloud page lists) and the storage services (a device's
// Storage page). Under a fault each says that it could not be loaded, never
// an account without devices, "not active" or an empty plan list; once the
// server answers again, the next round or the next show brings the answer.
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "corvane/account/account_requests.h"
#include "corvane/account/device_tables.h"
#include "corvane/app/shell_state.h"
#include "corvane/cloud/cloud_browser.h"
#include "corvane/cloud/cloud_page.h"
#include "corvane/config/client_settings.h"
#include "corvane/controls/png_button.h"
#include "corvane/devices/device_list_model.h"
#include "corvane/devices/device_list_panel.h"
#include "corvane/devsettings/cloud_storage_page.h"
#include "corvane/devsettings/settings_context.h"
#include "corvane/devsettings/settings_device.h"
#include "corvane/lang/lang_table.h"
#include "tests/corvane_faces/face_table.h"

namespace faces {

namespace list_pages {
namespace {

namespace dev = corvane::devices;
namespace ds = corvane::devsettings;
using corvane::account::AccountExchange;

// cloudsim's user1: the account's devices, those with cloud storage, and the
// storage services offered.
const std::set<std::string> kDevices = {"SN0001", "SN0002", "NVR0040", "SN0004"};
const std::set<std::string> kStorageDevices = {"SN0001", "NVR0040"};
const std::vector<std::string> kServiceNames = {"7天循环存储", "30天循环存储", "Annual <plan>"};

// The list's rounds when they are what brings the answer, and when only the
// page's show should.
constexpr int kRoundPauseMs = 300;
constexpr int kQuietPauseMs = 600000;
// How long the answer may take once the server answers again: a request
// sent under a late fault ends at its time-out first.
constexpr uint32_t kHealedLimitMs = 30000;

std::string Text(const char* key) {
    return corvane::lang::GetLangTextUtf8(key);
}

// The sign-in's device list, storage states and storage services requests,
// each to its end, and their stored replies told.
void SignIn() {
    std::vector<std::unique_ptr<AccountExchange>> calls;
    calls.push_back(corvane::account::StartPostRemoteInfoReq());
    calls.push_back(corvane::account::StartGetDevicesStorageType());
    calls.push_back(corvane::account::StartGetStorageServices());
    ASSERT_TRUE(ServeUntil([&] {
        for (const auto& call : calls)
            if (!call->finished()) return false;
        return true;
    }));
    QCoreApplication::sendPostedEvents();
}

// The device list panel of a main window just made (its connection tests
// answer at once); its rounds come after `pause_ms`.
struct ListPanel {
    explicit ListPanel(int pause_ms) {
        dev::DeviceListPanelOptions options;
        options.tester = [](const dev::ProbeTarget&) { return 2; };
        options.probe_threads = 2;
        options.list_retries = 1;
        options.list_retry_ms = 20;
        options.ask_again_first_ms = pause_ms;
        options.ask_again_max_ms = pause_ms;
        options.load_at_start = false;
        panel = std::make_unique<dev::DeviceListPanel>(nullptr, std::move(options));
        panel->resize(900, 200);
        QObject::connect(panel.get(), &dev::DeviceListPanel::ListLoaded, [this] { ++loaded; });
        QObject::connect(panel.get(), &dev::DeviceListPanel::ListLoadFailed, [this] { ++failed; });
    }
    // Loads as the panel does when it is made; false when it never settles.
    bool Load() {
        panel->LoadDeviceList();
        return ServeUntil([&] { return loaded + failed > 0; });
    }
    std::set<std::string> Listed() const {
        std::set<std::string> serials;
        for (const auto& d : panel->ListedDevices())
            serials.insert(d.sn.toStdString());
        return serials;
    }
    int32_t RecordOf(const std::string& sn) const {
        for (const auto& d : panel->ListedDevices())
            if (d.sn.toStdString() == sn) return d.table_index;
        return -1;
    }

    std::unique_ptr<dev::DeviceListPanel> panel;
    int loaded = 0;
    int failed = 0;
};

size_t CountOf(const std::vector<std::string>& texts, const std::string& text) {
    return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
}

// ---- the sign-in's device list -------------------------------------------

void CheckDeviceList(FaceEnv& env, Expect expect) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ListPanel list(kRoundPauseMs);
    ASSERT_TRUE(list.Load());
    const std::string missing = Text("Down.ListNotLoaded");
    if (expect == Expect::kAnswer) {
        EXPECT_EQ(list.loaded, 1);
        EXPECT_EQ(list.Listed(), kDevices);
        EXPECT_EQ(CountOf(env.notice_texts(), missing), 0u);
    } else {
        EXPECT_EQ(list.failed, 1);
        EXPECT_TRUE(list.Listed().empty()) << "devices shown that did not come";
        EXPECT_TRUE(ServeUntil([&] { return CountOf(env.notice_texts(), missing) > 0; }, 10000))
            << "the list that did not come was not said";
    }
    env.Heal();
    EXPECT_TRUE(ServeUntil([&] { return list.Listed() == kDevices; }, kHealedLimitMs))
        << "the next round brought no list";
    EXPECT_LE(CountOf(env.notice_texts(), missing), 1u) << "said more than once";
}

// ---- the storage states: the cloud page's devices -----------------------

// The cloud page's show, as the main window does it.
void ShowCloudPage(corvane::cloud::CloudPage& page) {
    page.show();
    if (!corvane::app::g_cloudDeviceListLoaded) page.LoadDeviceList();
}

std::set<std::string> CloudListed(const corvane::cloud::CloudPage& page) {
    std::set<std::string> serials;
    for (const int32_t record : page.ListedRecords())
        if (const auto* r = corvane::account::g_remoteInfos.at(record)) serials.insert(r->SN);
    return serials;
}

bool SaysNotLoaded(const QWidget& page, const char* name, const char* key) {
    const auto* label = page.findChild<QLabel*>(QString::fromLatin1(name));
    return label && label->isVisible() && label->text().toStdString() == Text(key);
}

void CheckStorageStates(FaceEnv& env, Expect expect) {
    // The page's first listing and used space come from cloudsim's file
    // service.
    corvane::config::ClientSettings settings = corvane::config::settings();
    settings.cloud_url = env.sim().cloud_url();
    corvane::config::set_settings(settings);
    corvane::app::g_cloudDeviceListLoaded = false;
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ListPanel list(kQuietPauseMs);
    ASSERT_TRUE(list.Load());
    ASSERT_EQ(list.Listed(), kDevices);

    corvane::cloud::CloudPage page(nullptr);
    page.resize(1200, 700);
    ShowCloudPage(page);
    if (expect == Expect::kAnswer) {
        ASSERT_TRUE(ServeUntil([&] { return page.filled() && !page.refreshing(); }));
        EXPECT_EQ(CloudListed(page), kStorageDevices);
        EXPECT_EQ(page.DeviceCount(), static_cast<int>(kStorageDevices.size()));
        EXPECT_FALSE(SaysNotLoaded(page, "cloudStatesNotLoaded", "Cloud.StatesNotLoaded"));
    } else {
        EXPECT_TRUE(SaysNotLoaded(page, "cloudStatesNotLoaded", "Cloud.StatesNotLoaded"))
            << "the states that did not come were not said";
        EXPECT_EQ(page.device_list()->count(), 0);
        // The main window says "Cloud storage is not active" for none.
        EXPECT_NE(page.DeviceCount(), 0) << "an account without cloud storage";
        EXPECT_EQ(page.browser()->CountLine().toStdString(), "") << "a count of devices shown";
    }
    env.Heal();
    page.hide();
    ShowCloudPage(page);
    EXPECT_TRUE(ServeUntil([&] { return page.filled() && CloudListed(page) == kStorageDevices; },
                           kHealedLimitMs))
        << "the next show brought no states";
    EXPECT_FALSE(SaysNotLoaded(page, "cloudStatesNotLoaded", "Cloud.StatesNotLoaded"));
    EXPECT_TRUE(ServeUntil([&] { return !page.refreshing() && !page.browser()->busy(); }));
}

// ---- the storage services: a device's Storage page ----------------------

std::vector<std::string> RowsShown(const ds::CloudStoragePage& page, const QWidget& host) {
    std::vector<std::string> names;
    for (int i = 0; i < ds::kStorageServiceRows; ++i)
        if (page.row(i).caption->isVisibleTo(&host))
            names.push_back(page.row(i).caption->text().toStdString());
    return names;
}

void CheckStorageServices(FaceEnv& env, Expect expect) {
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ListPanel list(kQuietPauseMs);
    ASSERT_TRUE(list.Load());
    const int32_t record = list.RecordOf("SN0001");
    ASSERT_GE(record, 0);
    const auto device = ds::SettingsDeviceOf(record);
    ASSERT_TRUE(device);

    QWidget host;
    host.resize(767, 509);
    ds::SettingsContext context(&host, *device, [] { return nullptr; });
    auto* page = new ds::CloudStoragePage(context, &host);
    page->resize(host.size());
    host.show();
    page->OnShown();  // as the container shows it
    if (expect == Expect::kAnswer) {
        EXPECT_EQ(RowsShown(*page, host), kServiceNames);
        // SN0001 has the first service, open.
        EXPECT_TRUE(page->row(0).opened);
        EXPECT_TRUE(page->row(0).state->isVisibleTo(&host));
        EXPECT_FALSE(SaysNotLoaded(*page, "storageNotLoaded", "DOWN.ServicesNotLoaded"));
    } else {
        EXPECT_EQ(RowsShown(*page, host), std::vector<std::string>{}) << "a plan list shown";
        for (int i = 0; i < ds::kStorageServiceRows; ++i)
            EXPECT_FALSE(page->row(i).state->isVisibleTo(&host)) << "a state shown, row " << i;
        EXPECT_TRUE(SaysNotLoaded(*page, "storageNotLoaded", "DOWN.ServicesNotLoaded"))
            << "the services that did not come were not said";
    }
    env.Heal();
    page->OnShown();  // the next show
    EXPECT_TRUE(ServeUntil([&] { return RowsShown(*page, host) == kServiceNames; }, kHealedLimitMs))
        << "the next show brought no services";
    EXPECT_TRUE(page->row(0).opened);
    EXPECT_FALSE(SaysNotLoaded(*page, "storageNotLoaded", "DOWN.ServicesNotLoaded"));
    context.Close();
}

}  // namespace
}  // namespace list_pages

std::vector<Face> ListFaces() {
    using namespace list_pages;
    return {
        {"SignInsDeviceList", {"PostRemoteInfoReq"}, ReplyKind::kList, CheckDeviceList, {}},
        {"StorageStatesOnTheCloudPage",
         {"GetDevicesStorageType"},
         ReplyKind::kList,
         CheckStorageStates,
         {}},
        {"StorageServicesOnTheStoragePage",
         {"GetStorageServices"},
         ReplyKind::kList,
         CheckStorageServices,
         {}},
    };
}

}  // namespace faces
