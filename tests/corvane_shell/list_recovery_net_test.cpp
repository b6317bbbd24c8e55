// A device list that did not come with the sign-in, in network namespaces:
// cloudsim lists a devsim camera on the LAN for user1, and the list's
// request is answered late, wrongly or not at all while the sign-in waits.
// The main window says that the list could not be loaded (and nothing of an
// account without devices), asks again by itself, and once the server
// answers well the camera is listed, tested and opens with its picture.
// The same for the storage states the cloud page lists its devices by.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <fstream>
#include <optional>

#include "corvane/cloud/cloud_page.h"
#include "corvane/devices/local_list_worker.h"
#include "corvane/shell/login/login_dialog.h"
#include "corvane/shell/small_dialogs.h"
#include "platform/ui/messages.h"
#include "tests/corvane_shell/account_lab.h"
#include "tests/support/thread_refusal.h"

namespace corvane::shell {
namespace list_recovery_test {

using shell_test::kAccountPassword;
using shell_test::kAccountUser;

// Longer than anything a busy machine takes to end the sign-in's wait and
// fail the main window's first load; the exchange's limit is set above it.
constexpr uint32_t kLateReplyMs = 40000;
constexpr uint32_t kExchangeLimitMs = 70000;
constexpr int kListLimitMs = 120000;

class ListRecoveryNet : public shell_test::AccountLab {
protected:
    void StartAccountLab() { AccountLab::StartAccountLab("lr", kExchangeLimitMs); }

    // Signs user1 in as a person does (the dialog's own LAN search ends
    // first) and waits for the dialog to end on line. `press` presses the
    // button (a click when not given).
    void SignIn(const std::function<void(QPushButton*)>& press = {}) {
        app::g_cloudMode = 1;
        app::g_cloudOnline = 1;
        app::g_demoAccount = 0;
        account::g_remoteInfos.set_count(-1);
        LoginDialog login;
        login.show();
        devices::JoinLocalListWorker();
        login.findChild<QLineEdit*>("userEdit")->setText(QString::fromLatin1(kAccountUser));
        login.findChild<QLineEdit*>("passwordEdit")->setText(QString::fromLatin1(kAccountPassword));
        QPushButton* button = login.findChild<QPushButton*>("loginButton");
        if (press) {
            press(button);
        } else {
            button->click();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !login.isVisible(); }, 60000));
        ASSERT_TRUE(login.logged_in());
        ASSERT_EQ(app::g_cloudMode, 1) << "on line, not the offline fallback";
        app::copy_account_values();
    }

    // The main window after the sign-in: it says once that the list could
    // not be loaded, shows no first-login hint, lists the camera once the
    // server answers, and (`open`) the camera opens with its picture.
    void ExpectTheListSaidMissingThenTheCameraOpens(bool open = true) {
        const std::string missing = lang::GetLangTextUtf8("Down.ListNotLoaded");
        const size_t notices = notices_.count();
        MainWindow window(nullptr, QSize(1920, 1080));
        window.show();
        devices::DeviceListPanel* list = ListOf(window);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return notices_.count() > notices; }, kListLimitMs));
        EXPECT_EQ(notices_.last().text, missing);
        EXPECT_TRUE(list->ListedDevices().empty());
        for (const auto* hint : window.findChildren<CFirstLoginDialog*>())
            EXPECT_FALSE(hint->isVisible()) << "a list that did not come is no empty account";
        ASSERT_TRUE(QTest::qWaitFor([&] { return RowOf(list, shell_test::kLanSerials[0]) >= 0; },
                                    kListLimitMs))
            << "the list never came back";
        if (open) {
            ASSERT_NO_FATAL_FAILURE(OpenCamera(window));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return list->tests_idle(); }, kListLimitMs));
            const int32_t record =
                list->model()->RecordIndexAt(RowOf(list, shell_test::kLanSerials[0]));
            ASSERT_GE(record, 0);
            EXPECT_EQ(account::g_remoteInfos.at(record)->State, 1) << "reached over the LAN";
        }
        EXPECT_EQ(notices_.count(), notices + 1) << "said once: " << notices_.last().text;
        for (const auto* hint : window.findChildren<CFirstLoginDialog*>())
            EXPECT_FALSE(hint->isVisible()) << "the account has a device";
        ASSERT_NO_FATAL_FAILURE(CloseWindow(window));
    }
};

