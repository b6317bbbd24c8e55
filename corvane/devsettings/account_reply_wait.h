// One account request of a settings page and its bounded wait: the request
// runs on its own worker, and the page hears once, on the GUI thread, either
// that the reply is in its file or that the wait ended without one. A reply
// that comes after the wait is dropped (the exchange is cancelled, and a
// newer request of the same reply file supersedes it), so it never
// overwrites what the next request brings.
#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/account/account_exchange.h"

namespace corvane::devsettings {

// How long a page waits for an account reply.
inline constexpr uint32_t kAccountReplyWaitMs = 1500;
// The wait new page requests take (tests shorten or lengthen it).
inline std::atomic<uint32_t> g_accountReplyWaitMs{kAccountReplyWaitMs};

// What a reply file says.
enum class ReplyAnswer : uint8_t {
    kUnreadable = 0,  // no reply, one that does not load and parse, or another document
    kNoResult,        // the server's reply without a Result element
    kResult,          // `result` holds its text
};
struct ReplyOutcome {
    ReplyAnswer answer = ReplyAnswer::kUnreadable;
    std::string result;
};
// Reads the root's child Result of a reply file.
ReplyOutcome ReadReplyOutcome(const std::filesystem::path& file);

class AccountReplyWait : public QObject {
    Q_OBJECT
public:
    explicit AccountReplyWait(QObject* parent = nullptr);
    ~AccountReplyWait() override;

    // Starts `request` (values in table order) and calls `done` once with
    // what its reply file says, or kUnreadable when the wait ended first.
    // A running request is cancelled and its answer dropped.
    void Start(account::AccountRequest request, std::vector<std::string> values,
               std::function<void(const ReplyOutcome&)> done);
    bool busy() const { return static_cast<bool>(exchange_); }
    // Cancelled exchanges whose worker has not ended yet.
    size_t retired() const { return retired_.size(); }
    void set_wait_ms(uint32_t ms) { wait_ms_ = ms; }
    // The body sent last (tests).
    std::string last_body() const { return last_body_; }

private:
    void Finish(uint64_t generation, bool replied);
    void Retire();
    void ReapRetired();

    std::unique_ptr<account::AccountExchange> exchange_;
    // Exchanges whose wait ended, cancelled and kept until their worker has
    // ended, so the GUI thread never joins a worker still in a request.
    std::vector<std::unique_ptr<account::AccountExchange>> retired_;
    std::function<void(const ReplyOutcome&)> done_;
    QTimer deadline_;
    uint64_t generation_ = 0;
    uint32_t wait_ms_ = g_accountReplyWaitMs.load();
    std::string last_body_;
};

}  // namespace corvane::devsettings
