#include "corvane/shell/login/account_call.h"

namespace corvane::shell {

namespace {

// Until the account exchange lands: a call that never gets a reply.
class NoServerCall final : public AccountCall {
public:
    void Start(LoginRequest) override {}
    bool Finished() const override { return true; }
    std::optional<std::string> Result() const override { return std::nullopt; }
    void Cancel() override {}
};

}  // namespace

AccountCallFactory AccountServerCalls() {
    return [] { return std::make_unique<NoServerCall>(); };
}

DemoAccount DemoAccountSettings() {
    return {"demo@example.com", "mork5816"};
}

}  // namespace corvane::shell
