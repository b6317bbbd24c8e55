// The wireless network page against the simulated device's CTP side on
// loopback: the "iwlist" exchange lists its networks, and the chosen one
// goes to the device in "cfgwnic" through the camera network library.
#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <condition_variable>
#include <mutex>

#include "corvane/controls/accessible_names.h"
#include "corvane/devsettings/wireless_page.h"
#include "tests/corvane_devsettings_pages/page_fixture.h"
#include "tools/devsim/ctp_service.h"
#include "zandor/zandor.h"

namespace pages_test {
namespace {

// The doubled backslashes leave the four characters \r\n in the string itself, so both records
// stay on one line of the commands file. Each record has seven comma-separated fields, the name
// first; Home's have spaces after the commas and Open's do not.
constexpr const char* kNetworks = "Home, 1, 1, 3, 3, 1, 95\\r\\nOpen,2,0,0,0,0,9";

class WirelessPage : public PageTest {
protected:
    // The text passed in must end with a line break, because the "[cfgwnic]" section is appended
    // straight to it. The ASSERT at the end leaves only this method, not the test that called it.
    void StartDevice(const std::string& iwlist) {
        const auto table = dir_ / "commands.txt";
        test_support::write_text(table, iwlist + "[cfgwnic]\ncode=200\nframing=status\n");
        devsim::DeviceConfig config;
        config.bind_address = "127.0.0.1";
        // Port 0 lets the system pick a free port. Device() reads the real one from port(), so it
        // is called only after the start.
        config.ctp_port = 0;
        config.commands_file = table.string();
        device_ = std::make_unique<devsim::CtpService>(config);
        device_->set_command_hook(
            [this](devsim::CtpSession&, int, const std::string& name, const std::string& body) {
                std::lock_guard lock(mutex_);
                commands_.push_back(name);
                if (name == "cfgwnic") cfgwnic_ = body;
                return false;
            });
        std::string error;
        ASSERT_TRUE(device_->start(&error)) << error;
    }
    // The pages are locals of the tests and are gone by now, so none can still send over conn_.
    // Either pointer may be null: some tests make no connection, and one resets device_ itself.
    void TearDown() override {
        if (conn_) CTPDestroyConn(conn_);
        if (device_) device_->stop();
        PageTest::TearDown();
    }
    // The ssid is "home" while the scan reply says "Home". `send` stays unset here; a test that
    // expects Apply() to send fills it in.
    ds::WirelessDevice Device() {
        ds::WirelessDevice d;
        d.host = "127.0.0.1";
        d.ctp_port = device_->port();
        d.current.interface_name = "wlan0";
        d.current.ssid = "home";
        d.current.key = "old-key";
        return d;
    }
    // Returns the number given by ScanDone, or -1 with a recorded failure when none came in 12
    // seconds; 0 is a real result, that of a failed scan. The signal is connected before Refresh()
    // so that an immediate answer is not missed, and disconnected because the lambda writes to a
    // local of this call.
    int Scan(ds::WirelessPage& page) {
        int found = -1;
        auto c = QObject::connect(&page, &ds::WirelessPage::ScanDone, [&](int n) { found = n; });
        page.Refresh();
        EXPECT_TRUE(WaitFor([&] { return found >= 0; }, 12000));
        QObject::disconnect(c);
        return found;
    }

    std::unique_ptr<devsim::CtpService> device_;
    CtpConnection* conn_ = nullptr;
    std::mutex mutex_;
    std::vector<std::string> commands_;
    std::string cfgwnic_;
};

TEST_F(WirelessPage, ListsTheDevicesNetworksAndSendsTheChosenOne) {
    StartDevice(std::string("[iwlist]\nbody=") + kNetworks + "\n");
    // Held in the fixture, so TearDown() destroys it even when an ASSERT ends the test early.
    conn_ = CTPCreateConn();
    ASSERT_EQ(CTPConnect(conn_, "127.0.0.1", device_->port(), "admin", "admin", 0), 0);
    ds::WirelessPage page;
    EXPECT_FALSE(page.refresh_button()->isEnabled());
    ds::WirelessDevice d = Device();
    d.send = ds::SendOverCtp(conn_);
    page.SetDevice(d);
    ASSERT_EQ(Scan(page), 2);
    QComboBox* list = page.network_list();
    ASSERT_EQ(list->count(), 2);
    // The network whose name begins with the device's ssid is chosen.
    EXPECT_EQ(list->currentText().toStdString(), "Home");
    // The two records must get different icons: Home, whose last field is 95, carries 349, and
    // Open, whose last field is 9, carries 350.
    EXPECT_EQ(list->itemData(0, ds::kSignalIconRole).toInt(), 349);
    EXPECT_EQ(list->itemData(1, ds::kSignalIconRole).toInt(), 350);
    EXPECT_TRUE(page.key_field()->isEnabled());
    EXPECT_EQ(page.key_field()->echoMode(), QLineEdit::Password);
    {
        // A selected item: the palette's highlight, with the full-signal icon
        // at the right.
        QImage item(300, ds::kWifiItemHeight, QImage::Format_RGB32);
        // Green is a start colour that shows up any pixel the delegate leaves unpainted.
        item.fill(Qt::green);
        QPainter painter(&item);
        QStyleOptionViewItem option;
        option.rect = item.rect();
        option.state = QStyle::State_Selected | QStyle::State_Enabled;
        list->itemDelegate()->paint(&painter, option, list->model()->index(0, 0));
        painter.end();
        const QColor highlight = option.palette.highlight().color();
        // Without this difference the pixel check below would also pass for an item painted as not
        // selected.
        EXPECT_NE(highlight, option.palette.base().color());
        // Row 33 lies just under the 32 rows searched for the icon, so plain background is
        // expected there.
        EXPECT_EQ(QColor(item.pixel(150, 33)), highlight);
        EXPECT_EQ(list->itemDelegate()->sizeHint(option, list->model()->index(0, 0)).height(),
                  ds::kWifiItemHeight);
        // Counts the pixels that are not background in a 32 by 32 square ending 4 pixels from the
        // right edge (x 264 to 295 of 300). More than 50 of the 1024 must differ.
        int lit = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 264; x < 296; ++x)
                if (QColor(item.pixel(x, y)) != highlight) ++lit;
        EXPECT_GT(lit, 50) << "the signal icon is drawn";
    }

