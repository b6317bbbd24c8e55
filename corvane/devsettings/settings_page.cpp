#include "corvane/devsettings/settings_page.h"

#include <QPalette>

namespace corvane::devsettings {

SettingsPage::SettingsPage(PageSlot slot, SettingsContext& context, QWidget* parent)
    : QWidget(parent), slot_(slot), context_(context) {
    setObjectName(QString::fromLatin1(SlotRowOf(slot).object_name));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(kPageColour));
    setPalette(p);
}

}  // namespace corvane::devsettings
