// The login dialog's requests carried out with the account server: each
// call is one exchange on its own worker; its reply file is read only after
// the exchange has finished.
#include <optional>

#include "corvane/account/account_requests.h"
#include "corvane/account/reply_answer.h"
#include "corvane/account/reply_result.h"
#include "corvane/account/sppacket.h"
#include "corvane/config/client_settings.h"
#include "corvane/shell/login/account_call.h"
#include "corvane/xml/xml_reader.h"

namespace corvane::shell {

namespace {

// Gives the account layer's name for a dialog request, which ReplyFileOf needs to look up a file
// name. Without a default case, a compiler that checks switches over enums can point here, and in
// StartRequest, when an enumerator is added to LoginRequest.
std::optional<account::AccountRequest> AccountRequestOf(LoginRequest request) {
    switch (request) {
        case LoginRequest::kUserLogin:
            return account::AccountRequest::kUserLoginReq;
        case LoginRequest::kRemoteInfo:
            return account::AccountRequest::kPostRemoteInfoReq;
        case LoginRequest::kStorageType:
            return account::AccountRequest::kGetDevicesStorageType;
        case LoginRequest::kStorageServices:
            return account::AccountRequest::kGetStorageServices;
        case LoginRequest::kRegister:
            return account::AccountRequest::kUserRegReq;
        case LoginRequest::kFindPassword:
            return account::AccountRequest::kUseFindPwdReq;
        case LoginRequest::kNone:
            break;
    }
    return std::nullopt;
}

// Starts the exchange that belongs to `request`. kNone yields null, which ExchangeCall treats as a
// call that has already finished.
std::unique_ptr<account::AccountExchange> StartRequest(LoginRequest request) {
    switch (request) {
        case LoginRequest::kUserLogin:
            return account::StartUserLoginReq();
        case LoginRequest::kRemoteInfo:
            return account::StartPostRemoteInfoReq();
        case LoginRequest::kStorageType:
            return account::StartGetDevicesStorageType();
        case LoginRequest::kStorageServices:
            return account::StartGetStorageServices();
        case LoginRequest::kRegister:
            return account::StartUserRegReq();
        case LoginRequest::kFindPassword:
            return account::StartUseFindPwdReq();
        case LoginRequest::kNone:
            break;
    }
    return nullptr;
}

class ExchangeCall final : public AccountCall {
public:
    // The new exchange starts first; only then does the assignment destroy one left from an
    // earlier Start.
    void Start(LoginRequest request) override { exchange_ = StartRequest(request); }

    // Without an exchange (never started, or started with kNone) the call counts as finished, so a
    // poll waiting for it ends.
    bool Finished() const override { return !exchange_ || exchange_->finished(); }

    std::optional<std::string> Result() const override {
        // Nothing is also what a running exchange gives, so ask Finished() first to tell "not yet"
        // from "no reply".
        if (!exchange_ || !exchange_->finished()) return std::nullopt;
        if (auto result = account::ReadReplyResult(exchange_->reply_path())) return result;
        // A reply of the server without a Result is an answer all the same:
        // one the dialog does not know. Another document is no reply.
        xml::CXmlReader reader;
        if (account::LoadReplyAnswer(reader, exchange_->reply_path(), account::ReplyUse::kResult)) {
            return std::string();
        }
        return std::nullopt;
    }

    void Cancel() override {
        if (exchange_) exchange_->cancel();
    }

    bool Refused() const override {
        // result() is read only after finished() holds. Without an exchange this is false although
        // Finished() is true: nothing was refused.
        return exchange_ && exchange_->finished() && exchange_->result().thread_refused;
    }

    bool RestartRefused() override { return exchange_ && exchange_->restart_refused(); }

private:
    std::unique_ptr<account::AccountExchange> exchange_;
};

}  // namespace

std::string ReplyFileOf(LoginRequest request) {
    const std::optional<account::AccountRequest> of = AccountRequestOf(request);
    // kNone has no account request, so the name is empty and the empty optional is not
    // dereferenced.
    return of ? account::reply_file_name(*of) : std::string();
}

AccountCallFactory AccountServerCalls() {
    // Each invocation makes a separate call without an exchange; nothing is sent until its Start.
    return [] { return std::make_unique<ExchangeCall>(); };
}

DemoAccount DemoAccountSettings() {
    const config::ClientSettings settings = config::settings();
    return {settings.demo_user, settings.demo_password};
}

}  // namespace corvane::shell
