// The Wi-Fi dialog against devsim over its own LAN link in network
// namespaces: it reads the device's setting (the key shown masked), lists
// the access points and writes the choice, which the device then reports.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "platform/ui/notify.h"
#include "tests/support/network_lab.h"
#include "tests/support/wait.h"
#include "tests/veltro_device/device_lab.h"
#include "veltro/ui/wifi/set_wnic_p2p.h"

namespace veltro {
namespace {

using veltro_device_test::DeviceLab;

constexpr uint32_t kDeadlineMs = 30000;

QApplication& app() {
    static int argc = 1;
    static char name[] = "veltro_wifi_net_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

template <class F>
bool pump_until(F done, uint32_t timeout_ms = kDeadlineMs) {
    return test_support::wait_until(
        [&] {
            QApplication::processEvents();
            return done();
        },
        timeout_ms);
}

TEST(WifiNet, ReadsListsAndWritesOverItsOwnLink) {
    REQUIRE_NETWORK_LAB();
    app();
    DeviceLab lab;
    std::string error;
    ASSERT_TRUE(lab.up(veltro_device_test::Road::kLan, &error)) << error;
    platform::ui::RecordingNotifier notices;
    platform::ui::ScopedNotifier scoped(notices);

    CSetWNICP2P dialog(0, nullptr);
    int32_t connected = -1;
    ASSERT_TRUE(lab.in_client(
        [&] {
            connected =
                dialog.ConnectForWifi(lab.server(), lab.device_id(), veltro_device_test::kUser,
                                      veltro_device_test::kPassword);
        },
        &error))
        << error;
    ASSERT_EQ(connected, 0);
    dialog.show();
    // The setting's key, masked; then the first refresh lists the device's
    // access points with its own network selected.
    ASSERT_TRUE(pump_until([&] { return dialog.key_edit()->text() == "wifi-secret"; }));
    EXPECT_EQ(dialog.key_edit()->echoMode(), QLineEdit::Password);
    ASSERT_TRUE(pump_until([&] { return dialog.ap_list()->count() > 0 && !dialog.busy(); }));
    ASSERT_EQ(dialog.ap_list()->count(), 3);
    EXPECT_EQ(dialog.ap_list()->itemText(0), "devsim-lan");
    EXPECT_EQ(dialog.ap_list()->itemText(1), "neighbour");
    EXPECT_EQ(dialog.ap_list()->itemText(2), "guest");
    EXPECT_EQ(dialog.ap_list()->currentIndex(), 0);

    dialog.key_edit()->setText("new-secret");
    QTest::mouseClick(dialog.ok_button(), Qt::LeftButton);
    ASSERT_TRUE(pump_until([&] { return notices.count() == 1; }));
    EXPECT_EQ(notices.last().text, "ok");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.key_edit()->text().isEmpty());

    // A second dialog reads what the first one wrote.
    CSetWNICP2P again(0, nullptr);
    ASSERT_TRUE(lab.in_client(
        [&] {
            connected =
                again.ConnectForWifi(lab.server(), lab.device_id(), veltro_device_test::kUser,
                                     veltro_device_test::kPassword);
        },
        &error))
        << error;
    ASSERT_EQ(connected, 0);
    again.show();
    EXPECT_TRUE(pump_until([&] { return again.key_edit()->text() == "new-secret"; }));
    again.reject();
}

}  // namespace
}  // namespace veltro
