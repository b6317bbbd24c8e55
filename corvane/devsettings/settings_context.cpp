/*
 * Runs device reads and writes on worker threads and returns their results through calls queued to
 * one receiver object. Fetch and Write hand their outcome to PostToGui, while Touch discards it.
 * Closing cancels the shared token and clears the receiver under the relay's mutex, after which no
 * further result is queued.
 */
#include "corvane/devsettings/settings_context.h"

#include "corvane/app/demo_account.h"

namespace corvane::devsettings {

SettingsContext::SettingsContext(QObject* receiver, SettingsDevice device, FacadeSource facade)
    : device_(std::move(device)), facade_(std::move(facade)), relay_(std::make_shared<Relay>()) {
    relay_->receiver = receiver;
}

SettingsContext::~SettingsContext() {
    Close();
    // Workers use this object's facade and token, so they must end before the members go;
    // cancelling first lets a fetch stop early.
    workers_.JoinAll();
}

bool SettingsContext::RunOnWorker(std::function<void(const CancelToken&)> work) {
    if (closed()) return true;  // dropped as a closed container drops every result
    return workers_.Start([this, work = std::move(work)] { work(cancel_); });
}

void SettingsContext::PostToGui(std::function<void()> fn) const {
    // Held across the queueing, so Close cannot clear the receiver between the test and the call.
    std::lock_guard lock(relay_->mutex);
    if (!relay_->receiver) return;
    // Queued to the receiver: a call still waiting when it goes is dropped.
    QMetaObject::invokeMethod(relay_->receiver, std::move(fn), Qt::QueuedConnection);
}

bool SettingsContext::Fetch(ExchangeFile file, int retries,
                            std::function<void(const ReadOutcome&)> done) {
    const size_t slot = static_cast<size_t>(file);
    // One fetch per file at a time. On false, done is not called for this request.
    if (closed() || fetching_[slot]) return false;
    fetching_[slot] = true;
    // The worker gets a copy of done, because the refusal path below still needs it.
    const bool started = RunOnWorker([this, file, retries, slot, done](const CancelToken& cancel) {
        ReadOutcome outcome = FetchExchange(facade(), file, retries, retry_ms_, cancel);
        PostToGui([this, slot, done, outcome = std::move(outcome)] {
            // Cleared before done runs, so done can fetch the same file again.
            fetching_[slot] = false;
            done(outcome);
        });
    });
    // Refused: not answered, as when no device answers.
    if (!started)
        PostToGui([this, slot, done = std::move(done)] {
            fetching_[slot] = false;
            done(ReadOutcome{});
        });
    return true;
}

bool SettingsContext::FetchRunning(ExchangeFile file) const {
    return fetching_[static_cast<size_t>(file)];
}

void SettingsContext::Touch(ExchangeFile file) {
    // Only makes the device send its settings: a refused thread leaves it.
    (void)RunOnWorker([this, file](const CancelToken&) { ReadExchange(facade(), file, false); });
}

bool SettingsContext::Write(RecordSetter setter, platform::automation::Bytes record,
                            std::function<void(int32_t)> done) {
    // On false, done is never called; otherwise a result is posted, even when no thread starts.
    if (app::ChangesRefused() || closed()) return false;
    const bool started = RunOnWorker([this, setter, record, done](const CancelToken&) {
        const int32_t result = WriteRecord(facade(), setter, record);
        PostToGui([done, result] { done(result); });
    });
    // Refused: as without a facade, nothing is sent.
    if (!started) {
        const int32_t result = WriteRecord(nullptr, setter, record);
        PostToGui([done = std::move(done), result] { done(result); });
    }
    return true;
}

void SettingsContext::Close() {
    cancel_.Cancel();
    std::lock_guard lock(relay_->mutex);
    relay_->receiver = nullptr;
}

}  // namespace corvane::devsettings
