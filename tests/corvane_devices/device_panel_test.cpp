// The device list panel: loading through its timer chain, the tests it
// starts, the tiles' look and accessible text, and deleting a device against
// the simulated account server.
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QToolTip>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "corvane/account/account_requests.h"
#include "corvane/account/login_file.h"
#include "corvane/config/client_settings.h"
#include "corvane/controls/png_button.h"
#include "corvane/devices/added_devices.h"
#include "corvane/devices/device_list_model.h"
#include "corvane/devices/device_list_panel.h"
#include "corvane/devices/device_tile_delegate.h"
#include "corvane/lang/lang_table.h"
#include "corvane/live/facade_control.h"
#include "devices_fixture.h"
#include "ombrel/ombrel.h"
#include "platform/automation/automation.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "tests/support/box_notifier.h"
#include "tests/support/cloudsim.h"
#include "tests/support/fifo_trap.h"
#include "tests/support/files.h"
#include "tests/support/painted_texts.h"
#include "tests/support/thread_refusal.h"

namespace devices_test {
namespace {

namespace dev = corvane::devices;
using corvane::account::g_remoteInfos;

const char* kThreeDevices =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SPPacket>"
    "<Remote RemoteID=\"11\" RemoteName=\"one\" SN=\"SN1\" ViewUser=\"admin\" ViewUserPwd=\"p1\" "
    "DevNum=\"1\"/>"
    "<Remote RemoteID=\"12\" RemoteName=\"two\" SN=\"SN2\" ViewUser=\"admin\" ViewUserPwd=\"p2\" "
    "DevNum=\"1\"/>"
    "<Remote RemoteID=\"13\" RemoteName=\"three\" SN=\"SN3\" ViewUser=\"admin\" "
    "ViewUserPwd=\"p3\" DevNum=\"1\"/>"
    "</SPPacket>";

// A tester that notes every device it was asked about and answers from a
// table (reachable over UDP by default).
struct Tester {
    std::mutex mutex;
    std::vector<std::string> urls;
    std::map<std::string, int32_t> states;
    dev::ProbeTester Fn() {
        return [this](const dev::ProbeTarget& t) {
            std::lock_guard lock(mutex);
            urls.push_back(t.target.url);
            const auto it = states.find(t.target.url);
            return it == states.end() ? 2 : it->second;
        };
    }
    size_t count() {
        std::lock_guard lock(mutex);
        return urls.size();
    }
};

class DevicePanel : public DevicesTest {
protected:
    std::unique_ptr<dev::DeviceListPanel> MakePanel(int retry_ms = 20) {
        dev::DeviceListPanelOptions options;
        options.tester = tester_.Fn();
        options.probe_threads = 2;
        options.list_retry_ms = retry_ms;
        auto panel = std::make_unique<dev::DeviceListPanel>(nullptr, std::move(options));
        panel->resize(900, 200);
        return panel;
    }
    std::vector<std::string> ListedSerials(const dev::DeviceListPanel& panel) {
        std::vector<std::string> out;
        for (const auto& d : panel.ListedDevices())
            out.push_back(d.sn.toStdString());
        return out;
    }
    Tester tester_;
};

TEST_F(DevicePanel, LateAccountListStillLoadsAndEveryDeviceIsTested) {
    test_support::write_text(Data("IpcInf.xin"), "[u:SN1]\nIPC=1\n");
    auto panel = MakePanel();
    QSignalSpy loaded(panel.get(), &dev::DeviceListPanel::ListLoaded);
    // Written while the panel is already trying (a few tries later).
    QTimer::singleShot(90, [this] { test_support::write_text(Data("rduan.xsf"), kThreeDevices); });
    ASSERT_TRUE(WaitFor([&] { return loaded.count() == 1; }));
    EXPECT_EQ(ListedSerials(*panel), (std::vector<std::string>{"SN3", "SN2", "SN1"}));
    ASSERT_TRUE(WaitFor([&] { return tester_.count() == 3 && panel->tests_idle(); }));
    std::set<std::string> urls(tester_.urls.begin(), tester_.urls.end());
    EXPECT_EQ(urls, (std::set<std::string>{"SN1", "SN2", "SN3"}));
    for (const auto& r : g_remoteInfos.valid())
        EXPECT_EQ(r.State, 2) << r.SN;
}

TEST_F(DevicePanel, AccountListThatNeverComesGivesAnEmptyListAndNoTest) {
    auto panel = MakePanel(5);
    QSignalSpy failed(panel.get(), &dev::DeviceListPanel::ListLoadFailed);
    ASSERT_TRUE(WaitFor([&] { return failed.count() == 1; }));
    EXPECT_TRUE(panel->ListedDevices().empty());
    EXPECT_EQ(tester_.count(), 0u);
}

TEST_F(DevicePanel, TilesShowTheirColoursAndNameTheirDevice) {
    test_support::write_text(Data("rduan.xsf"), kThreeDevices);
    tester_.states["SN1"] = 105;
    auto panel = MakePanel();
    panel->show();
    ASSERT_TRUE(WaitFor([&] { return panel->loaded() && panel->tests_idle(); }));
    panel->SelectRow(0);
    QListView* list = panel->list();
    const QImage shot = list->viewport()->grab().toImage();
    auto colour_of = [&](int row) {
        const QRect r = list->visualRect(panel->model()->index(row));
        return QColor(shot.pixel(r.topLeft() + QPoint(2, 60)));
    };
    // The chosen tile in the accent colour, the others on the sunken grey.
    EXPECT_EQ(colour_of(0), QColor(21, 101, 176));
    EXPECT_EQ(colour_of(1), QColor(234, 238, 242));
    EXPECT_EQ(colour_of(2), QColor(234, 238, 242));

    // Row 2 is SN1, which did not answer.
    const QString text = panel->model()->index(2).data(Qt::AccessibleTextRole).toString();
    EXPECT_TRUE(text.contains("one")) << text.toStdString();
    EXPECT_TRUE(text.contains("SN1")) << text.toStdString();
    EXPECT_TRUE(text.contains(corvane::lang::GetLangText("Down.StateOffline")))
        << text.toStdString();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(iface, nullptr);
    bool named = false;
    for (int i = 0; i < iface->childCount() && !named; ++i) {
        QAccessibleInterface* child = iface->child(i);
        named = child && child->text(QAccessible::Name) == text;
    }
    EXPECT_TRUE(named) << "a screen reader reads the tile's device";
}

TEST_F(DevicePanel, SelectingAnUnreachableDeviceDisablesSettings) {
    test_support::write_text(Data("rduan.xsf"), kThreeDevices);
    tester_.states["SN2"] = 7;
    auto panel = MakePanel();
    QSignalSpy picker(panel.get(), &dev::DeviceListPanel::ChannelCountChosen);
    ASSERT_TRUE(WaitFor([&] { return panel->loaded() && panel->tests_idle(); }));
    panel->SelectRow(1);  // SN2
    EXPECT_FALSE(panel->settings_button()->isEnabled());
    EXPECT_EQ(dev::g_selectedItem.load(), 1);
    panel->SelectRow(0);  // SN3, reachable
    EXPECT_TRUE(panel->settings_button()->isEnabled());
    ASSERT_EQ(picker.count(), 2);
    EXPECT_EQ(picker.at(1).at(0).toInt(), 0) << "a one-channel camera needs no picker";
}

TEST_F(DevicePanel, AddedDevicesAreFilledLikeLoadedOnesAndTested) {
    test_support::write_text(Data("rduan.xsf"), kThreeDevices);
    auto panel = MakePanel();
    ASSERT_TRUE(WaitFor([&] { return panel->loaded() && panel->tests_idle(); }));
    // The account's list written after the device was added knows it.
    std::string with_four = kThreeDevices;
    with_four.insert(with_four.find("</SPPacket>"),
                     "<Remote RemoteID=\"14\" RemoteName=\"four\" SN=\"SN4\" DevNum=\"4\"/>");
    test_support::write_text(Data("rduan.xsf"), with_four);
    dev::g_activatedDevices.Append({"four", "SN4", "admin", "pw4", "192.168.1.44"});
    panel->StartMergeLanDevices();
    EXPECT_TRUE(dev::g_activatedDevices.empty());
    EXPECT_EQ(ListedSerials(*panel).front(), "SN4");
    EXPECT_EQ(g_remoteInfos.count(), 4);
    const auto& r = *g_remoteInfos.at(3);
    EXPECT_EQ(r.RemoteID, "14");
    EXPECT_EQ(r.ChannelCount, 4);
    EXPECT_EQ(r.Kind, 6);
    EXPECT_EQ(r.DomainInfo, "192.168.1.44");
    EXPECT_EQ(std::filesystem::path(r.ThumbnailPath), Data("PIC/u-SN4.jpg"));
    ASSERT_TRUE(WaitFor([&] { return panel->tests_idle() && r.State == 2; }));
    EXPECT_EQ(tester_.urls.back(), "SN4");
}

// A tile says in words whether its device can be opened, not only by the
// colour of its status picture.
TEST_F(DevicePanel, EachTileSaysItsStateInWords) {
    g_remoteInfos.set_count(1);
    corvane::account::RemoteInfo& r = *g_remoteInfos.at(0);
    r.RemoteName = "Porch";
    r.SN = "SNWORDS01";
    dev::DeviceListModel model(g_remoteInfos);
    model.SetOrder({0});
    dev::DeviceTileDelegate delegate(dev::TilePictures{});
    const struct {
        int32_t state;
        bool other_subnet;
        const char* words;
    } cases[] = {{-1, false, "LeftFrameDlg.Loading"}, {1, false, "Down.StateOnline"},
                 {3, false, "Down.StateOnline"},      {10, false, "Down.StateFactoryPwd"},
                 {7, false, "Down.StateOffline"},     {2024, false, "Down.StateOffline"},
                 {0, true, "Down.InternerError"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        r.State = c.state;
        model.SetSubnetMismatch(0, c.other_subnet);
        test_support::PaintedTexts tile(QSize(dev::kTileWidth, dev::kTileHeight));
        QPainter painter(&tile);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, dev::kTileWidth, dev::kTileHeight);
        delegate.paint(&painter, option, model.index(0));
        painter.end();
        const QStringList texts = tile.texts();
        EXPECT_TRUE(texts.contains(corvane::lang::GetLangText(c.words)))
            << texts.join('|').toStdString();
        EXPECT_TRUE(texts.contains("Porch")) << texts.join('|').toStdString();
        EXPECT_TRUE(texts.contains("SNWORDS01")) << texts.join('|').toStdString();
    }
}

// The dot beside a tile's words says what the words say: one dot for every
// state in words (on line; off line or in another subnet; a new password
// needed; still being tested), never the on-line dot for another state.
TEST_F(DevicePanel, EachTilesDotFollowsTheStateInWords) {
    g_remoteInfos.set_count(1);
    corvane::account::RemoteInfo& r = *g_remoteInfos.at(0);
    r.RemoteName = "Porch";
    r.SN = "SNDOT01";
    dev::DeviceListModel model(g_remoteInfos);
    model.SetOrder({0});
    dev::DeviceTileDelegate delegate(dev::TilePictures::Load());
    enum Meaning { kOnline, kOffline, kNewPassword, kBeingTested };
    const struct {
        int32_t state;
        bool other_subnet;
        Meaning meaning;
    } cases[] = {{-1, false, kBeingTested}, {1, false, kOnline},       {2, false, kOnline},
                 {3, false, kOnline},       {10, false, kNewPassword}, {7, false, kOffline},
                 {105, false, kOffline},    {2024, false, kOffline},   {0, true, kOffline}};
    // The middle of the dot each case shows.
    std::map<Meaning, std::set<QRgb>> dots;
    for (const auto& c : cases) {
        r.State = c.state;
        model.SetSubnetMismatch(0, c.other_subnet);
        QImage tile(dev::kTileWidth, dev::kTileHeight, QImage::Format_RGB32);
        tile.fill(Qt::black);
        QPainter painter(&tile);
        QStyleOptionViewItem option;
        option.rect = tile.rect();
        delegate.paint(&painter, option, model.index(0));
        painter.end();
        dots[c.meaning].insert(tile.pixel(250, 17));
    }
    for (const auto& [meaning, seen] : dots) {
        SCOPED_TRACE(meaning);
        EXPECT_EQ(seen.size(), 1u) << "one dot for one meaning";
        for (const auto& [other, other_seen] : dots) {
            if (other != meaning) {
                EXPECT_NE(seen, other_seen) << "the same dot as " << other;
            }
        }
    }
}

TEST_F(DevicePanel, ADoubleClickOnATileThatCannotOpenSaysWhy) {
    test_support::write_text(Data("rduan.xsf"), kThreeDevices);
    tester_.states["SN1"] = 7;
    tester_.states["SN2"] = 10;
    auto panel = MakePanel();
    ASSERT_TRUE(WaitFor([&] { return panel->loaded() && panel->tests_idle(); }));
    const auto row_of = [&](const std::string& sn) {
        const auto listed = ListedSerials(*panel);
        return static_cast<int>(std::find(listed.begin(), listed.end(), sn) - listed.begin());
    };
    panel->SelectRow(row_of("SN1"));
    panel->OpenSelectedDevice();
    ASSERT_EQ(notices_.count(), 1u);
    EXPECT_EQ(notices_.last().text, corvane::lang::GetLangTextUtf8("Down.OfflineOpen"));
    // Still being tested: say so.
    g_remoteInfos.at(panel->model()->RecordIndexAt(row_of("SN3")))->State = -1;
    panel->SelectRow(row_of("SN3"));
    panel->OpenSelectedDevice();
    ASSERT_EQ(notices_.count(), 2u);
    EXPECT_EQ(notices_.last().text, corvane::lang::GetLangTextUtf8("Down.WaitTests"));
    // A device with its factory password asks for a new one instead.
    QTimer::singleShot(0, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
    });
    panel->SelectRow(row_of("SN2"));
    panel->OpenSelectedDevice();
    EXPECT_EQ(notices_.count(), 2u);
}

// At 1280 pixels four tiles fit side by side: the others follow in the same
// row, which scrolls, instead of a second row below the panel's room.
TEST_F(DevicePanel, EveryTileStaysReachableInOneRow) {
    std::string eight = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SPPacket>";
    for (int i = 1; i <= 8; ++i) {
        eight += "<Remote RemoteID=\"" + std::to_string(i) + "\" RemoteName=\"cam" +
                 std::to_string(i) + "\" SN=\"SNROW" + std::to_string(i) +
                 "\" ViewUser=\"admin\" ViewUserPwd=\"p\" DevNum=\"1\"/>";
    }
    test_support::write_text(Data("rduan.xsf"), eight + "</SPPacket>");
    auto panel = MakePanel();
    panel->resize(1280, 195);
    panel->show();
    ASSERT_TRUE(WaitFor([&] { return panel->loaded() && panel->model()->rowCount() == 8; }));
    QListView* list = panel->list();
    QScrollBar* bar = list->horizontalScrollBar();
    const QRect room = list->viewport()->rect();
    int top = -1;
    for (int row = 0; row < 8; ++row) {
        SCOPED_TRACE(row);
        const QModelIndex index = panel->model()->index(row);
        // The scroll bar moved as far as the tile's left edge, or its end.
        const int left = list->visualRect(index).x() + bar->value();
        bar->setValue(std::min(left, bar->maximum()));
        QCoreApplication::processEvents();
        const QRect tile = list->visualRect(index);
        if (top < 0) top = tile.y();
        EXPECT_EQ(tile.y(), top) << "one row";
        EXPECT_TRUE(room.contains(tile))
            << tile.x() << "," << tile.y() << " " << tile.width() << "x" << tile.height() << " in "
            << room.width() << "x" << room.height();
    }
}

namespace am = platform::automation;

// Answers Play as told, every other method with 1.
class PlayFacade : public am::Dispatch {
public:
    explicit PlayFacade(int32_t answer) : answer_(answer) {}
    std::span<const am::Member> members() const override { return {}; }
    QWidget* widget() override { return nullptr; }
    am::Result invoke(am::DispId id, am::Kind kind, am::Args) override {
        if (kind == am::Kind::Put) return {};
        return am::Variant(id == ombrel::kPlay ? answer_ : int32_t{1});
    }

private:
    int32_t answer_;
};

// A device the wall could not show is not opened in silence.
TEST_F(DevicePanel, AnOpeningTheWallRefusesSaysSo) {
    test_support::write_text(Data("rduan.xsf"), kThreeDevices);
    const struct {
        int32_t play;
        const char* words;  // nullptr: nothing to say
    } cases[] = {{-1, "Down.CannotOpen"}, {107, "LeftFrameDlg.WEYpwderr"}, {0, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.play);
        corvane::live::FacadeControl control(std::make_unique<PlayFacade>(c.play));
        dev::DeviceListPanelOptions options;
        options.tester = tester_.Fn();
        options.facade = [&control] { return &control; };
        auto panel = std::make_unique<dev::DeviceListPanel>(nullptr, std::move(options));
        ASSERT_TRUE(WaitFor([&] { return panel->loaded() && panel->tests_idle(); }));
        panel->SelectRow(0);
        QSignalSpy opened(panel.get(), &dev::DeviceListPanel::DeviceOpened);
        const size_t before = notices_.count();
        panel->OpenSelectedDevice();
        ASSERT_TRUE(WaitFor([&] { return opened.count() == 1; }));
        if (c.words) {
            ASSERT_EQ(notices_.count(), before + 1);
            EXPECT_EQ(notices_.last().text, corvane::lang::GetLangTextUtf8(c.words));
        } else {
            EXPECT_EQ(notices_.count(), before);
        }
        panel.reset();  // joins its workers before the facade goes
    }
}

class DeviceDelete : public DevicePanel {
protected:
    void SetUp() override {
        DevicePanel::SetUp();
        ASSERT_TRUE(sim_.ok()) << sim_.error();
        corvane::app::g_accountUser = "user1";
        corvane::app::g_accountPwd = "Pass1234";
        corvane::app::g_accountUrl = sim_.account_url();
        auto list = corvane::account::StartAccountRequest(
            corvane::account::AccountRequest::kPostRemoteInfoReq, {"user1", "Pass1234"},
            sim_.account_url());
        ASSERT_TRUE(list->wait_for(20000));
        ASSERT_TRUE(list->result().stored());
        panel_ = MakePanel();
        ASSERT_TRUE(WaitFor([&] { return panel_->loaded() && panel_->tests_idle(); }));
        sim_.clear_log();
    }
    // The panel made again, with `control` as its facade.
    void RemakePanel(corvane::live::FacadeControl& control) {
        panel_.reset();
        dev::DeviceListPanelOptions options;
        options.tester = tester_.Fn();
        options.facade = [&control] { return &control; };
        panel_ = std::make_unique<dev::DeviceListPanel>(nullptr, std::move(options));
        ASSERT_TRUE(WaitFor([&] { return panel_->loaded() && panel_->tests_idle(); }));
    }
    // Selects SN0001 as a device that still has its factory password; its
    // record.
    int32_t SelectFactoryPasswordDevice() {
        const int row = RowOf("SN0001");
        EXPECT_GE(row, 0);
        panel_->SelectRow(row);
        const int32_t record = panel_->model()->RecordIndexAt(row);
        if (auto* r = g_remoteInfos.at(record)) r->State = 10;
        return record;
    }
    int RowOf(const std::string& sn) {
        const auto listed = ListedSerials(*panel_);
        const auto it = std::find(listed.begin(), listed.end(), sn);
        return it == listed.end() ? -1 : static_cast<int>(it - listed.begin());
    }
    test_support::Cloudsim sim_;
    std::unique_ptr<dev::DeviceListPanel> panel_;
};

TEST_F(DeviceDelete, AcceptedDeleteSendsTheRequestAndRemovesTheTile) {
    const int row = RowOf("SN0001");
    ASSERT_GE(row, 0);
    panel_->SelectRow(row);
    const auto& r = *g_remoteInfos.at(panel_->model()->RecordIndexAt(row));
    notices_.answer_with(platform::ui::NoticeAnswer::kYes);
    QSignalSpy deleted(panel_.get(), &dev::DeviceListPanel::DeviceDeleted);
    panel_->DeleteSelectedDevice();
    ASSERT_TRUE(WaitFor([&] { return deleted.count() == 1; }, 20000));

    const auto requests = sim_.requests_of("PostDelRemoteReq");
    ASSERT_EQ(requests.size(), 1u);
    const std::string expected = platform::text::utf8_to_gbk(
        "<?xml version=\"1.0\"  encoding=\"gb2312\"?><SPPacket><MsgType>PostDelRemoteReq</MsgType>"
        "<Version>1.0</Version><UserID>user1</UserID><UserPwd>Pass1234</UserPwd><RemoteID>" +
        r.RemoteID + "</RemoteID><ViewUser>" + r.ViewUser + "</ViewUser><ViewUserPwd>" +
        r.ViewUserPwd + "</ViewUserPwd><RemoteName>" + r.RemoteName + "</RemoteName></SPPacket>");
    EXPECT_EQ(requests[0].body, expected);
    EXPECT_EQ(RowOf("SN0001"), -1);
    EXPECT_EQ(dev::g_selectedItem.load(), row - 1);
    EXPECT_EQ(platform::ini::IniFile(Data("Actived.xin")).get_string("user1&SN0001", "P2P"), "0");
}

// A refusal keeps the list and says so. A reply that did not come or does
// not say leaves open whether the server deleted the device (it did when
// the reply merely lacked its Result): that is said, and the list is asked
// for again, so it shows what the server holds.
TEST_F(DeviceDelete, RefusedDeleteKeepsTheListAndOneThatDoesNotSayAsksForIt) {
    struct Case {
        const char* fault;  // nullptr: the server refuses an unknown RemoteID
        const char* said;
        bool listed_after;
    };
    for (const Case& c : {Case{nullptr, "LeftFrame.JieBangFail", true},
                          Case{"http500", "LeftFrame.JieBangUnconfirmed", true},
                          Case{"no-result", "LeftFrame.JieBangUnconfirmed", false}}) {
        SCOPED_TRACE(c.fault ? c.fault : "Result 1");
        sim_.clear_faults();
        if (c.fault) {
            ASSERT_TRUE(sim_.set_fault("PostDelRemoteReq", c.fault));
        }
        ASSERT_TRUE(WaitFor([&] { return panel_->tests_idle(); }));
        const int row = RowOf("SN0002");
        ASSERT_GE(row, 0);
        panel_->SelectRow(row);
        auto& r = *g_remoteInfos.at(panel_->model()->RecordIndexAt(row));
        const std::string id = r.RemoteID;
        if (!c.fault) r.RemoteID = "999999";
        notices_.answer_with(platform::ui::NoticeAnswer::kYes);
        QSignalSpy failed(panel_.get(), &dev::DeviceListPanel::DeleteFailed);
        QSignalSpy loaded(panel_.get(), &dev::DeviceListPanel::ListLoaded);
        panel_->DeleteSelectedDevice();
        ASSERT_TRUE(WaitFor([&] { return failed.count() == 1; }, 20000));
        EXPECT_EQ(notices_.last().text, corvane::lang::GetLangTextUtf8(c.said));
        if (!c.fault) {
            r.RemoteID = id;
        } else {
            ASSERT_TRUE(
                WaitFor([&] { return loaded.count() == 1 && panel_->tests_idle(); }, 20000));
        }
        EXPECT_EQ(RowOf("SN0002") >= 0, c.listed_after);
        EXPECT_TRUE(panel_->isEnabled());
    }
}

// While the server's answer is on its way the panel is held: a second
// press asks nothing, and a slow answer is the answer.
TEST_F(DeviceDelete, ThePanelIsHeldUntilTheAnswerComes) {
    ASSERT_TRUE(sim_.set_fault("PostDelRemoteReq", "delay", 1500, 1));
    const int row = RowOf("SN0001");
    ASSERT_GE(row, 0);
    panel_->SelectRow(row);
    notices_.answer_with(platform::ui::NoticeAnswer::kYes);
    QSignalSpy deleted(panel_.get(), &dev::DeviceListPanel::DeviceDeleted);
    panel_->DeleteSelectedDevice();
    ASSERT_TRUE(sim_.wait_for_requests("PostDelRemoteReq"));
    EXPECT_FALSE(panel_->isEnabled());
    const size_t asked = notices_.count();
    panel_->DeleteSelectedDevice();
    EXPECT_EQ(notices_.count(), asked) << "asked again while held";
    ASSERT_TRUE(WaitFor([&] { return deleted.count() == 1; }, 20000));
    EXPECT_TRUE(panel_->isEnabled());
    EXPECT_EQ(RowOf("SN0001"), -1);
    EXPECT_EQ(sim_.requests_of("PostDelRemoteReq").size(), 1u);
}

// The device list reloaded while the delete question is open (the table
// the question was asked from is gone, another device in the record's
// place): the answer sends nothing and says the delete failed.
TEST_F(DeviceDelete, AListReloadedDuringTheQuestionDeletesNothing) {
    const int row = RowOf("SN0001");
    ASSERT_GE(row, 0);
    panel_->SelectRow(row);
    const int32_t record = panel_->model()->RecordIndexAt(row);
    test_support::BoxNotifier box;
    platform::ui::ScopedNotifier scope(box);
    box.answer_with(platform::ui::NoticeAnswer::kYes);
    box.while_next_is_open([&] {
        corvane::account::DeviceTable reloaded(g_remoteInfos.capacity());
        reloaded.set_count(g_remoteInfos.count());
        for (int32_t i = 0; i < g_remoteInfos.count(); ++i)
            *reloaded.at(i) = *g_remoteInfos.at(i);
        reloaded.at(record)->SN = "SN-OTHER";
        reloaded.at(record)->RemoteID = "424242";
        g_remoteInfos.swap(reloaded);  // the old records go with `reloaded`
    });
    panel_->DeleteSelectedDevice();
    EXPECT_TRUE(sim_.requests_of("PostDelRemoteReq").empty());
    EXPECT_EQ(box.last(), corvane::lang::GetLangTextUtf8("LeftFrame.JieBangFail"));
}

// A serial number from the account's list is shown as typed: markup in it
// opens nothing, in the delete question or in the tile's tooltip.
TEST_F(DeviceDelete, MarkupInASerialNumberOpensNothing) {
    test_support::TempDir dir;
    test_support::FifoTrap trap(dir / "trap");
    const int row = RowOf("SN0001");
    ASSERT_GE(row, 0);
    panel_->SelectRow(row);
    const std::string sn = "<img src='" + trap.path().string() + "'>";
    g_remoteInfos.at(panel_->model()->RecordIndexAt(row))->SN = sn;
    test_support::BoxNotifier box;
    platform::ui::ScopedNotifier scope(box);
    panel_->DeleteSelectedDevice();
    ASSERT_EQ(box.texts().size(), 1u);
    EXPECT_NE(box.last().find(sn), std::string::npos) << box.last();
    const QString tip =
        panel_->model()->data(panel_->model()->index(row), Qt::ToolTipRole).toString();
    QToolTip::showText(QPoint(10, 10), tip, panel_.get());
    ASSERT_TRUE(WaitFor([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), tip);
    QToolTip::hideText();
    EXPECT_FALSE(trap.sprung());
    EXPECT_TRUE(sim_.requests_of("PostDelRemoteReq").empty());
}

TEST_F(DeviceDelete, DeleteDuringTestsSaysSoAndSendsNothing) {
    std::mutex mutex;
    std::condition_variable cv;
    bool go = false;
    // A relink of the selected device keeps a test running.
    panel_.reset();
    dev::DeviceListPanelOptions options;
    options.tester = [&](const dev::ProbeTarget&) {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return go; });
        return 2;
    };
    panel_ = std::make_unique<dev::DeviceListPanel>(nullptr, std::move(options));
    ASSERT_TRUE(WaitFor([&] { return panel_->loaded(); }));
    ASSERT_FALSE(panel_->tests_idle());
    panel_->SelectRow(0);
    notices_.answer_with(platform::ui::NoticeAnswer::kYes);
    panel_->DeleteSelectedDevice();
    EXPECT_EQ(notices_.last().text, corvane::lang::GetLangTextUtf8("Down.WaitTests"));
    EXPECT_TRUE(sim_.requests_of("PostDelRemoteReq").empty());
    {
        std::lock_guard lock(mutex);
        go = true;
    }
    cv.notify_all();
    panel_.reset();  // joins its workers
}

