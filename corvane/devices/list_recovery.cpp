#include "corvane/devices/list_recovery.h"

#include <filesystem>
#include <utility>

#include "corvane/account/account_requests.h"
#include "corvane/account/storage_replies.h"
#include "corvane/app/program_state.h"
#include "corvane/devices/local_list_worker.h"

namespace corvane::devices {

ServerAsk::ServerAsk(QObject* parent) : QObject(parent) {
    poll_.setInterval(kAskPollMs);
    connect(&poll_, &QTimer::timeout, this, &ServerAsk::Look);
}

ServerAsk::~ServerAsk() {
    poll_.stop();
    if (exchange_) exchange_->cancel();
}

void ServerAsk::Start(std::function<void()> answered) {
    answered_ = std::move(answered);
    if (running()) return;  // the asking under way answers this one too
    std::error_code ec;
    const DeviceListFiles files = DefaultDeviceListFiles();
    std::filesystem::remove(files.account_list, ec);
    std::filesystem::remove(files.local_list, ec);
    exchange_.reset();
    if (app::g_cloudLogin != 0) exchange_ = account::StartAccountRemoteInfoReq();
    StartLocalListWorker(app::g_accountUser);
    // Both are waited for on a timer: the GUI thread never waits.
    poll_.start();
}

void ServerAsk::Look() {
    // A request refused its thread is asked for once more; refused again,
    // the list loads without it, as without a reply.
    if (exchange_ && exchange_->restart_refused()) return;
    const bool account_done = !exchange_ || exchange_->finished();
    if (!account_done || LocalListWorkerRunning()) return;
    poll_.stop();
    exchange_.reset();
    if (auto answered = std::exchange(answered_, {})) answered();
}

ListRecovery::ListRecovery(ListRecoveryOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {
    schedule_ = new AskAgainSchedule(options_.first_pause_ms, options_.max_pause_ms, this);
    connect(schedule_, &AskAgainSchedule::AskAgain, this, &ListRecovery::StartRound);
    // The round's own loader: what it loads reaches the device tables only
    // when it is a list.
    loader_ = new DeviceListLoader(this);
    loader_->set_retry(options_.list_retries, options_.list_retry_ms);
    loader_->set_commit_only_a_list(true);
    connect(loader_, &DeviceListLoader::Loaded, this, &ListRecovery::OnRoundLoaded);
    connect(loader_, &DeviceListLoader::Failed, this, &ListRecovery::OnRoundFailed);
    ask_ = new ServerAsk(this);
    request_wait_.setInterval(kAskPollMs);
    connect(&request_wait_, &QTimer::timeout, this, [this] {
        if (app::g_remoteInfoBusy != 0) return;
        request_wait_.stop();
        Look();
    });
    connect(account::StorageReplies::instance(), &account::StorageReplies::AskingEnded, this,
            &ListRecovery::OnStorageAsked);
}

bool ListRecovery::LoadFailed() {
    const bool first = !list_failing_;
    list_failing_ = true;
    schedule_->Failed();
    return first;
}

void ListRecovery::ListCame() {
    list_failing_ = false;
    look_after_round_ = false;
    // The person's list decides: a round's own list steps are dropped; its
    // storage step goes on.
    if (InListSteps()) EndRound();
    if (round_ == Round::kNone) Settle();
}

void ListRecovery::AskServers(std::function<void()> answered) {
    // The person's asking decides now: a round's load or look is dropped,
    // and a round's asking under way becomes the person's.
    EndRound();
    ask_->Start(std::move(answered));
}

void ListRecovery::LookNow() {
    if (!failing()) return;
    if (round_ == Round::kStorage) {
        look_after_round_ = true;
        return;
    }
    if (round_running() || !MayStart()) return;
    StartRound();
}

void ListRecovery::Stop() {
    schedule_->Stop();
    EndRound();
}

bool ListRecovery::MayStart() const {
    return (!options_.can_start || options_.can_start()) && !ask_->running();
}

void ListRecovery::PutOff() {
    schedule_->PutOff();
    emit RoundPutOff();
}

void ListRecovery::StartRound() {
    if (round_ != Round::kNone) return;
    if (!list_failing_ && !account::StorageReplies::Owed()) {
        Settle();  // what was owed came meanwhile
        return;
    }
    if (!MayStart()) {
        PutOff();
        return;
    }
    emit RoundStarted();
    if (!list_failing_) {
        AskStorage();
        return;
    }
    // A device-list request still on its way is waited for: its reply is
    // the list.
    round_ = Round::kWaitingForRequest;
    request_wait_.start();
}

void ListRecovery::Look() {
    round_ = Round::kLooking;
    // What the files hold first; nothing there asks anew.
    loader_->Start(options_.sources(), 0);
}

void ListRecovery::Ask() {
    // The panel may have become busy while the round looked.
    if (!MayStart()) {
        EndRound();
        PutOff();
        return;
    }
    round_ = Round::kAsking;
    ask_->Start([this] {
        round_ = Round::kLoading;
        loader_->Start(options_.sources());
    });
}

void ListRecovery::OnRoundLoaded(const std::vector<int32_t>& order) {
    // The pauses start anew from here; the round goes on with what the
    // storage replies still owe.
    round_ = Round::kStorage;
    schedule_->Recovered();
    emit Loaded(order);
    if (round_ == Round::kStorage) AskStorage();
}

void ListRecovery::OnRoundFailed() {
    if (round_ == Round::kLooking) {
        Ask();
        return;
    }
    AskStorage();
}

void ListRecovery::AskStorage() {
    // One request at a time: the list's, then each storage reply's.
    round_ = Round::kStorage;
    if (!account::StorageReplies::Owed() || !account::StorageReplies::instance()->Ask())
        FinishRound();
}

void ListRecovery::OnStorageAsked() {
    if (round_ == Round::kStorage) FinishRound();
}

void ListRecovery::FinishRound() {
    round_ = Round::kNone;
    if (list_failing_) {
        schedule_->Failed();
        // The sign-in's late list came while the round asked for the rest.
        if (std::exchange(look_after_round_, false)) LookNow();
        return;
    }
    if (account::StorageReplies::Owed()) {
        schedule_->PutOff();
        return;
    }
    schedule_->Recovered();
}

void ListRecovery::Settle() {
    schedule_->Recovered();
    if (account::StorageReplies::Owed()) schedule_->PutOff();
}

void ListRecovery::EndRound() {
    request_wait_.stop();
    if (round_ == Round::kAsking) ask_->Forget();
    loader_->Stop();
    round_ = Round::kNone;
}

}  // namespace corvane::devices
