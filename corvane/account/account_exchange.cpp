#include "corvane/account/account_exchange.h"

#include <chrono>
#include <map>

#include "corvane/account/stored_replies.h"
#include "corvane/app/thread_start.h"
#include "corvane/config/client_settings.h"
#include "corvane/net/code_page.h"
#include "corvane/net/reply_file.h"
#include "platform/base/debug.h"

namespace corvane::account {

namespace {

// The only status whose body is the server's answer: an error page, a
// gateway's page or a redirect is no reply, whatever its body holds.
constexpr long kExchangeAnswerStatus = 200;

// The newest exchange of each reply file. An older exchange that ends after
// a newer one started never touches the file again, so a late reply cannot
// replace a newer one (or empty it).
class ReplyOwners {
public:
    // Makes a new generation the owner of `path` and runs `step` (removing
    // the old reply) before any older exchange can write again.
    template <typename Step>
    uint64_t claim(const std::filesystem::path& path, Step step) {
        std::lock_guard lock(mutex_);
        const uint64_t generation = ++next_;
        latest_[path.string()] = generation;
        step();
        return generation;
    }
    // Runs `step` on the file while `generation` still owns it.
    template <typename Step>
    bool while_owner(const std::filesystem::path& path, uint64_t generation, Step step) {
        std::lock_guard lock(mutex_);
        const auto it = latest_.find(path.string());
        if (it == latest_.end() || it->second != generation) return false;
        step();
        return true;
    }
    void release(const std::filesystem::path& path, uint64_t generation) {
        std::lock_guard lock(mutex_);
        const auto it = latest_.find(path.string());
        if (it != latest_.end() && it->second == generation) latest_.erase(it);
    }

private:
    std::mutex mutex_;
    std::map<std::string, uint64_t> latest_;
    uint64_t next_ = 0;
};

ReplyOwners& reply_owners() {
    static ReplyOwners owners;
    return owners;
}

}  // namespace

AccountExchange::AccountExchange(ExchangeParams params) : params_(std::move(params)) {
    reply_path_ = net::reply_path(reply_file_name(params_.request, params_.page));
    body_ = sppacket_body(params_.request, params_.values);
}

AccountExchange::~AccountExchange() {
    cancel();
    {
        std::lock_guard lock(mutex_);
        QObject::disconnect(context_gone_);
        context_ = nullptr;
    }
    if (worker_.joinable()) worker_.join();
}

void AccountExchange::on_finished(QObject* context,
                                  std::function<void(const ExchangeResult&)> callback) {
    std::lock_guard lock(mutex_);
    QObject::disconnect(context_gone_);
    context_ = context;
    callback_ = std::move(callback);
    if (!context) return;
    // Over already (the worker can end before its starter sets the
    // callback): told now, queued like any end.
    if (finished_) {
        if (callback_)
            QMetaObject::invokeMethod(
                context, [callback = callback_, result = result_] { callback(result); },
                Qt::QueuedConnection);
        return;
    }
    context_gone_ = QObject::connect(
        context, &QObject::destroyed, context,
        [this] {
            std::lock_guard inner(mutex_);
            context_ = nullptr;
        },
        Qt::DirectConnection);
}

bool AccountExchange::start() {
    {
        std::lock_guard lock(mutex_);
        if (result_.status != ExchangeStatus::kNotStarted) return false;
        result_.status = ExchangeStatus::kRunning;
    }
    if (params_.busy_flag) params_.busy_flag->store(1);
    bool removed = false;
    if (!reply_path_.empty())
        generation_ = reply_owners().claim(reply_path_,
                                           [&] { removed = net::remove_reply_file(reply_path_); });
    if (reply_path_.empty() || body_.empty() || !removed) {
        ExchangeResult failed;
        failed.status = ExchangeStatus::kFileFailed;
        finish(failed);
        return false;
    }
    if (!params_.http) params_.http = net::http_options_from_settings();
    params_.http->cancel = &cancel_;
    if (params_.code_page.empty()) params_.code_page = net::current_code_page();
    if (app::StartThread(worker_, [this] { run(); })) return true;
    // No thread for it: no reply, as when the server cannot be reached.
    ExchangeResult failed;
    failed.status = ExchangeStatus::kFailed;
    failed.thread_refused = true;
    finish(failed);
    return false;
}

bool AccountExchange::restart_refused() {
    {
        std::lock_guard lock(mutex_);
        if (!finished_ || !result_.thread_refused || cancel_) return false;
        result_ = {};
        finished_ = false;
    }
    return start();
}

void AccountExchange::run() {
    const RequestRow& row = request_row(params_.request);
    const bool streamed = row.reply_form == ReplyForm::kStreamed;
    ExchangeResult result;

    // The streamed form's file exists, empty, before the request goes out.
    if (streamed) {
        net::ReplyReplacement empty(reply_path_);
        bool made = false;
        if (!reply_owners().while_owner(reply_path_, generation_, [&] { made = empty.commit(); })) {
            result.status = ExchangeStatus::kSuperseded;
            finish(result);
            return;
        }
        if (!made) {
            result.status = ExchangeStatus::kFileFailed;
            finish(result);
            return;
        }
    }

    net::HttpRequest request;
    request.method = net::HttpMethod::kPost;
    request.url = params_.url;
    request.body = sppacket_wire_body(body_, params_.code_page);
    request.content_type = "text/xml; charset=" + params_.code_page;
    const net::HttpReply reply = net::http_exchange(request, *params_.http);
    result.http_error = reply.error;
    result.http_status = reply.status;

    if (!reply.ok()) {
        result.status = reply.error == net::HttpError::kCancelled ? ExchangeStatus::kCancelled
                                                                  : ExchangeStatus::kFailed;
    } else if (reply.status != kExchangeAnswerStatus) {
        result.status = ExchangeStatus::kFailed;
    } else {
        std::string stored;
        if (streamed) {
            stored = reply.body;
        } else {
            const std::string text = net::decode_reply_text(reply.body, reply.content_type);
            stored = net::label_xml_encoding(net::utf8_to_code_page(text, params_.code_page),
                                             params_.code_page);
        }
        result.reply_bytes = stored.size();
        // Written beside the file first; only the rename, while this
        // exchange still owns the file, puts it in place.
        net::ReplyReplacement replacement(reply_path_);
        const bool written = replacement.write(stored);
        bool committed = false;
        const bool owner = reply_owners().while_owner(
            reply_path_, generation_, [&] { committed = written && replacement.commit(); });
        result.status = !owner      ? ExchangeStatus::kSuperseded
                        : committed ? ExchangeStatus::kStored
                                    : ExchangeStatus::kFileFailed;
    }
    platform::debug_log("account: %.*s -> %s: %s, status %ld, %llu bytes",
                        static_cast<int>(row.msg_type.size()), row.msg_type.data(),
                        reply_path_.filename().c_str(), net::http_error_text(reply.error),
                        reply.status, static_cast<unsigned long long>(result.reply_bytes));
    finish(result);
}

void AccountExchange::finish(const ExchangeResult& result) {
    if (generation_ != 0) reply_owners().release(reply_path_, generation_);
    if (params_.busy_flag) params_.busy_flag->store(0);
    if (result.status == ExchangeStatus::kStored) NoteStoredReply(params_.request);
    std::lock_guard lock(mutex_);
    result_ = result;
    finished_ = true;
    finished_cv_.notify_all();
    if (context_ && callback_) {
        QMetaObject::invokeMethod(
            context_, [callback = callback_, result] { callback(result); }, Qt::QueuedConnection);
    }
}

bool AccountExchange::finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

bool AccountExchange::wait_for(uint32_t timeout_ms) const {
    std::unique_lock lock(mutex_);
    return finished_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                 [this] { return finished_; });
}

void AccountExchange::cancel() {
    cancel_ = true;
}

ExchangeResult AccountExchange::result() const {
    std::lock_guard lock(mutex_);
    return result_;
}

}  // namespace corvane::account
