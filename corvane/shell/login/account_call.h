// One account request as the login dialog sees it: started with the
// program-wide values the dialog has just set (the request takes its own copy
// when it starts), asked from the GUI thread's timers whether it has
// finished, and read once it has. Destroying a call cancels a running
// exchange.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::shell {

// The requests of the login dialog.
enum class LoginRequest {
    kNone = 0,
    kUserLogin,
    kRemoteInfo,
    kStorageType,
    kStorageServices,
    kRegister,
    kFindPassword,
};

class AccountCall {
public:
    virtual ~AccountCall() = default;
    // Starts the exchange (never blocks).
    virtual void Start(LoginRequest request) = 0;
    virtual bool Finished() const = 0;
    // The reply's `Result` once finished (empty for a reply of the server
    // without one); nothing when there is no reply of the server (none, one
    // the XML reader cannot load, another document).
    virtual std::optional<std::string> Result() const = 0;
    // Ends a running exchange early without waiting for it.
    virtual void Cancel() = 0;
    // The system refused the exchange its thread: it has finished with
    // nothing sent.
    virtual bool Refused() const = 0;
    // Starts a refused exchange again (the dialog's next look at it); true
    // when it runs now.
    virtual bool RestartRefused() = 0;
};

using AccountCallFactory = std::function<std::unique_ptr<AccountCall>()>;

// Calls that carry out the exchange with the account server.
AccountCallFactory AccountServerCalls();

// The name of the reply file `request` writes in the data folder.
std::string ReplyFileOf(LoginRequest request);

// Cancels `calls` and lets them end off the GUI thread: each is destroyed
// once its worker has finished, so nobody waits for one.
void RetireAccountCalls(std::vector<std::unique_ptr<AccountCall>> calls);
// The same without cancelling: each request still running stores its reply
// when it comes (a device list that is late is still the list).
void LetAccountCallsFinish(std::vector<std::unique_ptr<AccountCall>> calls);

// The demonstration account (settings).
struct DemoAccount {
    std::string user;
    std::string password;
};
DemoAccount DemoAccountSettings();

}  // namespace corvane::shell
