/*
 * Drives one paged message list: it picks the page, reads its file into a process-wide table and
 * fills the list with row numbers that AlarmEntry or SystemEntry turn back into text. LoadPage is
 * the centre; OnPrevious and OnNext move current_page_ and call it, and OnPageChanged repeats it
 * when the download reports on the page being shown. Page 1 must be loaded first, because total_
 * and page_count_ come from it and later pages count with them. After construction the counter
 * texts go through SetCounters, which keeps the whole range text for LayoutCounters to fit.
 */
#include "corvane/messages/message_pager.h"

#include <algorithm>
#include <charconv>

#include "corvane/lang/lang_table.h"
#include "corvane/messages/message_tables.h"
#include "corvane/messages/navigation_bar.h"
#include "corvane/messages/picture_button.h"

namespace corvane::messages {

namespace {

constexpr PagerKeys kAlarmKeys{
    "ShowAlarm.NoInfo",    "ShowAlarm.ALLNUMZERO", "ShowAlarm.ALLNUM",
    "ShowAlarm.CURNUMOne", "ShowAlarm.CURNUMTwo",  "ShowAlarm.CURNUMFou",
    "ShowAlarm.CURNUMThr", "ShowAlarm.NotLoaded",  "ShowAlarm.PageNotLoaded"};
constexpr PagerKeys kSystemKeys{"Aystem.NoInfo",    "Aystem.ALLNUMZERO", "Aystem.ALLNUM",
                                "Aystem.CURNUMOne", "Aystem.CURNUMTwo",  "Aystem.CURNUMFou",
                                "Aystem.CURNUMThr", "Aystem.NotLoaded",  "Aystem.PageNotLoaded"};
// Said while a page is on its way.
constexpr std::string_view kLoadingKey = "DlgWait.Loading";

// The list's look for both kinds.
constexpr int kMessageItemHeight = 70;

// from_chars leaves type at 0 when the text does not start with a number, so an empty text counts
// as type 0, while "3" gives 3.
int MessageTypeOf(const std::string& text) {
    int type = 0;
    std::from_chars(text.data(), text.data() + text.size(), type);
    return type;
}

// Reads the table as it stands at the time of the call, so a row shows what the last page read put
// there. A number outside the table yields no entry.
std::optional<controls::MessageEntry> AlarmEntry(int number) {
    if (number < 0 || number >= kMessageTableSize) return std::nullopt;
    const AlarmMsgEntry& e = g_alarmMsgs[static_cast<size_t>(number)];
    controls::MessageEntry entry;
    entry.title = QString::fromStdString(e.title);
    entry.sender = QString::fromStdString(e.sender);
    entry.content = QString::fromStdString(e.content);
    entry.time = QString::fromStdString(e.time);
    entry.message_type = MessageTypeOf(e.message_type);
    return entry;
}

std::optional<controls::MessageEntry> SystemEntry(int number) {
    if (number < 0 || number >= kMessageTableSize) return std::nullopt;
    const SysMsgEntry& e = g_sysMsgs[static_cast<size_t>(number)];
    controls::MessageEntry entry;
    entry.title = QString::fromStdString(e.title);
    entry.content = QString::fromStdString(e.content);
    entry.time = QString::fromStdString(e.time);
    return entry;
}

controls::PngButton* MakePageButton(QWidget* host, const QString& name, std::string_view picture,
                                    std::string_view key) {
    controls::PngButton* button = MakePictureButton(host, name, picture, key);
    button->setEnabled(false);
    return button;
}

}  // namespace

MessagePager::MessagePager(QWidget* host, PushKind kind, const char* name_prefix)
    : QObject(host), kind_(kind), keys_(kind == PushKind::kAlarm ? kAlarmKeys : kSystemKeys) {
    const QString prefix = QString::fromLatin1(name_prefix);
    list_ = new controls::CTransparentListBox(host);
    list_->setObjectName(prefix + QStringLiteral("List"));
    list_->setAccessibleName(
        lang::GetLangText(kind == PushKind::kAlarm ? "SETALL.AlarmInfo" : "SETALL.SysInfo"));
    list_->SetEntrySource(kind == PushKind::kAlarm ? AlarmEntry : SystemEntry);
    previous_ = MakePageButton(host, prefix + QStringLiteral("PreviousPage"),
                               "\\LeftTopPic\\PrevPage.png", "SeeVideos.BackPage");
    next_ = MakePageButton(host, prefix + QStringLiteral("NextPage"), "\\LeftTopPic\\NextPage.png",
                           "SeeVideos.NextPage");
    total_label_ = new QLabel(lang::GetLangText(keys_.total_zero), host);
    total_label_->setObjectName(prefix + QStringLiteral("Total"));
    range_text_ = lang::GetLangText(keys_.no_info);
    range_label_ = new QLabel(range_text_, host);
    range_label_->setObjectName(prefix + QStringLiteral("Range"));
    for (QLabel* label : {total_label_, range_label_})
        label->setTextFormat(Qt::PlainText);
    connect(previous_, &QPushButton::clicked, this, &MessagePager::OnPrevious);
    connect(next_, &QPushButton::clicked, this, &MessagePager::OnNext);
}

void MessagePager::ClearList() {
    list_->clear();
}

void MessagePager::PlaceCounters(const QRect& range, const QRect& total, int left_limit) {
    range_place_ = range;
    total_place_ = total;
    left_limit_ = left_limit;
    LayoutCounters();
}

// The range label keeps its right edge and grows to the left as far as its
// text needs (up to the limit); with no total to show it also takes the
// total's place.
void MessagePager::LayoutCounters() {
    // Counters can be set before the viewer is laid out; PlaceCounters does the fitting once the
    // places are known.
    if (range_place_.isEmpty() || total_place_.isEmpty()) return;
    total_label_->setGeometry(total_place_);
    QRect range = range_place_;
    if (total_label_->text().isEmpty()) range.setRight(total_place_.right());
    // The label itself may hold an elided text; measuring that would keep it short even after the
    // window grows.
    const QString& text = range_text_;
    const QFontMetrics metrics = range_label_->fontMetrics();
    const int needed = metrics.horizontalAdvance(text) + 2;
    // A range at 560 with width 120 has its right edge at 679. A text needing 200 moves the left
    // edge to 679 + 1 - 200 = 480. With a limit of 500 it stops there, the width is 180, and the
    // text is elided below.
    if (needed > range.width()) range.setLeft(std::max(left_limit_, range.right() + 1 - needed));
    range.setHeight(std::max(range.height(), metrics.height()));
    range_label_->setGeometry(range);
    // Elided only where even that is too narrow; the whole text stays at hand.
    const bool fits = needed <= range.width();
    range_label_->setToolTip(fits ? QString() : text);
    range_label_->setText(fits ? text
                               : metrics.elidedText(text, Qt::ElideRight, range.width() - 2));
}

void MessagePager::SetCounters(const QString& range, const QString& total) {
    range_text_ = range;
    range_label_->setText(range);
    total_label_->setText(total);
    LayoutCounters();
}

QString MessagePager::TotalText() const {
    return lang::GetLangText(keys_.total) + QString::number(total_);
}

void MessagePager::ShowFirstPageCounters() {
    // A first page that is full turns both buttons on without looking further; a click that finds
    // no page on its side turns that button off in OnPrevious or OnNext.
    if (total_ >= kPushPageSize) {
        SetCounters(lang::GetLangText(keys_.first_page), TotalText());
        previous_->setEnabled(true);
        next_->setEnabled(true);
        return;
    }
    if (total_ >= 10) {
        SetCounters(lang::GetLangText(keys_.under_20).arg(total_), TotalText());
    } else if (total_ >= 1) {
        SetCounters(lang::GetLangText(keys_.under_10).arg(total_), TotalText());
    } else {
        // The server's answer: there are none.
        SetCounters(lang::GetLangText(keys_.no_info), lang::GetLangText(keys_.total_zero));
    }
    previous_->setEnabled(false);
    next_->setEnabled(false);
}

PageState MessagePager::StateOf(int32_t page) const {
    // watched_ is a QPointer and turns null when the download is destroyed, so the page file then
    // decides.
    const PageState state = watched_ ? watched_->page_state(kind_, page) : PageState::kNotAsked;
    // Without a download that asked for it, what the file holds is what came.
    return state == PageState::kNotAsked ? PageState::kCame : state;
}

void MessagePager::Watch(PushDownload* download) {
    if (download == watched_) return;
    // Without this the old download would go on reloading pages here. Before the first download
    // the connection is empty and the call does nothing.
    disconnect(watching_);
    watched_ = download;
    if (download)
        watching_ =
            connect(download, &PushDownload::PageChanged, this, &MessagePager::OnPageChanged);
}

void MessagePager::OnPageChanged(PushKind kind, int32_t page) {
    // Loading again is what replaces the loading text with the list, or with the note that the
    // page did not come. Until the first LoadPage shown_page_ is 0, which matches no page.
    if (kind == kind_ && page == shown_page_) LoadPage(page);
}

void MessagePager::ShowUnlisted(int32_t page, const QString& text, bool with_total) {
    // Zero here means a page was tried and not listed; the initial -1 means none was tried yet.
    entry_count_ = 0;
    if (page == 1) {
        // Nothing is known of the count until page 1 comes.
        page_count_ = 0;
        previous_->setEnabled(false);
        next_->setEnabled(false);
    }
    SetCounters(text, with_total && page != 1 ? TotalText() : QString());
}

void MessagePager::LoadPage(int32_t page) {
    // Looked up at every load, so a download made after this pager, or one that replaces another,
    // is picked up.
    Watch(ProgramPushDownload());
    shown_page_ = page;
    // OnPrevious and OnNext set current_page_ before they call; a load of page 1 from elsewhere
    // has to put the position back itself.
    if (page == 1) current_page_ = 1;
    list_->clear();
    // With 20 messages to a page and a total of 45, page 3 runs from 41 to min(60, 45) = 45.
    // total_ is still the one from the last page 1 that was read.
    const int64_t last = std::min(int64_t{kPushPageSize} * page, total_);
    const int64_t first = int64_t{kPushPageSize} * page - kPushPageSize + 1;
    const PageState state = StateOf(page);
    // Checked before any read, since a file already at the page's path could be an older one.
    if (state == PageState::kAsked) {
        ShowUnlisted(page, lang::GetLangText(kLoadingKey), true);
        return;
    }
    std::optional<PageRead> read;
    if (state == PageState::kCame) {
        const std::filesystem::path file = PushPagePath(kind_, page);
        // Overwrites the shared table from entry 0; the list was emptied above, so none of its
        // rows refers to replaced entries.
        read = kind_ == PushKind::kAlarm ? ReadAlarmPage(file) : ReadSystemPage(file);
    }
    // A page 1 without its total cannot be counted: not come either.
    if (!read || (page == 1 && !read->total)) {
        // Said with the total, in the room of both counters.
        ShowUnlisted(
            page,
            page == 1 ? lang::GetLangText(keys_.not_loaded)
                      : lang::GetLangText(keys_.page_not_loaded).arg(first).arg(last).arg(total_),
            false);
        return;
    }
    if (page == 1) {
        // Must be set before ShowFirstPageCounters, which picks its text and the button states
        // from it.
        total_ = *read->total;
        // Only the downloaded pages can be shown.
        page_count_ = std::min(PushPageCount(total_), kMaxPushPages);
        ShowFirstPageCounters();
    } else {
        SetCounters(lang::GetLangText(keys_.range).arg(first).arg(last), TotalText());
    }
    entry_count_ = read->entries;
    list_->SetMessageKind(kind_ == PushKind::kAlarm ? controls::MessageKind::kAlarm
                                                    : controls::MessageKind::kSystem);
    list_->SetItemHeight(kMessageItemHeight);
    for (int32_t i = 0; i < read->entries; ++i)
        list_->AddEntry(i);
}

void MessagePager::OnPrevious() {
    // On page 1 the step gives 0, so the position is put back to 1, the button goes off and the
    // list stays as it is.
    --current_page_;
    if (current_page_ >= 1) {
        ClearList();
        LoadPage(current_page_);
        list_->update();
        next_->setEnabled(true);
    } else {
        current_page_ = 1;
        previous_->setEnabled(false);
    }
}

void MessagePager::OnNext() {
    // On page 3 of 3 the step gives 4, so the position returns to 3 and Next goes off without a
    // load.
    ++current_page_;
    if (current_page_ > page_count_) {
        current_page_ = page_count_;
        next_->setEnabled(false);
        return;
    }
    ClearList();
    LoadPage(current_page_);
    previous_->setEnabled(true);
}

}  // namespace corvane::messages
