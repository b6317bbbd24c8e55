// The alarm switches page: motion and sound detection on or off with their
// sensitivity (the I/O and "other" alarms are carried on hidden controls),
// sent as one 8-byte CloudAlarm record.
//
// The switches are fetched each time the parameter group opens; Apply stays
// disabled until a fetch of this opening succeeded, and sends back the
// levels it read for every list that has no choice (the hidden I/O and
// other levels included), so applying one switch never overwrites the
// device's other values.
#pragma once

#include <array>
#include <optional>

#include "corvane/devsettings/cloud_alarm.h"
#include "corvane/devsettings/settings_page.h"
#include "platform/base/ini_document.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace corvane::controls {
class PngButton;
}

namespace corvane::devsettings {

class AlarmSwitchesPage : public SettingsPage {
    Q_OBJECT
public:
    AlarmSwitchesPage(SettingsContext& context, QWidget* parent);

    void OnGroupOpened() override;

    // Sets the controls from the exchange file's values (GUI thread).
    void ShowCloudAlarm(const CloudAlarmValues& values);
    // The record Apply sends now.
    CloudAlarm RecordToSend() const;
    void Apply();

    // The controls, in record order: motion, sound, I/O, other.
    QCheckBox* switch_box(int source) const { return switches_[static_cast<size_t>(source)]; }
    QComboBox* level_list(int source) const { return levels_[static_cast<size_t>(source)]; }
    controls::PngButton* apply_button() const { return apply_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnFetched(bool answered, const platform::ini::IniDocument& doc);
    void OnApplied(int32_t result);

    std::array<QCheckBox*, 4> switches_{};
    std::array<QComboBox*, 4> levels_{};
    controls::PngButton* apply_ = nullptr;
    // The values last read from the device, for what the page does not show.
    std::optional<CloudAlarmValues> read_;
    bool applying_ = false;
};

}  // namespace corvane::devsettings
