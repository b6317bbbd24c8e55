// How a device list that did not come comes back, and how the servers are
// asked for it anew.
//
// `ServerAsk` is the one asking of the account server and the LAN: both
// list files are deleted, the account's device-list request (cloud sign-in)
// and the LAN search start, and the asker is told once both have ended. The
// person's refresh and the rounds below ask through it, one asking at a time.
//
// `ListRecovery` owns the rounds. After a load that got no list, or while
// the sign-in's storage states or storage services have not come
// (account/storage_replies.h), it asks again after a pause that grows
// (AskAgainSchedule) until all of them have come. A round:
//   1. while the list has not come:
//      a. waits while a device-list request is still on its way (the
//         sign-in's, late: its reply is the list);
//      b. takes one look at what the files hold;
//      c. when they hold no list, asks the servers anew and loads with the
//         usual tries;
//   2. asks for the storage states and services that have not come, one
//      request at a time.
// A round touches nothing a person sees until it has a list: it loads into
// tables of its own, shows no box, empties no tile; a round that gets no
// list leaves the tables, the list and the boxes as they were. A round that
// cannot start when its pause ends (the panel is busy with a change, or the
// person's own load or refresh runs) is tried at the next pause: none is
// lost. The pauses start anew once a list has come. GUI thread.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "corvane/devices/ask_again_schedule.h"
#include "corvane/devices/device_list_loader.h"

namespace corvane::account {
class AccountExchange;
}

namespace corvane::devices {

// How often an asking looks whether its request and search have ended, and
// whether a request still on its way has.
inline constexpr int kAskPollMs = 100;

class ServerAsk : public QObject {
    Q_OBJECT
public:
    explicit ServerAsk(QObject* parent = nullptr);
    ~ServerAsk() override;

    // Deletes both list files and asks the account server (after a cloud
    // sign-in) and the LAN anew; `answered` runs once both have ended. While
    // an asking runs, a new one does not ask again: its `answered` takes the
    // place of the earlier one's, which is not called.
    void Start(std::function<void()> answered);
    // The asking goes on (its replies are stored), but nobody is told.
    void Forget() { answered_ = {}; }
    bool running() const { return poll_.isActive(); }

private:
    void Look();

    QTimer poll_;
    std::unique_ptr<account::AccountExchange> exchange_;
    std::function<void()> answered_;
};

struct ListRecoveryOptions {
    int first_pause_ms = kAskAgainFirstMs;
    int max_pause_ms = kAskAgainMaxMs;
    int list_retries = kAccountListRetries;
    int list_retry_ms = kAccountListRetryMs;
    // Whether a round may start now.
    std::function<bool()> can_start;
    // What a load reads (the sign-in kind, the account, the files).
    std::function<DeviceListSources()> sources;
};

class ListRecovery : public QObject {
    Q_OBJECT
public:
    ListRecovery(ListRecoveryOptions options, QObject* parent = nullptr);

    // The person's load got no list: the next round is armed. True for the
    // first failure since a list came (the one to say).
    bool LoadFailed();
    // A list came: no round is owed for the list any more (one is still
    // armed while the storage replies are owed).
    void ListCame();
    // The person's refresh: asks the servers now (a round asking at this
    // moment hands its asking over) and calls `answered` once both have
    // answered; the round in progress, if any, ends.
    void AskServers(std::function<void()> answered);
    // A device-list reply came by itself (the sign-in's, late): while lists
    // fail, a round looks at it now rather than at the next pause, when one
    // can start.
    void LookNow();
    // Nothing more is asked (the owner goes).
    void Stop();

    // The list has not come since the last load that got none.
    bool failing() const { return list_failing_; }
    bool round_running() const { return round_ != Round::kNone; }
    const AskAgainSchedule* schedule() const { return schedule_; }

signals:
    // A round has loaded a list into the device tables; `order` is the list
    // order of record indexes, as DeviceListLoader::Loaded gives it.
    void Loaded(const std::vector<int32_t>& order);
    // A round started, or could not start and was put off to the next pause.
    void RoundStarted();
    void RoundPutOff();

private:
    enum class Round { kNone, kWaitingForRequest, kLooking, kAsking, kLoading, kStorage };

    // Whether a round may start now: the owner lets it, and no asking of
    // the servers is under way.
    bool MayStart() const;
    // A round that cannot start now is tried at the next pause.
    void PutOff();
    void StartRound();
    void Look();
    void Ask();
    void OnRoundLoaded(const std::vector<int32_t>& order);
    void OnRoundFailed();
    // The round's last step: the storage replies still owed.
    void AskStorage();
    void OnStorageAsked();
    // The round has ended: the next one is armed while anything is owed.
    void FinishRound();
    // No round runs: the pauses start anew, and a round is armed while the
    // storage replies are owed.
    void Settle();
    // Drops the round under way (what it asked may still come).
    void EndRound();
    bool InListSteps() const { return round_ != Round::kNone && round_ != Round::kStorage; }

    ListRecoveryOptions options_;
    AskAgainSchedule* schedule_ = nullptr;
    DeviceListLoader* loader_ = nullptr;
    ServerAsk* ask_ = nullptr;
    QTimer request_wait_;
    Round round_ = Round::kNone;
    bool list_failing_ = false;
    // A device-list reply came by itself during the round's storage step.
    bool look_after_round_ = false;
};

}  // namespace corvane::devices
