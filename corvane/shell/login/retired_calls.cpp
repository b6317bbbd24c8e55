// Requests the login dialog no longer owns that are still finishing
// (cancelled, or left to store their replies): a timer on the GUI thread
// looks at them and destroys each one once its worker has ended, so the GUI
// thread never joins a running worker.
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include "corvane/shell/login/account_call.h"

namespace corvane::shell {

namespace {

constexpr int kRetiredLookMs = 20;

class RetiredCalls final : public QObject {
public:
    explicit RetiredCalls(QObject* parent) : QObject(parent) {
        connect(&timer_, &QTimer::timeout, this, &RetiredCalls::Sweep);
        timer_.setInterval(kRetiredLookMs);
    }

    void Add(std::unique_ptr<AccountCall> call, bool cancel) {
        if (cancel) call->Cancel();
        if (call->Finished()) return;
        calls_.push_back(std::move(call));
        if (!timer_.isActive()) timer_.start();
    }

private:
    void Sweep() {
        std::erase_if(calls_, [](const auto& call) { return call->Finished(); });
        if (calls_.empty()) timer_.stop();
    }

    std::vector<std::unique_ptr<AccountCall>> calls_;
    QTimer timer_;
};

RetiredCalls* TheRetiredCalls() {
    static QPointer<RetiredCalls> retired;
    if (!retired && QCoreApplication::instance()) {
        retired = new RetiredCalls(QCoreApplication::instance());
    }
    return retired;
}

void Retire(std::vector<std::unique_ptr<AccountCall>> calls, bool cancel) {
    RetiredCalls* retired = TheRetiredCalls();
    for (auto& call : calls) {
        if (!call) continue;
        if (retired) {
            retired->Add(std::move(call), cancel);
        } else {
            // No event loop to look at it later: it ends with its owner.
            call->Cancel();
            call.reset();
        }
    }
}

}  // namespace

void RetireAccountCalls(std::vector<std::unique_ptr<AccountCall>> calls) {
    Retire(std::move(calls), true);
}

void LetAccountCallsFinish(std::vector<std::unique_ptr<AccountCall>> calls) {
    Retire(std::move(calls), false);
}

}  // namespace corvane::shell
