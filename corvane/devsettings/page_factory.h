// Which page class fills each slot of the container.
#pragma once

#include "corvane/devsettings/page_slots.h"
#include "corvane/devsettings/settings_page.h"

namespace corvane::devsettings {

// The page of `slot`, a child of `parent`; an empty page for a slot this
// build has no page for.
SettingsPage* MakeSettingsPage(PageSlot slot, SettingsContext& context, QWidget* parent);

}  // namespace corvane::devsettings
