// The download of the account's pushed alarm and system messages into their
// page files, on one worker thread.
//
// The worker requests page 1 of the alarm messages, reads its TotalNum,
// requests the further pages one after another (at most kMaxPushPages) and
// removes page files beyond the new count; then the same for the system
// messages. Each request ends before the next one starts and before its
// file is read, so no page is read half-written.
//
// The download stays pending until an alarm page 1 with a TotalNum has been
// read; while it is pending, Start() runs it again.
//
// Destroying the object cancels the running request and joins the worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "corvane/messages/push_pages.h"

namespace corvane::account {
class AccountExchange;
}

namespace corvane::messages {

class PushDownload {
public:
    PushDownload() = default;
    ~PushDownload();
    PushDownload(const PushDownload&) = delete;
    PushDownload& operator=(const PushDownload&) = delete;

    // Starts the worker for `user`'s messages at the push servlet `url`
    // when the download is pending and not running; true when it started
    // (false too when the system refused the thread).
    bool Start(std::string url, std::string user);

    bool pending() const { return pending_.load(); }
    bool running() const { return running_.load(); }
    int32_t alarm_pages() const { return alarm_pages_.load(); }
    int32_t system_pages() const { return system_pages_.load(); }

private:
    void Run(std::string url, std::string user);
    // Downloads one kind; true when its page 1 held a TotalNum.
    bool FetchKind(PushKind kind, const std::string& url, const std::string& user);
    bool FetchPage(PushKind kind, int32_t page, const std::string& url, const std::string& user);

    std::atomic<bool> pending_{true};
    std::atomic<bool> running_{false};
    std::atomic<bool> cancel_{false};
    std::atomic<int32_t> alarm_pages_{0};
    std::atomic<int32_t> system_pages_{0};
    std::mutex mutex_;  // guards current_
    account::AccountExchange* current_ = nullptr;
    std::thread worker_;
};

}  // namespace corvane::messages
