/*
 * Turns a row of the device table into a value the settings workers can carry, and that value into
 * the facade's terms. SettingsDeviceOf takes the copy; Target and TargetDevice later fill a
 * session from the copy alone, without reading the table again.
 */
#include "corvane/devsettings/settings_device.h"

#include <algorithm>

#include "corvane/account/device_tables.h"

namespace corvane::devsettings {

std::string SettingsDevice::LinkId() const {
    return kind == account::kKindAccountOnly ? sn : "Local" + sn;
}

live::FacadeTarget SettingsDevice::Target() const {
    return live::FacadeTarget{LinkId(), 0, view_user, view_pwd};
}

int32_t SettingsDevice::ShownChannels() const {
    return std::clamp(channel_count, 0, kMaxChannels);
}

std::optional<SettingsDevice> SettingsDeviceOf(int32_t record) {
    const account::DeviceTable& table = account::g_remoteInfos;
    // The range is tested before at() is asked, and a null row ends the same way, so callers have
    // one empty result to check.
    if (record < 0 || record >= table.count()) return std::nullopt;
    const account::RemoteInfo* r = table.at(record);
    if (!r) return std::nullopt;
    SettingsDevice d;
    d.record = record;
    d.sn = r->SN;
    d.server = r->Server;
    d.view_user = r->ViewUser;
    d.view_pwd = r->ViewUserPwd;
    d.remote_id = r->RemoteID;
    d.remote_name = r->RemoteName;
    d.remote_type = r->RemoteType;
    d.channel_count = r->ChannelCount;
    d.kind = r->Kind;
    d.state = r->State;
    return d;
}

void TargetDevice(live::FacadeControl::Session& session, const SettingsDevice& device) {
    session.SetSever1(device.server);
    session.Target(device.Target());
}

}  // namespace corvane::devsettings