// A facade that keeps the properties put into it and the methods called,
// and answers ModifyPwd with a set value (every other method with 1).
class PasswordFacade : public am::Dispatch {
public:
    explicit PasswordFacade(int32_t answer) : answer_(answer) {}
    std::span<const am::Member> members() const override { return {}; }
    QWidget* widget() override { return nullptr; }
    am::Result invoke(am::DispId id, am::Kind kind, am::Args args) override {
        std::lock_guard lock(mutex_);
        if (kind == am::Kind::Put) {
            properties_[id] = args[0];
            return {};
        }
        calls_.push_back({id, properties_[ombrel::kRecordPath].str()});
        if (id == ombrel::kModifyPwd) {
            ++modify_calls_;
            return am::Variant(answer_);
        }
        return am::Variant(int32_t{1});
    }
    // The methods called with `ids`, each with the recording folder it saw.
    std::vector<std::pair<am::DispId, std::string>> calls_of(std::set<am::DispId> ids) {
        std::lock_guard lock(mutex_);
        std::vector<std::pair<am::DispId, std::string>> out;
        for (const auto& c : calls_)
            if (ids.count(c.first)) out.push_back(c);
        return out;
    }
    std::string property(am::DispId id) {
        std::lock_guard lock(mutex_);
        return properties_[id].str();
    }
    int modify_calls() {
        std::lock_guard lock(mutex_);
        return modify_calls_;
    }

private:
    std::mutex mutex_;
    int32_t answer_;
    int modify_calls_ = 0;
    std::map<am::DispId, am::Variant> properties_;
    std::vector<std::pair<am::DispId, std::string>> calls_;
};

