// The list, the page buttons and the counters of one message viewer: which
// page is shown, what the counters say, and the loading of a page file into
// the list. The viewer that hosts them places them.
#pragma once

#include <QLabel>
#include <QObject>
#include <cstdint>
#include <string_view>

#include "corvane/controls/png_button.h"
#include "corvane/controls/transparent_list_box.h"
#include "corvane/messages/push_pages.h"

namespace corvane::messages {

// The language keys of one viewer's counters.
struct PagerKeys {
    std::string_view no_info;     // range label before any page
    std::string_view total_zero;  // total label before any page
    std::string_view total;       // followed by the total
    std::string_view first_page;  // range of a full first page
    std::string_view under_20;    // %1: the total (10 to 19)
    std::string_view under_10;    // %1: the total (1 to 9)
    std::string_view range;       // %1 to %2
};

class MessagePager : public QObject {
    Q_OBJECT
public:
    MessagePager(QWidget* host, PushKind kind, const char* name_prefix);

    // Reads page `page` (from 1) into the table and lists it. A page that
    // cannot be read changes nothing.
    void LoadPage(int32_t page);
    // Empties the list (the entries stay in the table).
    void ClearList();
    void OnPrevious();
    void OnNext();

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
    void ShowFirstPageCounters();

    PushKind kind_;
    PagerKeys keys_;
    controls::CTransparentListBox* list_;
    controls::PngButton* previous_;
    controls::PngButton* next_;
    QLabel* total_label_;
    QLabel* range_label_;
    int32_t entry_count_ = -1;
    int32_t current_page_ = -1;
    int32_t page_count_ = 0;
    int64_t total_ = 0;
};

}  // namespace corvane::messages
