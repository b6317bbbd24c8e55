// The LAN address dialog: the address and DNS types switch their fields,
// the demonstration account cannot apply, and Apply without a selected
// device says it failed rather than sending anything.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include "corvane/app/program_state.h"
#include "corvane/lan/to_local_dialog.h"
#include "platform/ui/notify.h"
#include "tests/corvane_live/live_fixture.h"

namespace {

using corvane::lan::ToLocalDialog;

class LanDialog : public live_test::LiveFixture {};

TEST_F(LanDialog, TypesSwitchTheirFieldsAndTheDemoAccountCannotApply) {
    ToLocalDialog dialog(nullptr, [] { return std::nullopt; });
    dialog.Refill();
    EXPECT_EQ(dialog.objectName(), "lanAddressDialog");
    EXPECT_EQ(dialog.windowTitle(), "LAN address");
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(dialog.field(i)->isEnabled()) << i;
    dialog.address_type()->setCurrentIndex(1);
    EXPECT_FALSE(dialog.field(0)->isEnabled());
    EXPECT_FALSE(dialog.field(1)->isEnabled());
    EXPECT_FALSE(dialog.field(2)->isEnabled());
    EXPECT_TRUE(dialog.field(3)->isEnabled());
    dialog.dns_type()->setCurrentIndex(1);
    EXPECT_FALSE(dialog.field(3)->isEnabled());
    EXPECT_FALSE(dialog.field(4)->isEnabled());
    dialog.address_type()->setCurrentIndex(0);
    EXPECT_TRUE(dialog.field(0)->isEnabled());
    EXPECT_TRUE(dialog.apply_button()->isEnabled());

    corvane::app::g_demoAccount = 1;
    dialog.Refill();
    EXPECT_FALSE(dialog.apply_button()->isEnabled());
    corvane::app::g_demoAccount = 0;
    dialog.Refill();
    EXPECT_TRUE(dialog.apply_button()->isEnabled());
    // Every field and choice has a name a screen reader can say.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(dialog.field(i)->accessibleName().isEmpty()) << i;
    EXPECT_FALSE(dialog.address_type()->accessibleName().isEmpty());
}

TEST_F(LanDialog, ApplyWithoutASelectedDeviceSaysItFailed) {
    platform::ui::RecordingNotifier notices;
    platform::ui::ScopedNotifier scoped(notices);
    ToLocalDialog dialog(nullptr, [] { return std::nullopt; });
    dialog.Refill();
    dialog.apply_button()->click();
    ASSERT_EQ(notices.count(), 1u);
    EXPECT_EQ(notices.last().text, "The network settings could not be applied.");
}

}  // namespace
