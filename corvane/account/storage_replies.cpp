/*
 * Holds the devices' storage states, tells whether the storage services have come, and asks the
 * server again for what is still owed. Ask starts a pass of at most two requests; OnAnswered
 * starts the next one when one ends, and AskingEnded closes the pass and any repeat wanted
 * meanwhile. The data itself does not travel with the exchange's result: OnStored reads the reply
 * file once StoredReplies tells that it was written. A non-null exchange_ marks an asking as under
 * way.
 */
#include "corvane/account/storage_replies.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <utility>

#include "corvane/account/account_exchange.h"
#include "corvane/account/account_requests.h"
#include "corvane/account/device_replies.h"
#include "corvane/account/stored_replies.h"
#include "corvane/app/program_state.h"
#include "platform/base/paths.h"

namespace corvane::account {

namespace {

std::filesystem::path ReplyFile(AccountRequest request) {
    return platform::paths::from_windows(reply_file_name(request));
}

}  // namespace

void CopyStorageState(RemoteInfo& r, const StorageStateTable& storage) {
    // Cleared first, so a device that is missing from the new states loses what an earlier reply
    // gave it.
    r.ServerTypeID.clear();
    r.IsOpen.clear();
    r.StorageToken.clear();
    r.StorageServer.clear();
    for (const auto& s : storage.valid()) {
        if (s.KVID != r.SN) continue;
        r.ServerTypeID = s.ServerTypeID;
        r.IsOpen = s.IsOpen;
        r.StorageToken = s.Storagetoken;
        r.StorageServer = s.Storageserver;
        break;
    }
}

StorageReplies* StorageReplies::instance() {
    static QPointer<StorageReplies> holder;
    QCoreApplication* app = QCoreApplication::instance();
    // The holder is a child of the application object, so it has to be made on that object's
    // thread; the QPointer turns null when the application deletes it. The same conditions make
    // StoredReplies::instance() non-null below.
    if (!holder && app && QThread::currentThread() == app->thread()) {
        holder = new StorageReplies(app);
        connect(StoredReplies::instance(), &StoredReplies::Stored, holder.data(),
                &StorageReplies::OnStored);
    }
    return holder;
}

StorageReplies::~StorageReplies() {
    if (exchange_) exchange_->cancel();
}

bool StorageReplies::StatesHad() {
    return g_storageStates.count() >= 0;
}

bool StorageReplies::ServicesHad() {
    return ReadStorageServices(ReplyFile(AccountRequest::kGetStorageServices)).has_value();
}

bool StorageReplies::Owed() {
    return app::g_cloudLogin != 0 && (!StatesHad() || !ServicesHad());
}

bool StorageReplies::Ask() {
    if (exchange_) {
        again_ = true;
        return true;
    }
    step_ = Step::kStates;
    return AskNext();
}

void StorageReplies::AskStatesAgain() {
    // Set before asking: a pass under way leaves it standing for the repeat.
    states_again_ = true;
    Ask();
}

void StorageReplies::Stop() {
    if (!exchange_) return;
    // Raised before the cancel, so the stopped request's end no longer matches: it captured, say,
    // 5, asked_ is now 6, and the end is dropped.
    ++asked_;
    exchange_->cancel();
    exchange_.reset();
    step_ = Step::kDone;
    again_ = false;
    states_again_ = false;
    emit AskingEnded();
}

// The step moves on before its request starts, so the next call goes past it. When the states need
// no request, the same call goes straight on to the services.
bool StorageReplies::AskNext() {
    if (app::g_cloudLogin == 0) step_ = Step::kDone;
    if (step_ == Step::kStates) {
        step_ = Step::kServices;
        if (!StatesHad() || std::exchange(states_again_, false))
            exchange_ = StartGetDevicesStorageType();
    }
    if (!exchange_ && step_ == Step::kServices) {
        step_ = Step::kDone;
        if (!ServicesHad()) exchange_ = StartGetStorageServices();
    }
    if (!exchange_) return false;
    // A thread refused is an answer that did not come: the end is told all
    // the same.
    exchange_->on_finished(this, [this, asked = ++asked_](const ExchangeResult&) {
        if (asked == asked_) OnAnswered();  // not an end told after a Stop
    });
    return true;
}

void StorageReplies::OnAnswered() {
    // A reply that was stored has been taken by now: it is told before its
    // exchange ends.
    exchange_.reset();
    if (AskNext()) return;
    if (std::exchange(again_, false)) {
        step_ = Step::kStates;
        if (AskNext()) return;
    }
    emit AskingEnded();
}

void StorageReplies::OnStored(AccountRequest request) {
    if (request == AccountRequest::kGetDevicesStorageType) {
        // A reply that is no list of states leaves the states held as they
        // were.
        auto read = std::make_unique<StorageStateTable>(kMaxStorageStates);
        if (ReadStorageStates(ReplyFile(request), *read).loaded) TakeStates(*read);
    } else if (request == AccountRequest::kGetStorageServices) {
        if (ServicesHad()) emit ServicesCame();
    }
}

void StorageReplies::TakeStates(StorageStateTable& read) {
    // The swap leaves the former states in the caller's table.
    g_storageStates.swap(read);
    ++states_generation_;
    for (RemoteInfo& r : g_remoteInfos.valid())
        CopyStorageState(r, g_storageStates);
    emit StorageChanged();
}

}  // namespace corvane::account
