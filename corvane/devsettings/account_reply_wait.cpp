#include "corvane/devsettings/account_reply_wait.h"

#include "corvane/account/account_requests.h"
#include "corvane/account/reply_answer.h"
#include "corvane/xml/xml_reader.h"

namespace corvane::devsettings {

ReplyOutcome ReadReplyOutcome(const std::filesystem::path& file) {
    xml::CXmlReader reader;
    if (!account::LoadReplyAnswer(reader, file, account::ReplyUse::kResult)) return {};
    if (!reader.FindElement() || !reader.IntoElement()) return {ReplyAnswer::kNoResult, {}};
    if (!reader.FindElement("Result")) return {ReplyAnswer::kNoResult, {}};
    return {ReplyAnswer::kResult, reader.GetElementText()};
}

AccountReplyWait::AccountReplyWait(QObject* parent) : QObject(parent) {
    deadline_.setSingleShot(true);
}

AccountReplyWait::~AccountReplyWait() {
    // Cancelled exchanges end at once; their destructors join.
    if (exchange_) exchange_->cancel();
    for (auto& e : retired_)
        e->cancel();
}

void AccountReplyWait::Retire() {
    if (!exchange_) return;
    exchange_->cancel();
    if (exchange_->finished()) {
        exchange_.reset();
        return;
    }
    exchange_->on_finished(this, [this](const account::ExchangeResult&) {
        QTimer::singleShot(0, this, [this] { ReapRetired(); });
    });
    retired_.push_back(std::move(exchange_));
}

void AccountReplyWait::ReapRetired() {
    std::erase_if(retired_, [](const auto& e) { return e->finished(); });
}

void AccountReplyWait::Start(account::AccountRequest request, std::vector<std::string> values,
                             std::function<void(const ReplyOutcome&)> done) {
    ReapRetired();
    Retire();
    const uint64_t generation = ++generation_;
    done_ = std::move(done);
    exchange_ = account::StartAccountRequest(request, std::move(values));
    last_body_ = exchange_ ? exchange_->body() : std::string();
    if (!exchange_) {
        Finish(generation, false);
        return;
    }
    exchange_->on_finished(this, [this, generation](const account::ExchangeResult& result) {
        Finish(generation, result.stored());
    });
    deadline_.disconnect();
    connect(&deadline_, &QTimer::timeout, this, [this, generation] { Finish(generation, false); });
    deadline_.start(static_cast<int>(wait_ms_));
}

void AccountReplyWait::Finish(uint64_t generation, bool replied) {
    if (generation != generation_ || !exchange_) return;
    deadline_.stop();
    const ReplyOutcome outcome =
        replied ? ReadReplyOutcome(exchange_->reply_path()) : ReplyOutcome{};
    // A reply still on its way is no answer any more.
    Retire();
    auto done = std::move(done_);
    done_ = nullptr;
    if (done) done(outcome);
}

}  // namespace corvane::devsettings