// The new password goes to the device first; the account server and the
// login file hear of it only when the device took it.
TEST_F(DeviceDelete, FactoryPasswordReachesTheDeviceFirst) {
    for (const int32_t device_answer : {5, 0}) {
        SCOPED_TRACE(device_answer);
        sim_.clear_log();
        auto fake = std::make_unique<PasswordFacade>(device_answer);
        PasswordFacade* seen = fake.get();
        corvane::live::FacadeControl control(std::move(fake));
        RemakePanel(control);
        auto& r = *g_remoteInfos.at(SelectFactoryPasswordDevice());
        const std::string old_pwd = r.ViewUserPwd;
        QSignalSpy done(panel_.get(), &dev::DeviceListPanel::FactoryPasswordDone);
        panel_->ChangeFactoryPassword("Fresh9pw");
        ASSERT_TRUE(WaitFor([&] { return done.count() == 1; }, 20000));
        EXPECT_EQ(seen->modify_calls(), 1);
        EXPECT_EQ(seen->property(ombrel::kNewPwd), "Fresh9pw");
        EXPECT_EQ(seen->property(ombrel::kUrl), "SN0001");
        const auto login = corvane::account::LoginFile().ReadDeviceLogin("user1", "SN0001");
        if (device_answer != 0) {
            EXPECT_FALSE(done.at(0).at(0).toBool());
            EXPECT_TRUE(sim_.requests_of("PostMfyRemoteReq").empty());
            EXPECT_TRUE(login.password.empty());
            EXPECT_EQ(r.ViewUserPwd, old_pwd);
            EXPECT_EQ(notices_.last().text, corvane::lang::GetLangTextUtf8("LeftDlg.TOEPwdFail"));
        } else {
            EXPECT_TRUE(done.at(0).at(0).toBool());
            const auto sent = sim_.requests_of("PostMfyRemoteReq");
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_NE(sent[0].body.find("<ViewUserPwd>Fresh9pw</ViewUserPwd>"), std::string::npos);
            EXPECT_EQ(login.user, "admin");
            EXPECT_EQ(login.password, "Fresh9pw");
            EXPECT_EQ(r.ViewUserPwd, "Fresh9pw");
            EXPECT_EQ(notices_.last().text, corvane::lang::GetLangTextUtf8("LeftDlg.TOEPwdSuc"));
        }
        panel_.reset();  // joins its workers before the facade goes
    }
}

