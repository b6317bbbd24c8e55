/*
 * Builds the settings dialog for one device-table record and ties its outcome back to the device
 * list. Hooks the caller left empty are filled with ones that report to the list, then the dialog
 * is made and shown, and its Closed signal runs the last step on connection state kept in globals.
 * The hooks and the close handler hold the list through a QPointer, so one that runs after the
 * panel is gone skips it.
 */
#include "corvane/devsettings/open_device_settings.h"

#include <QPointer>

#include "corvane/account/device_tables.h"
#include "corvane/devices/device_list_model.h"
#include "corvane/devices/device_list_panel.h"
#include "corvane/devsettings/settings_state.h"

namespace corvane::devsettings {

DeviceSettingsDialog* OpenDeviceSettings(devices::DeviceListPanel* list, int32_t record,
                                         DeviceSettingsOptions options) {
    std::optional<SettingsDevice> device = SettingsDeviceOf(record);
    if (!device) return nullptr;
    QPointer<devices::DeviceListPanel> owner(list);
    if (!options.hooks.record_changed) {
        options.hooks.record_changed = [owner](int32_t changed) {
            if (owner) owner->model()->RecordChanged(changed);
        };
    }
    if (!options.hooks.channels_chosen) {
        options.hooks.channels_chosen = [owner](int channels) {
            if (owner) emit owner->ChannelCountChosen(channels);
        };
    }
    // Copied out before the next line moves the device into the dialog; the close handler still
    // needs it.
    const std::string sn = device->sn;
    auto* dialog = new DeviceSettingsDialog(list, std::move(*device), std::move(options));
    QObject::connect(dialog, &DeviceSettingsDialog::Closed, dialog, [owner, record, sn] {
        if (g_settingsConnState == kSettingsConnFailed) {
            if (account::RemoteInfo* r = account::DeviceAt(record, sn)) {
                r->State = account::kStateSettingsFailed;
                if (owner) owner->model()->RecordChanged(record);
            }
        }
        g_timeReadPending = 1;
        g_netReadPending = 1;
    });
    dialog->show();
    return dialog;
}

void ConnectDeviceSettings(devices::DeviceListPanel* list, DeviceSettingsOptions options) {
    // The list is both sender and context, so Qt drops the connection with it and the raw pointer
    // in the lambda cannot outlive the panel. Each opening works on its own copy of the options,
    // so hooks filled in for one dialog do not carry over to the next.
    QObject::connect(
        list, &devices::DeviceListPanel::DeviceSettingsWanted, list,
        [list, options](int32_t record) { OpenDeviceSettings(list, record, options); });
}

}  // namespace corvane::devsettings
