// What the settings container gives each of its pages: the device, the
// facade, and the container's workers.
//
// Every device exchange runs on a worker of the context; its result comes
// back to the GUI thread as a queued call on the container, so pages only
// ever touch their widgets on the GUI thread. When the container closes the
// context cancels its workers (waits between retries end at once) and drops
// every result still to come: nothing arrives at a page that is gone, and
// nothing of one opening reaches the next (each opening has its own context).
// A facade call already running cannot be cut short; the container is
// deleted only once its workers have ended (see device_settings_dialog.h),
// so the GUI thread never waits for one.
#pragma once

#include <QObject>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <mutex>

#include "corvane/devices/worker_set.h"
#include "corvane/devsettings/cancel_token.h"
#include "corvane/devsettings/exchange_protocol.h"
#include "corvane/devsettings/settings_device.h"

namespace corvane::devsettings {

// Retries of the container's fetches, and the wait between two tries.
inline constexpr int kNetFetchRetries = 3;
inline constexpr int kTimeFetchRetries = 3;
inline constexpr int kAlarmFetchRetries = 5;
inline constexpr int kFetchRetryMs = 300;

// How the context reaches the facade (tests put their own in place).
using FacadeSource = std::function<live::FacadeControl*()>;

// What the pages tell the device list (GUI thread); either may be empty.
struct SettingsHooks {
    // The device's record in the table changed (name, password, link state).
    std::function<void(int32_t record)> record_changed;
    // The device's channel count as the channel picker should offer it.
    std::function<void(int channels)> channels_chosen;
};

class SettingsContext {
public:
    // `receiver`: the container; results are queued to its thread.
    SettingsContext(QObject* receiver, SettingsDevice device, FacadeSource facade);
    // Cancels and joins the workers (callers make sure none is still in a
    // device call when the GUI thread gets here).
    ~SettingsContext();
    SettingsContext(const SettingsContext&) = delete;
    SettingsContext& operator=(const SettingsContext&) = delete;

    const SettingsDevice& device() const { return device_; }
    SettingsDevice& mutable_device() { return device_; }
    // The facade now (null when the live panel has none). Any thread.
    live::FacadeControl* facade() const { return facade_ ? facade_() : nullptr; }

    // Runs `work` on a worker of the context; false when the system refused
    // the thread (`work` never runs).
    [[nodiscard]] bool RunOnWorker(std::function<void(const CancelToken&)> work);
    // Queues `fn` to the GUI thread; dropped once the container has closed.
    void PostToGui(std::function<void()> fn) const;
    // Runs `work` on a worker and hands its result to `done` on the GUI
    // thread (never once the container has closed). A refused thread is as
    // no facade: `work` is then given none on this thread, so it must
    // answer at once without one.
    template <class R>
    void Call(std::function<R(live::FacadeControl*, const CancelToken&)> work,
              std::function<void(R)> done) {
        if (RunOnWorker([this, work, done](const CancelToken& c) {
                R result = work(facade(), c);
                PostToGui([done, result = std::move(result)] { done(result); });
            }))
            return;
        R result = work(nullptr, cancel_);
        PostToGui([done = std::move(done), result = std::move(result)] { done(result); });
    }

    // The read protocol with retries on a worker, `done` on the GUI thread.
    // At most one fetch per exchange file runs: false (and nothing started)
    // while one is running.
    bool Fetch(ExchangeFile file, int retries, std::function<void(const ReadOutcome&)> done);
    bool FetchRunning(ExchangeFile file) const;
    // The read protocol's first two steps only (the fetch-only actions).
    void Touch(ExchangeFile file);

    // The write protocol on a worker, the setter's result to `done` on the
    // GUI thread. Refused (false, nothing sent) while the demonstration
    // account is logged in.
    bool Write(RecordSetter setter, platform::automation::Bytes record,
               std::function<void(int32_t)> done);

    // Ends every wait and drops every result still to come (the container
    // is closing). Idempotent.
    void Close();
    bool closed() const { return cancel_.cancelled(); }
    // Workers still running.
    int running() const { return workers_.running(); }
    // Tests: the wait between fetch retries.
    void set_retry_ms(int ms) { retry_ms_ = ms; }
    // The wait between two tries of any read of this opening.
    int retry_ms() const { return retry_ms_; }

    void set_hooks(SettingsHooks hooks) { hooks_ = std::move(hooks); }
    // Tells the device list that the device's record changed.
    void RecordChanged() const {
        if (hooks_.record_changed) hooks_.record_changed(device_.record);
    }
    void ChannelsChosen(int channels) const {
        if (hooks_.channels_chosen) hooks_.channels_chosen(channels);
    }

private:
    struct Relay {
        std::mutex mutex;
        QObject* receiver = nullptr;
    };

    SettingsDevice device_;
    FacadeSource facade_;
    std::shared_ptr<Relay> relay_;
    CancelToken cancel_;
    int retry_ms_ = kFetchRetryMs;
    SettingsHooks hooks_;
    std::array<bool, std::size(kAllExchangeFiles)> fetching_{};
    // Declared last: joined first.
    devices::WorkerSet workers_;
};

}  // namespace corvane::devsettings
