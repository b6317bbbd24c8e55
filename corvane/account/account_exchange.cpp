#include "corvane/account/account_exchange.h"

#include <chrono>

#include "corvane/config/client_settings.h"
#include "corvane/net/code_page.h"
#include "corvane/net/reply_file.h"
#include "platform/base/debug.h"

namespace corvane::account {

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
    if (context) {
        context_gone_ = QObject::connect(
            context, &QObject::destroyed, context,
            [this] {
                std::lock_guard inner(mutex_);
                context_ = nullptr;
            },
            Qt::DirectConnection);
    }
}

bool AccountExchange::start() {
    {
        std::lock_guard lock(mutex_);
        if (result_.status != ExchangeStatus::kNotStarted) return false;
        result_.status = ExchangeStatus::kRunning;
    }
    if (params_.busy_flag) params_.busy_flag->store(1);
    if (reply_path_.empty() || body_.empty() || !net::remove_reply_file(reply_path_)) {
        ExchangeResult failed;
        failed.status = ExchangeStatus::kFileFailed;
        finish(failed);
        return false;
    }
    if (!params_.http) params_.http = net::http_options_from_settings();
    params_.http->cancel = &cancel_;
    if (params_.code_page.empty()) params_.code_page = net::current_code_page();
    worker_ = std::thread([this] { run(); });
    return true;
}

void AccountExchange::run() {
    const RequestSpec& spec = request_spec(params_.request);
    const bool streamed = spec.reply_form == ReplyForm::kStreamed;
    ExchangeResult result;

    // The streamed form's file exists, empty, before the request goes out.
    std::optional<net::ReplyFile> file;
    if (streamed) {
        file.emplace(reply_path_);
        if (!file->ok()) {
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
    } else {
        bool written = false;
        if (streamed) {
            written = file->write(reply.body);
        } else {
            const std::string text = net::decode_reply_text(reply.body, reply.content_type);
            const std::string stored = net::utf8_to_code_page(text, params_.code_page);
            written = net::write_reply_file(reply_path_, stored);
            result.reply_bytes = stored.size();
        }
        if (streamed) result.reply_bytes = reply.body.size();
        result.status = written ? ExchangeStatus::kStored : ExchangeStatus::kFileFailed;
    }
    if (file && !file->close() && result.status == ExchangeStatus::kStored)
        result.status = ExchangeStatus::kFileFailed;
    platform::debug_log("account: %.*s -> %s: %s, status %ld, %llu bytes",
                        static_cast<int>(spec.msg_type.size()), spec.msg_type.data(),
                        reply_path_.filename().c_str(), net::http_error_text(reply.error),
                        reply.status, static_cast<unsigned long long>(result.reply_bytes));
    finish(result);
}

void AccountExchange::finish(const ExchangeResult& result) {
    if (params_.busy_flag) params_.busy_flag->store(0);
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
