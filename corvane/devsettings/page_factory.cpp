/*
 * Turns a slot value into a new page widget through one switch. Each page is given the same
 * context reference and the same parent, so the pages share the container's state and Qt deletes
 * them together with the parent.
 */
#include "corvane/devsettings/page_factory.h"

#include "corvane/devsettings/alarm_switches_page.h"
#include "corvane/devsettings/basic_page.h"
#include "corvane/devsettings/cloud_storage_page.h"
#include "corvane/devsettings/device_info_page.h"
#include "corvane/devsettings/image_settings_page.h"
#include "corvane/devsettings/init_page.h"
#include "corvane/devsettings/lan_page.h"
#include "corvane/devsettings/push_subscription_page.h"
#include "corvane/devsettings/record_plan_page.h"
#include "corvane/devsettings/time_page.h"

namespace corvane::devsettings {

SettingsPage* MakeSettingsPage(PageSlot slot, SettingsContext& context, QWidget* parent) {
    // There is no default label, so a compiler that warns about unhandled enum values points here
    // when PageSlot gains a value.
    switch (slot) {
        case PageSlot::kDeviceInfo:
            return new DeviceInfoPage(context, parent);
        case PageSlot::kBasicSettings:
            return new BasicSettingsPage(context, parent);
        case PageSlot::kTime:
            return new TimeSettingsPage(context, parent);
        case PageSlot::kInitialise:
            return new InitialisePage(context, parent);
        case PageSlot::kLan:
            return new LanSettingsPage(context, parent);
        case PageSlot::kAlarmSwitches:
            return new AlarmSwitchesPage(context, parent);
        case PageSlot::kImage:
            return new ImageSettingsPage(context, parent);
        case PageSlot::kRecordPlans:
            return new RecordPlanPage(context, parent);
        case PageSlot::kCloudStorage:
            return new CloudStoragePage(context, parent);
        case PageSlot::kPushMessages:
            return new PushSubscriptionPage(context, parent);
    }
    // Reached by a value without a case above, so the result is never null. The slot is passed on
    // here because this class, unlike the others, is not tied to one slot.
    return new EmptySettingsPage(slot, context, parent);
}

}  // namespace corvane::devsettings
