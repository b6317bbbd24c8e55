// The picture cache: one decoding shared by every widget, a picture read
// again when its file's bytes change (also within one clock tick at the same
// size), nothing for what is not a readable picture, and a warm-up that
// fills it off the GUI thread.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <filesystem>

#include "corvane/controls/controls.h"
#include "corvane/controls/picture_cache.h"
#include "resource_fixture.h"
#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace {

using namespace corvane::controls;
using shell_base_test::frame_colors;
using shell_base_test::strip;

class PictureCache : public shell_base_test::ResourceFixture {
protected:
    void SetUp() override {
        ResourceFixture::SetUp();
        ASSERT_TRUE(test_support::wait_until([] { return !PictureWarmUpRunning(); }));
        ClearPictureCache();
    }
    std::filesystem::path save(const std::string& relative, const QImage& image) const {
        save_skin(relative, image);
        return dir_ / "res/skin/cn" / relative;
    }
};

TEST_F(PictureCache, WidgetsShareOneDecodingUntilTheFileChanges) {
    const auto file = save("DownPic/a.png", strip(10, 10, frame_colors()));
    const QImage first = LoadSkinImage("\\DownPic\\a.png");
    ASSERT_FALSE(first.isNull());
    PngButton one;
    PngButton two;
    ASSERT_TRUE(one.LoadSkinPng("\\DownPic\\a.png"));
    ASSERT_TRUE(two.LoadPngImage(QString::fromStdString(file.string())));
    EXPECT_EQ(LoadSkinImage("\\DownPic\\a.png").cacheKey(), first.cacheKey());
    EXPECT_EQ(CountCachedPictures().pictures, 1u);

    // Rewritten in place at once: same size, same inode, likely the same
    // time; other colours.
    std::vector<QColor> others = frame_colors();
    std::swap(others[0], others[1]);
    save("DownPic/a.png", strip(10, 10, others));
    const QImage second = LoadSkinImage("\\DownPic\\a.png");
    EXPECT_NE(second.cacheKey(), first.cacheKey());
    EXPECT_EQ(second.pixelColor(0, 0), others[0]);
    EXPECT_EQ(CountCachedPictures().pictures, 1u);
}

TEST_F(PictureCache, ARewriteIsSeenAlsoWhenTheFileGetsItsOldTimeBack) {
    const auto file = save("DownPic/old.png", strip(10, 10, frame_colors()));
    const auto old_time = std::filesystem::last_write_time(file) - std::chrono::seconds(10);
    std::filesystem::last_write_time(file, old_time);
    // Its change time stays new: it is told by its bytes.
    const QImage first = LoadSkinImage("\\DownPic\\old.png");
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(LoadSkinImage("\\DownPic\\old.png").cacheKey(), first.cacheKey());

    std::vector<QColor> others = frame_colors();
    std::swap(others[0], others[2]);
    save("DownPic/old.png", strip(10, 10, others));
    std::filesystem::last_write_time(file, old_time);
    const QImage second = LoadSkinImage("\\DownPic\\old.png");
    EXPECT_NE(second.cacheKey(), first.cacheKey());
    EXPECT_EQ(second.pixelColor(0, 0), others[0]);
}

TEST_F(PictureCache, WhatIsNoReadablePictureGivesANullPictureAndIsNotKept) {
    test_support::write_text(dir_ / "res/skin/cn/DownPic/text.png", "not a picture");
    std::filesystem::create_directories(dir_ / "res/skin/cn/DownPic/folder.png");
    for (const char* name :
         {"\\DownPic\\missing.png", "\\DownPic\\text.png", "\\DownPic\\folder.png"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(LoadSkinImage(name).isNull());
    }
    EXPECT_TRUE(LoadImageFile({}).isNull());
    EXPECT_EQ(CountCachedPictures().pictures, 0u);
}

TEST_F(PictureCache, AWarmUpDecodesTheFoldersPicturesOffTheCallersThread) {
    save("DownPic/a.png", strip(10, 10, frame_colors()));
    save("DownPic/deeper/b.bmp", strip(5, 5, frame_colors()));
    save("ChannelNum/c.jpg", strip(8, 8, frame_colors()));
    test_support::write_text(dir_ / "res/skin/cn/DownPic/readme.txt", "no picture");
    WarmPictureCache({dir_ / "res/skin/cn", dir_ / "res/missing"});
    ASSERT_TRUE(test_support::wait_until([] { return !PictureWarmUpRunning(); }, 10000));
    const PictureCacheCount count = CountCachedPictures();
    EXPECT_EQ(count.pictures, 3u);
    EXPECT_EQ(count.bytes, LoadSkinImage("\\DownPic\\a.png").sizeInBytes() +
                               LoadSkinImage("\\DownPic\\deeper\\b.bmp").sizeInBytes() +
                               LoadSkinImage("\\ChannelNum\\c.jpg").sizeInBytes());
    // Served from the cache: nothing new was kept.
    EXPECT_EQ(CountCachedPictures().pictures, 3u);
}

}  // namespace
