/*
 * Shows a device's channels as numbered buttons in pages of eight and signals the one clicked. The
 * channel count is kept in an ini file and not in a member: SetChannelCount writes it, and paging
 * and enabling read it back, so it has to be stored before either relies on it. Each button has
 * two independent states: ShowPage sets whether it is visible, while the count decides whether it
 * is enabled. The constructor makes all the buttons at once; paging only shows and hides them.
 */
#include "corvane/channels/channel_picker.h"

#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <string>

#include "corvane/controls/png_button.h"
#include "corvane/lang/lang_table.h"
#include "corvane/shell/notice.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"

namespace corvane::channels {

namespace {

constexpr const char* kSection = "ChannelNum";
constexpr const char* kKey = "CNUM";
// Lies between the count line, which covers y 6 to 20 in both forms, and the first buttons at y
// 30.
constexpr int kRuleY = 23;
constexpr int kRuleInset = 4;

// The positions serve one page. Channels 1, 9, 17 and 25 share the first one, which works because
// only one page is visible at a time.
struct FormLayout {
    QPoint positions[kPickerPageSize];
    int button_size;
    QPoint minus;
    QPoint plus;
    QRect count_line;
    const char* prefix;  // picture name prefix
    const char* count_key;
};

const FormLayout kWide = {
    {{3, 30}, {39, 30}, {75, 30}, {111, 30}, {3, 66}, {39, 66}, {75, 66}, {111, 66}},
    28,
    {157, 30},
    {157, 66},
    {11, 6, 100, 15},
    "",
    "ChannelNum.AllNum"};
// The narrow form: the wide form's buttons in two columns of four, in the
// column the main window leaves left of the wall.
const FormLayout kNarrow = {
    {{6, 30}, {6, 60}, {6, 90}, {6, 120}, {42, 30}, {42, 60}, {42, 90}, {42, 120}},
    28,
    {6, 152},
    {42, 152},
    {6, 6, 66, 15},
    "S",
    "ChannelNum.Num"};

// A language text with its one number; a text without the place for it
// (a missing language file gives the key's own name) gets it at its end.
QString WithNumber(const char* key, int number) {
    const QString text = lang::GetLangText(key);
    return text.contains(QLatin1String("%1")) ? text.arg(number)
                                              : text + QLatin1Char(' ') + QString::number(number);
}

const FormLayout& LayoutOf(PickerForm form) {
    return form == PickerForm::kWide ? kWide : kNarrow;
}

}  // namespace

PickerForm PickerFormFor(QSize screen) {
    // Keeps a screen without a height from dividing by zero.
    if (screen.height() <= 0) return PickerForm::kWide;
    // Both sides are made float first: 1280 by 1024 must give 1.25, where whole numbers would give
    // 1.
    const float ratio = static_cast<float>(screen.width()) / static_cast<float>(screen.height());
    return ratio < kPickerWideRatio ? PickerForm::kNarrow : PickerForm::kWide;
}

std::array<bool, kPickerChannels> EnabledChannels(int count) {
    std::array<bool, kPickerChannels> on{};
    if (count <= 0) return on;
    // Whole groups of 8 below the count, then the first count % 8 of the next
    // group. The picker has buttons for the first 32 channels only, so a
    // larger device offers those 32.
    const int groups = count / kPickerPageSize;
    // With a count of 20, groups is 2 and this turns on indices 0 to 15; the remainder of 4 below
    // adds 16 to 19.
    for (int g = 0; g < groups && g < kPickerPages; ++g)
        for (int k = 0; k < kPickerPageSize; ++k)
            on[static_cast<size_t>(g * kPickerPageSize + k)] = true;
    // From 32 channels on there is no next group, and its index would lie past the end of the
    // array.
    if (groups < kPickerPages) {
        for (int k = 0; k < count % kPickerPageSize; ++k)
            on[static_cast<size_t>(groups * kPickerPageSize + k)] = true;
    }
    return on;
}

// Rounds up: 20 channels give 27 / 8 = 3 pages. No channels still count as one page, and 40
// channels are held to the last page there is.
int PageCountFor(int count) {
    if (count <= 0) return 1;
    return std::clamp((count + kPickerPageSize - 1) / kPickerPageSize, 1, kPickerPages);
}

ChannelPicker::ChannelPicker(QWidget* parent, QSize screen, std::filesystem::path channel_file)
    : shell::ChannelPickerPage(parent),
      form_(PickerFormFor(screen)),
      channel_file_(channel_file.empty() ? platform::paths::data_dir() / kChannelFileName
                                         : std::move(channel_file)) {
    setObjectName("channelPicker");
    setAutoFillBackground(true);

    const FormLayout& layout = LayoutOf(form_);
    count_line_ = new QLabel(this);
    count_line_->setTextFormat(Qt::PlainText);
    count_line_->setObjectName("channelCount");
    count_line_->setGeometry(layout.count_line);
    count_line_->setAttribute(Qt::WA_TranslucentBackground);
    for (int i = 0; i < kPickerChannels; ++i) {
        auto* button = new controls::PngButton(this);
        button->setObjectName(QStringLiteral("channel%1").arg(i + 1));
        button->move(layout.positions[i % kPickerPageSize]);
        const std::string name =
            std::string("\\ChannelNum\\") + layout.prefix + std::to_string(i + 1) + ".png";
        // Without its picture a button gets the layout's size, so that it still fits its place in
        // the grid.
        if (!button->LoadSkinPng(name)) button->resize(layout.button_size, layout.button_size);
        button->SetCaptionText(QString::number(i + 1));
        button->setAccessibleName(WithNumber("ChannelNum.Num", i + 1));
        button->setToolTip(button->accessibleName());
        // The signal carries the index from 0, while the caption shows the number from 1. The mark
        // is set first, so whoever receives the signal already finds the new channel current.
        connect(button, &QPushButton::clicked, this, [this, i] {
            MarkChannel(i);
            emit ChannelChosen(i);
        });
        channels_[static_cast<size_t>(i)] = button;
    }
    minus_ = new controls::PngButton(this);
    minus_->setObjectName("previousChannels");
    minus_->move(layout.minus);
    minus_->LoadSkinPng(form_ == PickerForm::kWide ? "\\ChannelNum\\Less.png"
                                                   : "\\ChannelNum\\SLess.png");
    minus_->SetAccessibleKey("ChannelNum.Previous");
    plus_ = new controls::PngButton(this);
    plus_->setObjectName("nextChannels");
    plus_->move(layout.plus);
    plus_->LoadSkinPng(form_ == PickerForm::kWide ? "\\ChannelNum\\Add.png"
                                                  : "\\ChannelNum\\SAdd.png");
    plus_->SetAccessibleKey("ChannelNum.Next");
    connect(minus_, &QPushButton::clicked, this, [this] { PressMinus(); });
    connect(plus_, &QPushButton::clicked, this, [this] { PressPlus(); });

    MarkChannel(0);
    ShowPage(1);
    DisableAllChannels();
    // Has to come before WorkOutEnabled, which reads the file: a count left there by an earlier
    // run would otherwise enable channels with no device chosen.
    StoreCount(0);
    SetCountLine(0);
    minus_->setEnabled(false);
    WorkOutEnabled();
}

// The order matters: the new count is stored and all buttons are disabled before WorkOutEnabled
// runs. Going from 16 channels to 4 without the disabling would leave 5 to 16 enabled. The marked
// channel stays as it was.
void ChannelPicker::SetChannelCount(int count) {
    ShowPage(1);
    minus_->setEnabled(false);
    // Exactly 8 channels fit on the first page, so there is nothing to page to.
    plus_->setEnabled(count > kPickerPageSize);
    StoreCount(count);
    DisableAllChannels();
    WorkOutEnabled();
    SetCountLine(count);
}

void ChannelPicker::PressPlus() {
    const int count = StoredCount();
    if (count == 0) return;
    const int next = page_ + 1;
    // With 20 channels there are 3 pages, so a press on page 3 asks for page 4 and ends here. This
    // press, not the arrival on the last page, disables the button and shows the notice.
    if (next > PageCountFor(count)) {
        minus_->setEnabled(true);
        plus_->setEnabled(false);
        shell::ShowInfoNotice("ChannelNum.LastPages", this);
        return;
    }
    ShowPage(next);
    WorkOutEnabled();
    // Arriving on the picker's last page leaves both buttons as they were on the page before.
    if (next < kPickerPages) {
        minus_->setEnabled(true);
        plus_->setEnabled(true);
    }
}

void ChannelPicker::PressMinus() {
    if (page_ == 1) {
        minus_->setEnabled(false);
        plus_->setEnabled(true);
        shell::ShowInfoNotice("ChannelNum.FirstPage", this);
        return;
    }
    // The minus button stays enabled on page 1; the next press takes the branch above, which
    // disables it and shows the notice.
    if (page_ == 2) {
        plus_->setEnabled(true);
        ShowPage(1);
        return;
    }
    ShowPage(page_ - 1);
    minus_->setEnabled(true);
    plus_->setEnabled(true);
}

// Pages count from 1: index 7 gives 7 / 8 + 1 = 1 and index 8 gives 2. The number is not checked
// here; a page out of range would hide every button.
void ChannelPicker::ShowPage(int page) {
    page_ = page;
    for (int i = 0; i < kPickerChannels; ++i)
        channels_[static_cast<size_t>(i)]->setVisible(i / kPickerPageSize + 1 == page);
}

void ChannelPicker::WorkOutEnabled() {
    const int count = StoredCount();
    // A negative count passes this test but enables nothing, since EnabledChannels returns all off
    // for it.
    if (count == 0) {
        for (int i = 0; i < kPickerPageSize; ++i)
            channels_[static_cast<size_t>(i)]->setEnabled(false);
        return;
    }
    // Only enables: disabling is for SetChannelCount and the start.
    const std::array<bool, kPickerChannels> on = EnabledChannels(count);
    for (int i = 0; i < kPickerChannels; ++i)
        if (on[static_cast<size_t>(i)]) channels_[static_cast<size_t>(i)]->setEnabled(true);
}

void ChannelPicker::DisableAllChannels() {
    for (controls::PngButton* button : channels_)
        button->setEnabled(false);
}

int ChannelPicker::StoredCount() const {
    return platform::ini::IniFile(channel_file_).get_int(kSection, kKey, 0);
}

void ChannelPicker::StoreCount(int count) {
    // Every selection in the device list sets the count: the file (written
    // through to the disk) is rewritten only when the count changes.
    std::error_code ec;
    // The test for the file is needed because a missing one reads as 0: storing 0 would then look
    // unchanged and the file would not be created. If the test itself fails, ec takes the error,
    // no exception is thrown and the count is written.
    if (std::filesystem::exists(channel_file_, ec) && StoredCount() == count) return;
    platform::ini::IniFile(channel_file_).set(kSection, kKey, std::to_string(count));
}

void ChannelPicker::SetCountLine(int count) {
    count_line_->setText(WithNumber(LayoutOf(form_).count_key, count));
}

// Goes through all the buttons, so the former mark is removed and one at most remains. Paging does
// not call this, so the mark can lie on a hidden page.
void ChannelPicker::MarkChannel(int channel) {
    current_ = channel;
    for (int i = 0; i < kPickerChannels; ++i)
        channels_[static_cast<size_t>(i)]->SetCurrent(i == channel);
}

void ChannelPicker::paintEvent(QPaintEvent* event) {
    // The base class paints first, so that its painting cannot cover the line.
    shell::ChannelPickerPage::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // Ends as far from the right edge as it starts from the left: a width of 200 gives x 4 to 195.
    painter.drawLine(kRuleInset, kRuleY, width() - 1 - kRuleInset, kRuleY);
}

}  // namespace corvane::channels
