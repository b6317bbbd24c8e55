// One account or push request on its own worker thread, with its reply
// stored in its reply file.
//
// The caller fills the request's values on its own thread (they are copied:
// the worker never reads program-wide strings), then `start()`: it removes
// the reply file first, so that a reply left by an earlier exchange is never
// read as this one's, and starts the worker. The caller reads the reply file
// only after the exchange has finished:
// - the GUI thread never waits: it asks `finished()` from its timer chain, or
//   gets `on_finished`'s callback queued to it;
// - a worker thread may wait with `wait_for(timeout)`.
// The reply then is:
// - streamed form: the file is created (empty) before the request and holds
//   the reply's bytes once the exchange succeeded; a failed exchange leaves
//   it empty;
// - text form: the reply decoded and written in the code page after a
//   successful exchange; a failed exchange leaves no file.
// Only a reply with HTTP status 200 is stored: any other status (an error
// page, a gateway's page, a redirect) fails the exchange (kFailed, the
// status in `http_status`) and its body is never the reply. Whether a
// stored reply is the server's answer is for its reader to judge
// (reply_answer.h). A reply file is replaced whole (reply_file.h): a reader
// never finds part of one.
//
// When a newer exchange of the same reply file starts before an older one
// has ended, the older one writes nothing more (kSuperseded): a late reply
// never replaces a newer one.
//
// Destroying the object cancels the exchange and joins the worker.
#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "corvane/account/sppacket.h"
#include "corvane/net/http_client.h"

namespace corvane::account {

enum class ExchangeStatus {
    kNotStarted = 0,
    kRunning,
    kStored,      // a reply came and is in the reply file
    kFailed,      // no reply (see `http_error`, or an `http_status` other than 200)
    kFileFailed,  // the reply file could not be made or written
    kCancelled,
    kSuperseded,  // a newer exchange of the same reply file started; nothing written
};

struct ExchangeResult {
    ExchangeStatus status = ExchangeStatus::kNotStarted;
    net::HttpError http_error = net::HttpError::kNone;
    long http_status = 0;
    uint64_t reply_bytes = 0;
    // The system refused the worker its thread: nothing was sent.
    bool thread_refused = false;
    bool stored() const { return status == ExchangeStatus::kStored; }
    // Whether the request was sent: not when the exchange never started, the
    // system refused its thread, or its reply file could not be made first
    // (no status came). A request that never went out changed nothing.
    bool went_out() const {
        if (thread_refused || status == ExchangeStatus::kNotStarted) return false;
        return !(status == ExchangeStatus::kFileFailed && http_status == 0 &&
                 http_error == net::HttpError::kNone);
    }
};

struct ExchangeParams {
    AccountRequest request = AccountRequest::kUserLoginReq;
    // UTF-8 values of the request's fields, then of its Remote attributes.
    std::vector<std::string> values;
    std::string url;
    // Page number of the push pages' reply file names.
    int32_t page = 0;
    // Set to 1 by `start()` and back to 0 when the worker ends (the
    // device-list request's busy flag); may be null.
    std::atomic<uint8_t>* busy_flag = nullptr;
    // HTTP time-outs and CA file; the client's settings when not given.
    std::optional<net::HttpOptions> http;
    // The code page of the body and of text replies; the settings' when empty.
    std::string code_page;
};

class AccountExchange {
public:
    explicit AccountExchange(ExchangeParams params);
    ~AccountExchange();
    AccountExchange(const AccountExchange&) = delete;
    AccountExchange& operator=(const AccountExchange&) = delete;

    // Called once on `context`'s thread when the exchange has finished
    // (queued to its event loop; not called when `context` has gone by
    // then). Set before or after `start()`: set after the end, it is
    // queued at once.
    void on_finished(QObject* context, std::function<void(const ExchangeResult&)> callback);

    // Removes the reply file and starts the worker. False when it cannot run
    // (started before, no usable reply path, the old reply cannot be
    // removed: it has then finished with kFileFailed; the system refused
    // the thread: kFailed).
    bool start();
    // Starts again, with the same values, an exchange whose thread the
    // system refused (its owner's next look at it); true when it runs now.
    // An exchange that ran, or was cancelled, stays as it is. `on_finished`'s
    // callback then comes once more, for the new end.
    bool restart_refused();

    bool finished() const;
    // Waits at most `timeout_ms` for the end (worker threads only, never the
    // GUI thread); true when it has finished.
    bool wait_for(uint32_t timeout_ms) const;
    // Ends a running exchange early (the owner is going away).
    void cancel();

    ExchangeResult result() const;
    const std::filesystem::path& reply_path() const { return reply_path_; }
    // The body that is (or was) sent, UTF-8; for tests and diagnostics only,
    // never for a log (it holds passwords).
    const std::string& body() const { return body_; }

private:
    void run();
    void finish(const ExchangeResult& result);

    ExchangeParams params_;
    std::filesystem::path reply_path_;
    uint64_t generation_ = 0;  // owner generation of the reply file
    std::string body_;
    std::atomic<bool> cancel_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable finished_cv_;
    ExchangeResult result_;
    bool finished_ = false;
    // Guarded by mutex_; cleared when the context is destroyed.
    QObject* context_ = nullptr;
    QMetaObject::Connection context_gone_;
    std::function<void(const ExchangeResult&)> callback_;
    std::thread worker_;
};

}  // namespace corvane::account
