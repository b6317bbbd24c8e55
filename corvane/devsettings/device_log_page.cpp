/*
 * Lets the user search a device's log by time range and type and lists the entries found. Search
 * checks the pickers, encodes the request and sends it from a worker. The facade's reply only
 * tells whether the device answered; the entries themselves are read from the exchange file by
 * ShowLogList, which runs back in the reply handler. While a search runs, searching_ and the
 * disabled button keep a second one from starting.
 */
#include "corvane/devsettings/device_log_page.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimeEdit>

#include "corvane/devsettings/page_widgets.h"
#include "corvane/devsettings/settings_page.h"
#include "corvane/lang/lang_table.h"
#include "corvane/shell/notice.h"
#include "platform/base/paths.h"
#include "platform/ui/notify.h"

namespace corvane::devsettings {
namespace {

// The order is fixed by the data: a position here is the index in the type box, the type number
// sent in a search and the number stored with an entry.
constexpr std::string_view kTypeKeys[] = {"LogView.BTTall", "LogView.BTTgj", "LogView.BTTcz"};
struct Column {
    std::string_view key;
    int width;
};
// The widths add up to 920 in a list 727 wide, so the details are reached by scrolling sideways.
constexpr Column kColumns[] = {{"LogView.BTTsnumber", 80},
                               {"LogView.BTTtime", 160},
                               {"LogView.BTTtype", 80},
                               {"LogView.BTTdetail", 600}};
// The pickers show the year first, as the search reads them.
constexpr const char* kDateFormat = "yyyy-M-d";
// Search parses the pickers' displayed text, so this format and the date format are part of its
// input and not just a matter of looks.
constexpr const char* kTimeFormat = "H:mm:ss";

// A stored "1" becomes the text of kTypeKeys[1]; a value outside the table, such as "7", is shown
// as it was stored.
QString TypeText(const std::string& stored) {
    for (size_t i = 0; i < std::size(kTypeKeys); ++i)
        if (stored == std::to_string(i)) return lang::GetLangText(kTypeKeys[i]);
    return QString::fromStdString(stored);
}

}  // namespace

DeviceLogPage::DeviceLogPage(SettingsContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("deviceLogPage"));
    // A plain child widget does not paint its own background in Qt; without this the window colour
    // set below would have no effect.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(kPageColour));
    setPalette(p);

    MakeKeyLabel(this, "LogView.BEStime", {20, 20, 80, 20}, "logTimeLabel");
    // Taken once, so the begin and end pickers start from the same moment. The two lambdas hold it
    // by reference and must not outlive the constructor.
    const QDateTime now = QDateTime::currentDateTime();
    auto date_picker = [this, &now](int x, const char* name, std::string_view key) {
        auto* d = new QDateEdit(now.date(), this);
        d->setObjectName(QString::fromLatin1(name));
        d->setDisplayFormat(QString::fromLatin1(kDateFormat));
        d->setGeometry(x, 17, 110, 26);
        NameByKey(d, key);
        return d;
    };
    auto time_picker = [this, &now](int x, const char* name, std::string_view key) {
        auto* t = new QTimeEdit(now.time(), this);
        t->setObjectName(QString::fromLatin1(name));
        t->setDisplayFormat(QString::fromLatin1(kTimeFormat));
        t->setGeometry(x, 17, 90, 26);
        NameByKey(t, key);
        return t;
    };
    begin_date_ = date_picker(100, "logBeginDate", "LogView.BEStime");
    begin_time_ = time_picker(215, "logBeginTime", "LogView.BEStime");
    auto* tilde = new QLabel(QStringLiteral("~"), this);
    tilde->setTextFormat(Qt::PlainText);
    tilde->setGeometry(310, 20, 12, 20);
    end_date_ = date_picker(325, "logEndDate", "LogView.BEStime");
    end_time_ = time_picker(440, "logEndTime", "LogView.BEStime");
    QLabel* type_label = MakeKeyLabel(this, "LogView.BEStype", {20, 60, 80, 20}, "logTypeLabel");
    type_label->setAutoFillBackground(true);
    types_ = new QComboBox(this);
    types_->setObjectName(QStringLiteral("logTypes"));
    types_->setGeometry(100, 57, 150, 26);
    for (std::string_view key : kTypeKeys)
        types_->addItem(lang::GetLangText(key));
    // Has to follow the filling, because Qt selects the first item added to an empty box. With
    // nothing selected, Search asks for any type.
    types_->setCurrentIndex(-1);
    NameByKey(types_, "LogView.BEStype");
    search_ = new QPushButton(lang::GetLangText("LogView.BESsearch"), this);
    search_->setObjectName(QStringLiteral("logSearch"));
    search_->setGeometry(270, 56, 90, 28);
    connect(search_, &QPushButton::clicked, this, &DeviceLogPage::Search);

