// A double click on a cloud recording hands its URL to the browser's player,
// which is made on that first playback.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QTest>

#include "corvane/cloud/cloud_browser.h"
#include "corvane/live/media_player_control.h"
#include "platform/media/player/player.h"
#include "tests/corvane_cloud/cloud_fixture.h"
#include "tests/support/wait.h"

namespace {

using cloud_test::kToken;

class CloudPlayerTest : public cloud_test::CloudsimTest {};

TEST_F(CloudPlayerTest, ADoubleClickPlaysTheRecordingFromItsUrl) {
    corvane::cloud::CloudBrowser browser(nullptr);
    browser.resize(1200, 800);
    browser.show();
    browser.ShowDevice(kToken);
    ASSERT_TRUE(test_support::wait_until(
        [&] {
            QCoreApplication::processEvents();
            return !browser.busy();
        },
        30000));
    ASSERT_EQ(browser.ItemCount(), 20);
    EXPECT_EQ(browser.player(), nullptr);

    QListWidget* list = browser.list();
    const QRect item = list->visualItemRect(list->item(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, item.center());
    ASSERT_NE(browser.player(), nullptr);
    auto* player = static_cast<platform::media::Player*>(browser.player()->widget());
    EXPECT_EQ(player->Url().toStdString(), browser.EntryOfRow(2)->url);
    EXPECT_TRUE(player->isVisible());
    EXPECT_FALSE(player->accessibleName().isEmpty());
}

}  // namespace
