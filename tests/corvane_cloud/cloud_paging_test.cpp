// Pages of 20 videos, and which thumbnails a page fetches and where.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/cloud/cloud_paging.h"
#include "tests/support/files.h"

namespace {

using namespace corvane::cloud;

CloudFileEntry Entry(const std::string& name, const std::string& url) {
    CloudFileEntry e;
    e.name = name;
    e.url = url;
    return e;
}

// `videos` recordings, each followed by its picture.
CloudFileTable Recordings(int videos) {
    CloudFileTable table;
    for (int i = 0; i < videos; ++i) {
        const std::string stem = "r" + std::to_string(100 + i);
        table.push_back(Entry(stem + ".mp4", "https://x/" + stem + ".mp4"));
        table.push_back(Entry(stem + ".jpg", "https://x/" + stem + ".jpg"));
    }
    return table;
}

// Walks every page as the next button does; the videos of each.
std::vector<int> PageSizes(const CloudFileTable& table, int videos) {
    std::vector<int> sizes;
    PageBounds page = FirstPage(table, videos);
    const auto kept = static_cast<int32_t>(table.size());
    while (true) {
        int n = 0;
        for (int32_t i = page.first; i < page.end; ++i)
            n += IsVideoName(table[i].name) ? 1 : 0;
        sizes.push_back(n);
        if (page.end == kept || kept == 0) break;
        page = {page.end, PageEnd(table, page.end)};
    }
    return sizes;
}

TEST(CloudPages, TwentyVideosAPage) {
    const struct {
        int videos;
        std::vector<int> pages;
    } cases[] = {
        {25, {20, 5}}, {40, {20, 20}}, {20, {20}}, {41, {20, 20, 1}}, {1, {1}}, {0, {0}},
    };
    for (const auto& c : cases) {
        const CloudFileTable table = Recordings(c.videos);
        EXPECT_EQ(PageSizes(table, c.videos), c.pages) << c.videos << " videos";
    }
}

TEST(CloudPages, APageEndsAtTheTwentyFirstVideo) {
    const CloudFileTable table = Recordings(25);
    const PageBounds first = FirstPage(table, 25);
    // 20 videos and their 20 pictures; the 21st video opens page two.
    EXPECT_EQ(first, (PageBounds{0, 40}));
    EXPECT_EQ(table[40].name, "r120.mp4");
    EXPECT_EQ(PageEnd(table, 40), 50);
}

TEST(CloudPages, APageFetchesOnlyItsOwnPictures) {
    test_support::TempDir dir;
    CloudFileTable table = Recordings(25);
    const PagePlan plan = PlanPage(table, FirstPage(table, 25), dir.path());
    ASSERT_EQ(plan.videos.size(), 20u);
    ASSERT_EQ(plan.fetches.size(), 20u);
    for (const ThumbnailFetch& f : plan.fetches) {
        EXPECT_EQ(f.path.parent_path(), dir.path());
        EXPECT_EQ(f.url, "https://x/" + f.path.filename().string());
    }
    // The pictures after the 21st video belong to the next page.
    EXPECT_EQ(plan.fetches.back().path.filename(), "r119.jpg");
    const CloudFileEntry& video = table[plan.videos[0]];
    EXPECT_TRUE(video.is_video);
    EXPECT_EQ(video.thumb_path, (dir.path() / "r100.jpg").string());
    EXPECT_EQ(video.thumb_url, "https://x/r100.jpg");
    EXPECT_FALSE(table[40].is_video);  // r120.mp4 is on page two
    EXPECT_EQ(table[41].thumb_path, "");

    // A picture already there is not fetched again.
    test_support::write_text(dir.path() / "r101.jpg", "x");
    CloudFileTable again = Recordings(25);
    const PagePlan second = PlanPage(again, FirstPage(again, 25), dir.path());
    EXPECT_EQ(second.fetches.size(), 19u);
    EXPECT_FALSE(again[2].needs_download);
}

TEST(CloudPages, UnsafeNamesAreListedButGetNoFile) {
    test_support::TempDir dir;
    CloudFileTable table;
    for (const char* name : {"../up.mp4", "../up.jpg", "a/b.mp4", "a\\b.jpg", ".mp4", ".jpg",
                             "..jpg", "ok.mp4", "ok.jpg"}) {
        table.push_back(Entry(name, std::string("https://x/") + name));
    }
    const PagePlan plan = PlanPage(table, {0, static_cast<int32_t>(table.size())}, dir.path());
    ASSERT_EQ(plan.videos.size(), 4u);  // listed all the same
    ASSERT_EQ(plan.fetches.size(), 2u);
    // ".jpg" is a safe file name of its own; nothing leaves the folder.
    for (const ThumbnailFetch& f : plan.fetches)
        EXPECT_EQ(f.path.parent_path(), dir.path());
    EXPECT_EQ(table[0].thumb_path, "");
    EXPECT_EQ(table[2].thumb_path, "");
    EXPECT_EQ(table[7].thumb_path, (dir.path() / "ok.jpg").string());
}

// A thumbnail comes only from where a recording may: what the listing names
// elsewhere is neither fetched nor kept as the video's thumbnail address.
TEST(CloudPages, PicturesComeOnlyFromAddressesAListingMayName) {
    test_support::TempDir dir;
    const struct {
        const char* url;
        bool fetched;
    } cases[] = {
        {"https://x/p0.jpg", true},
        {"http://127.0.0.1:9/p1.jpg", false},
        {"file:///etc/shadow", false},
        {"/proc/self/environ", false},
        {"ftp://127.0.0.1/p4.jpg", false},
        {"https:///etc/shadow", false},
        {"", false},
    };
    CloudFileTable table;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string stem = "p" + std::to_string(i);
        table.push_back(Entry(stem + ".mp4", "https://x/" + stem + ".mp4"));
        table.push_back(Entry(stem + ".jpg", cases[i].url));
    }
    const PagePlan plan = PlanPage(table, {0, static_cast<int32_t>(table.size())}, dir.path());
    ASSERT_EQ(plan.videos.size(), std::size(cases));  // listed all the same
    std::vector<std::string> fetched;
    for (const ThumbnailFetch& f : plan.fetches)
        fetched.push_back(f.url);
    EXPECT_EQ(fetched, std::vector<std::string>{"https://x/p0.jpg"});
    for (size_t i = 0; i < std::size(cases); ++i) {
        const CloudFileEntry& video = table[2 * i];
        EXPECT_EQ(video.thumb_url, cases[i].fetched ? cases[i].url : "") << cases[i].url;
    }
}

}  // namespace
