/*
 * Sets up two picture buttons over a background bitmap and keeps them at fixed distances from the
 * right edge as the bar is resized. A click on the cloud button either sends a message to the
 * enclosing window or shows a notice, depending on app::g_cloudOnline at that moment.
 */
#include "corvane/cloud/top_right_strip.h"

#include <QPainter>

#include "corvane/app/program_state.h"
#include "corvane/controls/png_button.h"
#include "corvane/controls/skin_image.h"
#include "corvane/lang/lang_table.h"
#include "corvane/shell/notice.h"
#include "platform/ui/messages.h"

namespace corvane::cloud {

namespace {

constexpr int kBackgroundBitmap = 216;

}  // namespace

TopRightStrip::TopRightStrip(QWidget* parent) : shell::TopRightBarPage(parent) {
    background_ = controls::LoadProgramBitmap(kBackgroundBitmap);
    cloud_ = new controls::PngButton(this);
    cloud_->setObjectName(QStringLiteral("cloudButton"));
    cloud_->LoadSkinPng("\\RightTopPic\\yun.png");
    cloud_->SetAccessibleKey("RightTop.Yun");
    cloud_->setToolTip(lang::GetLangText("RightTop.Yun"));
    connect(cloud_, &QPushButton::clicked, this, &TopRightStrip::OnCloudButton);
    // Starts hidden and has no click handler connected here; other code reaches it through
    // SettingsButton().
    settings_ = new controls::PngButton(this);
    settings_->setObjectName(QStringLiteral("settingsButton"));
    settings_->SetAccessibleKey("RightTop.Set");
    settings_->hide();
}

QWidget* TopRightStrip::SettingsButton() {
    return settings_;
}

void TopRightStrip::OnCloudButton() {
    if (app::g_cloudOnline == 1) {
        // window() is the top-level widget that holds this bar, so the bar needs no pointer to it.
        platform::ui::send(window(), platform::ui::Message::kShowCloudPage);
    } else {
        shell::ShowInfoNotice("Local.Tishi", this);
    }
}

void TopRightStrip::resizeEvent(QResizeEvent* event) {
    shell::TopRightBarPage::resizeEvent(event);
    // The picture buttons keep their pictures' sizes.
    cloud_->move(width() - 65, 3);
    // Offsets count from the right edge: in a bar 300 wide the cloud button starts at x 235 and
    // this one at 175.
    settings_->move(width() - 125, 3);
}

void TopRightStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The bitmap is stretched to the whole bar, whatever its own size.
    if (!background_.isNull()) painter.drawImage(rect(), background_);
}

}  // namespace corvane::cloud
