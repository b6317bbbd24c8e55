#include "corvane/account/device_tables.h"

namespace corvane::account {

DeviceTable g_remoteInfos(kMaxAccountDevices);
DeviceTable g_lanRemoteInfos(kMaxLanDevices);
StorageStateTable g_storageStates(kMaxStorageStates);

}  // namespace corvane::account
