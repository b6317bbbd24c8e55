// The channel picker: 32 picture buttons, one per channel of a multi-channel
// device, shown in pages of 8 with "-" and "+" to page and a line telling the
// channel count. The count is kept in ChannelNum.xin ([ChannelNum] CNUM) and
// read back whenever the enabled buttons are worked out and on every "+".
//
// Screens narrower than 1.7 : 1 get the narrow form (the buttons in two
// columns of four), others the wide form (in two rows of four); the buttons
// are as large in both.
//
// A channel button tells its channel (0 to 31) through `ChannelChosen`; the
// device list opens its selected device on that channel. The picker marks
// the channel chosen last (the first until one is chosen): the one the wall
// shows and the one an opening of the device shows.
#pragma once

#include <array>
#include <filesystem>

#include "corvane/shell/pages/page_bases.h"

class QLabel;

namespace corvane::controls {
class PngButton;
}

namespace corvane::channels {

inline constexpr int kPickerChannels = 32;
inline constexpr int kPickerPageSize = 8;
inline constexpr int kPickerPages = kPickerChannels / kPickerPageSize;
// Screens at least this much wider than high get the wide form.
inline constexpr float kPickerWideRatio = 1.7f;
inline constexpr const char* kChannelFileName = "ChannelNum.xin";

enum class PickerForm { kWide, kNarrow };

PickerForm PickerFormFor(QSize screen);

// The channel buttons the enabling rule enables for a count: 1 to n for n up
// to 32, all 32 for 33 to 39, none from 40 (the rule works in whole groups
// of 8 and the buttons end at 32).
std::array<bool, kPickerChannels> EnabledChannels(int count);

// The number of pages for a count: at least 1, at most 4.
int PageCountFor(int count);

class ChannelPicker : public shell::ChannelPickerPage {
    Q_OBJECT
public:
    // `screen` decides the form; `channel_file` is where the count is kept
    // (empty: ChannelNum.xin in the data folder).
    ChannelPicker(QWidget* parent, QSize screen, std::filesystem::path channel_file = {});

    // Prepares the picker for a device with `count` channels.
    void SetChannelCount(int count);

    PickerForm form() const { return form_; }
    int page() const { return page_; }
    controls::PngButton* channel_button(int index) const { return channels_[index]; }
    controls::PngButton* minus_button() const { return minus_; }
    controls::PngButton* plus_button() const { return plus_; }
    QLabel* count_line() const { return count_line_; }
    // The channel marked as the one shown (0 to 31).
    int current_channel() const { return current_; }

    void PressPlus();
    void PressMinus();

signals:
    void ChannelChosen(int channel);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowPage(int page);
    void WorkOutEnabled();
    void DisableAllChannels();
    int StoredCount() const;
    void StoreCount(int count);
    void SetCountLine(int count);
    void MarkChannel(int channel);

    PickerForm form_;
    std::filesystem::path channel_file_;
    int page_ = 1;
    int current_ = 0;
    std::array<controls::PngButton*, kPickerChannels> channels_{};
    controls::PngButton* minus_ = nullptr;
    controls::PngButton* plus_ = nullptr;
    QLabel* count_line_ = nullptr;
};

}  // namespace corvane::channels
