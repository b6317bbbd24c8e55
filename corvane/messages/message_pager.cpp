#include "corvane/messages/message_pager.h"

#include <algorithm>
#include <charconv>

#include "corvane/lang/lang_table.h"
#include "corvane/messages/message_tables.h"
#include "corvane/messages/picture_button.h"

namespace corvane::messages {

namespace {

constexpr PagerKeys kAlarmKeys{"ShowAlarm.NoInfo",    "ShowAlarm.ALLNUMZERO", "ShowAlarm.ALLNUM",
                               "ShowAlarm.CURNUMOne", "ShowAlarm.CURNUMTwo",  "ShowAlarm.CURNUMFou",
                               "ShowAlarm.CURNUMThr"};
constexpr PagerKeys kSystemKeys{"Aystem.NoInfo",    "Aystem.ALLNUMZERO", "Aystem.ALLNUM",
                                "Aystem.CURNUMOne", "Aystem.CURNUMTwo",  "Aystem.CURNUMFou",
                                "Aystem.CURNUMThr"};

// The list's look for both kinds.
constexpr int kMessageItemHeight = 70;

int MessageTypeOf(const std::string& text) {
    int type = 0;
    std::from_chars(text.data(), text.data() + text.size(), type);
    return type;
}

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
    range_label_ = new QLabel(lang::GetLangText(keys_.no_info), host);
    range_label_->setObjectName(prefix + QStringLiteral("Range"));
    for (QLabel* label : {total_label_, range_label_})
        label->setTextFormat(Qt::PlainText);
    connect(previous_, &QPushButton::clicked, this, &MessagePager::OnPrevious);
    connect(next_, &QPushButton::clicked, this, &MessagePager::OnNext);
}

void MessagePager::ClearList() {
    list_->clear();
}

void MessagePager::ShowFirstPageCounters() {
    if (total_ >= 1) {
        total_label_->setText(lang::GetLangText(keys_.total) + QString::number(total_));
    }
    if (total_ >= kPushPageSize) {
        range_label_->setText(lang::GetLangText(keys_.first_page));
        previous_->setEnabled(true);
        next_->setEnabled(true);
    } else if (total_ >= 10) {
        range_label_->setText(lang::GetLangText(keys_.under_20).arg(total_));
        previous_->setEnabled(false);
        next_->setEnabled(false);
    } else if (total_ >= 1) {
        range_label_->setText(lang::GetLangText(keys_.under_10).arg(total_));
        previous_->setEnabled(false);
        next_->setEnabled(false);
    }
}

void MessagePager::LoadPage(int32_t page) {
    const std::filesystem::path file = PushPagePath(kind_, page);
    const std::optional<PageRead> read =
        kind_ == PushKind::kAlarm ? ReadAlarmPage(file) : ReadSystemPage(file);
    if (!read) return;
    if (page == 1) {
        current_page_ = 1;
        if (read->total) {
            total_ = *read->total;
            // Only the downloaded pages can be shown.
            page_count_ = std::min(PushPageCount(total_), kMaxPushPages);
            ShowFirstPageCounters();
        }
    }
    entry_count_ = read->entries;
    list_->SetMessageKind(kind_ == PushKind::kAlarm ? controls::MessageKind::kAlarm
                                                    : controls::MessageKind::kSystem);
    list_->SetItemHeight(kMessageItemHeight);
    list_->clear();
    for (int32_t i = 0; i < read->entries; ++i)
        list_->AddEntry(i);
}

void MessagePager::OnPrevious() {
    --current_page_;
    if (current_page_ >= 1) {
        const int64_t last = int64_t{kPushPageSize} * current_page_;
        range_label_->setText(
            lang::GetLangText(keys_.range).arg(last - kPushPageSize + 1).arg(last));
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
    ++current_page_;
    if (current_page_ > page_count_) {
        current_page_ = page_count_;
        next_->setEnabled(false);
        return;
    }
    const int64_t last = int64_t{kPushPageSize} * current_page_;
    range_label_->setText(
        lang::GetLangText(keys_.range).arg(last - kPushPageSize + 1).arg(std::min(last, total_)));
    ClearList();
    LoadPage(current_page_);
    previous_->setEnabled(true);
}

}  // namespace corvane::messages
