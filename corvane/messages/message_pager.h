// The list, the page buttons and the counters of one message viewer: which
// page is shown, what the counters say, and the loading of a page file into
// the list. The viewer that hosts them places them.
//
// A page is listed once it has come (the navigation bar's download tells,
// push_download.h; without a download, or for a page it never asked for,
// the page file decides). A page on its way is held: an empty list and
// "loading" where its counters go, filled when it comes. A page that did not
// come is said where its counters go, never shown as an empty page or a
// count of zero.
#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <string_view>

#include "corvane/controls/png_button.h"
#include "corvane/controls/transparent_list_box.h"
#include "corvane/messages/push_download.h"
#include "corvane/messages/push_pages.h"

namespace corvane::messages {

// The language keys of one viewer's counters.
struct PagerKeys {
    std::string_view no_info;          // range label before any page
    std::string_view total_zero;       // total label before any page
    std::string_view total;            // followed by the total
    std::string_view first_page;       // range of a full first page
    std::string_view under_20;         // %1: the total (10 to 19)
    std::string_view under_10;         // %1: the total (1 to 9)
    std::string_view range;            // %1 to %2
    std::string_view not_loaded;       // page 1 did not come
    std::string_view page_not_loaded;  // a later page, %1 to %2 of %3, did not come
};

class MessagePager : public QObject {
    Q_OBJECT
public:
    MessagePager(QWidget* host, PushKind kind, const char* name_prefix);

    // Lists page `page` (from 1) when it has come; otherwise says, in the
    // counters, that it is on its way or did not come, over an empty list.
    void LoadPage(int32_t page);
    // Empties the list (the entries stay in the table).
    void ClearList();
    void OnPrevious();
    void OnNext();
    // The counters' places (range label, total label) and how far left a
    // longer text may reach.
    void PlaceCounters(const QRect& range, const QRect& total, int left_limit);

    controls::CTransparentListBox* list() const { return list_; }
    controls::PngButton* previous() const { return previous_; }
    controls::PngButton* next() const { return next_; }
    QLabel* total_label() const { return total_label_; }
    QLabel* range_label() const { return range_label_; }
    int32_t current_page() const { return current_page_; }
    int32_t page_count() const { return page_count_; }
    int64_t total() const { return total_; }
    int32_t entry_count() const { return entry_count_; }

private:
    PageState StateOf(int32_t page) const;
    void Watch(PushDownload* download);
    void OnPageChanged(PushKind kind, int32_t page);
    // Page `page` is not listed: `text` stands where its counters go, with
    // the total of a later page beside it when `with_total`.
    void ShowUnlisted(int32_t page, const QString& text, bool with_total);
    void ShowFirstPageCounters();
    QString TotalText() const;
    void SetCounters(const QString& range, const QString& total);
    void LayoutCounters();

    PushKind kind_;
    PagerKeys keys_;
    controls::CTransparentListBox* list_;
    controls::PngButton* previous_;
    controls::PngButton* next_;
    QLabel* total_label_;
    QLabel* range_label_;
    QString range_text_;  // whole, where the label shows it elided
    QRect range_place_;
    QRect total_place_;
    int left_limit_ = 0;
    QPointer<PushDownload> watched_;
    QMetaObject::Connection watching_;
    int32_t shown_page_ = 0;  // the page LoadPage last showed, 0 before any
    int32_t entry_count_ = -1;
    int32_t current_page_ = -1;
    int32_t page_count_ = 0;
    int64_t total_ = 0;
};

}  // namespace corvane::messages
