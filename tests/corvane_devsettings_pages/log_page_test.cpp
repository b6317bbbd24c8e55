// The device log page: the 24-byte condition it hands to SearchKVLOGInf and
// the list it shows from the exchange file.
#include <QComboBox>
#include <QDateEdit>
#include <QTableWidget>
#include <QTimeEdit>

#include "corvane/controls/accessible_names.h"
#include "corvane/devsettings/device_log_page.h"
#include "tests/corvane_devsettings_pages/page_fixture.h"

namespace pages_test {
namespace {

// Runs searches on the log page and checks both the condition bytes passed to the facade and the
// rows made from the answer. The fake's handler plays the device: it writes file_ into the test's
// data folder and returns the relative path, and with no file set the search is expected to fail.
// A test sets the answer with SetFile() and the condition with Between(), then SearchAndWait()
// runs the search and returns the flag that came with SearchDone.
class LogPage : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        fake_->on(ombrel::kSearchKVLOGInf, [this](am::Args) {
            std::lock_guard lock(mutex_);
            if (file_.empty()) return am::Variant(std::string());
            test_support::write_text(data() / "KVGetLogInfList.xin", file_);
            return am::Variant(std::string(".\\KVGetLogInfList.xin"));
        });
        page_ = new ds::DeviceLogPage(*context_, host_.get());
    }
    void Between(QDate begin_date, QTime begin_time, QDate end_date, QTime end_time) {
        page_->begin_date()->setDate(begin_date);
        page_->begin_time()->setTime(begin_time);
        page_->end_date()->setDate(end_date);
        page_->end_time()->setTime(end_time);
    }
    // For searches that are expected to run to SearchDone; the refused one below calls Search()
    // directly and looks at the notice.
    bool SearchAndWait() {
        bool answered = false, done = false;
        auto c = QObject::connect(page_, &ds::DeviceLogPage::SearchDone, [&](bool a) {
            answered = a;
            done = true;
        });
        page_->Search();
        EXPECT_TRUE(WaitFor([&] { return done; }));
        QObject::disconnect(c);
        return answered;
    }
    void SetFile(std::string file) {
        std::lock_guard lock(mutex_);
        file_ = std::move(file);
    }

    // Guards file_, which the test changes and the handler reads, possibly on a worker thread.
    std::mutex mutex_;
    std::string file_;
    ds::DeviceLogPage* page_ = nullptr;
};

TEST_F(LogPage, SearchesTheDocumentedConditionAndShowsTheList) {
    SetFile(
        "[KVGetLogInfList]\r\nnum=2\r\n[LogInf=0]\r\nyear=2013\r\nmon=12\r\nmday=6\r\nhour=9\r\n"
        "min=1\r\nsec=2\r\ntype=1\r\ndescription=motion\r\n[LogInf=1]\r\nyear=2013\r\nmon=12\r\n"
        "mday=7\r\nhour=10\r\nmin=0\r\nsec=0\r\ntype=7\r\ndescription=odd\r\n");
    Between(QDate(2013, 12, 5), QTime(8, 5, 0), QDate(2013, 12, 25), QTime(18, 0, 0));
    ASSERT_TRUE(SearchAndWait());
    const auto calls = fake_->calls_of(ombrel::kSearchKVLOGInf);
    ASSERT_EQ(calls.size(), 1u);
    // Two 8-byte times, low byte first. 2013 is 0x07DD, hence DD 07; 0C 05 08 05 are month 12, day
    // 5, 8 hours and 5 minutes. The end follows at byte 8, with day 25 as 19 and 18 hours as 12.
    // The type is at byte 20, and four FF bytes stand there when no type is chosen.
    EXPECT_EQ(calls[0].args.at(0).bytes(),
              (am::Bytes{0xDD, 0x07, 0x0C, 0x05, 0x08, 0x05, 0x00, 0x00, 0xDD, 0x07, 0x0C, 0x19,
                         0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
    QTableWidget* list = page_->result_list();
    ASSERT_EQ(list->rowCount(), 2);
    // Single digits are padded: hour 9, minute 1, second 2 become 09:01:02, two blanks after the
    // date.
    EXPECT_EQ(list->item(0, 1)->text().toStdString(), "2013-12-06  09:01:02");
    EXPECT_EQ(list->item(0, 2)->text().toStdString(), Text("LogView.BTTgj"));
    // The first column counts from 1, so row index 1 shows 2.
    EXPECT_EQ(list->item(1, 0)->text().toStdString(), "2");
    // Type 1 above is shown as a language text; type 7 has none and is shown as its number.
    EXPECT_EQ(list->item(1, 2)->text().toStdString(), "7");
    EXPECT_EQ(list->item(1, 3)->text().toStdString(), "odd");

    // A typed search; a list without its count keeps the rows shown.
    page_->type_list()->setCurrentIndex(2);
    // The section is there but num is missing. The search still counts as answered, yet the two
    // rows from before must stay.
    SetFile("[KVGetLogInfList]\r\n");
    ASSERT_TRUE(SearchAndWait());
    // List index 2 goes out as type 2. The fake keeps both searches, so back() is the latest.
    EXPECT_EQ(fake_->calls_of(ombrel::kSearchKVLOGInf).back().args.at(0).bytes().at(20), 2);
    EXPECT_EQ(list->rowCount(), 2);
}

TEST_F(LogPage, ABeginAfterTheEndSearchesNothing) {
    Between(QDate(2013, 12, 25), QTime(18, 0, 0), QDate(2013, 12, 5), QTime(8, 5, 0));
    page_->Search();
    EXPECT_EQ(notices_.last().text, Text("LogView.BTTendtime"));
    EXPECT_EQ(notices_.last().caption, Text("LogView.BTTprompt"));
    // Time for a search started by mistake to reach the fake before its record is checked.
    QTest::qWait(20);
    EXPECT_TRUE(fake_->calls().empty());
    // Equal begin and end are searched.
    Between(QDate(2013, 12, 5), QTime(8, 5, 0), QDate(2013, 12, 5), QTime(8, 5, 0));
    // False because no file is set, not because the times are refused: the call count below shows
    // that this search did reach the facade.
    EXPECT_FALSE(SearchAndWait());
    EXPECT_EQ(notices_.last().text, Text("LogView.BTTlogfail"));
    EXPECT_EQ(fake_->calls_of(ombrel::kSearchKVLOGInf).size(), 1u);
}

TEST_F(LogPage, EveryControlHasAName) {
    host_->show();
    EXPECT_TRUE(corvane::controls::ControlsWithoutNames(page_).isEmpty())
        << corvane::controls::ControlsWithoutNames(page_).join(',').toStdString();
}

}  // namespace
}  // namespace pages_test
