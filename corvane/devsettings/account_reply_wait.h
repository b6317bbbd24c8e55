// One account request of a page and the wait for its end: the request runs
// on its own worker, and the page hears once, on the GUI thread, what its
// reply file says when the exchange has ended (its HTTP time-outs bound
// it). No clock of the page's own ends the wait: an answer that takes a
// while is still the answer. While the request is out a wait box stands
// over the page's window after a second; the page holds its controls.
//
// A page that goes while its request is out drops the answer: the exchange
// is cancelled and kept until its worker has ended, so the GUI thread never
// joins a worker still in a request.
#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvane/account/account_exchange.h"

#include "corvane/shell/wait_box.h"

namespace corvane::devsettings {

// What a reply file says.
enum class ReplyAnswer : uint8_t {
    kUnreadable = 0,  // no reply, one that does not load and parse, or another document
    kNoResult,        // the server's reply without a Result element
    kResult,          // `result` holds its text
    kNotSent,         // the request never went out (no thread, no reply file for it)
};
struct ReplyOutcome {
    ReplyAnswer answer = ReplyAnswer::kUnreadable;
    std::string result;
};
// Reads the root's child Result of a reply file.
ReplyOutcome ReadReplyOutcome(const std::filesystem::path& file);

// How a change the server was asked for ended, as the page says it.
enum class ChangeOutcome : uint8_t {
    kMade,         // Result "0"
    kNotMade,      // the server's own refusal (any other Result), or nothing sent
    kUnconfirmed,  // no reply, or one that does not say: the server may have made it
};
ChangeOutcome ChangeOutcomeOf(const ReplyOutcome& outcome);

// Cancels `exchange` and keeps it until its worker has ended; its answer
// reaches nobody. GUI thread.
void RetireAccountExchange(std::unique_ptr<account::AccountExchange> exchange);
// Retired exchanges whose worker has not ended yet (tests).
size_t RetiredAccountExchanges();

class AccountReplyWait : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const ReplyOutcome&)>;
    using Starter = std::function<std::unique_ptr<account::AccountExchange>()>;
    // Given the reply file when a reply was stored, null when none came;
    // `sent`: the request went out.
    using Ended = std::function<void(const std::filesystem::path* reply, bool sent)>;

    // `parent`: the page; when it is a widget, the wait box stands over its
    // window.
    explicit AccountReplyWait(QObject* parent = nullptr);
    ~AccountReplyWait() override;

    // Starts `request` (values in table order) to its usual address, or to
    // `url` when given, and calls `done` once with what its reply file says
    // when the exchange has ended (kUnreadable when no reply came, kNotSent
    // when the request never went out). False,
    // with nothing started and `done` never called, while a request is out.
    bool Start(account::AccountRequest request, std::vector<std::string> values, Done done,
               std::string url = {});
    // The same for an exchange `start` makes and starts; `ended` reads its
    // reply.
    bool StartExchange(const Starter& start, Ended ended);
    // Drops the answer of the request out and ends it (the page's owner is
    // going).
    void Cancel();
    bool busy() const { return out_; }
    // The wait box is the page's own (it holds one over a longer flow).
    void set_wait_box(bool shown) { wait_box_shown_ = shown; }
    shell::HeldWaitBox* wait_box() const { return box_; }
    // The body sent last (tests).
    std::string last_body() const { return last_body_; }

private:
    void Finish(uint64_t generation, const account::ExchangeResult& result);

    std::unique_ptr<account::AccountExchange> exchange_;
    Ended ended_;
    QPointer<shell::HeldWaitBox> box_;
    bool wait_box_shown_ = true;
    bool out_ = false;
    uint64_t generation_ = 0;
    std::string last_body_;
};

}  // namespace corvane::devsettings
