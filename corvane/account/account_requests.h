// The account requests of the login dialog and of the system settings page,
// each started with the program-wide values it sends (app/program_state.h),
// read on the calling thread when it starts.
//
// Each returns the running exchange (account_exchange.h); its reply file
// was removed before the request went out. Keep the object until the reply
// has been read: destroying it cancels the request.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "corvane/account/account_exchange.h"

namespace corvane::account {

// What the login request sends in place of a processor identifier.
inline constexpr const char* kCpuId = "11111";

// Login dialog: posted to g_requestUrl.
std::unique_ptr<AccountExchange> StartUserLoginReq();           // login.xsf
std::unique_ptr<AccountExchange> StartPostRemoteInfoReq();      // rduan.xsf; g_remoteInfoBusy
std::unique_ptr<AccountExchange> StartUseFindPwdReq();          // fpwd.xsf
std::unique_ptr<AccountExchange> StartUserRegReq();             // Reg.xsf
std::unique_ptr<AccountExchange> StartGetDevicesStorageType();  // OpenState.xsf
std::unique_ptr<AccountExchange> StartGetStorageServices();     // PlatServices.xsf

// The device list's refresh: the device-list request of the signed-in
// account (g_accountUser, g_accountPwd, to g_accountUrl); rduan.xsf,
// g_remoteInfoBusy as the login's.
std::unique_ptr<AccountExchange> StartAccountRemoteInfoReq();

// System settings page: the LAN device that is added to the account
// (numbers in decimal).
struct ActiveServerDevice {
    std::string id;
    std::string mac;
    std::string sn;
    std::string active_id;
    std::string view_user;
    std::string view_pwd;
    std::string tcp_port;
    std::string udp_port;
    std::string ipc_name;
    std::string channel_num;
};
// The channel name every added device is given.
inline constexpr const char* kActiveChannelName = "1通道";
// The service the activation asks for.
inline constexpr const char* kActiveServerId = "2";

std::unique_ptr<AccountExchange> StartPostActiveServerReq(
    const ActiveServerDevice& device);  // SNInf.xsf

struct StorageServiceOrder {
    std::string user_token;
    std::string current_time;
    std::string sizes;
    std::string times;
};
std::unique_ptr<AccountExchange> StartAddSService(const StorageServiceOrder& order);  // afCloud.xsf

// The address a request of the table is posted to (program-wide values or
// the push servlet setting), read now.
std::string endpoint_url(Endpoint endpoint);

// Any request of the table with its own values, posted to the table's
// address (the device list and device settings pages), or to `url`.
std::unique_ptr<AccountExchange> StartAccountRequest(AccountRequest request,
                                                     std::vector<std::string> values,
                                                     int32_t page = 0);
std::unique_ptr<AccountExchange> StartAccountRequest(AccountRequest request,
                                                     std::vector<std::string> values,
                                                     std::string url, int32_t page = 0);

}  // namespace corvane::account
