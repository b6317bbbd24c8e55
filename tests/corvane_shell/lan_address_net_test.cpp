// The LAN address dialog opened from the device list, with the list loaded
// again while the dialog is open: Apply sends the command for the device the
// dialog was opened for while it is still listed, and for nobody once it is
// not; never for the device that took its place in the list.
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "corvane/account/login_file.h"
#include "corvane/devices/local_device_list.h"
#include "corvane/lan/lan_address.h"
#include "corvane/lan/to_local_dialog.h"
#include "platform/base/net.h"
#include "tests/corvane_shell/client_lab.h"
#include "tests/support/qt_waits.h"

namespace corvane::devices {
namespace {

namespace net = platform::net;

constexpr const char* kChosen = "SWA000000001";  // the dialog is opened for it
constexpr const char* kOther = "SWB000000001";
// Where the LAN search found them: off the client's subnet, so opening one
// offers its new address.
constexpr const char* kChosenAddress = "10.77.0.5";
constexpr const char* kOtherAddress = "10.77.0.6";

// A device of the lab for the address command: it answers a command naming
// its serial number as a device does, and keeps the serial number each
// command it hears names.
class AddressCommandDevice {
public:
    AddressCommandDevice(const netlab::Lab& lab, const std::string& host, std::string serial)
        : serial_(std::move(serial)) {
        netlab::run_in_netns(lab.netns(host), [&] {
            socket_ = net::udp_socket();
            net::set_reuse(socket_, false);
            net::set_broadcast(socket_, true);
            bound_ = net::bind_to(socket_, {0, lan::kLanDevicePort}) == 0;
        });
        if (bound_) thread_ = std::thread([this] { Serve(); });
    }
    ~AddressCommandDevice() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

    bool bound() const { return bound_; }
    std::vector<std::string> heard() const {
        std::lock_guard lock(mutex_);
        return heard_;
    }

private:
    void Serve() {
        char buffer[600];
        while (!stop_) {
            if (net::poll_readable(socket_.fd(), 100) <= 0) continue;
            net::Endpoint from;
            const ssize_t n = net::recv_from(socket_, buffer, sizeof buffer - 1, &from);
            if (n <= 0) continue;
            buffer[n] = '\0';
            char named[64] = {};
            if (std::sscanf(buffer, "CMD * %63s CTP/1.0", named) != 1) continue;
            {
                std::lock_guard lock(mutex_);
                heard_.emplace_back(named);
            }
            if (serial_ != named) continue;
            // Names itself: its address is not the one the client found.
            const std::string done = "RCMD CTP/1.0\r\nresult 0\r\n-sn " + serial_ + "\r\n\r\n";
            net::send_to(socket_, done.data(), done.size(), from);
        }
    }

    std::string serial_;
    net::Socket socket_;
    bool bound_ = false;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> heard_;
    std::thread thread_;
};

CtpSearchRecord Found(const char* sn, const char* address) {
    CtpSearchRecord r{};
    std::snprintf(r.name, sizeof r.name, "%s", sn);
    std::snprintf(r.serial, sizeof r.serial, "%s", sn);
    std::snprintf(r.address, sizeof r.address, "%s", address);
    std::snprintf(r.netmask, sizeof r.netmask, "255.255.255.0");
    r.ctp_port = 8001;
    return r;
}

struct ReloadCase {
    const char* name;
    std::vector<CtpSearchRecord> reloaded;  // the list while the dialog is open
    bool chosen_named;                      // the command went out for the chosen device
    const char* notice_key;
};

class LanAddressNet : public shell_test::ClientLab {
protected:
    void WriteLocalList(const std::vector<CtpSearchRecord>& found) {
        ASSERT_TRUE(WriteListFile(DataFile("unrduan.xsf"),
                                  FormatLocalDeviceList(found, "", account::LoginFile(), {})));
    }
};

TEST_F(LanAddressNet, ApplyAfterAReloadReachesOnlyTheDeviceTheDialogWasOpenedFor) {
    REQUIRE_NETWORK_LAB();
    ASSERT_TRUE(StartLan(2));
    ASSERT_TRUE(EnterClient());
    app::g_cloudMode = 0;
    app::g_cloudLogin = 0;
    app::g_cloudOnline = 0;
    app::g_demoAccount = 0;
    app::g_accountUser.clear();

    const ReloadCase cases[] = {
        // The other device now stands where the chosen one stood.
        {"StillListedElsewhere",
         {Found(kOther, kOtherAddress), Found(kChosen, kChosenAddress)},
         true,
         "Local.SetSuccessful"},
        {"NoLongerListed", {Found(kOther, kOtherAddress)}, false, "Local.SetFaily"},
    };
    for (const ReloadCase& c : cases) {
        SCOPED_TRACE(c.name);
        AddressCommandDevice chosen(*lab_, "dev1", kChosen);
        AddressCommandDevice other(*lab_, "dev2", kOther);
        ASSERT_TRUE(chosen.bound() && other.bound());
        ASSERT_NO_FATAL_FAILURE(
            WriteLocalList({Found(kChosen, kChosenAddress), Found(kOther, kOtherAddress)}));

        DeviceListPanelOptions options;
        options.tester = [](const ProbeTarget&) { return 0; };  // neither answers a test
        options.load_at_start = false;
        DeviceListPanel panel(nullptr, std::move(options));
        QSignalSpy loaded(&panel, &DeviceListPanel::ListLoaded);
        panel.LoadDeviceList();
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded.count() == 1 && panel.tests_idle(); },
                                    test_support::kQtWaitLimitMs));
        panel.SelectRow(RowOf(&panel, kChosen));
        ASSERT_EQ(account::g_remoteInfos.at(app::g_selectedDevice)->SN, kChosen);

        // Inside the dialog's own event loop: the list is loaded again, then
        // a person fills the fields and presses Apply.
        bool reloaded = false;
        bool answered = false;
        QTimer::singleShot(0, &panel, [&] {
            auto* dialog = panel.findChild<lan::ToLocalDialog*>();
            if (dialog == nullptr) return;
            WriteLocalList(c.reloaded);
            panel.LoadDeviceList();
            reloaded =
                QTest::qWaitFor([&] { return loaded.count() == 2; }, test_support::kQtWaitLimitMs);
            const char* fields[5] = {"192.168.77.50", "255.255.255.0", "192.168.77.1", "8.8.8.8",
                                     "8.8.4.4"};
            for (int i = 0; i < 5; ++i)
                dialog->field(i)->setText(QString::fromLatin1(fields[i]));
            // Answered by a notice: at once when nothing is sent.
            const size_t notices = notices_.count();
            dialog->apply_button()->click();
            answered = QTest::qWaitFor([&] { return notices_.count() > notices; }, 20000);
            dialog->reject();
        });
        panel.OpenSelectedDevice();
        ASSERT_TRUE(reloaded);
        ASSERT_TRUE(answered);

        // Every device hears every broadcast command: none named the other.
        for (const AddressCommandDevice* device : {&chosen, &other}) {
            const std::vector<std::string> heard = device->heard();
            EXPECT_EQ(std::count(heard.begin(), heard.end(), kOther), 0);
            EXPECT_EQ(std::count(heard.begin(), heard.end(), kChosen) > 0, c.chosen_named);
        }
        ASSERT_GT(notices_.count(), 0u);
        EXPECT_EQ(notices_.last().text, lang::GetLangTextUtf8(c.notice_key));
    }
}

}  // namespace
}  // namespace corvane::devices
