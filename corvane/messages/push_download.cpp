/*
 * Works through a first-in, first-out queue of pages with at most one exchange alive. Start()
 * fills the queue and AskNext() turns its front into the running request. The end of that request
 * goes through OnEnded() to Settle(), which judges the reply file and, for page 1, queues the
 * pages its total makes known. OnEnded() then calls AskNext() again until the queue is empty.
 */
#include "corvane/messages/push_download.h"

#include <algorithm>
#include <vector>

#include "corvane/account/account_requests.h"
#include "corvane/config/client_settings.h"

namespace corvane::messages {

namespace {

// The device kind the push servlet is asked for.
constexpr const char* kPushDeviceType = "300";
// Beyond the HTTP time-outs, how long a request is given to end.
constexpr uint32_t kPageEndMarginMs = 5000;

bool InPages(int32_t page) {
    return page >= 1 && page <= kMaxPushPages;
}

}  // namespace

PushDownload::PushDownload() {
    limit_.setSingleShot(true);
    // The request ends as cancelled; its end is judged as any other.
    connect(&limit_, &QTimer::timeout, this, [this] {
        if (current_) current_->cancel();
    });
}

PushDownload::~PushDownload() {
    // An end told during the teardown now carries an old generation, and OnEnded() ignores it.
    ++generation_;
    current_.reset();
}

bool PushDownload::pending() const {
    for (const KindPages& kind : kinds_) {
        // A kind without a total counts as pending, while one counted with 0 pages has nothing
        // left to wait for.
        if (!kind.counted) return true;
        for (int32_t page = 1; page <= kind.pages; ++page) {
            if (kind.states[static_cast<size_t>(page)] != PageState::kCame) return true;
        }
    }
    return false;
}

PageState PushDownload::page_state(PushKind kind, int32_t page) const {
    return InPages(page) ? Of(kind).states[static_cast<size_t>(page)] : PageState::kNotAsked;
}

void PushDownload::SetState(PushKind kind, int32_t page, PageState state) {
    // The state is stored before the signal, so a slot that calls page_state() reads the new one.
    // The page is not checked here and must lie within the array.
    Of(kind).states[static_cast<size_t>(page)] = state;
    emit PageChanged(kind, page);
}

void PushDownload::Ask(PushKind kind, int32_t page) {
    const PageState state = page_state(kind, page);
    // The range needs its own test because page_state() answers kNotAsked for a page outside it.
    // Failed pages pass and are queued again.
    if (!InPages(page) || state == PageState::kAsked || state == PageState::kCame) return;
    queue_.push_back({kind, page});
    SetState(kind, page, PageState::kAsked);
}

bool PushDownload::Start(std::string url, std::string user) {
    url_ = std::move(url);
    user_ = std::move(user);
    for (const PushKind kind : {PushKind::kAlarm, PushKind::kSystem}) {
        const KindPages& pages = Of(kind);
        // Until the total is known only page 1 can be asked for. Once counted, page 1 has come, so
        // the loop below starts at 2.
        if (!pages.counted) {
            Ask(kind, 1);
            continue;
        }
        for (int32_t page = 2; page <= pages.pages; ++page)
            Ask(kind, page);
    }
    AskNext();
    return running();
}

void PushDownload::AskNext() {
    while (!current_ && !queue_.empty()) {
        const Asked next = queue_.front();
        queue_.pop_front();
        // The last two values are the first and last message index, counted from 0 and inclusive:
        // page 1 gives 0 and 19, page 3 gives 40 and 59.
        std::vector<std::string> values{user_, kPushDeviceType,
                                        std::to_string(kPushPageSize * next.page - kPushPageSize),
                                        std::to_string(kPushPageSize * next.page - 1)};
        std::unique_ptr<account::AccountExchange> exchange = account::StartAccountRequest(
            PushRequest(next.kind), std::move(values), url_, next.page);
        if (exchange->finished()) {
            // Ended before it ran (no thread, no reply file): not come.
            Settle(next.kind, next.page, exchange->result());
            continue;
        }
        current_ = std::move(exchange);
        current_page_ = next;
        const uint64_t generation = ++generation_;
        current_->on_finished(this, [this, generation](const account::ExchangeResult& result) {
            OnEnded(generation, result);
        });
        // With a connect time-out of 10000 ms and a time-out of 30000 ms, the limit is 45000 ms.
        const config::ClientSettings settings = config::settings();
        limit_.start(static_cast<int>(settings.http.connect_timeout_ms + settings.http.timeout_ms +
                                      kPageEndMarginMs));
    }
}

void PushDownload::OnEnded(uint64_t generation, const account::ExchangeResult& result) {
    if (generation != generation_ || !current_) return;
    limit_.stop();
    // With current_ empty, a slot that calls Start() during Settle() may start the next request
    // itself; the AskNext() below then finds it running and does nothing.
    current_.reset();  // its worker has ended
    Settle(current_page_.kind, current_page_.page, result);
    AskNext();
}

void PushDownload::Settle(PushKind kind, int32_t page, const account::ExchangeResult& result) {
    const std::filesystem::path file = PushPagePath(kind, page);
    if (!result.stored()) {
        SetState(kind, page, PageState::kFailed);
        return;
    }
    if (page != 1) {
        SetState(kind, page, IsPushPage(file) ? PageState::kCame : PageState::kFailed);
        return;
    }
    const std::optional<int64_t> total = ReadPushTotal(file);
    // The kind stays uncounted, so the next Start() asks for page 1 again.
    if (!total) {
        SetState(kind, page, PageState::kFailed);
        return;
    }
    KindPages& pages = Of(kind);
    pages.counted = true;
    // A total of 45 gives 3 pages, so 2 and 3 are queued below; a total of 500 gives 25, cut to
    // 10. A total of 0 gives none, yet the file of page 1 is kept and its state still ends as
    // kCame.
    pages.pages = std::min(PushPageCount(*total), kMaxPushPages);
    // A shorter list than before leaves no stale pages behind.
    RemovePushPagesAbove(kind, std::max(pages.pages, 1));
    for (int32_t later = pages.pages + 1; later <= kMaxPushPages; ++later)
        pages.states[static_cast<size_t>(later)] = PageState::kNotAsked;
    // The later pages are asked for before page 1 is told: a viewer told of
    // it finds them on their way.
    for (int32_t later = 2; later <= pages.pages; ++later)
        Ask(kind, later);
    SetState(kind, 1, PageState::kCame);
}

}  // namespace corvane::messages
