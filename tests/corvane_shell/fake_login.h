// A clock the test steps and account calls whose replies the test sets, so
// the login's schedule runs without waiting and without a server.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/app/program_state.h"
#include "corvane/shell/login/account_call.h"
#include "corvane/shell/login/login_clock.h"

namespace shell_test {

using corvane::shell::AccountCall;
using corvane::shell::LoginRequest;

class SteppedClock final : public corvane::shell::LoginClock {
public:
    void After(int delay_ms, QObject* context, std::function<void()> work) override {
        delays.push_back(delay_ms);
        pending_.push_back({QPointer<QObject>(context), std::move(work)});
    }
    // Runs the oldest timer; false when none is waiting.
    bool Step() {
        if (pending_.empty()) return false;
        auto [context, work] = std::move(pending_.front());
        pending_.pop_front();
        if (context) work();
        return true;
    }
    // Steps until no timer waits (bounded). Between steps the GUI thread's
    // events run, and a step that only waits again for a worker (the LAN
    // search, the stored login) gives that worker a moment. The deadline is
    // the bound that matters: a LAN search takes its quiet second of real
    // time however many steps a loaded machine fits into it.
    int RunAll(int limit = 100000, int deadline_ms = 20000) {
        QElapsedTimer elapsed;
        elapsed.start();
        int steps = 0;
        while (steps < limit && elapsed.elapsed() < deadline_ms) {
            QCoreApplication::processEvents();
            const size_t before = pending_.size();
            if (!Step()) break;
            ++steps;
            if (pending_.size() >= before) QTest::qWait(1);
        }
        QCoreApplication::processEvents();
        return steps;
    }
    size_t waiting() const { return pending_.size(); }
    std::vector<int> delays;

private:
    std::deque<std::pair<QPointer<QObject>, std::function<void()>>> pending_;
};

namespace app = corvane::app;

// The fields a request sends, from the program-wide values it starts with.
inline std::vector<std::string> ValuesOf(LoginRequest request) {
    switch (request) {
        case LoginRequest::kUserLogin:
        case LoginRequest::kRemoteInfo:
            return {app::g_requestUser, app::g_requestPwd};
        case LoginRequest::kStorageType:
        case LoginRequest::kStorageServices:
            return {app::g_requestUser};
        case LoginRequest::kRegister:
            return {app::g_regEmail, app::g_regPwd};
        case LoginRequest::kFindPassword:
            return {app::g_findPwdEmail};
        case LoginRequest::kNone:
            break;
    }
    return {};
}

struct StartedCall {
    LoginRequest request;
    std::vector<std::string> values;
    std::string url;
};

// What the fake server answers: per request, the Result (nothing: no reply
// that loads) and whether the exchange has finished.
struct FakeServer {
    std::map<LoginRequest, std::optional<std::string>> results;
    std::map<LoginRequest, bool> finished;
    std::vector<StartedCall> started;
    int cancelled = 0;
    // The requests cancelled, in order.
    std::vector<LoginRequest> cancelled_requests;

    corvane::shell::AccountCallFactory Calls() {
        return [this] { return std::make_unique<Call>(*this); };
    }

private:
    class Call final : public AccountCall {
    public:
        explicit Call(FakeServer& server) : server_(server) {}
        void Start(LoginRequest request) override {
            request_ = request;
            server_.started.push_back({request, ValuesOf(request), app::g_requestUrl});
        }
        bool Finished() const override {
            const auto it = server_.finished.find(request_);
            return cancelled_ || it == server_.finished.end() || it->second;
        }
        std::optional<std::string> Result() const override {
            const auto it = server_.results.find(request_);
            return it == server_.results.end() ? std::nullopt : it->second;
        }
        void Cancel() override {
            if (!cancelled_) {
                ++server_.cancelled;
                server_.cancelled_requests.push_back(request_);
            }
            cancelled_ = true;
        }
        bool Refused() const override { return false; }
        bool RestartRefused() override { return false; }

    private:
        FakeServer& server_;
        LoginRequest request_ = LoginRequest::kNone;
        bool cancelled_ = false;
    };
};

}  // namespace shell_test