// The device list loaded again while the device takes its new password, the
// device now in another record: the password stays with that device, in
// the list, the login file and the account server's request alike.
TEST_F(DeviceDelete, APasswordTakenDuringAReloadStaysWithItsDevice) {
    corvane::live::FacadeControl control(std::make_unique<PasswordFacade>(0));
    RemakePanel(control);
    const int32_t record = SelectFactoryPasswordDevice();
    const int32_t moved_to = record == 0 ? 1 : 0;
    const corvane::account::RemoteInfo other = *g_remoteInfos.at(moved_to);
    const std::string remote_id = g_remoteInfos.at(record)->RemoteID;
    QSignalSpy done(panel_.get(), &dev::DeviceListPanel::FactoryPasswordDone);
    panel_->ChangeFactoryPassword("Fresh9pw");
    // Before the device's answer reaches the GUI thread: the new list.
    std::swap(*g_remoteInfos.at(record), *g_remoteInfos.at(moved_to));
    ASSERT_TRUE(WaitFor([&] { return done.count() == 1; }, 20000));
    EXPECT_TRUE(done.at(0).at(0).toBool());
    EXPECT_EQ(g_remoteInfos.at(moved_to)->ViewUserPwd, "Fresh9pw");
    EXPECT_EQ(g_remoteInfos.at(record)->SN, other.SN);
    EXPECT_EQ(g_remoteInfos.at(record)->ViewUserPwd, other.ViewUserPwd);
    const corvane::account::LoginFile logins;
    EXPECT_EQ(logins.ReadDeviceLogin("user1", "SN0001").password, "Fresh9pw");
    EXPECT_TRUE(logins.ReadDeviceLogin("user1", other.SN).password.empty());
    const auto sent = sim_.requests_of("PostMfyRemoteReq");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].body.find("<RemoteID>" + remote_id + "</RemoteID>"), std::string::npos)
        << sent[0].body;
    panel_.reset();  // joins its workers before the facade goes
}

