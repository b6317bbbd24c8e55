// The system settings page: adding a LAN device to the account against
// cloudsim, the folders of the basic tab, the language choice and the LAN
// list filled from a search result.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTreeWidget>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

#include "corvane/app/program_state.h"
#include "corvane/lang/lang_table.h"
#include "corvane/settings/system_settings_page.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/ui/notify.h"
#include "tests/corvane_messages/messages_fixture.h"

namespace {

using corvane::settings::ActivatedDevice;
using corvane::settings::ActivationOutcome;
using corvane::settings::SystemSettingsPage;
using namespace messages_test;

// Runs a SystemSettingsPage inside a Qt event loop against the cloudsim account server and checks
// what it shows, stores and queues. SetUp prepares the global URLs, login and online flag before
// building the page, so a test only has to fill boxes and call the page's handlers. Results are
// read from four places: the ini files under data(), the notices caught by notices_, the global
// list of activated devices, and the widgets themselves. Activations and LAN searches end later
// than the call that starts them, so tests wait with WaitWithEvents before checking. Tests that
// depend on the language or folders at construction build a page of their own.
class SettingsPageTest : public PushServerTest {
protected:
    void SetUp() override {
        PushServerTest::SetUp();
        // The three addresses all point at the sim, whose address is read only after the base
        // set-up has run.
        corvane::app::g_requestUrl = corvane::app::g_accountUrl = corvane::app::g_serverUrl =
            sim_.account_url();
        corvane::app::set_login_values("user1", "Pass1234");
        corvane::app::copy_account_values();
        corvane::app::g_cloudOnline = 1;
        page_ = std::make_unique<SystemSettingsPage>(nullptr);
        // Succeeds with no records, so opening the device tab does not search the real network. A
        // test that wants devices replaces this before it calls ShowDeviceTab.
        page_->lan_search = [](std::vector<CtpSearchRecord>*) { return true; };
        corvane::devices::g_activatedDevices.TakeAll();  // none left by another test
    }
    void TearDown() override {
        // The page goes first, while the online flag and the base fixture it was built on are
        // still in place.
        page_.reset();
        corvane::app::g_cloudOnline = 0;
        PushServerTest::TearDown();
    }
    // Fills the form, presses Add and waits for the answer.
    ActivationOutcome Activate(const QString& name, const QString& sn) {
        page_->name_box()->setText(name);
        page_->sn_box()->setText(sn);
        page_->password_box()->setText(QStringLiteral("pw"));
        std::optional<ActivationOutcome> outcome;
        QObject::connect(page_.get(), &SystemSettingsPage::ActivationFinished, page_.get(),
                         [&](ActivationOutcome o) { outcome = o; });
        page_->OnActivate();
        EXPECT_TRUE(WaitWithEvents([&] { return outcome.has_value(); }));
        // With no answer the expectation above has already failed the test; kFailed is then only a
        // value to hand back, not something the page reported.
        return outcome.value_or(ActivationOutcome::kFailed);
    }
    // Opens the file anew on each call, so it sees what the page has just written. Sections are
    // named account&serial, and the empty default means that nothing was recorded for that pair.
    std::string Actived(const std::string& section) {
        return platform::ini::IniFile(data() / "Actived.xin").get_string(section, "P2P", "");
    }

