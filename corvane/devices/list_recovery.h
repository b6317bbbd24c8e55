// How a device list that did not come comes back, and how the servers are
// asked for it anew.
//
// `ServerAsk` is the one asking of the account server and the LAN: both
// list files are deleted, the account's device-list request (cloud sign-in)
// and the LAN search start, and the asker is told once both have ended. The
// person's refresh and the rounds below ask through it, one asking at a time.
//
// `ListRecovery` owns the rounds. After a load that got no list it asks
// again after a pause that grows (AskAgainSchedule) until a list comes. A
// round:
//   1. waits while a device-list request is still on its way (the sign-in's,
//      late: its reply is the list);
//   2. takes one look at what the files hold;
//   3. when they hold no list, asks the servers anew and loads with the
//      usual tries.
// A round touches nothing a person sees until it has a list: it loads into
// tables of its own, shows no box, empties no tile; a round that gets no
// list leaves the tables, the list and the boxes as they were. A round that
// cannot start when its pause ends (the panel is busy with a change, or the
// person's own load or refresh runs) is tried at the next pause: none is
// lost. GUI thread.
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
    // A list came: no round is owed any more.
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

    bool failing() const { return schedule_->failing(); }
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
    enum class Round { kNone, kWaitingForRequest, kLooking, kAsking, kLoading };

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
    void EndRound();

    ListRecoveryOptions options_;
    AskAgainSchedule* schedule_ = nullptr;
    DeviceListLoader* loader_ = nullptr;
    ServerAsk* ask_ = nullptr;
    QTimer request_wait_;
    Round round_ = Round::kNone;
};

}  // namespace corvane::devices