// The list's request late past the sign-in's wait, or answered once with
// something that is not the list: an error page, a gateway's page, a
// redirect, a document of another kind, one nested past the readers' limits,
// an empty or cut reply, or the server's refusal. Once, so the next request
// is answered well; `later` is a fault of the round after.
struct ListFault {
    const char* name;
    const char* mode;
    uint32_t delay_ms;
    // Requests of the list the server gets: a late reply is the list.
    size_t requests;
    // The camera is opened (the first cases); the others stop once it is
    // listed and reached.
    bool open;
    const char* later = nullptr;
};

void PrintTo(const ListFault& c, std::ostream* os) {
    *os << c.name;
}

class ListFaultNet : public ListRecoveryNet, public ::testing::WithParamInterface<ListFault> {};

TEST_P(ListFaultNet, AListThatDidNotComeIsSaidAndComesBackByItself) {
    REQUIRE_NETWORK_LAB();
    ASSERT_NO_FATAL_FAILURE(StartAccountLab());
    const ListFault& c = GetParam();
    ASSERT_TRUE(sim_->set_fault("PostRemoteInfoReq", c.mode, c.delay_ms, 1));
    ASSERT_NO_FATAL_FAILURE(SignIn());
    if (c.later) {
        ASSERT_EQ(sim_->requests_of("PostRemoteInfoReq").size(), 1u);
        ASSERT_TRUE(sim_->set_fault("PostRemoteInfoReq", c.later, 0, 1));
    }
    ASSERT_NO_FATAL_FAILURE(ExpectTheListSaidMissingThenTheCameraOpens(c.open));
    EXPECT_EQ(sim_->requests_of("PostRemoteInfoReq").size(), c.requests);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ListFaultNet,
    ::testing::Values(
        ListFault{"Late", "delay", kLateReplyMs, 1, true},
        ListFault{"Http500", "http500", 0, 2, true}, ListFault{"Cut", "cut", 0, 2, true},
        ListFault{"Gateway", "gateway", 0, 2, true}, ListFault{"Redirect", "redirect", 0, 2, false},
        ListFault{"Deep", "deep", 0, 2, false}, ListFault{"Foreign", "foreign", 0, 2, false},
        ListFault{"Empty", "empty", 0, 2, false}, ListFault{"Malformed", "malformed", 0, 2, false},
        ListFault{"Refusal", "refuse", 0, 2, false},
        ListFault{"RefusalOnALaterRound", "http500", 0, 3, false, "refuse"}),
    [](const auto& info) { return std::string(info.param.name); });

// The system refuses the client's threads from the press on, past the
// sign-in's wait, to all but the login's request: the dialog goes on line
// without the list, which comes once threads are given.
TEST_F(ListRecoveryNet, AListRefusedItsThreadsThroughTheSignInComesOnceThreadsAreGiven) {
    REQUIRE_NETWORK_LAB();
    REQUIRE_THREAD_REFUSAL();
    ASSERT_NO_FATAL_FAILURE(StartAccountLab());
    std::optional<test_support::ThreadRefusal> refusal;
    ASSERT_NO_FATAL_FAILURE(SignIn([&](QPushButton* button) {
        {
            // The login's request is given its thread, the others are not.
            test_support::ThreadRefusal press(1);
            ASSERT_TRUE(press.active()) << press.error();
            button->click();
        }
        // Every later start of this thread's is refused until the dialog
        // has ended.
        refusal.emplace(0);
        ASSERT_TRUE(refusal->active()) << refusal->error();
    }));
    refusal.reset();
    EXPECT_EQ(sim_->requests_of("PostRemoteInfoReq").size(), 0u);
    ASSERT_NO_FATAL_FAILURE(ExpectTheListSaidMissingThenTheCameraOpens());
    EXPECT_EQ(sim_->requests_of("PostRemoteInfoReq").size(), 1u);
}