    // Declared before scoped_, which takes a reference to it. Members are destroyed in reverse
    // order, so the recorder outlives the scope that uses it.
    platform::ui::RecordingNotifier notices_;
    platform::ui::ScopedNotifier scoped_{notices_};
    std::unique_ptr<SystemSettingsPage> page_;
    // What the page queued for the device list so far.
    const std::vector<ActivatedDevice>& Added() {
        // Taken devices are appended to added_, so each call gives the running total for the test,
        // not just what is new since the last call.
        for (ActivatedDevice& d : corvane::devices::g_activatedDevices.TakeAll())
            added_.push_back(std::move(d));
        return added_;
    }
    std::vector<ActivatedDevice> added_;
};

// The steps build on one another and cannot be reordered: SNNEW1 must first go unconfirmed, then
// be added to user1, before a second account can be told that it belongs to someone else.
TEST_F(SettingsPageTest, ActivationResultsAddRefuseAndNeverReadAStaleReply) {
    // An earlier run's success must not be taken as this answer.
    std::filesystem::create_directories(data());
    test_support::write_text(data() / "SNInf.xsf", "<SPPacket><Remote Result=\"0\"/></SPPacket>");
    // The fault is spent on one request: the same name and serial sent again below get a normal
    // answer and are added.
    ASSERT_TRUE(sim_.set_fault("PostActiveServerReq", "empty", 0, 1));
    EXPECT_EQ(Activate(QStringLiteral("Gate"), QStringLiteral("SNNEW1")),
              ActivationOutcome::kUnconfirmed);
    EXPECT_EQ(Actived("user1&SNNEW1"), "");
    EXPECT_TRUE(Added().empty());

    EXPECT_EQ(Activate(QStringLiteral("Gate"), QStringLiteral("SNNEW1")),
              ActivationOutcome::kAdded);
    EXPECT_EQ(Actived("user1&SNNEW1"), "1");
    // An assertion, because the lines below index the first element and must not run on an empty
    // list.
    ASSERT_EQ(Added().size(), 1u);
    EXPECT_EQ(Added()[0].sn, "SNNEW1");
    EXPECT_EQ(Added()[0].password, "pw");
    EXPECT_EQ(Added()[0].user, "admin");

    // This serial is already on the account, so the page reports that and writes no P2P entry for
    // it.
    EXPECT_EQ(Activate(QStringLiteral("Cam"), QStringLiteral("SN0001")),
              ActivationOutcome::kAlreadyYours);
    EXPECT_EQ(Actived("user1&SN0001"), "");

    // Changes the account under the same page. The serial added a moment ago now belongs to user1,
    // and the Actived.xin section to look for starts with the new account's name.
    corvane::app::set_login_values("demo@cloudsim.test", "mork5816");
    corvane::app::copy_account_values();
    EXPECT_EQ(Activate(QStringLiteral("Gate"), QStringLiteral("SNNEW1")),
              ActivationOutcome::kOtherAccount);
    EXPECT_EQ(Actived("demo@cloudsim.test&SNNEW1"), "");
    // Still the one device from the successful step: neither the repeated serial nor the other
    // account's serial was queued.
    EXPECT_EQ(Added().size(), 1u);
    EXPECT_EQ(notices_.last().text, corvane::lang::GetLangTextUtf8("SetALL.Already"));
}

// The server's refusal is a failure; a reply that did not come or does not
// say leaves open whether the device was added (the server added it when
// its answer had no Result or was malformed), which is said, and nothing is
// recorded for a device that may not be the account's.
TEST_F(SettingsPageTest, AReplyThatDoesNotSayIsUnconfirmedAndARefusalFailed) {
    // One server fault, the outcome the page must report for it, and the key of the language text
    // the user must be shown.
    struct Case {
        const char* mode;
        ActivationOutcome outcome;
        const char* said;
    };
    for (const Case& c :
         {Case{"no-result", ActivationOutcome::kUnconfirmed, "IpcamCfg.TTwoAddUnconfirmed"},
          Case{"malformed", ActivationOutcome::kUnconfirmed, "IpcamCfg.TTwoAddUnconfirmed"},
          Case{"http500", ActivationOutcome::kUnconfirmed, "IpcamCfg.TTwoAddUnconfirmed"},
          Case{"refuse", ActivationOutcome::kFailed, "IpcamCfg.TTwoAddFail"}}) {
        SCOPED_TRACE(c.mode);
        // Set again in each pass because a fault covers a single request. Asserted, since without
        // the fault the pass would test an ordinary activation.
        ASSERT_TRUE(sim_.set_fault("PostActiveServerReq", c.mode, 0, 1));
        EXPECT_EQ(Activate(QStringLiteral("Gate"), QStringLiteral("SNNEW2")), c.outcome);
        EXPECT_EQ(notices_.last().text, corvane::lang::GetLangTextUtf8(c.said));
        EXPECT_EQ(Actived("user1&SNNEW2"), "");
    }
    // One check after the loop is enough, because Added() gathers everything queued during all
    // four passes.
    EXPECT_TRUE(Added().empty());
}

// While its request is out the form is held, and a second press sends
// nothing.
TEST_F(SettingsPageTest, TheFormIsHeldWhileTheRequestIsOut) {
    // The late answer keeps the request out while the disabled boxes are checked and the second
    // press is made.
    ASSERT_TRUE(sim_.set_fault("PostActiveServerReq", "delay", 1500, 1));
    // The form is filled here rather than through Activate, which would not return until the
    // answer had come and the form was free again.
    page_->name_box()->setText(QStringLiteral("Gate"));
    page_->sn_box()->setText(QStringLiteral("SNNEW3"));
    std::optional<ActivationOutcome> outcome;
    QObject::connect(page_.get(), &SystemSettingsPage::ActivationFinished, page_.get(),
                     [&](ActivationOutcome o) { outcome = o; });
    page_->OnActivate();
    for (QWidget* w :
         std::initializer_list<QWidget*>{page_->name_box(), page_->sn_box(), page_->password_box()})
        EXPECT_FALSE(w->isEnabled());
    page_->OnActivate();
    ASSERT_TRUE(WaitWithEvents([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome, ActivationOutcome::kAdded);
    // The boxes must come back once the answer is in, or the user could not add another device.
    EXPECT_TRUE(page_->sn_box()->isEnabled());
    // Counted only after the first answer has arrived; a second press that got through would make
    // this two.
    EXPECT_EQ(sim_.requests_of("PostActiveServerReq").size(), 1u);
}

// Three saves on one page: a good pair, the same folder twice, and a folder that cannot be
// created. Each refusal is compared with what the first save stored, so that save has to come
// first.
TEST_F(SettingsPageTest, TheBasicTabWritesNewFoldersAndAppliesThem) {
    std::string capture, record;
    // The two hooks only note the path they are given, which shows that a save also passes the new
    // folders on, besides writing them to info.xin.
    page_->apply_capture_path = [&](const std::string& p) { capture = p; };
    page_->apply_record_path = [&](const std::string& p) { record = p; };
    // The test makes neither folder nor their parent "new", so the is_directory check below shows
    // that saving created the whole path.
    const std::string snaps = (dir_.path() / "new" / "snaps").string();
    const std::string recs = (dir_.path() / "new" / "recs").string();
    page_->snapshot_box()->setText(QString::fromStdString(snaps));
    page_->record_box()->setText(QString::fromStdString(recs));
    page_->OnSaveFolders();
    const platform::ini::IniFile info(data() / "info.xin");
    EXPECT_EQ(info.get_string("Info", "TUPATH", ""), snaps);
    EXPECT_EQ(info.get_string("Info", "RECORDPATH", ""), recs);
    EXPECT_TRUE(std::filesystem::is_directory(snaps));
    EXPECT_EQ(capture, snaps);
    EXPECT_EQ(record, recs);

    // The same folder twice is refused and the boxes show the stored ones.
    page_->record_box()->setText(QString::fromStdString(snaps));
    // The snapshot box still holds snaps, so both boxes now name one folder. After the refusal the
    // record box must read recs again, the value from the first save.
    page_->OnSaveFolders();
    EXPECT_EQ(page_->record_box()->text().toStdString(), recs);
    EXPECT_EQ(notices_.last().text, corvane::lang::GetLangTextUtf8("SetAll.Dir"));

    // A folder that cannot be made is refused with a message; nothing written.
    test_support::write_text(dir_.path() / "plain", "x");
    // "plain" was just written as an ordinary file, so no folder can be made beneath it, whatever
    // rights the test runs with.
    page_->snapshot_box()->setText(QString::fromStdString((dir_.path() / "plain" / "s").string()));
    page_->OnSaveFolders();
    EXPECT_EQ(notices_.last().text, corvane::lang::GetLangTextUtf8("SetAll.FolderRefused"));
    // The file is read afresh and still has the folder from the first save, so the refused path
    // did not replace it.
    EXPECT_EQ(platform::ini::IniFile(data() / "info.xin").get_string("Info", "TUPATH", ""), snaps);
}

// The basic tab shows where snapshots and recordings go and the language
// the program speaks, the defaults included, rather than empty boxes.
TEST_F(SettingsPageTest, TheBasicTabShowsTheFoldersAndTheLanguageInForce) {
    const std::string snaps = (dir_.path() / "my snaps").string();
    // The rows cover a missing info.xin, a stored folder and a stored but empty one; the first and
    // last must show the same default. The language index follows the file name: 1 for English, 0
    // for Chinese, and -1, a combo box with nothing selected, for a name the page does not know.
    const struct {
        const char* tupath;  // nullptr: no info.xin
        std::string snapshots;
        const char* language_file;
        int language;
    } cases[] = {
        {nullptr, platform::paths::from_windows("C:\\Snapshot").string(), "SimpEnglish.lang", 1},
        {snaps.c_str(), snaps, "SimpChinese.lang", 0},
        {"", platform::paths::from_windows("C:\\Snapshot").string(), "Other.lang", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language_file);
        std::error_code ec;
        // Each case starts without the previous one's info.xin. The error code overload keeps a
        // failed removal from throwing.
        std::filesystem::remove(data() / "info.xin", ec);
        if (c.tupath) platform::ini::IniFile(data() / "info.xin").set("Info", "TUPATH", c.tupath);
        corvane::lang::SetLanguageFile(dir_.path() / c.language_file);
        // Built inside the loop, after the ini file and language are set, because page_ from SetUp
        // was constructed before either.
        SystemSettingsPage page(nullptr);
        EXPECT_EQ(page.snapshot_box()->text().toStdString(), c.snapshots);
        // No case writes RECORDPATH, so the record box shows its default every time, also when a
        // snapshot folder is stored.
        EXPECT_EQ(page.record_box()->text().toStdString(),
                  platform::paths::from_windows("C:\\Record").string());
        EXPECT_EQ(page.language_box()->currentIndex(), c.language);
    }
    // The language file is a global setting that outlives the page, so the last case's choice must
    // not carry over into the next test.
    corvane::lang::SetLanguageFile({});
}

// The basic tab's two parts read as one layout: their headings at one left
// edge, captions in one column, the fields and both Save buttons in the
// next, every caption whole.
TEST_F(SettingsPageTest, TheBasicTabIsOneLayout) {
    // Both languages are laid out, since captions differ in length and a column wide enough for
    // one may cut the other.
    for (const char* file : {"SimpEnglish.lang", "SimpChinese.lang"}) {
        SCOPED_TRACE(file);
        corvane::lang::SetLanguageFile(platform::paths::resource(std::string("Language\\") + file));
        SystemSettingsPage page(nullptr);
        page.lan_search = [](std::vector<CtpSearchRecord>*) { return true; };
        // The page is given a size and shown before anything is measured: label() below accepts
        // only visible labels, and positions mean something only once the layout has run.
        page.resize(1280, 720);
        page.show();
        page.ShowBasicTab();
        // Finds a visible label by its translated text. If there is none it records the key as a
        // failure and returns null, so callers must assert the pointer before using it.
        auto label = [&](const char* key) -> QLabel* {
            for (QLabel* l : page.findChildren<QLabel*>())
                if (l->isVisible() && l->text() == corvane::lang::GetLangText(key)) return l;
            ADD_FAILURE() << key;
            return nullptr;
        };
        auto button = [&](const char* name) { return page.findChild<QWidget*>(name); };
        QLabel* folders = label("SETALL.STASAVEPLACE");
        QLabel* language = label("SETALL.STALANGUAGESET");
        ASSERT_TRUE(folders && language);
        EXPECT_EQ(folders->x(), language->x());
        EXPECT_EQ(folders->font(), language->font());
        std::vector<QLabel*> captions;
        for (const char* key :
             {"SETALL.STATAKEPHOTOS", "SETALL.STATAKEVIDEOS", "SETALL.STALANGUAGECHOOSE"})
            captions.push_back(label(key));
        // The first pass stops the test if captions[0] is null, so later passes can compare their
        // left edge with it.
        for (QLabel* caption : captions) {
            ASSERT_TRUE(caption);
            EXPECT_EQ(caption->x(), captions[0]->x()) << caption->text().toStdString();
            // The size hint is the width the text asks for; a label narrower than that would cut
            // its caption.
            EXPECT_LE(caption->sizeHint().width(), caption->width())
                << caption->text().toStdString();
            // Captions are indented: their column starts to the right of the headings.
            EXPECT_GT(caption->x(), folders->x());
        }
        QWidget* save_folders = button("saveFoldersButton");
        QWidget* save_language = button("saveLanguageButton");
        ASSERT_TRUE(save_folders && save_language);
        // The Save buttons give the left edge of the field column, and the three boxes below are
        // measured against it.
        EXPECT_EQ(save_folders->x(), save_language->x());
        EXPECT_EQ(save_folders->size(), save_language->size());
        EXPECT_EQ(page.snapshot_box()->x(), save_folders->x());
        EXPECT_EQ(page.language_box()->x(), save_folders->x());
        EXPECT_EQ(page.record_box()->x(), save_folders->x());
        QLabel* save_label = label("SETALL.STASURESAVEPLACE");
        ASSERT_TRUE(save_label);
        // The label about saving stands beside the button, so it must neither run under it nor be
        // cut short to avoid it.
        EXPECT_FALSE(save_label->geometry().intersects(save_folders->geometry()));
        EXPECT_LE(save_label->sizeHint().width(), save_label->width());
    }
    corvane::lang::SetLanguageFile({});
}

TEST_F(SettingsPageTest, TheLanguageIsSavedForTheNextStartOnlyWhenChosen) {
    // Saving before OnLanguageChosen has been called only produces a notice asking for a choice.
    page_->OnSaveLanguage();
    EXPECT_EQ(notices_.last().text, corvane::lang::GetLangTextUtf8("TabLanDlg.FOFselLan"));
    page_->OnLanguageChosen(1);
    page_->OnSaveLanguage();
    // The default of 100 differs from the expected 1, so a missing entry cannot pass for a saved
    // one.
    EXPECT_EQ(platform::ini::IniFile(data() / "user.xin").get_int("Lan", "type", 100), 1);
}

TEST_F(SettingsPageTest, ALanRowFillsTheFormFromThePagesOwnResult) {
    page_->lan_search = [](std::vector<CtpSearchRecord>* records) {
        // Value-initialised, so fields not set below are zero and read as empty strings. The first
        // record is left without a name on purpose, to reach the unnamed text.
        CtpSearchRecord a{}, b{};
        std::strcpy(a.serial, "SNLAN1");
        std::strcpy(a.address, "10.7.0.5");
        std::strcpy(b.name, "Porch");
        std::strcpy(b.serial, "SNLAN2");
        records->push_back(a);
        records->push_back(b);
        return true;
    };
    page_->ShowDeviceTab();
    // The list is filled when the search ends, so rows are counted only after that.
    ASSERT_TRUE(WaitWithEvents([&] { return !page_->search_running(); }));
    ASSERT_EQ(page_->lan_list()->topLevelItemCount(), 2);
    page_->TakeRow(0);
    EXPECT_EQ(page_->name_box()->text(), corvane::lang::GetLangText("AddIpc.FONunnamed"));
    EXPECT_EQ(page_->sn_box()->text(), QStringLiteral("SNLAN1"));
    // Neither record sets a password, so this text is the page's own and not something the search
    // found.
    EXPECT_EQ(page_->password_box()->text(), QStringLiteral("plenk"));
    page_->TakeRow(1);
    EXPECT_EQ(page_->name_box()->text(), QStringLiteral("Porch"));
    // Minus one stands for no row: the serial of the row taken before must not stay in the form.
    page_->TakeRow(-1);
    EXPECT_TRUE(page_->sn_box()->text().isEmpty());
}

// Every device the search found answered it: its Status column says so in
// words of the language, on a row with room to read and click it.
TEST_F(SettingsPageTest, TheLanListSaysEachDevicesStatusInWordsOnRoomyRows) {
    page_->lan_search = [](std::vector<CtpSearchRecord>* records) {
        // The records differ only in their serials; equal names and addresses must still give
        // three separate rows.
        for (const char* serial : {"SNLAN1", "SNLAN2", "SNLAN3"}) {
            CtpSearchRecord record{};
            std::strcpy(record.serial, serial);
            std::strcpy(record.name, "Porch");
            std::strcpy(record.address, "10.7.0.5");
            records->push_back(record);
        }
        return true;
    };
    // Shown at a real size, because the row heights measured below come from the laid-out view.
    page_->resize(1280, 720);
    page_->show();
    page_->ShowDeviceTab();
    ASSERT_TRUE(WaitWithEvents([&] { return !page_->search_running(); }));
    QTreeWidget* list = page_->lan_list();
    ASSERT_EQ(list->topLevelItemCount(), 3);
    // Rows are measured against the list's own font, so the check holds at any font size: a line
    // of 16 pixels asks for a row of at least 24.
    const int line = list->fontMetrics().height();
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        SCOPED_TRACE(row);
        QTreeWidgetItem* item = list->topLevelItem(row);
        // The row keeps its "Y"; what a person sees and hears are words.
        const QModelIndex status = list->model()->index(row, 3);
        EXPECT_EQ(item->text(3), QStringLiteral("Y"));
        // The words come from the column's delegate, not the item, so it is asked directly for the
        // text it would draw. The cast gives null for a delegate of another kind, hence the
        // assertion.
        const auto* words = qobject_cast<QStyledItemDelegate*>(list->itemDelegateForColumn(3));
        ASSERT_NE(words, nullptr);
        EXPECT_EQ(words->displayText(status.data(), QLocale()),
                  corvane::lang::GetLangText("Down.StateOnline"));
        // Assistive tools read this role from the model and do not go through the delegate's
        // displayText, so the words have to be supplied here as well.
        EXPECT_EQ(status.data(Qt::AccessibleTextRole).toString(),
                  corvane::lang::GetLangText("Down.StateOnline"));
        EXPECT_GE(list->visualItemRect(item).height(), line + 8);
    }
}

// A LAN search the test lets end: each search waits (bounded) for its own
// leave, then finds `found` devices.
class HeldSearch {
public:
    explicit HeldSearch(int found) : found_(found) {}
    // The returned function keeps a pointer to this object, so the HeldSearch must outlive every
    // search started with it.
    std::function<bool(std::vector<CtpSearchRecord>*)> search() {
        return [this](std::vector<CtpSearchRecord>* records) {
            std::unique_lock lock(mutex_);
            // The wait tests a counter rather than relying on the wake-up alone, so a leave given
            // before the search starts is not lost. After 60 seconds without one the search
            // returns false, which keeps a broken test from hanging.
            if (!changed_.wait_for(lock, std::chrono::seconds(60), [&] { return leaves_ > 0; }))
                return false;
            // Taken while the lock is held, so one leave ends exactly one search: after Let(2) two
            // searches pass and a third waits.
            --leaves_;
            for (int i = 0; i < found_; ++i) {
                CtpSearchRecord record{};
                std::snprintf(record.serial, sizeof record.serial, "SNHELD%d", i);
                records->push_back(record);
            }
            return true;
        };
    }
    // Leaves add up, so this may be called before, during or after the start of the search it is
    // meant for.
    void Let(int searches = 1) {
        std::lock_guard lock(mutex_);
        leaves_ += searches;
        changed_.notify_all();
    }

private:
    const int found_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Shared between the searching side and the test; read and changed only with mutex_ held.
    int leaves_ = 0;
};

// The LAN list is empty while a search runs: the count's place says that
// it searches (and Search again waits) until the search ends, then says
// what it found; in both languages, at the first search and at a press of
// Search again.
TEST_F(SettingsPageTest, TheCountSaysASearchRunsUntilItEnds) {
    using corvane::lang::GetLangText;
    for (const char* file : {"SimpEnglish.lang", "SimpChinese.lang"}) {
        SCOPED_TRACE(file);
        corvane::lang::SetLanguageFile(platform::paths::resource(std::string("Language\\") + file));
        // Declared before the page and so destroyed after it, since the page's search points into
        // it. The guard declared after the page is destroyed first and hands out leaves before the
        // page goes.
        HeldSearch held(2);
        SystemSettingsPage page(nullptr);
        page.lan_search = held.search();
        // A failed check leaves no search holding the page's end up.
        const std::unique_ptr<HeldSearch, void (*)(HeldSearch*)> let_go(
            &held, [](HeldSearch* h) { h->Let(2); });
        page.resize(1280, 720);
        page.show();
        auto* count = page.findChild<QLabel*>("lanDeviceCount");
        auto* again = page.findChild<QPushButton*>("refreshLanButton");
        ASSERT_TRUE(count && again);
        // The expected count is put together from the same language pieces around the 2 that the
        // held search finds, so it follows the language of each pass.
        const std::string found = (GetLangText("LeftFrame.WEWtotal") + QStringLiteral("2") +
                                   GetLangText("LeftFrame.WEWdata"))
                                      .toStdString();
        // For a person to look at: CORVANE_SHOT_DIR=<folder>.
        const auto shot = [&](const char* name) {
            if (const char* dir = std::getenv("CORVANE_SHOT_DIR"))
                page.grab().save(QString::fromUtf8(dir) + "/settings-lan-" + name + "-" + file +
                                 ".png");
        };
        // The order matters: the click works only on an enabled button, and the button is enabled
        // again once the tab's first search has ended.
        const std::function<void()> searches[] = {
            [&] { page.ShowDeviceTab(); }, [&] { QTest::mouseClick(again, Qt::LeftButton); }};
        for (const auto& start : searches) {
            start();
            // The search cannot end before held.Let() is called, so the checks up to there do not
            // race with it.
            ASSERT_TRUE(page.search_running());
            QCoreApplication::processEvents();
            EXPECT_EQ(count->text().toStdString(), GetLangText("SetAll.Searching").toStdString());
            // Guards the comparison above, which would also hold if the language had no such text
            // and both sides were empty.
            EXPECT_FALSE(count->text().isEmpty());
            EXPECT_TRUE(count->isVisible());
            // The searching text must fit the space of the count, which was laid out for a
            // different text.
            EXPECT_GE(count->width(), count->fontMetrics().horizontalAdvance(count->text()));
            EXPECT_FALSE(count->geometry().intersects(again->geometry()));
            EXPECT_FALSE(again->isEnabled());
            shot("searching");
            held.Let();
            ASSERT_TRUE(WaitWithEvents([&] { return !page.search_running(); }));
            EXPECT_EQ(count->text().toStdString(), found);
            // Also two after the second search: its results replace the earlier rows and are not
            // added to them.
            EXPECT_EQ(page.lan_list()->topLevelItemCount(), 2);
            EXPECT_TRUE(again->isEnabled());
            shot("searched");
        }
    }
    corvane::lang::SetLanguageFile({});
}

TEST_F(SettingsPageTest, EachTabShowsOnlyItsOwnMarkerAndNeverAsAButton) {
    using Tab = SystemSettingsPage::Tab;
    // Collects the tabs whose marker is showing and on the way checks that no marker is enabled.
    // It asks isHidden rather than isVisible, because the first call comes before the page is
    // shown, when isVisible would be false for every marker.
    const auto shown = [&] {
        std::vector<Tab> out;
        for (Tab tab : {Tab::kDevice, Tab::kBasic, Tab::kMessage}) {
            QWidget* marker = page_->tab_marker(tab);
            EXPECT_FALSE(marker->isEnabled());
            if (!marker->isHidden()) out.push_back(tab);
        }
        return out;
    };
    EXPECT_TRUE(shown().empty()) << "no tab chosen yet";
    // Each step starts from the tab the previous one left, so the order is part of the test: the
    // last step expects the device marker only because the step before it chose that tab.
    const struct {
        const char* name;
        std::function<void()> press;
        bool online;
        std::vector<Tab> expected;
    } steps[] = {
        {"device", [&] { page_->ShowDeviceTab(); }, true, {Tab::kDevice}},
        {"basic", [&] { page_->ShowBasicTab(); }, true, {Tab::kBasic}},
        {"message", [&] { page_->ShowMessageTab(); }, true, {Tab::kMessage}},
        {"device again", [&] { page_->ShowDeviceTab(); }, true, {Tab::kDevice}},
        // Off line the message tab refuses and the device tab stays marked.
        {"message off line", [&] { page_->ShowMessageTab(); }, false, {Tab::kDevice}},
    };
    page_->resize(1280, 720);
    page_->show();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Set before the press, since the two message steps differ only in this flag.
        corvane::app::g_cloudOnline = step.online ? 1 : 0;
        step.press();
        EXPECT_EQ(shown(), step.expected);
        // For a person to look at: CORVANE_SHOT_DIR=<folder>.
        if (const char* dir = std::getenv("CORVANE_SHOT_DIR"))
            page_->grab().save(QString::fromUtf8(dir) + "/settings-" + step.name + ".png");
    }
    // The device tab started searches; they are given time to end before TearDown destroys the
    // page.
    ASSERT_TRUE(WaitWithEvents([&] { return !page_->search_running(); }));
}

}  // namespace
