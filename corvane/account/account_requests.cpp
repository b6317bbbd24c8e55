/*
 * Builds account requests from program state or the caller's values and starts each as its own
 * exchange. The public starters collect values and a URL on the calling thread, and every path
 * ends in the local start(), which hands the running exchange to the caller. Values are matched to
 * the request's fields by position, so their order in each list matters.
 */
#include "corvane/account/account_requests.h"

#include <cstdio>

#include "corvane/account/mac_address.h"
#include "corvane/app/program_state.h"
#include "corvane/config/client_settings.h"

namespace corvane::account {

namespace {

using namespace corvane::app;

// The result of start() is not returned: an exchange that could not start still comes back,
// already finished, with the reason in result(). The caller must keep the object, since destroying
// it cancels the request.
std::unique_ptr<AccountExchange> start(ExchangeParams params) {
    auto exchange = std::make_unique<AccountExchange>(std::move(params));
    exchange->start();
    return exchange;
}

}  // namespace

std::string endpoint_url(Endpoint endpoint) {
    switch (endpoint) {
        case Endpoint::kRequestUrl:
            return g_requestUrl;
        case Endpoint::kAccountUrl:
            return g_accountUrl;
        case Endpoint::kAccountUrl2:
            return g_accountUrl2;
        case Endpoint::kServerUrl:
            return g_serverUrl;
        case Endpoint::kPushUrl:
            return config::settings().push_url;
    }
    // Reached only by a value outside the cases above; the URL is then empty.
    return {};
}

std::unique_ptr<AccountExchange> StartAccountRequest(AccountRequest request,
                                                     std::vector<std::string> values,
                                                     int32_t page) {
    return StartAccountRequest(request, std::move(values),
                               endpoint_url(request_row(request).endpoint), page);
}

// Uses the given URL instead of the request table's endpoint. The code page and HTTP options stay
// unset, so the exchange takes them from the settings when it starts.
std::unique_ptr<AccountExchange> StartAccountRequest(AccountRequest request,
                                                     std::vector<std::string> values,
                                                     std::string url, int32_t page) {
    ExchangeParams params;
    params.request = request;
    params.values = std::move(values);
    params.url = std::move(url);
    params.page = page;
    return start(std::move(params));
}

std::unique_ptr<AccountExchange> StartUserLoginReq() {
    char mac[kMacAddressBufferBytes] = {};
    // The fallback is in the buffer before the lookup, whose success is not checked here.
    std::snprintf(mac, sizeof mac, "%s", kMacAddressFallback);
    GetMacAddress(mac);  // the login goes out without the address too
    return StartAccountRequest(AccountRequest::kUserLoginReq,
                               {g_requestUser, g_requestPwd, kCpuId, mac}, g_requestUrl);
}

namespace {

// Builds the parameters itself because this request needs a busy flag, which StartAccountRequest
// does not set. Both callers send the same request with page 0 and so share one reply file: if the
// second starts while the first runs, the first ends as kSuperseded.
std::unique_ptr<AccountExchange> StartRemoteInfoReq(std::string user, std::string pwd,
                                                    std::string url) {
    ExchangeParams params;
    params.request = AccountRequest::kPostRemoteInfoReq;
    params.values = {std::move(user), std::move(pwd)};
    params.url = std::move(url);
    params.busy_flag = &g_remoteInfoBusy;
    return start(std::move(params));
}

}  // namespace

std::unique_ptr<AccountExchange> StartPostRemoteInfoReq() {
    return StartRemoteInfoReq(g_requestUser, g_requestPwd, g_requestUrl);
}

// Differs from StartPostRemoteInfoReq only in the login and URL it takes from program state.
std::unique_ptr<AccountExchange> StartAccountRemoteInfoReq() {
    return StartRemoteInfoReq(g_accountUser, g_accountPwd, g_accountUrl);
}

std::unique_ptr<AccountExchange> StartUseFindPwdReq() {
    return StartAccountRequest(AccountRequest::kUseFindPwdReq, {g_findPwdEmail}, g_requestUrl);
}

std::unique_ptr<AccountExchange> StartUserRegReq() {
    return StartAccountRequest(AccountRequest::kUserRegReq, {g_regEmail, g_regPwd}, g_requestUrl);
}

std::unique_ptr<AccountExchange> StartGetDevicesStorageType() {
    return StartAccountRequest(AccountRequest::kGetDevicesStorageType, {g_requestUser},
                               g_requestUrl);
}

std::unique_ptr<AccountExchange> StartGetStorageServices() {
    return StartAccountRequest(AccountRequest::kGetStorageServices, {g_requestUser}, g_requestUrl);
}

// The 13 values mix program state, constants and device fields; a swapped pair would be sent under
// each other's field.
std::unique_ptr<AccountExchange> StartPostActiveServerReq(const ActiveServerDevice& d) {
    return StartAccountRequest(
        AccountRequest::kPostActiveServerReq,
        {g_accountUser, kActiveServerId, d.id, d.mac, d.sn, d.active_id, d.view_user, d.view_pwd,
         d.tcp_port, d.udp_port, d.ipc_name, d.channel_num, kActiveChannelName},
        g_accountUrl);
}

// The user comes from the order's token, not from the program-wide login, and the request goes to
// g_serverUrl.
std::unique_ptr<AccountExchange> StartAddSService(const StorageServiceOrder& order) {
    return StartAccountRequest(AccountRequest::kAddSService,
                               {order.user_token, order.current_time, order.sizes, order.times},
                               g_serverUrl);
}

}  // namespace corvane::account
