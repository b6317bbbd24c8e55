/*
 * Runs one account request at a time and hands its end to the page. `Start` wraps the request and
 * the reading of its reply for `StartExchange`, which stamps the wait with a new generation;
 * `Finish` lets through only the stamp still current. `Cancel` makes the stamp stale and retires
 * the exchange, which a keeper holds if it is unfinished. The state has no lock, so the calls
 * belong on the GUI thread.
 */
#include "corvane/devsettings/account_reply_wait.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "corvane/account/account_requests.h"
#include "corvane/account/reply_answer.h"
#include "corvane/xml/xml_reader.h"

namespace corvane::devsettings {

namespace {

// Keeps cancelled exchanges until their workers have ended; lives with the
// application, on the GUI thread.
class RetiredExchanges final : public QObject {
public:
    static RetiredExchanges& instance() {
        // The keeper is the application's child; the QPointer turns null when the application
        // deletes it, and a later call makes a new one.
        static QPointer<RetiredExchanges> keeper;
        if (!keeper) keeper = new RetiredExchanges(QCoreApplication::instance());
        return *keeper;
    }
    void Keep(std::unique_ptr<account::AccountExchange> exchange) {
        // Taken before ownership moves into `kept_`; the pointer later finds the entry to erase.
        account::AccountExchange* kept = exchange.get();
        kept->on_finished(this, [this, kept](const account::ExchangeResult&) {
            // Deleted from the event loop: the worker is past its last step.
            QTimer::singleShot(0, this, [this, kept] {
                std::erase_if(kept_, [kept](const auto& e) { return e.get() == kept; });
            });
        });
        kept_.push_back(std::move(exchange));
    }
    size_t size() const { return kept_.size(); }

private:
    using QObject::QObject;
    std::vector<std::unique_ptr<account::AccountExchange>> kept_;
};

}  // namespace

ReplyOutcome ReadReplyOutcome(const std::filesystem::path& file) {
    xml::CXmlReader reader;
    // The empty outcome returned here is `kUnreadable`, the enum's default.
    if (!account::LoadReplyAnswer(reader, file, account::ReplyUse::kResult)) return {};
    if (!reader.FindElement() || !reader.IntoElement()) return {ReplyAnswer::kNoResult, {}};
    if (!reader.FindElement("Result")) return {ReplyAnswer::kNoResult, {}};
    return {ReplyAnswer::kResult, reader.GetElementText()};
}

ChangeOutcome ChangeOutcomeOf(const ReplyOutcome& outcome) {
    switch (outcome.answer) {
        case ReplyAnswer::kResult:
            // Compared as text: "0" is `kMade`, while "1" or an empty text is `kNotMade`.
            return outcome.result == "0" ? ChangeOutcome::kMade : ChangeOutcome::kNotMade;
        case ReplyAnswer::kNotSent:
            return ChangeOutcome::kNotMade;
        case ReplyAnswer::kUnreadable:
        case ReplyAnswer::kNoResult:
            break;
    }
    return ChangeOutcome::kUnconfirmed;
}

void RetireAccountExchange(std::unique_ptr<account::AccountExchange> exchange) {
    if (!exchange) return;
    exchange->cancel();
    // Returning destroys the exchange here, as it is still owned by the parameter. Without an
    // application there is no event loop to delete it later.
    if (exchange->finished() || !QCoreApplication::instance()) return;  // ends at once
    RetiredExchanges::instance().Keep(std::move(exchange));
}

size_t RetiredAccountExchanges() {
    return QCoreApplication::instance() ? RetiredExchanges::instance().size() : 0;
}

AccountReplyWait::AccountReplyWait(QObject* parent) : QObject(parent) {
    if (auto* page = qobject_cast<QWidget*>(parent)) box_ = new shell::HeldWaitBox(page);
}

AccountReplyWait::~AccountReplyWait() {
    Cancel();
}

void AccountReplyWait::Cancel() {
    // A `Finish` already waiting in the event loop carries the old number and is dropped.
    ++generation_;
    out_ = false;
    ended_ = nullptr;
    if (box_) box_->Release();
    RetireAccountExchange(std::move(exchange_));
}

bool AccountReplyWait::Start(account::AccountRequest request, std::vector<std::string> values,
                             Done done, std::string url) {
    // This starter may capture by reference because `StartExchange` calls it before returning. The
    // second function outlives the call, so it owns `done`.
    return StartExchange(
        [&] {
            return url.empty()
                       ? account::StartAccountRequest(request, std::move(values))
                       : account::StartAccountRequest(request, std::move(values), std::move(url));
        },
        [done = std::move(done)](const std::filesystem::path* reply, bool sent) {
            // A reply file is read; no file but a request sent gives `kUnreadable`; neither gives
            // `kNotSent`.
            done(reply  ? ReadReplyOutcome(*reply)
                 : sent ? ReplyOutcome{}
                        : ReplyOutcome{ReplyAnswer::kNotSent, {}});
        });
}

bool AccountReplyWait::StartExchange(const Starter& start, Ended ended) {
    if (out_) return false;
    out_ = true;
    const uint64_t generation = ++generation_;
    ended_ = std::move(ended);
    exchange_ = start();
    last_body_ = exchange_ ? exchange_->body() : std::string();
    if (!exchange_) {
        // Nothing went out: as no reply, from the event loop like any end.
        QTimer::singleShot(0, this,
                           [this, generation] { Finish(generation, account::ExchangeResult{}); });
        // Still true, as `ended` will be called.
        return true;
    }
    if (box_ && wait_box_shown_) box_->Hold();
    exchange_->on_finished(this, [this, generation](const account::ExchangeResult& result) {
        Finish(generation, result);
    });
    return true;
}

void AccountReplyWait::Finish(uint64_t generation, const account::ExchangeResult& result) {
    if (generation != generation_) return;
    out_ = false;
    if (box_) box_->Release();
    // Kept until `ended` has read the reply; its worker has ended.
    const std::unique_ptr<account::AccountExchange> exchange = std::move(exchange_);
    // With `out_` cleared and both members moved out, `ended` can start the next request from
    // inside its own call without destroying itself or the reply it reads.
    auto ended = std::move(ended_);
    ended_ = nullptr;
    if (!ended) return;
    // A null exchange makes both arguments negative: no file, not sent.
    const bool stored = exchange && result.stored();
    ended(stored ? &exchange->reply_path() : nullptr, exchange && result.went_out());
}

}  // namespace corvane::devsettings
