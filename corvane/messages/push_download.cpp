#include "corvane/messages/push_download.h"

#include <algorithm>
#include <vector>

#include "corvane/account/account_requests.h"
#include "corvane/app/thread_start.h"
#include "corvane/config/client_settings.h"

namespace corvane::messages {

namespace {

// The device kind the push servlet is asked for.
constexpr const char* kPushDeviceType = "300";
// Beyond the HTTP time-outs, how long the worker gives a request to end.
constexpr uint32_t kPageEndMarginMs = 5000;

}  // namespace

PushDownload::~PushDownload() {
    cancel_ = true;
    {
        std::lock_guard lock(mutex_);
        if (current_) current_->cancel();
    }
    if (worker_.joinable()) worker_.join();
}

bool PushDownload::Start(std::string url, std::string user) {
    if (!pending_ || running_) return false;
    if (worker_.joinable()) worker_.join();  // ended: running_ is clear
    running_ = true;
    // Refused: still pending, asked for again with the next start.
    if (!app::StartThread(
            worker_, [this, url = std::move(url), user = std::move(user)] { Run(url, user); })) {
        running_ = false;
        return false;
    }
    return true;
}

void PushDownload::Run(std::string url, std::string user) {
    if (FetchKind(PushKind::kAlarm, url, user)) pending_ = false;
    FetchKind(PushKind::kSystem, url, user);
    running_ = false;
}

bool PushDownload::FetchKind(PushKind kind, const std::string& url, const std::string& user) {
    if (!FetchPage(kind, 1, url, user)) return false;
    const std::optional<int64_t> total = ReadPushTotal(PushPagePath(kind, 1));
    std::atomic<int32_t>& count = kind == PushKind::kAlarm ? alarm_pages_ : system_pages_;
    if (!total) return false;
    const int32_t pages = std::min(PushPageCount(*total), kMaxPushPages);
    count = pages;
    // A shorter list than before leaves no stale pages behind.
    RemovePushPagesAbove(kind, std::max(pages, 1));
    for (int32_t page = 2; page <= pages && !cancel_; ++page) {
        if (!FetchPage(kind, page, url, user)) break;
    }
    return true;
}

bool PushDownload::FetchPage(PushKind kind, int32_t page, const std::string& url,
                             const std::string& user) {
    if (cancel_) return false;
    std::vector<std::string> values{user, kPushDeviceType,
                                    std::to_string(kPushPageSize * page - kPushPageSize),
                                    std::to_string(kPushPageSize * page - 1)};
    std::unique_ptr<account::AccountExchange> exchange;
    {
        std::lock_guard lock(mutex_);
        if (cancel_) return false;
        exchange = account::StartAccountRequest(PushRequest(kind), std::move(values), url, page);
        current_ = exchange.get();
    }
    const config::ClientSettings settings = config::settings();
    const uint32_t limit =
        settings.http.connect_timeout_ms + settings.http.timeout_ms + kPageEndMarginMs;
    const bool ended = exchange->wait_for(limit);
    {
        std::lock_guard lock(mutex_);
        current_ = nullptr;
    }
    if (!ended) exchange->cancel();
    return ended && exchange->result().stored();
}

}  // namespace corvane::messages
