// The recording plan page: up to three SD-card recording plans of a channel
// (a time of day from and to, on or off, week days), read from the device
// with GetSDRecordInf and sent back whole with SetSDRecordInf.
//
// Between a read and Apply the rows' texts are the plans: Apply builds each
// entry from what its row shows. A row's check box is ticked when its plan
// is on (state 3), so Apply never switches a plan on or off by itself.
//
// Reads run on the container's workers; a read started for one channel is
// dropped when the channel changed meanwhile (a generation counter), so a
// late answer never fills the rows of another channel.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <string>

#include "corvane/devsettings/plan_count_file.h"
#include "corvane/devsettings/plan_read.h"
#include "corvane/devsettings/plan_rows.h"
#include "corvane/devsettings/record_plan.h"
#include "corvane/devsettings/settings_page.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimeEdit;

namespace corvane::controls {
class PngButton;
}

namespace corvane::devsettings {

// The most entries of the channel list.
inline constexpr int32_t kMaxPlanChannels = 32;

class RecordPlanPage : public SettingsPage {
    Q_OBJECT
public:
    RecordPlanPage(SettingsContext& context, QWidget* parent);

    void OnGroupOpened() override;
    void OnShown() override;

    // The channel list: "Channel01".."Channel09", "Channel10".. for `count`
    // channels (at most 32), the first chosen.
    void FillChannelList(int32_t count);
    // Reads the current channel's plans on a worker (one at a time).
    void StartPlanRead();
    // The list view: editor closed, the rows that hold a plan shown.
    void ShowPlanList();

    // Commands.
    void Add();
    void Edit(int row);
    void Save();
    void Delete(int row);
    void Apply();

    // Rows 0..2.
    struct Row {
        QGroupBox* group = nullptr;
        QLabel* time_label = nullptr;
        QLabel* time_text = nullptr;
        QLabel* days_label = nullptr;
        QLabel* day_text = nullptr;
        QCheckBox* on = nullptr;
        QPushButton* remove = nullptr;
        QPushButton* edit = nullptr;
        bool has_plan = false;
    };
    const Row& row(int i) const { return rows_[static_cast<size_t>(i)]; }
    QComboBox* channel_list() const { return channels_; }
    controls::PngButton* add_button() const { return add_; }
    controls::PngButton* apply_button() const { return apply_; }
    controls::PngButton* save_button() const { return save_; }
    controls::PngButton* return_button() const { return return_; }
    QTimeEdit* begin_picker() const { return begin_; }
    QTimeEdit* end_picker() const { return end_; }
    QCheckBox* day_box(int day) const { return day_boxes_[static_cast<size_t>(day)]; }
    QWidget* editor() const { return editor_; }
    bool reading() const { return reading_; }
    const PlanCountFile& count_file() const { return count_; }

signals:
    // A read ended (shown or not) and the rows are as it left them.
    void PlansRead();
    // Apply's answer arrived.
    void Applied(int32_t result);

private:
    void BuildRows();
    void BuildEditor();
    void OnChannelChanged(int index);
    void OnPlansRead(uint64_t generation, const PlanRead& read);
    void LayoutRows();
    // The spoken names of a card's controls, after its title.
    static void NameRow(Row& r);
    void ShowEditor();
    void SetListView(bool list_view);
    int32_t CurrentChannel() const;

    std::array<Row, kMaxPlanRows> rows_{};
    QComboBox* channels_ = nullptr;
    QLabel* channel_label_ = nullptr;
    QLabel* hint_ = nullptr;
    controls::PngButton* add_ = nullptr;
    controls::PngButton* apply_ = nullptr;
    QWidget* editor_ = nullptr;
    QTimeEdit* begin_ = nullptr;
    QTimeEdit* end_ = nullptr;
    std::array<QCheckBox*, kDaysPerWeek> day_boxes_{};
    controls::PngButton* save_ = nullptr;
    controls::PngButton* return_ = nullptr;
    DayNames day_names_;
    PlanCountFile count_;
    int editing_row_ = -1;  // -1: adding
    int32_t channel_ = 0;
    uint64_t read_generation_ = 0;
    bool reading_ = false;
    bool applying_ = false;
};

}  // namespace corvane::devsettings
