/*
 * Turns presses of four picture buttons into page messages sent to the parent window. Three flags
 * say which pages may still be opened: a handler clears the flag of its own page and raises the
 * others, so a second press on the page already shown does nothing. Home has no flag and sends its
 * message on each press. An accepted press for the settings page also starts the push download,
 * which ProgramPushDownload() hands to other code.
 */
#include "corvane/messages/navigation_bar.h"

#include <QKeyEvent>
#include <QPainter>

#include "corvane/app/program_state.h"
#include "corvane/app/shell_state.h"
#include "corvane/config/client_settings.h"
#include "corvane/controls/png_button.h"
#include "corvane/controls/skin_image.h"
#include "corvane/messages/picture_button.h"
#include "platform/ui/messages.h"

namespace corvane::messages {

namespace {

using platform::ui::Message;

constexpr int kBackgroundBitmap = 216;

controls::PngButton* MakeButton(QWidget* parent, const char* object_name, std::string_view picture,
                                std::string_view tip_key) {
    return MakePictureButton(parent, QString::fromLatin1(object_name), picture, tip_key);
}

}  // namespace

NavigationBar::NavigationBar(QWidget* parent) : shell::NavigationBarPage(parent) {
    setObjectName(QStringLiteral("navigationBar"));
    home_ = MakeButton(this, "homeButton", "\\LeftTopPic\\MainUI.png", "LEFTTOP.HOMEPAGES");
    records_ =
        MakeButton(this, "recordsButton", "\\LeftTopPic\\SeeVideos.png", "LEFTTOP.SEEVIDEOS");
    photos_ = MakeButton(this, "photosButton", "\\LeftTopPic\\SeePhotos.png", "LEFTTOP.SEEPHOTOS");
    settings_ = MakeButton(this, "settingsButton", "\\LeftTopPic\\SetAll.png", "LEFTTOP.ALLDEVSET");
    connect(home_, &QPushButton::clicked, this, &NavigationBar::OnHome);
    connect(records_, &QPushButton::clicked, this, &NavigationBar::OnRecords);
    connect(photos_, &QPushButton::clicked, this, &NavigationBar::OnPhotos);
    connect(settings_, &QPushButton::clicked, this, &NavigationBar::OnSettings);
    background_ = controls::LoadProgramBitmap(kBackgroundBitmap);
}

NavigationBar::~NavigationBar() = default;

void NavigationBar::SetCloudPageButtonFlags() {
    records_allowed_ = photos_allowed_ = settings_allowed_ = 1;
}

void NavigationBar::Send(Message message) {
    // Without a parent the message is dropped, though the calling handler has already changed the
    // flags.
    if (parentWidget()) platform::ui::send(parentWidget(), message);
}

void NavigationBar::OnHome() {
    records_allowed_ = photos_allowed_ = settings_allowed_ = 1;
    Send(Message::kShowLivePage);
}

void NavigationBar::OnRecords() {
    if (!records_allowed_) return;
    // After a press here the flags are records 0, photos 1, settings 1; OnPhotos() then makes them
    // 1, 0, 1. They are set before Send(), so whatever the window does on the message finds them
    // settled.
    photos_allowed_ = settings_allowed_ = 1;
    records_allowed_ = 0;
    Send(Message::kShowRecordsPage);
}

void NavigationBar::OnPhotos() {
    if (!photos_allowed_) return;
    records_allowed_ = settings_allowed_ = 1;
    photos_allowed_ = 0;
    Send(Message::kShowPhotosPage);
}

void NavigationBar::OnSettings() {
    if (!settings_allowed_) return;
    // The requests run while the page opens; the viewers list the pages as
    // they come.
    download_.Start(config::settings().push_url, app::g_userName);
    records_allowed_ = photos_allowed_ = 1;
    settings_allowed_ = 0;
    Send(Message::kShowSettingsPage);
}

PushDownload* ProgramPushDownload() {
    // The cast gives null both for no dialog and for one of another class. The pointer is to a
    // member of the bar and must not outlive it.
    auto* bar = qobject_cast<NavigationBar*>(app::g_leftTopDialog);
    return bar ? &bar->push_download() : nullptr;
}

void NavigationBar::resizeEvent(QResizeEvent* event) {
    shell::NavigationBarPage::resizeEvent(event);
    const int w = width();
    const int h = height();
    // Home takes the slack and the others keep fixed offsets from the right edge. At w = 400 home
    // spans 2 to 262, records 264 to 307, photos 314 to 354 and settings 358 to 397.
    home_->setGeometry(2, 3, w - 140, h - 4);
    records_->setGeometry(w - 136, 3, 43, h - 4);
    photos_->setGeometry(w - 86, 3, 40, h - 4);
    settings_->setGeometry(w - 42, 3, 39, h - 4);
}

void NavigationBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    if (!background_.isNull()) painter.drawImage(rect(), background_);
}

void NavigationBar::keyPressEvent(QKeyEvent* event) {
    // These keys end here with a repaint, so the base page does not get to act on them.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        update();
        event->accept();
        return;
    }
    shell::NavigationBarPage::keyPressEvent(event);
}

}  // namespace corvane::messages
