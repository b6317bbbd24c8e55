#include "corvane/devsettings/settings_page.h"

#include <QLabel>
#include <QPalette>

#include "corvane/controls/look.h"
#include "corvane/lang/lang_table.h"

namespace corvane::devsettings {

namespace {

constexpr int kHeadingPoints = 12;

}  // namespace

SettingsPage::SettingsPage(PageSlot slot, SettingsContext& context, QWidget* parent)
    : QWidget(parent), slot_(slot), context_(context) {
    setObjectName(QString::fromLatin1(SlotRowOf(slot).object_name));
    // Pages are white cards beside the window-coloured menu.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // Every page says what it is in the same place, in the same type.
    heading_ = new QLabel(lang::GetLangText(SlotRowOf(slot).heading_key), this);
    heading_->setObjectName(QStringLiteral("pageHeading"));
    heading_->setTextFormat(Qt::PlainText);
    heading_->setFont(controls::look::Font(kHeadingPoints, true));
    heading_->setGeometry(kPageHeadingRect);
    heading_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

}  // namespace corvane::devsettings
