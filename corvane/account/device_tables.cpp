/*
 * Defines the program-wide tables and finds a device again by serial number when a kept index may
 * be stale.
 */
#include "corvane/account/device_tables.h"

namespace corvane::account {

DeviceTable g_remoteInfos(kMaxAccountDevices);
DeviceTable g_lanRemoteInfos(kMaxLanDevices);
StorageStateTable g_storageStates(kMaxStorageStates);

RemoteInfo* DeviceAt(int32_t index, std::string_view sn) {
    // at() already turns a negative index into null; the upper end is tested against the count,
    // not the capacity.
    RemoteInfo* r = index < g_remoteInfos.count() ? g_remoteInfos.at(index) : nullptr;
    return r && !sn.empty() && r->SN == sn ? r : nullptr;
}

int32_t DeviceIndex(std::string_view sn, int32_t was) {
    if (DeviceAt(was, sn) != nullptr) return was;
    const auto listed = g_remoteInfos.valid();
    for (size_t i = 0; i < listed.size(); ++i)
        if (!sn.empty() && listed[i].SN == sn) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace corvane::account
