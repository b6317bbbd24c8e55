/*
 * Shows a device's four alarm sources, each with a switch and a sensitivity, and sends them back
 * as one record. Opening the group fetches the device's values; `ShowCloudAlarm` fills the
 * controls and keeps the raw values in `read_`. `Apply` builds the record from both, and
 * `OnApplied` frees the button again. Index i is the same source in `kSources`, `switches_` and
 * `levels_`; in the fetched values its switch is at 2i and its level at 2i + 1.
 */
#include "corvane/devsettings/alarm_switches_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPainter>

#include "corvane/app/demo_account.h"
#include "corvane/controls/png_button.h"
#include "corvane/devsettings/page_widgets.h"
#include "corvane/lang/lang_table.h"
#include "corvane/shell/notice.h"

namespace corvane::devsettings {
namespace {

// The order matters: a choice's list index is the level byte sent.
constexpr std::string_view kLevelKeys[kAlarmLevelCount] = {"SENDALARM.Low", "SENDALARM.General",
                                                           "SENDALARM.Delicacly"};

// A row that is not shown still gets its controls, which carry the values read into the record.
// Such rows stand last, because `paintEvent` draws its lines for the first rows only.
struct SourceRow {
    std::string_view caption_key;
    bool shown;
    const char* box_name;
    const char* list_name;
};

// Motion, sound, I/O, other: the record's order.
constexpr SourceRow kSources[4] = {
    {"SENDALARM.MovingSense", true, "motionSwitch", "motionLevel"},
    {"SENDALARM.VoiceSense", true, "soundSwitch", "soundLevel"},
    {"SENDALARM.I2OSense", false, "ioSwitch", "ioLevel"},
    {"SENDALARM.OtherTypeAlarm", false, "otherSwitch", "otherLevel"},
};

// The sources stand in a table under the page's heading, one row each;
// lines divide the rows and three columns: the source, its switch, its
// sensitivity.
constexpr int kRowHeight = 35;
// Falls between the captions, which end at x 230, and the switches at 250.
constexpr int kSwitchColumnX = 240;
// Falls between the switches, which end at x 266, and the sensitivity labels at 360.
constexpr int kLevelColumnX = 348;

int RowTop(size_t row) {
    return kPageContentTop + kRowHeight * static_cast<int>(row);
}

// A level the record carries for a list: what was read while the list
// still shows it (a device's level beyond the list's goes back unchanged),
// else the list's choice.
uint8_t LevelByte(const QComboBox* list, std::optional<int32_t> read) {
    // Only 0 to 255 fits the record's byte; a read value of 300 is treated as not read.
    const bool read_byte = read && *read >= 0 && *read <= 0xFF;
    // An empty result from `LevelFromFile` equals no index, so such a value falls through to the
    // lines below.
    if (read_byte && LevelFromFile(*read) == list->currentIndex())
        return static_cast<uint8_t>(*read);
    // The person's choice wins once it differs from what was read.
    if (list->currentIndex() >= 0) return static_cast<uint8_t>(list->currentIndex());
    // Reached only with nothing chosen (index -1): a read value that has no place in the list goes
    // back as it came.
    if (read_byte) return static_cast<uint8_t>(*read);
    return 0;
}

}  // namespace

AlarmSwitchesPage::AlarmSwitchesPage(SettingsContext& context, QWidget* parent)
    : SettingsPage(PageSlot::kAlarmSwitches, context, parent) {
    for (size_t i = 0; i < 4; ++i) {
        const SourceRow& row = kSources[i];
        const int top = RowTop(i);
        QLabel* caption =
            MakeKeyLabel(this, row.caption_key, {80, top + 9, 150, 18}, "alarmCaption");
        QLabel* sense =
            MakeKeyLabel(this, "SENDALARM.Sensibility", {360, top + 9, 90, 18}, "alarmSensibility");
        auto* box = new QCheckBox(this);
        box->setObjectName(QString::fromLatin1(row.box_name));
        box->setGeometry(250, top + 9, 16, 16);
        NameByKey(box, row.caption_key);
        auto* list = new QComboBox(this);
        list->setObjectName(QString::fromLatin1(row.list_name));
        list->setGeometry(455, top + 5, 140, 24);
        for (std::string_view key : kLevelKeys)
            list->addItem(lang::GetLangText(key));
        // No choice until a level is read; a combo box would otherwise select its first item, and
        // `LevelByte` would send that as a real choice.
        list->setCurrentIndex(-1);
        list->setAccessibleName(lang::GetLangText(row.caption_key) + QLatin1Char(' ') +
                                lang::GetLangText("SENDALARM.Sensibility"));
        for (QWidget* w : {static_cast<QWidget*>(caption), static_cast<QWidget*>(sense),
                           static_cast<QWidget*>(box), static_cast<QWidget*>(list)})
            w->setVisible(row.shown);
        switches_[i] = box;
        levels_[i] = list;
    }
    MakeKeyLabel(this, "SENDALARM.Explain", {80, RowTop(4) + 9, 500, 18}, "alarmExplain")->hide();

    apply_ = new controls::PngButton(this);
    apply_->setObjectName(QStringLiteral("alarmApply"));
    apply_->move(330, 230);
    apply_->LoadSkinPng("\\DownPic\\Using.png");
    apply_->SetCaption("SETALL.BUTSURENUM");
    // Nothing to send until this opening has read the device's switches.
    apply_->setEnabled(false);
    connect(apply_, &QPushButton::clicked, this, &AlarmSwitchesPage::Apply);
}

void AlarmSwitchesPage::OnGroupOpened() {
    context().Fetch(
        ExchangeFile::kCloudAlarm, kAlarmFetchRetries,
        [this](const ReadOutcome& outcome) { OnFetched(outcome.answered, outcome.doc); });
}

void AlarmSwitchesPage::OnFetched(bool answered, const platform::ini::IniDocument& doc) {
    // Without an answer the controls and the button stay as they were; on a first opening the
    // button is therefore still off.
    if (!answered) return;
    ShowCloudAlarm(CloudAlarmValuesOf(doc));
}

void AlarmSwitchesPage::ShowCloudAlarm(const CloudAlarmValues& values) {
    // Kept raw, beside what the controls show, so that `LevelByte` can return a level the list
    // cannot express.
    read_ = values;
    for (size_t i = 0; i < 4; ++i) {
        // A value that `SwitchFromFile` or `LevelFromFile` cannot read leaves its control
        // unchanged.
        if (const auto on = SwitchFromFile(values[2 * i])) switches_[i]->setChecked(*on);
        if (const auto level = LevelFromFile(values[2 * i + 1]))
            levels_[i]->setCurrentIndex(*level);
    }
    // A fetch can be answered while a write is still out; the button then waits for `OnApplied`.
    apply_->setEnabled(!applying_ && !app::ChangesRefused());
    update();
}

CloudAlarm AlarmSwitchesPage::RecordToSend() const {
    auto read_level = [this](size_t source) -> std::optional<int32_t> {
        if (!read_) return std::nullopt;
        // Source 2, for example, has its level at index 5.
        return (*read_)[2 * source + 1];
    };
    // All four sources are filled in, since the record has a place for each; the hidden ones take
    // their values from their hidden controls.
    CloudAlarm a;
    a.motion_on = switches_[0]->isChecked() ? 1 : 0;
    a.motion_level = LevelByte(levels_[0], read_level(0));
    a.sound_on = switches_[1]->isChecked() ? 1 : 0;
    a.sound_level = LevelByte(levels_[1], read_level(1));
    a.io_on = switches_[2]->isChecked() ? 1 : 0;
    a.io_level = LevelByte(levels_[2], read_level(2));
    a.other_on = switches_[3]->isChecked() ? 1 : 0;
    a.other_level = LevelByte(levels_[3], read_level(3));
    return a;
}

void AlarmSwitchesPage::Apply() {
    // Without `read_` the record would hold the controls' starting state, with levels of 0, and
    // overwrite the device's settings.
    if (applying_ || !read_) return;
    const auto bytes = EncodeCloudAlarm(RecordToSend());
    // When the write is not taken, the button stays enabled and the person can press again.
    if (!context().Write(RecordSetter::kCloudAlarm, {bytes.begin(), bytes.end()},
                         [this](int32_t result) { OnApplied(result); }))
        return;
    applying_ = true;
    apply_->setEnabled(false);
}

void AlarmSwitchesPage::OnApplied(int32_t result) {
    applying_ = false;
    // No check of `read_` is needed here, because `Apply` sends nothing without it.
    apply_->setEnabled(!app::ChangesRefused());
    shell::ShowInfoNotice(result == kWriteDone ? "InitSet.BTTsetsuc" : "InitSet.BTTsetfail", this);
}

void AlarmSwitchesPage::paintEvent(QPaintEvent* event) {
    SettingsPage::paintEvent(event);
    size_t rows = 0;
    for (const SourceRow& row : kSources)
        rows += row.shown ? 1 : 0;
    if (rows == 0) return;
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    const int top = RowTop(0);
    const int bottom = RowTop(rows);
    // One line more than there are rows: two shown rows give lines at 0, 35 and 70 below the
    // content top, and the column lines end at the last.
    for (size_t i = 0; i <= rows; ++i)
        p.drawLine(0, RowTop(i), width(), RowTop(i));
    p.drawLine(kSwitchColumnX, top, kSwitchColumnX, bottom);
    p.drawLine(kLevelColumnX, top, kLevelColumnX, bottom);
}

}  // namespace corvane::devsettings
