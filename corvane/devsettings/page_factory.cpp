#include "corvane/devsettings/page_factory.h"

#include "corvane/devsettings/basic_page.h"
#include "corvane/devsettings/device_info_page.h"
#include "corvane/devsettings/init_page.h"
#include "corvane/devsettings/lan_page.h"
#include "corvane/devsettings/time_page.h"

namespace corvane::devsettings {

SettingsPage* MakeSettingsPage(PageSlot slot, SettingsContext& context, QWidget* parent) {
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
        default:
            break;
    }
    return new EmptySettingsPage(slot, context, parent);
}

}  // namespace corvane::devsettings
