/*
 * Shows a channel's recording plans as cards, lets the user edit them and sends the whole set
 * back. Opening the group fills the channel list and starts a read on a worker; its answer fills
 * the rows' texts, switches and has_plan flags. The editor and the delete buttons change just
 * these rows and the stored plan count, and nothing reaches the device until Apply parses the
 * texts back into entries. The list and the editor share the page, so code that changes has_plan
 * must also keep the cards' visibility and layout in step.
 */
#include "corvane/devsettings/record_plan_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTime>
#include <QTimeEdit>

#include "corvane/app/demo_account.h"
#include "corvane/controls/look_colours.h"
#include "corvane/controls/png_button.h"
#include "corvane/devsettings/page_widgets.h"
#include "corvane/devsettings/plan_read.h"
#include "corvane/lang/lang_table.h"
#include "corvane/shell/notice.h"

namespace corvane::devsettings {
namespace {

constexpr std::string_view kSlotTitleKeys[kMaxPlanRows] = {"SetTime.PlanOne", "SetTime.PlanTwo",
                                                           "SetTime.PlanThree"};
// Slot n spans x 29..739 and y 43 + 95 n .. + 89, under the page's heading.
constexpr int kSlotX = 29;
constexpr int kSlotY = kPageContentTop + 3;
constexpr int kSlotStep = 95;
constexpr int kSlotWidth = 710;
constexpr int kSlotHeight = 89;
// Inside a card, right of its time and days: the switch on the time's line,
// Edit and delete on the days' line.
constexpr int kCardActionsX = 570;
constexpr QRect kCardSwitch(kCardActionsX, 27, 130, 20);
constexpr QRect kCardEdit(kCardActionsX, 56, 70, 22);
// These rectangles are relative to the card: Edit covers x 570 to 640, delete 650 to 674, inside
// the card's width of 710.
constexpr QRect kCardDelete(kCardActionsX + 80, 56, 24, 22);
// The editor's first box stands where the first card does.
constexpr int kEditorTop = kSlotY - 27;
// Two digits per field make text order the same as time order, which Save relies on when it
// compares the two times as strings.
constexpr const char* kPickerFormat = "HH:mm:ss";

// The names are fetched once per page. The same set writes the day texts and parses them back, so
// a row's text can be turned into day numbers again; names that changed in between would no longer
// match.
DayNames DayNamesFromLanguage() {
    DayNames names;
    for (size_t i = 0; i < names.size(); ++i)
        names[i] = lang::GetLangTextUtf8(kDayNameKeys[i]);
    return names;
}

QString Utf8(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

RecordPlanPage::RecordPlanPage(SettingsContext& context, QWidget* parent)
    : SettingsPage(PageSlot::kRecordPlans, context, parent), day_names_(DayNamesFromLanguage()) {
    add_ = new controls::PngButton(this);
    add_->setObjectName(QStringLiteral("planAdd"));
    add_->move(29, 340);
    add_->LoadSkinPng("\\DownPic\\AddTask.png");
    add_->SetCaption("SetTime.AddPlan");
    connect(add_, &QPushButton::clicked, this, &RecordPlanPage::Add);

    apply_ = new controls::PngButton(this);
    apply_->setObjectName(QStringLiteral("planApply"));
    apply_->move(29, 420);
    apply_->LoadSkinPng("\\DownPic\\Using.png");
    apply_->SetCaption("SETALL.BUTSURENUM");
    connect(apply_, &QPushButton::clicked, this, &RecordPlanPage::Apply);
    app::DisableWhileDemo({apply_});

    hint_ = MakeKeyLabel(this, "SetTime.UserPrompt", {130, 425, 600, 18}, "planHint");
    SetTextColour(hint_, controls::look::kInkSoft.rgb());

    // The channel choice stands on the heading's line, at its right.
    channel_label_ = MakeKeyLabel(this, "SeeVideos.Channel", {450, 12, 80, 18}, "planChannelLabel");
    channels_ = new QComboBox(this);
    channels_->setObjectName(QStringLiteral("planChannels"));
    channels_->setGeometry(540, 9, 150, 24);
    NameByKey(channels_, "SeeVideos.Channel");
    connect(channels_, &QComboBox::currentIndexChanged, this, &RecordPlanPage::OnChannelChanged);
    // A hidden list is still filled, and CurrentChannel still reads its index, so a device with
    // one channel works through entry 0.
    const bool channels_shown = device().remote_type == 1 || device().channel_count > 1;
    channel_label_->setVisible(channels_shown);
    channels_->setVisible(channels_shown);

    BuildRows();
    BuildEditor();
    editor_->hide();
    for (Row& r : rows_)
        r.group->hide();
    // Each opening starts from no plans; the device's read sets the count.
    count_.Write(0);
}

// Creates the three cards once; later code shows, hides and moves them but does not rebuild them.
// A card's buttons carry its row index, not its place on screen: with row 0 deleted, row 1 moves
// up to the first slot and its buttons still pass 1.
void RecordPlanPage::BuildRows() {
    for (size_t i = 0; i < rows_.size(); ++i) {
        Row& r = rows_[i];
        r.group = new QGroupBox(this);
        r.group->setObjectName(QStringLiteral("planRow%1").arg(i + 1));
        r.time_label =
            MakeKeyLabel(r.group, "SetTime.FromTOTime", {27, 29, 90, 15}, "planTimeLabel");
        r.time_text = new QLabel(r.group);
        r.time_text->setTextFormat(Qt::PlainText);
        r.time_text->setObjectName(QStringLiteral("planTimeText"));
        r.time_text->setGeometry(123, 29, 300, 15);
        r.days_label = MakeKeyLabel(r.group, "SetTime.PlanS", {27, 59, 90, 15}, "planDaysLabel");
        r.day_text = new QLabel(r.group);
        r.day_text->setTextFormat(Qt::PlainText);
        r.day_text->setObjectName(QStringLiteral("planDayText"));
        r.day_text->setGeometry(123, 59, 430, 15);
        r.on = new QCheckBox(lang::GetLangText("SetTime.PlanOn"), r.group);
        r.on->setObjectName(QStringLiteral("planOn"));
        r.on->setGeometry(kCardSwitch);
        app::DisableWhileDemo({r.on});
        r.remove = new QPushButton(QStringLiteral("x"), r.group);
        r.remove->setObjectName(QStringLiteral("planDelete"));
        r.remove->setGeometry(kCardDelete);
        r.remove->setFlat(true);
        r.edit = new QPushButton(lang::GetLangText("SetTime.EditInfo"), r.group);
        r.edit->setObjectName(QStringLiteral("planEdit"));
        r.edit->setGeometry(kCardEdit);
        r.edit->setFlat(true);
        r.edit->setCursor(Qt::PointingHandCursor);
        SetTextColour(r.edit, controls::look::kAccent.rgb());
        r.group->setTitle(lang::GetLangText(kSlotTitleKeys[i]));
        // NameRow builds the spoken names from the card's title, so the title has to be set first.
        NameRow(r);
        const int row = static_cast<int>(i);
        connect(r.remove, &QPushButton::clicked, this, [this, row] { Delete(row); });
        connect(r.edit, &QPushButton::clicked, this, [this, row] { Edit(row); });
    }
}

void RecordPlanPage::BuildEditor() {
    editor_ = new QWidget(this);
    editor_->setObjectName(QStringLiteral("planEditor"));
    // The first group box sits 27 below the editor's top, which cancels the 27 taken off in
    // kEditorTop and puts the box at kSlotY. The height is what remains of the page below that
    // top.
    editor_->setGeometry(0, kEditorTop, kPageRect.width(), kPageRect.height() - kEditorTop);
    auto* time_group = new QGroupBox(lang::GetLangText("SetTime.TimeSet"), editor_);
    time_group->setGeometry(29, 27, 710, 81);
    MakeKeyLabel(editor_, "SetTime.BeginTime", {39, 62, 95, 15}, "planBeginLabel");
    begin_ = new QTimeEdit(QTime::currentTime(), editor_);
    begin_->setObjectName(QStringLiteral("planBegin"));
    begin_->setDisplayFormat(QString::fromLatin1(kPickerFormat));
    begin_->setGeometry(139, 59, 150, 23);
    NameByKey(begin_, "SetTime.BeginTime");
    MakeKeyLabel(editor_, "SetTime.EndTime", {409, 62, 95, 15}, "planEndLabel");
    end_ = new QTimeEdit(QTime::currentTime(), editor_);
    end_->setObjectName(QStringLiteral("planEnd"));
    end_->setDisplayFormat(QString::fromLatin1(kPickerFormat));
    end_->setGeometry(509, 59, 150, 23);
    NameByKey(end_, "SetTime.EndTime");
    auto* date_group = new QGroupBox(lang::GetLangText("SetTime.DateSet"), editor_);
    date_group->setGeometry(29, 141, 710, 115);
    static constexpr int kColumns[4] = {62, 223, 384, 545};
    for (int day = 0; day < kDaysPerWeek; ++day) {
        // Four days stand in the upper line and three in the lower. Day 5, for example, has column
        // 5 % 4 = 1, so x is 223, and y is 218.
        const int x = kColumns[day % 4];
        const int y = day < 4 ? 172 : 218;
        MakeKeyLabel(editor_, kDayNameKeys[static_cast<size_t>(day)], {x, y, 65, 15},
                     "planDayLabel");
        auto* box = new QCheckBox(editor_);
        box->setObjectName(QStringLiteral("planDay%1").arg(day));
        box->setGeometry(x + 66, y, 16, 16);
        // The box has no text of its own, as the day's label is a separate widget, so it is named
        // from the same key.
        NameByKey(box, kDayNameKeys[static_cast<size_t>(day)]);
        day_boxes_[static_cast<size_t>(day)] = box;
    }
    save_ = new controls::PngButton(editor_);
    save_->setObjectName(QStringLiteral("planSave"));
    save_->move(192, 301);
    save_->LoadSkinPng("\\DownPic\\SaveSet.png");
    save_->SetCaption("SetTime.SaveSet");
    connect(save_, &QPushButton::clicked, this, &RecordPlanPage::Save);
    return_ = new controls::PngButton(editor_);
    return_->setObjectName(QStringLiteral("planReturn"));
    return_->move(499, 301);
    return_->LoadSkinPng("\\DownPic\\Return.png");
    return_->SetCaption("SetTime.Cancles");
    connect(return_, &QPushButton::clicked, this, &RecordPlanPage::ShowPlanList);
}

// The list comes first because filling it sets channel_ to 0, the channel the read then asks for.
void RecordPlanPage::OnGroupOpened() {
    FillChannelList(device().ShownChannels());
    StartPlanRead();
}

void RecordPlanPage::OnShown() {
    ShowPlanList();
}

void RecordPlanPage::FillChannelList(int32_t count) {
    // Clearing and filling the list moves its current index, and OnChannelChanged would start a
    // read for that. The caller starts the one read itself.
    const QSignalBlocker block(channels_);
    channels_->clear();
    for (int32_t n = 1; n <= std::min(count, kMaxPlanChannels); ++n)
        channels_->addItem(n < 10 ? QStringLiteral("Channel0%1").arg(n)
                                  : QStringLiteral("Channel%1").arg(n));
    // With a count of 0 or less the list stays empty and has index -1; channel_ is 0 all the same.
    channels_->setCurrentIndex(channels_->count() > 0 ? 0 : -1);
    channel_ = 0;
}

int32_t RecordPlanPage::CurrentChannel() const {
    // An empty list reports -1, which must not go into a plan as its channel.
    return std::max(channels_->currentIndex(), 0);
}

void RecordPlanPage::StartPlanRead() {
    bool any = false;
    for (const Row& r : rows_)
        any = any || r.has_plan;
    // Apply is hidden while there is no plan to send or a read is already out; OnPlansRead shows
    // it again once a row holds a plan.
    if (!any || reading_) {
        apply_->hide();
        hint_->hide();
    }
    if (reading_) return;
    reading_ = true;
    // The answer carries this number back, so OnPlansRead can tell whether a newer read has
    // started since.
    const uint64_t generation = ++read_generation_;
    // The worker gets a copy, since channel_ can change on the GUI thread while the read runs.
    const int32_t channel = channel_;
    context().Call<PlanRead>(
        [channel](live::FacadeControl* facade, const CancelToken&) {
            if (!facade) return PlanRead{std::nullopt, kWriteNoConnection};
            auto session = facade->Lock();
            return PlanReadFrom(session.GetSDRecordInf(channel));
        },
        [this, generation](PlanRead read) { OnPlansRead(generation, read); });
}

void RecordPlanPage::OnPlansRead(uint64_t generation, const PlanRead& read) {
    // If read 1 is out for the first channel and the user picks another, read 2 starts. Answer 1
    // then fails this test and leaves before touching reading_, which now belongs to read 2.
    if (generation != read_generation_) return;  // a read of an earlier channel
    reading_ = false;
    // A read without a list changes neither the rows nor the stored count: plans already shown
    // stay.
    if (read.list) {
        count_.Write(read.list->device_count);
        // The read replaces every row: rows it does not fill hold nothing.
        for (size_t i = 0; i < rows_.size(); ++i) {
            Row& r = rows_[i];
            if (i >= read.list->entries.size()) {
                r.has_plan = false;
                r.on->setChecked(false);
                r.group->hide();
                continue;
            }
            const RecordPlanEntry& e = read.list->entries[i];
            r.time_text->setText(Utf8(PlanTimeText(e)));
            r.day_text->setText(Utf8(PlanDayText(e, day_names_)));
            r.on->setChecked(e.state == kPlanStateOn);
            r.has_plan = true;
            // With the editor open the card stays hidden; has_plan is set, so SetListView shows it
            // when the list returns.
            if (!editor_->isVisible()) r.group->show();
        }
    }
    bool any = false;
    for (const Row& r : rows_)
        any = any || r.has_plan;
    if (any && !editor_->isVisible()) {
        apply_->show();
        hint_->show();
    }
    LayoutRows();
    emit PlansRead();
}

// Empties the rows before the new read starts. StartPlanRead then finds no plan and hides Apply,
// and Apply skips rows without a plan, so the old channel's plans are not sent to the new one.
void RecordPlanPage::OnChannelChanged(int index) {
    for (Row& r : rows_) {
        r.has_plan = false;
        r.group->hide();
    }
    // An edit still open no longer points at a row: saving it adds a plan instead of replacing
    // one.
    editing_row_ = -1;
    channel_ = std::max(index, 0);
    // A read still running is for the old channel: its answer is dropped.
    reading_ = false;
    StartPlanRead();
}

void RecordPlanPage::NameRow(Row& r) {
    // The card's controls are spoken with the card they belong to; the
    // cross says "delete" only to the eye: its name and tooltip say it.
    const QString title = r.group->title();
    r.on->setAccessibleName(title + QLatin1Char(' ') + r.on->text());
    r.remove->setAccessibleName(lang::GetLangText("SetTime.DeletePlan").arg(title));
    r.remove->setToolTip(r.remove->accessibleName());
    r.edit->setAccessibleName(r.edit->text() + QLatin1Char(' ') + title);
    r.edit->setToolTip(r.edit->accessibleName());
}

// Closes the gaps between cards: rows without a plan take no slot, and the title follows the slot
// rather than the row. With plans in rows 0 and 2, row 2 moves to slot 1, at y 43 + 95 = 138, and
// is titled as the second plan. Call it after has_plan changes.
void RecordPlanPage::LayoutRows() {
    int slot = 0;
    for (Row& r : rows_) {
        if (!r.has_plan) continue;
        r.group->setGeometry(kSlotX, kSlotY + kSlotStep * slot, kSlotWidth, kSlotHeight);
        r.group->setTitle(lang::GetLangText(kSlotTitleKeys[static_cast<size_t>(slot)]));
        r.group->setAccessibleName(r.group->title());
        NameRow(r);
        ++slot;
    }
}

// Switches between list and editor. Apply and the hint follow the view alone here, so ShowPlanList
// hides them again when no row holds a plan. Save can call this directly because a row holds a
// plan by the time it returns.
void RecordPlanPage::SetListView(bool list_view) {
    editor_->setVisible(!list_view);
    add_->setVisible(list_view);
    apply_->setVisible(list_view);
    hint_->setVisible(list_view);
    for (Row& r : rows_)
        r.group->setVisible(list_view && r.has_plan);
}

void RecordPlanPage::ShowEditor() {
    SetListView(false);
}

// Also serves the Return button. Leaving the editor this way discards its input, as nothing but
// Save copies the pickers and day boxes into a row.
void RecordPlanPage::ShowPlanList() {
    editing_row_ = -1;
    SetListView(true);
    bool any = false;
    for (const Row& r : rows_)
        any = any || r.has_plan;
    if (!any) {
        apply_->hide();
        hint_->hide();
        return;
    }
    LayoutRows();
}

void RecordPlanPage::Add() {
    // The limit is tested against the stored count, not the rows, so changes to has_plan and to
    // the count must go together.
    if (count_.Read() >= kMaxPlanRows) {
        shell::ShowInfoNotice("SetTime.MaxNum", this);
        return;
    }
    // The day boxes may still hold the last edit's choice. The time pickers are left at whatever
    // they last showed.
    for (QCheckBox* box : day_boxes_)
        box->setChecked(false);
    editing_row_ = -1;
    ShowEditor();
}

void RecordPlanPage::Edit(int row) {
    Row& r = rows_[static_cast<size_t>(row)];
    editing_row_ = row;
    const std::string time = r.time_text->text().toStdString();
    if (!time.empty()) {
        // Parsing comes before the editor opens, so a text that cannot be read leaves the list on
        // screen. An empty text skips this and leaves the pickers alone.
        const auto times = ParsePlanTimeText(time);
        if (!times) {
            // The row's time is no time of day: the pickers cannot take it.
            shell::ShowInfoNotice("SetTime.TimeTiShi", this);
            return;
        }
        begin_->setTime(QTime(times->begin.hour, times->begin.minute, times->begin.second));
        end_->setTime(QTime(times->end.hour, times->end.minute, times->end.second));
    }
    ShowEditor();
    // The loop below just adds ticks, so those of an earlier edit have to go first.
    for (QCheckBox* box : day_boxes_)
        box->setChecked(false);
    for (int32_t day : ParsePlanDayText(r.day_text->text().toStdString(), day_names_))
        day_boxes_[static_cast<size_t>(day)]->setChecked(true);
}

// Both checks come before any row or the count changes, so a refused save keeps the editor open
// with its input.
void RecordPlanPage::Save() {
    std::array<bool, kDaysPerWeek> ticked{};
    bool any_day = false;
    for (size_t i = 0; i < ticked.size(); ++i) {
        ticked[i] = day_boxes_[i]->isChecked();
        any_day = any_day || ticked[i];
    }
    if (!any_day) {
        shell::ShowInfoNotice("SetTime.MinChoose", this);
        return;
    }
    const std::string begin =
        PaddedPickerTime(begin_->time().toString(QString::fromLatin1(kPickerFormat)).toStdString());
    const std::string end =
        PaddedPickerTime(end_->time().toString(QString::fromLatin1(kPickerFormat)).toStdString());
    // Equal times pass. A span over midnight, such as 22:00:00 to 06:00:00, is refused because the
    // begin text is the greater one.
    if (begin > end) {
        shell::ShowInfoNotice("SetTime.TimeTiShi", this);
        return;
    }
    // The target is taken before editing_row_ is reset; -1 means a new plan.
    int target = editing_row_;
    editing_row_ = -1;
    SetListView(true);
    if (target < 0) {
        // A new plan goes into the first free row; with none free nothing
        // is added (and the count stays).
        for (size_t i = 0; i < rows_.size() && target < 0; ++i)
            if (!rows_[i].has_plan) target = static_cast<int>(i);
        if (target < 0) return;
        // Replacing an edited row leaves the count alone; just a new plan raises it.
        count_.Add(1);
    }
    Row& r = rows_[static_cast<size_t>(target)];
    r.day_text->setText(Utf8(EditorDayText(ticked, day_names_)));
    r.time_text->setText(Utf8(begin + "-" + end));
    // Saving ticks the switch, also for an edited plan that was off.
    r.on->setChecked(true);
    r.has_plan = true;
    // SetListView ran while a new row had no plan yet and left its card hidden, so it is shown
    // here.
    r.group->show();
    LayoutRows();
}

void RecordPlanPage::Delete(int row) {
    Row& r = rows_[static_cast<size_t>(row)];
    // A second call for the same row must not lower the count again.
    if (!r.has_plan) return;
    count_.Add(-1);
    r.group->hide();
    r.has_plan = false;
    // The row's flag is already cleared, so the cards below move up. Apply stays visible even when
    // the last plan goes, which lets an empty set, with count 0, be sent.
    LayoutRows();
    r.on->setChecked(false);
}

// Sends the rows that hold a plan as one record, so plans missing from the rows are missing from
// the record too. Entries are collected in full first: one unreadable row stops the whole send.
void RecordPlanPage::Apply() {
    if (applying_) return;
    std::vector<RecordPlanEntry> entries;
    for (const Row& r : rows_) {
        if (!r.has_plan) continue;
        const auto times = ParsePlanTimeText(r.time_text->text().toStdString());
        if (!times) {
            // A row that reads as no time of day is not sent as zeros.
            shell::ShowInfoNotice("InitSet.BTTsetfail", this);
            return;
        }
        RecordPlanEntry e;
        e.channel = CurrentChannel();
        e.state = r.on->isChecked() ? kPlanStateOn : kPlanStateOff;
        e.begin = times->begin;
        e.end = times->end;
        e.days = ParsePlanDayText(r.day_text->text().toStdString(), day_names_);
        entries.push_back(std::move(e));
    }
    const auto record = EncodePlanSet(entries);
    // False means nothing was started and no answer will come, so applying_ must stay false or
    // Apply would be blocked for good.
    if (!context().Write(
            RecordSetter::kSDRecord, {record.begin(), record.end()}, [this](int32_t result) {
                applying_ = false;
                apply_->setEnabled(!app::ChangesRefused());
                shell::ShowInfoNotice(
                    result == kWriteDone ? "InitSet.BTTsetsuc" : "InitSet.BTTsetfail", this);
                emit Applied(result);
            }))
        return;
    // Setting this after Write is in time: the answer is queued to the event loop and cannot run
    // before this method returns.
    applying_ = true;
    apply_->setEnabled(false);
}

}  // namespace corvane::devsettings
