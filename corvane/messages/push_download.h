// The download of the account's pushed alarm and system messages into their
// page files, one request at a time, driven from the GUI thread (each
// request runs on its exchange's own worker; the GUI thread only starts
// them and judges each reply when its end is told).
//
// Start() asks for page 1 of each kind; a page 1 that holds a TotalNum
// gives the kind's page count (at most kMaxPushPages), asks for the pages
// after it and removes page files beyond the new count. Each request ends
// before the next one starts and before its file is read, so no page is
// read half-written.
//
// A page comes when its reply is a page of the server (page 1 with its
// TotalNum); any other end leaves it not come, and the next Start() asks for
// it again, as for every page not come yet. The download is done, and a
// Start() asks for nothing, once every page it asked for has come.
//
// Destroying the object cancels the running request.
#pragma once

#include <QObject>
#include <QTimer>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "corvane/messages/push_pages.h"

namespace corvane::account {
class AccountExchange;
struct ExchangeResult;
}  // namespace corvane::account

namespace corvane::messages {

// Where a page of the download stands.
enum class PageState : uint8_t {
    kNotAsked,  // not asked for by this download
    kAsked,     // waiting for its turn or on its way
    kCame,      // its file holds the server's page
    kFailed,    // asked for, and no page came
};

class PushDownload : public QObject {
    Q_OBJECT
public:
    PushDownload();
    ~PushDownload() override;
    PushDownload(const PushDownload&) = delete;
    PushDownload& operator=(const PushDownload&) = delete;

    // Asks for every page of `user`'s messages at the push servlet `url`
    // that has not come and is not already asked for; true when a request
    // runs now (false too when the system refused each request its thread:
    // those pages have not come).
    bool Start(std::string url, std::string user);

    // Some page has not come yet (nothing came before the first start).
    bool pending() const;
    bool running() const { return current_ != nullptr; }
    int32_t alarm_pages() const { return Of(PushKind::kAlarm).pages; }
    int32_t system_pages() const { return Of(PushKind::kSystem).pages; }
    PageState page_state(PushKind kind, int32_t page) const;

signals:
    // Page `page` of `kind` changed its state (asked for, came, not come).
    void PageChanged(corvane::messages::PushKind kind, int32_t page);

private:
    struct KindPages {
        bool counted = false;  // a page 1 with its TotalNum came
        int32_t pages = 0;
        std::array<PageState, kMaxPushPages + 1> states{};  // [0] unused
    };
    struct Asked {
        PushKind kind;
        int32_t page;
    };

    KindPages& Of(PushKind kind) { return kinds_[kind == PushKind::kAlarm ? 0 : 1]; }
    const KindPages& Of(PushKind kind) const { return kinds_[kind == PushKind::kAlarm ? 0 : 1]; }
    void SetState(PushKind kind, int32_t page, PageState state);
    void Ask(PushKind kind, int32_t page);
    // Starts the next request asked for, when none runs.
    void AskNext();
    void OnEnded(uint64_t generation, const account::ExchangeResult& result);
    // Judges the reply of page `page` and asks for what it makes known.
    void Settle(PushKind kind, int32_t page, const account::ExchangeResult& result);

    std::string url_;
    std::string user_;
    std::array<KindPages, 2> kinds_{};
    std::deque<Asked> queue_;
    std::unique_ptr<account::AccountExchange> current_;
    Asked current_page_{PushKind::kAlarm, 0};
    uint64_t generation_ = 0;  // of the running request: a stale end is ignored
    // Beyond the HTTP time-outs: a request that has not ended by then is
    // cancelled, and ends as not come.
    QTimer limit_;
};

}  // namespace corvane::messages
