/*
 * Shows the device's time settings and sends them back as one record. The first showing of an
 * opening starts the fetch; its result goes through ShowTimeInfo into the widgets, which then hold
 * the state until Apply has Collect read them, encodes the record and writes it. ApplyModeRule and
 * OnUsePcToggled decide which of the typed time, the computer's time and the server is visible in
 * the shared row. fetched_ and applying_ gate the Apply button, so UpdateApply has to follow each
 * change of either.
 */
#include "corvane/devsettings/time_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <ctime>

#include "corvane/app/demo_account.h"
#include "corvane/controls/png_button.h"
#include "corvane/devsettings/device_text.h"
#include "corvane/devsettings/page_widgets.h"
#include "corvane/devsettings/settings_state.h"
#include "corvane/devsettings/time_text.h"
#include "corvane/lang/lang_table.h"

namespace corvane::devsettings {

namespace {

constexpr std::string_view kSection = "KVTimeInfo";
// Stands for a number that is missing or empty. TimeModeEntry does not know it as a mode, and it
// lies beyond the 75 zone names, so both lists fall back to their first entry.
constexpr int32_t kMissingValue = 100;
constexpr int kLabelX = 60;
constexpr int kFieldX = 230;
constexpr int kFieldWidth = 360;
constexpr int kTop = 40;
constexpr int kRow = 40;

}  // namespace

TimeSettingsPage::TimeSettingsPage(SettingsContext& context, QWidget* parent)
    : SettingsPage(PageSlot::kTime, context, parent) {
    int y = kTop;
    PageLabel(this, "TimeSet.BEScurtime", kLabelX, y, 160);
    device_time_ = PageEdit(this, "TimeSet.BEScurtime", "deviceTime", kFieldX, y, kFieldWidth);
    device_time_->setReadOnly(true);
    y += kRow;
    PageLabel(this, "TimeSet.BESzone", kLabelX, y, 160);
    zone_ = PageCombo(this, "TimeSet.BESzone", "timeZone", kFieldX, y, kFieldWidth);
    for (std::string_view key : kTimeZoneKeys)
        zone_->addItem(lang::GetLangText(key));
    y += kRow;
    PageLabel(this, "TimeSet.BESmode", kLabelX, y, 160);
    mode_ = PageCombo(this, "TimeSet.BESmode", "timeMode", kFieldX, y, kFieldWidth);
    mode_->addItem(lang::GetLangText("TimeSet.BTTmanul"));
    mode_->addItem(lang::GetLangText("TimeSet.BTTatp"));
    y += kRow;
    // The typed time, the computer's time and the server share one row.
    time_label_ = PageLabel(this, "TimeSet.BEStimeset", kLabelX, y, 160);
    typed_time_ = PageEdit(this, "TimeSet.BEStimeset", "typedTime", kFieldX, y, kFieldWidth);
    pc_time_ = PageEdit(this, "TimeSet.BEScputime", "pcTime", kFieldX, y, kFieldWidth);
    pc_time_->setReadOnly(true);
    pc_time_->setEnabled(false);
    server_label_ = PageLabel(this, "TimeSet.BESserver", kLabelX, y, 160);
    server_ = PageEdit(this, "TimeSet.BESserver", "timeServer", kFieldX, y, kFieldWidth);
    // The limit counts UTF-16 units, not bytes, so a name with non-ASCII letters can still be too
    // long for the record; EncodeTimeInfo cuts it by bytes.
    server_->setMaxLength(static_cast<int>(kTimeNameTextMax));
    y += kRow;
    use_pc_ = new QCheckBox(lang::GetLangText("SetTime.SysTime"), this);
    use_pc_->setObjectName(QStringLiteral("usePcTime"));
    use_pc_->setGeometry(kFieldX, y, kFieldWidth, 22);
    use_pc_->setChecked(true);
    apply_ = PageButton(this, "\\DownPic\\Using.png", "TimeSet.BESapp", "timeApply", kFieldX,
                        y + kRow + 20);

    // `activated` fires for the user's choice and not for setCurrentIndex, which is why
    // ShowTimeInfo calls ApplyModeRule itself.
    connect(mode_, &QComboBox::activated, this, &TimeSettingsPage::ApplyModeRule);
    connect(use_pc_, &QCheckBox::toggled, this, &TimeSettingsPage::OnUsePcToggled);
    connect(apply_, &QPushButton::clicked, this, &TimeSettingsPage::Apply);
    connect(&clock_, &QTimer::timeout, this, &TimeSettingsPage::Tick);
    clock_.start(kPcClockMs);
    // The timer's first timeout is a second away, so the clock is filled once by hand. The empty
    // document then sets the defaults shown until the read arrives: by hand, first zone, default
    // server.
    Tick();
    ShowTimeInfo(platform::ini::IniDocument(), false);
    UpdateApply();
}

void TimeSettingsPage::OnShown() {
    if (!g_timeReadPending || context().FetchRunning(ExchangeFile::kTimeInfo)) return;
    context().Fetch(ExchangeFile::kTimeInfo, kTimeFetchRetries, [this](const ReadOutcome& read) {
        // Cleared for a failed read too, so showing the page again does not start another fetch in
        // this opening. fetched_ then stays false and Apply stays disabled.
        g_timeReadPending = 0;
        if (!read.answered) return;
        ShowTimeInfo(read.doc, true);
        fetched_ = true;
        UpdateApply();
    });
}

void TimeSettingsPage::Tick() {
    pc_time_->setText(QString::fromStdString(PcTimeText(std::time(nullptr))));
}

void TimeSettingsPage::ShowTimeInfo(const platform::ini::IniDocument& doc, bool exists) {
    file_read_ = exists;
    const std::string now = DeviceTimeText(doc, "nowTime");
    set_time_text_ = DeviceTimeText(doc, "SetTime");
    device_time_->setText(QString::fromStdString(now));
    typed_time_->setText(QString::fromStdString(use_pc_->isChecked() ? now : set_time_text_));
    auto number = [&](std::string_view key) {
        const std::optional<std::string> v = doc.get(kSection, key);
        return v && !v->empty() ? platform::ini::parse_profile_int(*v) : kMissingValue;
    };
    if (!exists) {
        mode_->setCurrentIndex(0);
        ApplyModeRule(0);
    } else if (const std::optional<int> entry = TimeModeEntry(number("timeMode"))) {
        mode_->setCurrentIndex(*entry);
        ApplyModeRule(*entry);
    } else {
        mode_->setCurrentIndex(0);
    }
    zone_->setCurrentIndex(exists ? TimeZoneEntry(number("timeArea")) : 0);
    const std::string server = DeviceTextToUtf8(doc.get(kSection, "server").value_or(""));
    // An empty or garbled name is replaced by the default server, and an apply then sends that
    // default.
    const bool usable = exists && !server.empty() && !ServerLooksGarbled(server);
    server_->setText(usable ? QString::fromStdString(server)
                            : lang::GetLangText(kDefaultTimeServerKey));
    update();
}

void TimeSettingsPage::ApplyModeRule(int entry) {
    const bool by_hand = entry == 0;
    // Choosing by hand always starts from the computer's time. The typed field therefore appears
    // only through OnUsePcToggled, when the user unticks the box.
    if (by_hand) use_pc_->setChecked(true);
    time_label_->setVisible(by_hand);
    typed_time_->setVisible(by_hand && !use_pc_->isChecked());
    pc_time_->setVisible(by_hand && use_pc_->isChecked());
    use_pc_->setVisible(by_hand);
    use_pc_->setText(lang::GetLangText(by_hand ? "SetTime.SysTime" : "SetTime.ModifyTime"));
    server_label_->setVisible(!by_hand);
    server_->setVisible(!by_hand);
}

void TimeSettingsPage::OnUsePcToggled(bool checked) {
    use_pc_->setText(lang::GetLangText(checked ? "SetTime.SysTime" : "SetTime.ModifyTime"));
    // With the server mode chosen both time fields stay hidden, so only the caption follows the
    // box.
    if (mode_->currentIndex() != 0) return;
    typed_time_->setVisible(!checked);
    pc_time_->setVisible(checked);
    if (!checked) {
        // Typing starts from the device's stored set time once a read has succeeded, and from the
        // computer's time before that.
        typed_time_->setText(
            QString::fromStdString(file_read_ ? set_time_text_ : PcTimeText(std::time(nullptr))));
    }
}

void TimeSettingsPage::UpdateApply() {
    apply_->setEnabled(fetched_ && !applying_ && !app::ChangesRefused());
}

std::optional<TimeSettings> TimeSettingsPage::Collect() {
    // The device's time is part of the record, so it must parse even when another time is being
    // set. An unread device shows "--  ::", which is refused here.
    const std::optional<DeviceDateTime> now = ParseTimeText(device_time_->text().toStdString());
    if (!now) {
        PageNotice("SetTime.BadTime", this);
        return std::nullopt;
    }
    TimeSettings s;
    s.now = *now;
    const bool by_hand = mode_->currentIndex() == 0;
    // With a server chosen there is no time to set, so the device's own time fills that field of
    // the record.
    QLineEdit* source = by_hand ? (use_pc_->isChecked() ? pc_time_ : typed_time_) : device_time_;
    const std::optional<DeviceDateTime> set = ParseTimeText(source->text().trimmed().toStdString());
    if (!set) {
        PageNotice("SetTime.BadTime", this);
        // The other two sources are read-only, so only the typed field gets the focus for a
        // correction.
        if (source == typed_time_) typed_time_->setFocus();
        return std::nullopt;
    }
    s.set = *set;
    // The record carries 2 or 4 even when the device reported its mode as 0 or 1, which
    // TimeModeEntry maps to the same two entries.
    s.mode = mode_->currentIndex() == 1 ? kTimeModeServer : kTimeModeByHand;
    s.area = zone_->currentIndex();
    s.server = server_->text().toStdString();
    s.interval = 1;
    s.gmt = GmtOffsetText(zone_->currentText().toStdString());
    // EncodeTimeInfo would refuse such a name as well, but Apply then returns without a message;
    // checking here tells the user.
    if (!IsSingleLine(s.server)) {
        PageNotice("SetTime.BadServer", this);
        return std::nullopt;
    }
    return s;
}

void TimeSettingsPage::Apply() {
    // Apply is public and can be called without the button, so the button's conditions are tested
    // again.
    if (!fetched_ || applying_ || app::ChangesRefused()) return;
    const std::optional<TimeSettings> s = Collect();
    if (!s) return;
    const std::optional<Bytes> record = EncodeTimeInfo(*s);
    if (!record) return;
    // The result comes as a queued call, so this assignment is over before the lambda clears the
    // flag. A refused write returns false and leaves the button usable.
    applying_ = context().Write(RecordSetter::kTimeInfo, *record, [this](int32_t result) {
        applying_ = false;
        UpdateApply();
        PageNotice(result == kWriteDone ? "DeviceVideo.BTTsetsuc" : "DeviceVideo.BTTsetfail", this);
        emit Applied(result);
    });
    UpdateApply();
}

}  // namespace corvane::devsettings