    list_ = new QTableWidget(0, static_cast<int>(std::size(kColumns)), this);
    list_->setObjectName(QStringLiteral("logList"));
    list_->setGeometry(20, 100, 727, 390);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setShowGrid(true);
    list_->verticalHeader()->hide();
    NameByKey(list_, "LogView.BESsearch");
    QStringList titles;
    for (size_t i = 0; i < std::size(kColumns); ++i) {
        titles << lang::GetLangText(kColumns[i].key);
        list_->setColumnWidth(static_cast<int>(i), kColumns[i].width);
    }
    list_->setHorizontalHeaderLabels(titles);
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The list's own parts are spoken by what they belong to.
    list_->horizontalHeader()->setAccessibleName(titles.join(QLatin1Char(' ')));
    list_->horizontalScrollBar()->setAccessibleName(lang::GetLangText("LogView.BESsearch"));
    list_->verticalScrollBar()->setAccessibleName(lang::GetLangText("LogView.BESsearch"));
}

void DeviceLogPage::Search() {
    // Search is public and can be called without the button, so the disabled button alone would
    // not stop a second search.
    if (searching_) return;
    const auto begin =
        ParseLogDateTime(begin_date_->text().toStdString(), begin_time_->text().toStdString());
    const auto end =
        ParseLogDateTime(end_date_->text().toStdString(), end_time_->text().toStdString());
    LogSearch search;
    if (begin) search.begin = *begin;
    if (end) search.end = *end;
    search.type = types_->currentIndex() < 0 ? kLogTypeAny : types_->currentIndex();
    // The order of the tests matters: BeginAfterEnd is reached only when both times were read,
    // since otherwise search still holds a default. An unreadable time and a reversed range get
    // the same notice.
    if (!begin || !end || BeginAfterEnd(search)) {
        platform::ui::Notice notice;
        notice.caption = lang::GetLangTextUtf8("LogView.BTTprompt");
        notice.text = lang::GetLangTextUtf8("LogView.BTTendtime");
        notice.icon = platform::ui::NoticeIcon::kInformation;
        notice.parent = this;
        platform::ui::notify(notice);
        return;
    }
    const auto record = EncodeLogSearch(search);
    searching_ = true;
    search_->setEnabled(false);
    // The worker gets its own copy of the encoded record, so it needs nothing from the page or
    // from this function's locals.
    context_.Call<bool>(
        [bytes = platform::automation::Bytes(record.begin(), record.end())](
            live::FacadeControl* facade, const CancelToken&) {
            // A missing facade counts as a device that did not answer and leads to the same
            // failure notice.
            if (!facade) return false;
            auto s = facade->Lock();
            return !s.SearchKVLOGInf(bytes).empty();
        },
        [this](bool answered) {
            // Reset before the result is handled, so the page is ready for another search whether
            // this one succeeded or failed.
            searching_ = false;
            search_->setEnabled(true);
            if (!answered)
                shell::ShowInfoNotice("LogView.BTTlogfail", this);
            else
                ShowLogList();
            // Sent after the list has been filled, so a listener can read the rows right away.
            emit SearchDone(answered);
        });
}

void DeviceLogPage::ShowLogList() {
    const auto rows = ReadLogList(platform::paths::from_windows(kLogListFile));
    // Returns before the old rows are cleared: an unreadable or empty file leaves the previous
    // result on screen.
    if (!rows || rows->empty()) return;
    list_->setRowCount(0);
    for (const LogRow& row : *rows) {
        // The row count before the insert is the index of the new row, so entries keep the order
        // of the file.
        const int r = list_->rowCount();
        list_->insertRow(r);
        // The table takes ownership of each item and deletes it when the rows are cleared.
        list_->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(row.number)));
        list_->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(row.time)));
        list_->setItem(r, 2, new QTableWidgetItem(TypeText(row.type)));
        list_->setItem(r, 3, new QTableWidgetItem(QString::fromStdString(row.description)));
    }
}

}  // namespace corvane::devsettings