    page.key_field()->setText(QStringLiteral("s3cret pass"));
    int32_t result = -1;
    QObject::connect(&page, &ds::WirelessPage::ApplyDone, [&](int32_t r) { result = r; });
    page.Apply();
    ASSERT_TRUE(WaitFor([&] { return result != -1; }, 12000));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(notices_.last().text, Text("SetWNIC.SetSucess"));
    std::string body;
    {
        // The device's hook writes cfgwnic_ under this lock; the copy lets the checks below run
        // without holding it.
        std::lock_guard lock(mutex_);
        body = cfgwnic_;
    }
    // "WPA2PSK" and "AES" stand neither in kNetworks nor in Device(), so they have to be supplied
    // on the way from the chosen entry to the command.
    for (const char* line : {"Home", "WPA2PSK", "AES", "s3cret pass"})
        EXPECT_NE(body.find(line), std::string::npos) << line << " in " << body;
    EXPECT_EQ(page.settings().interface_name, "wlan0");

    // An open network: no key, whatever is typed.
    list->setCurrentIndex(list->findText(QStringLiteral("Open")));
    EXPECT_FALSE(page.key_field()->isEnabled());
    // Index 1 is Open because networks() is expected in the order of the reply. The typed key "x"
    // must come out as an empty one.
    const auto open = ds::WirelessSettingsFor(page.settings(), page.networks()[1], "Open", "x");
    EXPECT_EQ(open.authmode, "NONE");
    EXPECT_EQ(open.encryptype, "OPEN");
    EXPECT_EQ(open.key, "");
}

TEST_F(WirelessPage, FailuresLeaveTheListEmpty) {
    // Three ways to get no networks: an error status, a closed connection, and a body whose only
    // record has three fields where kNetworks has seven. Each must still end in ScanDone with 0,
    // or Scan() would return -1.
    const char* replies[] = {
        "[iwlist]\ncode=404\nframing=status\n",
        "[iwlist]\nframing=close\n",
        "[iwlist]\nbody=only,three,fields\\r\\n\n",
    };
    for (const char* reply : replies) {
        StartDevice(reply);
        ds::WirelessPage page;
        page.SetDevice(Device());
        EXPECT_EQ(Scan(page), 0) << reply;
        EXPECT_EQ(page.network_list()->count(), 0);
        device_->stop();
        device_.reset();
    }
    // Nothing listening at all.
    ds::WirelessPage page;
    // Built by hand because Device() asks device_ for its port, and device_ is null after the
    // loop.
    ds::WirelessDevice d;
    d.host = "127.0.0.1";
    d.ctp_port = 1;
    page.SetDevice(d);
    EXPECT_EQ(Scan(page), 0);
}

TEST_F(WirelessPage, AKeyWithALineBreakIsRefusedAndTheDemoCannotSend) {
    StartDevice(std::string("[iwlist]\nbody=") + kNetworks + "\n");
    // Declared before the pages, so the count outlives every page holding the callback that refers
    // to it.
    std::atomic<int> sent{0};
    ds::WirelessDevice d = Device();
    d.send = [&](const ds::WirelessNicSettings&) {
        ++sent;
        return 0;
    };
    {
        ds::WirelessPage page;
        page.SetDevice(d);
        ASSERT_EQ(Scan(page), 2);
        page.key_field()->setText(QStringLiteral("a\nb"));
        page.Apply();
        // Read straight after Apply() without a wait: the refusal has to come within the call
        // itself.
        EXPECT_EQ(notices_.last().text, Text("SetWNIC.SetFail"));
        page.show();
        EXPECT_TRUE(corvane::controls::ControlsWithoutNames(&page).isEmpty())
            << corvane::controls::ControlsWithoutNames(&page).join(',').toStdString();
    }
    corvane::app::g_demoAccount = 1;
    ds::WirelessPage demo;
    demo.SetDevice(d);
    EXPECT_FALSE(demo.ok_button()->isEnabled());
    // Called directly, since a click on the disabled button would never reach Apply(). The page
    // has a working `send`, so only its own check for the demo account can hold it back.
    demo.Apply();
    // Gives a send that was queued or started elsewhere time to show up. The count covers both
    // pages, so the refused key must not have been sent either.
    QTest::qWait(20);
    EXPECT_EQ(sent.load(), 0);
}

}  // namespace
}  // namespace pages_test