// The device list reloaded while the password dialog is open (another
// device in the selected record's place): the password goes to no device.
TEST_F(DeviceDelete, AFactoryPasswordAskedBeforeAReloadGoesNowhere) {
    auto fake = std::make_unique<PasswordFacade>(0);
    PasswordFacade* seen = fake.get();
    corvane::live::FacadeControl control(std::move(fake));
    RemakePanel(control);
    const int32_t record = SelectFactoryPasswordDevice();
    bool answered = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        g_remoteInfos.at(record)->SN = "SN-OTHER";
        for (const char* name : {"newPasswordEdit", "passwordAgainEdit"})
            dialog->findChild<QLineEdit*>(name)->setText(QStringLiteral("Fresh9pw"));
        answered = true;
        dialog->accept();
    });
    panel_->AskFactoryPassword();
    EXPECT_TRUE(answered);
    QCoreApplication::processEvents();
    EXPECT_EQ(seen->modify_calls(), 0);
    EXPECT_EQ(notices_.last().text, corvane::lang::GetLangTextUtf8("LeftDlg.TOEPwdFail"));
    panel_.reset();  // joins its workers before the facade goes
}

// The hidden record command starts the recordings of every pane of the
// wall into the configured folder, and stops them at its next use.
TEST_F(DeviceDelete, RecordCommandStartsThenStopsEveryPane) {
    auto fake = std::make_unique<PasswordFacade>(0);
    PasswordFacade* seen = fake.get();
    corvane::live::FacadeControl control(std::move(fake));
    panel_.reset();
    const std::filesystem::path records = Data("records");
    platform::ini::IniFile(Data("info.xin")).set("Info", "RECORDPATH", records.string());
    dev::DeviceListPanelOptions options;
    options.tester = tester_.Fn();
    options.facade = [&control] { return &control; };
    options.wall_panes = [] { return 9; };
    panel_ = std::make_unique<dev::DeviceListPanel>(nullptr, std::move(options));
    EXPECT_FALSE(panel_->record_button()->isVisible());
    QSignalSpy toggled(panel_.get(), &dev::DeviceListPanel::RecordToggled);
    for (const bool start : {true, false}) {
        SCOPED_TRACE(start);
        EXPECT_EQ(panel_->record_on(), start);
        panel_->ToggleRecordAllPanes();
        ASSERT_TRUE(WaitFor([&] { return !toggled.isEmpty(); }));
        EXPECT_EQ(toggled.takeFirst().at(0).toBool(), start);
    }
    const auto calls = seen->calls_of({ombrel::kStartRecordIndex, ombrel::kStopRecordIndex});
    ASSERT_EQ(calls.size(), 18u);
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].first, i < 9 ? ombrel::kStartRecordIndex : ombrel::kStopRecordIndex);
        EXPECT_EQ(calls[i].second, records.string());
    }
    EXPECT_TRUE(std::filesystem::is_directory(records));
    panel_.reset();  // joins its workers before the facade goes
}