// The storage states answered by a gateway's page from the sign-in on: the
// cloud page says that they could not be loaded, and no "not active" hint
// shows; once the server answers again, a round brings them and the page
// lists the camera, without a restart.
TEST_F(ListRecoveryNet,
       StorageStatesThatDidNotComeAreSaidAndTheCloudPageListsTheDevicesOnceTheyCome) {
    REQUIRE_NETWORK_LAB();
    ASSERT_NO_FATAL_FAILURE(StartAccountLab());
    const std::string serial = shell_test::kLanSerials[0];
    const std::string token = "Q2FtZXJh/+dG9rZW4=";
    ASSERT_TRUE(sim_->set_model_json(
        "{\"storage\":{\"" + std::string(kAccountUser) + "\":[{\"ID\":\"1\",\"KVID\":\"" + serial +
        "\",\"DevicesName\":\"porch\",\"Storageserver\":\"cloud\",\"Storagetoken\":\"" + token +
        "\",\"ServerTypeID\":\"1\",\"EffectTime\":\"2026-01-01 00:00:00\",\"dotype\":\"1\","
        "\"Longs\":\"365\",\"IsOpen\":\"1\"}]},\"cloud_files\":{\"" +
        token + "\":{\"/ch_0/alarm/\":2}}}"));
    config::ClientSettings settings = config::settings();
    settings.cloud_url = sim_->cloud_url();
    settings.http.ca_file = sim_->ca_file();
    config::set_settings(settings);
    ASSERT_TRUE(sim_->set_fault("GetDevicesStorageType", "gateway"));
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_EQ(sim_->requests_of("GetDevicesStorageType").size(), 1u);

    MainWindow window(nullptr, QSize(1920, 1080));
    window.show();
    devices::DeviceListPanel* list = ListOf(window);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return list->loaded() && RowOf(list, serial) >= 0; }, kListLimitMs));
    auto* page = qobject_cast<cloud::CloudPage*>(window.pages().cloud_devices);
    ASSERT_NE(page, nullptr);
    // The cloud button's road; a modal hint shown on the way is noted and
    // closed.
    std::vector<std::string> modals;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            modals.push_back(modal->metaObject()->className());
            modal->done(QDialog::Rejected);
        }
    });
    watcher.start(50);
    platform::ui::send(&window, platform::ui::Message::kShowCloudPage);
    ASSERT_TRUE(page->isVisible());
    const auto said = [&] {
        const auto* text = page->findChild<QLabel*>(QStringLiteral("cloudStatesNotLoaded"));
        return text && text->isVisible() &&
               text->text().toStdString() == lang::GetLangTextUtf8("Cloud.StatesNotLoaded");
    };
    EXPECT_TRUE(said()) << "the states that did not come were not said";
    EXPECT_TRUE(page->ListedRecords().empty());

    ASSERT_TRUE(sim_->set_fault("GetDevicesStorageType", "none"));
    const int32_t record = list->model()->RecordIndexAt(RowOf(list, serial));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return page->ListedRecords() == std::vector<int32_t>{record}; }, kListLimitMs))
        << "the cloud page never listed the camera";
    EXPECT_FALSE(said());
    EXPECT_EQ(account::g_remoteInfos.at(record)->StorageToken, token);
    EXPECT_GE(sim_->requests_of("GetDevicesStorageType").size(), 2u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->refreshing(); }, kListLimitMs));
    watcher.stop();
    EXPECT_EQ(modals, std::vector<std::string>{}) << "a hint of an account without cloud storage";
    ASSERT_NO_FATAL_FAILURE(CloseWindow(window));
}

}  // namespace list_recovery_test
}  // namespace corvane::shell
