#include "corvane/devsettings/settings_page.h"

#include <QPalette>

namespace corvane::devsettings {

SettingsPage::SettingsPage(PageSlot slot, SettingsContext& context, QWidget* parent)
    : QWidget(parent), slot_(slot), context_(context) {
    setObjectName(QString::fromLatin1(SlotRowOf(slot).object_name));
    // Pages are white cards beside the window-coloured menu.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

}  // namespace corvane::devsettings
