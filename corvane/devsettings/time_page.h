// The time settings page: the device's clock, its time zone and whether it
// takes its time from a server, read once per opening and sent back as one
// time record; a one-second timer keeps the computer's time on show.
//
// Apply stays disabled until this opening's read succeeded and for the
// demonstration account; a typed time that is no real date and time is
// refused with a message and nothing is sent.
#pragma once

#include <QTimer>
#include <string>

#include "corvane/devsettings/settings_page.h"
#include "corvane/devsettings/settings_records.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace corvane::controls {
class PngButton;
}

namespace corvane::devsettings {

inline constexpr int kPcClockMs = 1000;

class TimeSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    TimeSettingsPage(SettingsContext& context, QWidget* parent);

    void OnShown() override;
    // The controls from the exchange file (`exists` false: no file).
    void ShowTimeInfo(const platform::ini::IniDocument& doc, bool exists);
    void Apply();
    // The record an apply sends now; nothing (and a message shown) when a
    // time cannot be read.
    std::optional<TimeSettings> Collect();

    QLineEdit* device_time() const { return device_time_; }
    QComboBox* zone() const { return zone_; }
    QComboBox* mode() const { return mode_; }
    QLineEdit* typed_time() const { return typed_time_; }
    QLineEdit* pc_time() const { return pc_time_; }
    QCheckBox* use_pc_time() const { return use_pc_; }
    QLineEdit* server() const { return server_; }
    controls::PngButton* apply_button() const { return apply_; }
    bool fetched() const { return fetched_; }

signals:
    void Applied(int32_t result);

private:
    void ApplyModeRule(int entry);
    void OnUsePcToggled(bool checked);
    void Tick();
    void UpdateApply();

    QLineEdit* device_time_ = nullptr;
    QComboBox* zone_ = nullptr;
    QComboBox* mode_ = nullptr;
    QLabel* time_label_ = nullptr;
    QLineEdit* typed_time_ = nullptr;
    QLineEdit* pc_time_ = nullptr;
    QCheckBox* use_pc_ = nullptr;
    QLabel* server_label_ = nullptr;
    QLineEdit* server_ = nullptr;
    controls::PngButton* apply_ = nullptr;
    QTimer clock_;
    std::string set_time_text_;  // [SetTime] of the last read
    bool file_read_ = false;
    bool fetched_ = false;
    bool applying_ = false;
};

}  // namespace corvane::devsettings
