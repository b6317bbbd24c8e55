// A device's Storage page while the sign-in's storage states have not come,
// against cloudsim: the services show, no picture claims whether the
// device's storage is on, the page says why, asks again each time it is
// shown, and takes the states when they come.
#include <QLabel>

#include "corvane/account/storage_replies.h"
#include "corvane/controls/png_button.h"
#include "corvane/devsettings/cloud_storage_page.h"
#include "tests/corvane_devsettings_pages/page_fixture.h"
#include "tests/support/cloudsim.h"
#include "tests/support/files.h"

namespace pages_test {
namespace {

using corvane::account::StorageReplies;

class StorageStatesPage : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        ASSERT_TRUE(sim_.ok()) << sim_.error();
        corvane::app::g_requestUrl = sim_.account_url();
        corvane::app::g_requestUser = "user1";
        corvane::app::g_cloudLogin = 1;
        // Loaded without states: the device's storage fields are empty.
        corvane::account::g_storageStates.set_count(-1);
        corvane::account::RemoteInfo& r = *corvane::account::g_remoteInfos.at(0);
        r.ServerTypeID.clear();
        r.IsOpen.clear();
        // The services came.
        test_support::write_text(
            data() / "PlatServices.xsf",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SPPacket><MsgType>GetStorageServicesRsp"
            "</MsgType><Services ServerName=\"Week\" ServerTypeID=\"1\" ServerDetials=\"7\"/>"
            "<Services ServerName=\"Month\" ServerTypeID=\"2\" ServerDetials=\"30\"/>"
            "</SPPacket>");
    }
    void TearDown() override {
        StorageReplies::instance()->Stop();
        corvane::account::g_storageStates.set_count(-1);
        corvane::app::g_cloudLogin = 0;
        PageTest::TearDown();
    }
    bool StatesAsked(size_t requests) {
        return WaitFor(
            [&] {
                return sim_.requests_of("GetDevicesStorageType").size() == requests &&
                       !StorageReplies::instance()->asking();
            },
            20000);
    }

    test_support::Cloudsim sim_;
};

TEST_F(StorageStatesPage, ClaimsNoStateItDoesNotHaveAndTakesTheStatesWhenTheyCome) {
    ASSERT_TRUE(sim_.set_fault("GetDevicesStorageType", "gateway", 0, 1));
    auto* page = new ds::CloudStoragePage(*context_, host_.get());
    page->resize(host_->size());
    host_->show();
    page->OnShown();
    const auto said = [&] {
        const QLabel* text = page->findChild<QLabel*>(QStringLiteral("storageNotLoaded"));
        return text && text->isVisibleTo(host_.get()) &&
               text->text().toStdString() == Text("DOWN.StorageStateNotLoaded");
    };
    const auto states_shown = [&] {
        return page->row(0).state->isVisibleTo(host_.get()) ||
               page->row(1).state->isVisibleTo(host_.get());
    };
    // The gateway's page is no answer: nothing changes.
    ASSERT_TRUE(StatesAsked(1)) << "the show asked for nothing";
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(page->row(i).caption->isVisibleTo(host_.get())) << "row " << i;
    EXPECT_FALSE(states_shown()) << "a state shown that did not come";
    EXPECT_TRUE(said()) << "the state that did not come was not said";

    // Shown again: asked again, and taken.
    page->OnShown();
    ASSERT_TRUE(StatesAsked(2));
    ASSERT_TRUE(WaitFor([&] { return states_shown(); }));
    // cloudsim's SN0001 has the first service, open.
    EXPECT_TRUE(page->row(0).opened);
    EXPECT_FALSE(page->row(1).opened);
    EXPECT_TRUE(page->row(1).state->isVisibleTo(host_.get()));
    EXPECT_FALSE(said());
}

}  // namespace
}  // namespace pages_test
