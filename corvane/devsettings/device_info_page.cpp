/*
 * Reads the device's description on a worker and shows it in a table of captions and values over
 * painted bands. LoadForDevice starts a read, ReadBaseInfo repeats the question until the device
 * has an answer, and ShowBaseInfo splits the reply into the labels. A generation number ties each
 * answer to its read, so an overtaken one is dropped. Labels are placed from kRows and the bands
 * and lines are painted from kBands, so the two tables have to be changed together.
 */
#include "corvane/devsettings/device_info_page.h"

#include <QLabel>
#include <QPainter>
#include <cstdlib>

#include "corvane/controls/look.h"
#include "corvane/controls/png_button.h"
#include "corvane/devsettings/page_widgets.h"
#include "corvane/lang/lang_table.h"
#include "corvane/lang/size_text.h"
#include "corvane/shell/wait_box.h"

namespace corvane::devsettings {

namespace {

// Tops below are from the start of the page's content, under its heading.
struct Row {
    // Index into values_ as well. ShowBaseInfo writes to every field below kBaseInfoFieldCount, so
    // each of them needs a row here or its label pointer stays null.
    BaseInfoField field;
    std::string_view caption_key;  // empty: the fixed caption below
    int top;
    const char* object_name;
};

constexpr Row kRows[] = {
    {kSerial, "DeviceInfo.BESsn", 22, "serialValue"},
    {kMac, "DeviceInfo.BESmac", 47, "macValue"},
    {kDeviceName, "DeviceInfo.BESdevname", 72, "nameValue"},
    {kFirmware, "DeviceInfo.BESversion", 97, "firmwareValue"},
    {kDeviceType, "DeviceInfo.BESdevtype", 122, "typeValue"},
    {kUserText, "DeviceInfo.BESuser", 147, "userValue"},
    {kChannels, "DeviceInfo.BESchn", 232, "channelsValue"},
    {kStorageSize, "DeviceInfo.BESsize", 257, "storageValue"},
    {kFreeStorage, "DeviceInfo.BESvalsize", 282, "freeValue"},
    {kPlatformId, "", 333, "platformIdValue"},
    {kPlatformVersion, "DeviceInfo.BESkorvelver", 358, "platformVersionValue"},
};
constexpr const char* kPlatformIdCaption = "Korvel ID";

// Both top and line_bottom count from the start of the page's content; lines is the number of rows
// in the group, with one line drawn under each.
struct Band {
    int top;
    std::string_view key;
    int line_bottom;
    int lines;
};
constexpr Band kBands[] = {{0, "DeviceInfo.BTTdevInfo", 167, 6},
                           {211, "DeviceInfo.BTTsaveInfo", 303, 3},
                           {311, "DeviceInfo.BTTkvInfo", 378, 2}};
constexpr int kBandHeight = 16;
constexpr int kCaptionX = 2;
constexpr int kCaptionWidth = 130;
constexpr int kValueX = 215;
constexpr int kValueWidth = 300;
constexpr int kRowHeight = 15;
constexpr int kLineX = 210;
constexpr int kLineStep = 25;
constexpr int kRefreshLeftOfMiddle = 45;
constexpr int kRefreshAboveBottom = 60;

// The device counts its storage in megabytes; the rows write it as every
// size of the client is written, with its unit.
QString StorageText(const std::string& shown) {
    // A value the device did not send stays blank instead of being shown as a size of zero.
    if (shown.empty()) return {};
    constexpr int64_t kMegabyte = 1024 * 1024;
    // 64 bits are needed for the product: 2048 megabytes are already 2147483648 bytes, one more
    // than a signed 32-bit number holds.
    const int64_t megabytes = std::strtol(shown.c_str(), nullptr, 10);
    return lang::SizeText(megabytes * kMegabyte);
}

}  // namespace

// Asks up to seven times, once and then kBaseInfoRetries more, so with the default pause a device
// that never gets ready costs about 1.8 seconds of waiting. A cancel during a pause gives no
// value, which leaves the page as it is.
std::optional<std::string> ReadBaseInfo(live::FacadeControl* facade, const SettingsDevice& device,
                                        const CancelToken& cancel, int retry_ms) {
    if (!facade) return std::string();
    std::string reply;
    for (int attempt = 0; attempt <= kBaseInfoRetries; ++attempt) {
        if (attempt > 0 && !cancel.WaitFor(retry_ms)) return std::nullopt;
        {
            // The inner block ends the session before the next pause, so other users of the facade
            // are not held up while this one waits. The target is set under the same lock as the
            // question.
            live::FacadeControl::Session session = facade->Lock();
            TargetDevice(session, device);
            reply = session.GetDevBaseInfo();
        }
        if (!reply.empty() && reply != kBaseInfoNotReady) return reply;
    }
    // Only the last reply counts here. Anything usable has returned from the loop, so what is left
    // is either the not-ready mark or an empty text.
    if (reply == kBaseInfoNotReady) return std::nullopt;
    return reply;
}

DeviceInfoPage::DeviceInfoPage(SettingsContext& context, QWidget* parent)
    : SettingsPage(PageSlot::kDeviceInfo, context, parent) {
    for (const Row& row : kRows) {
        auto* caption = row.caption_key.empty()
                            ? new QLabel(QString::fromLatin1(kPlatformIdCaption), this)
                            : new QLabel(lang::GetLangText(row.caption_key), this);
        caption->setTextFormat(Qt::PlainText);
        caption->setGeometry(kCaptionX, kPageContentTop + row.top, kCaptionWidth, kRowHeight);
        auto* v = new QLabel(this);
        v->setTextFormat(Qt::PlainText);
        v->setObjectName(QString::fromLatin1(row.object_name));
        v->setGeometry(kValueX, kPageContentTop + row.top, kValueWidth, kRowHeight);
        // Lets the user copy a value such as the serial number.
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        v->setAccessibleName(caption->text());
        values_[row.field] = v;
    }
    // The position 0, 0 is a placeholder; resizeEvent puts the button in its place from the page's
    // size.
    refresh_ = PageButton(this, "\\DownPic\\UpdateInfo.png", "DeviceInfo.BESrefresh",
                          "deviceInfoRefresh", 0, 0);
    connect(refresh_, &QPushButton::clicked, this, [this] {
        shell::PostShowWaitBox(QString(), kRefreshWaitTicks, window());
        LoadForDevice();
    });
}

void DeviceInfoPage::LoadForDevice() {
    // Pressing refresh twice makes reads 1 and 2; when the answer to 1 comes, generation_ is 2 and
    // the answer is dropped without Loaded.
    const uint64_t generation = ++generation_;
    // Device and pause are copied before the call, so the worker has its own values and does not
    // touch the page.
    const SettingsDevice device = this->device();
    const int retry_ms = context().retry_ms();
    context().Call<std::optional<std::string>>(
        [device, retry_ms](live::FacadeControl* facade, const CancelToken& cancel) {
            return ReadBaseInfo(facade, device, cancel, retry_ms);
        },
        [this, generation](std::optional<std::string> reply) {
            if (generation != generation_) return;
            // No value keeps the texts already shown, but Loaded is still sent, so a listener
            // learns that the read has ended.
            if (reply) ShowBaseInfo(*reply);
            emit Loaded();
        });
}

void DeviceInfoPage::ShowBaseInfo(const std::string& reply) {
    const BaseInfoFields shown = ShownBaseInfo(SplitBaseInfo(reply));
    for (size_t f = 0; f < kBaseInfoFieldCount; ++f)
        values_[f]->setText(QString::fromStdString(shown[f]));
    // Overwrites the two storage fields that the loop above filled with the device's bare numbers.
    for (const BaseInfoField f : {kStorageSize, kFreeStorage})
        values_[f]->setText(StorageText(shown[f]));
    update();
}

void DeviceInfoPage::resizeEvent(QResizeEvent* event) {
    SettingsPage::resizeEvent(event);
    refresh_->move(width() / 2 - kRefreshLeftOfMiddle, height() - kRefreshAboveBottom);
}

void DeviceInfoPage::paintEvent(QPaintEvent* event) {
    // The base class paints first; the bands and lines then go on top of its background.
    SettingsPage::paintEvent(event);
    QPainter p(this);
    p.setFont(controls::look::PixelFont(13, true));
    for (const Band& band : kBands) {
        const int top = kPageContentTop + band.top;
        // A band heads each group: window colour, ink words.
        p.fillRect(0, top, width(), kBandHeight, palette().window());
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QRect(4, top, width() - 8, kBandHeight), Qt::AlignVCenter,
                   lang::GetLangText(band.key));
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(kLineX, top + kBandHeight, kLineX, kPageContentTop + band.line_bottom);
        for (int i = 1; i <= band.lines; ++i) {
            const int y = top + kBandHeight + i * kLineStep - 2;
            p.drawLine(0, y, width(), y);
        }
    }
}

}  // namespace corvane::devsettings
