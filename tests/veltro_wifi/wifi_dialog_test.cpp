// The Wi-Fi dialog on the offscreen platform: the list it shows, network
// names shown as typed, the key box for open networks, its own signal icons,
// a write that fails, and closing with the key wiped.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/ui/notify.h"
#include "tests/support/fifo_trap.h"
#include "tests/support/files.h"
#include "tests/support/plain_labels.h"
#include "tests/support/wait.h"
#include "veltro/ui/wifi/ap_item_delegate.h"
#include "veltro/ui/wifi/set_wnic_p2p.h"
#include "veltro/ui/wifi/signal_icons.h"

namespace veltro {
namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "veltro_wifi_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own statics go first at exit.
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}

template <class F>
bool pump_until(F done, uint32_t timeout_ms = 10000) {
    return test_support::wait_until(
        [&] {
            QApplication::processEvents();
            return done();
        },
        timeout_ms);
}

struct Ap {
    const char* name;
    uint32_t security, signal;
};

std::vector<uint8_t> ap_list_bytes(const std::vector<Ap>& aps = {
                                       {"home", 6, 95}, {"cafe-open", 0, 40}, {"office", 2, 5}}) {
    std::vector<uint8_t> b = {static_cast<uint8_t>(aps.size()), 0, 0, 0};
    for (const Ap& ap : aps) {
        std::vector<uint8_t> e(40, 0);
        std::memcpy(e.data(), ap.name, std::strlen(ap.name));
        e[32] = static_cast<uint8_t>(ap.security);
        e[36] = static_cast<uint8_t>(ap.signal);
        b.insert(b.end(), e.begin(), e.end());
    }
    return b;
}

class WifiDialog : public ::testing::Test {
protected:
    WifiDialog() { app(); }
    platform::ui::RecordingNotifier notices_;
    platform::ui::ScopedNotifier scoped_{notices_};
};

TEST_F(WifiDialog, ListsTheAccessPointsAndGuardsTheKey) {
    CSetWNICP2P dialog(0, nullptr);
    EXPECT_EQ(dialog.key_edit()->echoMode(), QLineEdit::Password);
    dialog.ShowAccessPoints(ap_list_bytes());
    ASSERT_EQ(dialog.ap_list()->count(), 3);
    EXPECT_EQ(dialog.ap_list()->itemText(0), "home");
    EXPECT_EQ(dialog.ap_list()->itemData(1, kApSecurityRole).toUInt(), 0u);
    EXPECT_EQ(dialog.ap_list()->itemData(2, kApSignalRole).toUInt(), 5u);

    dialog.ap_list()->setCurrentIndex(1);  // open network: no key
    EXPECT_FALSE(dialog.key_edit()->isEnabled());
    EXPECT_TRUE(dialog.changed());
    dialog.ap_list()->setCurrentIndex(0);
    EXPECT_TRUE(dialog.key_edit()->isEnabled());
}

// The working folder for a scope.
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const std::filesystem::path& folder)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~ScopedWorkingFolder() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

// A network's name is shown as the device sent it: markup in it opens
// nothing, and no label of the dialog guesses its text's format.
TEST_F(WifiDialog, NetworkNamesShowAsTypedAndOpenNothing) {
    test_support::TempDir dir;
    test_support::FifoTrap trap(dir / "f");
    // A name holds 32 bytes: the picture is named from the working folder.
    const ScopedWorkingFolder here(dir.path());
    const std::string markup = "<img src=\"f\">";
    CSetWNICP2P dialog(0, nullptr);
    dialog.ShowAccessPoints(ap_list_bytes({{markup.c_str(), 6, 95}, {"home", 0, 40}}));
    ASSERT_EQ(dialog.ap_list()->count(), 2);
    EXPECT_EQ(dialog.ap_list()->itemText(0).toStdString(), markup);
    dialog.ap_list()->setCurrentIndex(0);
    dialog.show();
    dialog.ap_list()->showPopup();
    QApplication::processEvents();
    dialog.grab();
    dialog.ap_list()->view()->grab();
    dialog.ap_list()->hidePopup();
    EXPECT_FALSE(trap.sprung());
    EXPECT_TRUE(test_support::LabelsGuessingTheirFormat(&dialog).isEmpty())
        << test_support::LabelsGuessingTheirFormat(&dialog).join(' ').toStdString();
    dialog.reject();
}

TEST_F(WifiDialog, ItemsAre36PixelsWithTheirIcon) {
    CSetWNICP2P dialog(0, nullptr);
    dialog.ShowAccessPoints(ap_list_bytes());
    ApItemDelegate delegate;
    QStyleOptionViewItem option;
    const QModelIndex index = dialog.ap_list()->model()->index(0, 0);
    EXPECT_EQ(delegate.sizeHint(option, index).height(), kApItemHeight);

    QImage image(200, kApItemHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        option.rect = image.rect();
        option.state = QStyle::State_Selected;
        delegate.paint(&painter, option, index);
    }
    // Selected: dark blue behind; the strong signal's five bars lit at the
    // right.
    EXPECT_EQ(image.pixelColor(100, 20), QColor(0, 0, 128));
    const QImage icon = SignalIcon(209).toImage();
    const QImage weak = SignalIcon(204).toImage();
    EXPECT_NE(icon, weak);
    EXPECT_EQ(image.pixelColor(199 - kSignalIconSize + 2, kSignalIconSize - 4),
              icon.pixelColor(2, kSignalIconSize - 4));
    EXPECT_NE(icon.pixelColor(2, kSignalIconSize - 4), weak.pixelColor(2, kSignalIconSize - 4));
}

TEST_F(WifiDialog, AWriteWithoutALinkSaysSorryAndStaysOpen) {
    CSetWNICP2P dialog(0, nullptr);
    dialog.ShowAccessPoints(ap_list_bytes());
    dialog.ap_list()->setCurrentIndex(0);
    dialog.key_edit()->setText("secret-key");
    dialog.show();
    // Showing reads the setting first (there is no link: nothing comes).
    ASSERT_TRUE(pump_until([&] { return !dialog.busy(); }));
    QTest::mouseClick(dialog.ok_button(), Qt::LeftButton);
    ASSERT_TRUE(pump_until([&] { return notices_.count() == 1 && !dialog.busy(); }));
    EXPECT_EQ(notices_.last().text, "sorry!");
    EXPECT_TRUE(dialog.isVisible());
    dialog.reject();
    EXPECT_TRUE(dialog.key_edit()->text().isEmpty());
}

}  // namespace
}  // namespace veltro
