#include "corvane/devsettings/page_factory.h"

namespace corvane::devsettings {

SettingsPage* MakeSettingsPage(PageSlot slot, SettingsContext& context, QWidget* parent) {
    switch (slot) {
        default:
            break;
    }
    return new EmptySettingsPage(slot, context, parent);
}

}  // namespace corvane::devsettings