// A regular file where an opened device's snapshot or recording folder
// should be: the wall's snapshot (or recording) says that it could not be
// saved there and why, and loses nothing else: every pane is still asked,
// the file stays as it was, and the button works again.
TEST_F(DevicePanel, AFileInADevicesFolderPlaceIsSaidWhenTheWallSavesToIt) {
    corvane::lang::SetLanguageFile(platform::paths::resource("Language\\SimpEnglish.lang"));
    const auto no_language = qScopeGuard([] { corvane::lang::SetLanguageFile({}); });
    test_support::write_text(Data("rduan.xsf"), kThreeDevices);
    const struct {
        const char* name;
        const char* folder_key;  // of info.xin
        const char* text;
        am::DispId call;
        std::function<void(dev::DeviceListPanel&)> act;
        std::function<bool(dev::DeviceListPanel&)> done;
    } cases[] = {
        {"snapshot", "TUPATH", "Down.SnapshotFailed", ombrel::kCaptureIndex,
         [](dev::DeviceListPanel& panel) { panel.SnapshotAllPanes(); },
         [](dev::DeviceListPanel& panel) { return panel.snapshot_button()->isEnabled(); }},
        {"recording", "RECORDPATH", "Down.RecordFailed", ombrel::kStartRecordIndex,
         [](dev::DeviceListPanel& panel) { panel.ToggleRecordAllPanes(); },
         [](dev::DeviceListPanel& panel) { return panel.record_button()->isEnabled(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path base = Data(c.name);
        platform::ini::IniFile(Data("info.xin")).set("Info", c.folder_key, base.string());
        const std::filesystem::path taken = base / "SN1";
        std::filesystem::create_directories(base);
        test_support::write_text(taken, "kept");
        auto fake = std::make_unique<PasswordFacade>(0);
        PasswordFacade* seen = fake.get();
        corvane::live::FacadeControl control(std::move(fake));
        dev::DeviceListPanelOptions options;
        options.tester = tester_.Fn();
        options.facade = [&control] { return &control; };
        options.wall_panes = [] { return 4; };
        auto panel = std::make_unique<dev::DeviceListPanel>(nullptr, std::move(options));
        ASSERT_TRUE(WaitFor([&] { return panel->loaded() && panel->tests_idle(); }));
        // SN1 and SN2 on the wall; only SN1's folder is taken.
        QSignalSpy opened(panel.get(), &dev::DeviceListPanel::DeviceOpened);
        for (const std::string sn : {"SN1", "SN2"}) {
            const auto listed = ListedSerials(*panel);
            panel->SelectRow(
                static_cast<int>(std::find(listed.begin(), listed.end(), sn) - listed.begin()));
            panel->OpenSelectedDevice();
            ASSERT_TRUE(WaitFor([&] { return opened.count() == 1 && panel->open_idle(); }));
            opened.clear();
        }
        const size_t before = notices_.count();

        c.act(*panel);
        ASSERT_TRUE(
            WaitFor([&] { return seen->calls_of({c.call}).size() == 4u && c.done(*panel); }));
        ASSERT_EQ(notices_.count(), before + 1);
        const platform::ui::Notice notice = notices_.last();
        // Why, in the person's words, and the folder on a line of its own.
        const QString said =
            corvane::lang::GetLangText(c.text).arg(corvane::lang::GetLangText("Down.FolderTaken")) +
            QLatin1Char('\n') + QString::fromStdString(taken.string());
        EXPECT_EQ(notice.text, said.toStdString());
        EXPECT_EQ(notice.icon, platform::ui::NoticeIcon::kWarning);
        EXPECT_EQ(test_support::read_text(taken), "kept");
        EXPECT_TRUE(std::filesystem::is_directory(base / "SN2"));
        panel.reset();  // joins its workers before the facade goes
    }
}

// The hidden refresh command asks the account server for the list again
// (with the account's values) and loads what it says; the request and the
// LAN search refused their threads are asked for again.
TEST_F(DeviceDelete, RefreshCommandAsksTheServerAgainAndReloads) {
    // Its LAN search stays on loopback.
    corvane::config::ClientSettings settings = corvane::config::settings();
    settings.lan_broadcast = "127.0.0.1";
    corvane::config::set_settings(settings);
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "threads refused" : "threads given");
        if (refused) REQUIRE_THREAD_REFUSAL();
        test_support::write_text(Data("rduan.xsf"),
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SPPacket>"
                                 "<Remote RemoteID=\"9\" RemoteName=\"old\" SN=\"OLD1\" "
                                 "ViewUser=\"admin\" ViewUserPwd=\"p\" DevNum=\"1\"/></SPPacket>");
        panel_->LoadDeviceList();
        ASSERT_TRUE(
            WaitFor([&] { return ListedSerials(*panel_) == std::vector<std::string>{"OLD1"}; }));
        sim_.clear_log();
        QSignalSpy loaded(panel_.get(), &dev::DeviceListPanel::ListLoaded);
        {
            std::optional<test_support::ThreadRefusal> refusal;
            if (refused) {
                refusal.emplace();
                ASSERT_TRUE(refusal->active()) << refusal->error();
            }
            panel_->RefreshDeviceList();
        }
        ASSERT_TRUE(WaitFor([&] { return loaded.count() == 1; }, 20000));
        const auto requests = sim_.requests_of("PostRemoteInfoReq");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_NE(requests[0].body.find("<UserID>user1</UserID><UserPwd>Pass1234</UserPwd>"),
                  std::string::npos);
        EXPECT_EQ(RowOf("OLD1"), -1);
        EXPECT_GE(RowOf("SN0001"), 0);
        // Refused, the LAN search is asked for again by the load, which
        // waits for it only within its tries.
        if (refused) WaitFor([&] { return std::filesystem::exists(Data("unrduan.xsf")); });
        EXPECT_TRUE(std::filesystem::exists(Data("unrduan.xsf")));
        EXPECT_TRUE(panel_->refresh_button()->isEnabled());
    }
    corvane::config::set_settings(corvane::config::ClientSettings::defaults());
}

// A list whose request keeps failing is said once, not at every round, and
// asked for again, each round by a new request, until one answers well.
TEST_F(DeviceDelete, AListThatKeepsFailingIsSaidOnceAndAskedForUntilItComes) {
    panel_.reset();
    std::filesystem::remove(Data("rduan.xsf"));
    ASSERT_TRUE(sim_.set_fault("PostRemoteInfoReq", "http500", 0, 3));
    const size_t notices = notices_.count();
    dev::DeviceListPanelOptions options;
    options.tester = tester_.Fn();
    options.list_retries = 1;
    options.list_retry_ms = 20;
    options.ask_again_first_ms = 50;
    options.ask_again_max_ms = 200;
    options.load_at_start = false;
    panel_ = std::make_unique<dev::DeviceListPanel>(nullptr, std::move(options));
    QSignalSpy failed(panel_.get(), &dev::DeviceListPanel::ListLoadFailed);
    QSignalSpy loaded(panel_.get(), &dev::DeviceListPanel::ListLoaded);
    panel_->LoadDeviceList();
    ASSERT_TRUE(WaitFor([&] { return loaded.count() == 1; }, 60000));
    // The first load failed; the three rounds answered with an error page
    // change nothing and say nothing.
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(sim_.requests_of("PostRemoteInfoReq").size(), 4u);
    ASSERT_EQ(notices_.count(), notices + 1);
    EXPECT_EQ(notices_.last().text, corvane::lang::GetLangTextUtf8("Down.ListNotLoaded"));
    EXPECT_FALSE(panel_->LastLoadFailed());
    EXPECT_GE(RowOf("SN0001"), 0);
    ASSERT_TRUE(WaitFor([&] { return panel_->tests_idle(); }));
    EXPECT_TRUE(tester_.count() > 0) << "the devices that came are tested";
}

}  // namespace
}  // namespace devices_test
