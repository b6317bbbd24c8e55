// What the service's replies say: listings, used space, deletions.
#include <gtest/gtest.h>

#include <string>

#include "corvane/cloud/cloud_files.h"
#include "corvane/cloud/cloud_service.h"

namespace {

using namespace corvane::cloud;

// Record i carries i in its name, size and link, so a test can check entry i against its own
// index. Listing(2) gives f0.mp4 with size "0" and f1.mp4 with size "1"; a count of 0 gives an
// empty childList.
std::string Listing(int count, const std::string& extension = "mp4") {
    std::string text = R"({"childList":[)";
    for (int i = 0; i < count; ++i) {
        if (i) text += ',';
        text += R"({"name":"f)" + std::to_string(i) + "." + extension +
                R"(","type":"File","size":")" + std::to_string(i) + R"(","sslUrl":"https://x/)" +
                std::to_string(i) + "\"}";
    }
    return text + "]}";
}

TEST(CloudListing, KeepsTwoThousandAndReportsTheTotal) {
    // 500 records more than a listing keeps. The total still counts all 2500, while the entries
    // and the video count stop at 2000, so the last entry kept is index 1999.
    const auto listing = ParseListing(Listing(2500));
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->total, 2500);
    EXPECT_EQ(listing->kept, 2000);
    EXPECT_EQ(listing->videos, 2000);
    ASSERT_EQ(listing->entries.size(), 2000u);
    EXPECT_EQ(listing->entries[1999].name, "f1999.mp4");
    EXPECT_EQ(listing->entries[1999].url, "https://x/1999");
    EXPECT_EQ(listing->entries[1999].size, 1999);
}

TEST(CloudListing, CountsVideosByTheirLastExtensionExactly) {
    const auto listing = ParseListing(R"({"childList":[
        {"name":"a.MP4","size":"1"}, {"name":"b.mp4.jpg"}, {"name":"c.x.mp4","size":"3000000000"},
        {"name":"mp4"}, {"name":"d.mp4"}, {"name":".mp4"}, 7, {"name":5}]})");
    ASSERT_TRUE(listing);
    // The bare 7 and the object whose name is a number count too. Each keeps its place in entries,
    // so an index there matches the position in the reply.
    EXPECT_EQ(listing->total, 8);
    EXPECT_EQ(listing->videos, 3);                      // c.x.mp4, d.mp4, .mp4
    EXPECT_EQ(listing->entries[2].size, 3000000000LL);  // past 2 GiB
    EXPECT_EQ(listing->entries[1].size, 0);             // no size
    EXPECT_EQ(listing->entries[4].url, "");             // no sslUrl
    EXPECT_EQ(listing->entries[6].name, "");            // not an object
}

TEST(CloudListing, SizesAndReplyShapes) {
    // The size is pasted into the reply as it stands, so the escaped quotes decide whether it
    // arrives as a JSON string or as a bare number. Leading digits are read and the rest dropped:
    // "12abc" gives 12, and "abc" gives 0.
    const struct {
        const char* size;
        int64_t value;
    } sizes[] = {{"\"12\"", 12}, {"\"12abc\"", 12}, {"\"abc\"", 0},
                 {"\"\"", 0},    {"34", 34},        {"\"9000000000\"", 9000000000LL},
                 {"\"-5\"", -5}, {"null", 0}};
    for (const auto& s : sizes) {
        const auto listing =
            ParseListing(std::string(R"({"childList":[{"name":"a.mp4","size":)") + s.size + "}]}");
        ASSERT_TRUE(listing) << s.size;
        EXPECT_EQ(listing->entries.at(0).size, s.value) << s.size;
    }
    EXPECT_FALSE(ParseListing("{\"childList\":[")) << "not JSON";
    EXPECT_FALSE(ParseListing("<html>"));
    // Well-formed JSON without a childList is an empty listing, unlike the two broken replies
    // above, which give no listing at all.
    const auto no_list = ParseListing(R"({"other":1})");
    ASSERT_TRUE(no_list);
    EXPECT_EQ(no_list->total, 0);
    const auto with_comment = ParseListing("// c\n{\"childList\":[{\"name\":\"a.mp4\"}]}");
    ASSERT_TRUE(with_comment);
    EXPECT_EQ(with_comment->videos, 1);
}

TEST(CloudUsedSpace, TheLastElementWins) {
    // 5000000000 does not fit in 32 bits, so this also checks the width of the result.
    EXPECT_EQ(ParseUsedSpace(R"({"successList":[{"space":"10"},{"space":"5000000000"}]})"),
              5000000000LL);
    // An empty list gives no value rather than 0, so a caller can tell an unknown space from an
    // unused one.
    EXPECT_EQ(ParseUsedSpace(R"({"successList":[]})"), std::nullopt);
    EXPECT_EQ(ParseUsedSpace(R"({"failList":[]})"), std::nullopt);
    EXPECT_EQ(ParseUsedSpace("not json"), std::nullopt);
}

TEST(CloudDelete, OnlyTheRequestedVideoConfirms) {
    // The name in the reply may be the full path or the bare file name, but it has to match whole:
    // a longer name at either end, such as xv.mp4 or v.mp4.bak, confirms nothing.
    const struct {
        const char* reply;
        const char* name;
        bool confirmed;
    } cases[] = {
        {R"({"successList":[{"name":"/ch_0/alarm/v.mp4"}]})", "v.mp4", true},
        {R"({"successList":[{"name":"v.mp4"}]})", "v.mp4", true},
        // Only the picture: nothing confirmed.
        {R"({"successList":[{"name":"/ch_0/alarm/v.jpg"}]})", "v.mp4", false},
        // A name that merely contains the requested one.
        {R"({"successList":[{"name":"/ch_0/alarm/xv.mp4"}]})", "v.mp4", false},
        {R"({"successList":[{"name":"/ch_0/alarm/v.mp4.bak"}]})", "v.mp4", false},
        // A picture never confirms, even when named.
        {R"({"successList":[{"name":"/ch_0/alarm/v.jpg"}]})", "v.jpg", false},
        {R"({"failList":[{"name":"/ch_0/alarm/v.mp4"}]})", "v.mp4", false},
        {"garbage", "v.mp4", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeleteConfirmed(c.reply, "/ch_0/alarm/", c.name), c.confirmed) << c.reply;
}

// Replies a server can send that the JSON library refuses by throwing: each
// is a reply the client cannot read, never an exception out of the worker.
TEST(CloudReplies, ThrowingShapesAreUnreadableReplies) {
    // 1001 nested arrays, once as the whole reply and once under childList, so the depth is also
    // met inside an object that starts out well.
    const std::string deep = std::string(1001, '[') + std::string(1001, ']');
    const std::string deep_in_list = R"({"childList":)" + deep + "}";
    for (const std::string& reply : {deep, deep_in_list}) {
        EXPECT_FALSE(ParseListing(reply));
        EXPECT_EQ(ParseUsedSpace(reply), std::nullopt);
        EXPECT_FALSE(DeleteConfirmed(reply, "/ch_0/alarm/", "v.mp4"));
    }
    // Sizes a 64-bit signed number cannot hold.
    for (const char* size : {"18446744073709551615", "1.5e19", "-1e300"}) {
        const auto listing =
            ParseListing(std::string(R"({"childList":[{"name":"a.mp4","size":)") + size + "}]}");
        ASSERT_TRUE(listing) << size;
        EXPECT_EQ(listing->entries.at(0).size, 0) << size;
    }
}

TEST(CloudNames, SnapshotChangesOnlyTheFinalExtension) {
    // The stem also contains "mp4", so replacing the first match would give jpgcam.mp4. A name
    // without a dot gets .jpg appended.
    EXPECT_EQ(SnapshotName("mp4cam.mp4"), "mp4cam.jpg");
    EXPECT_EQ(SnapshotName("a.mp4.mp4"), "a.mp4.jpg");
    EXPECT_EQ(SnapshotName("noext"), "noext.jpg");
    EXPECT_EQ(FileExtension("a.b.c"), "c");
    EXPECT_EQ(FileStem("a.b.c"), "a.b");
}

// What a listing may name, for a recording and a thumbnail alike.
TEST(CloudAddresses, OnlyHttpsWithAHost) {
    // The scheme matches in either case, and a host of one letter is enough. A host left empty
    // before '/', '?' or '#' is refused, as are a space and the control character 0x7f.
    const struct {
        const char* url;
        bool listed;
    } cases[] = {
        {"https://cloud.example.net/files/a.mp4?sign=1", true},
        {"HTTPS://127.0.0.1:8443/files/a.jpg", true},
        {"https://h", true},
        {"http://cloud.example.net/files/a.jpg", false},
        {"http://127.0.0.1:9/clip.mp4", false},
        {"https://", false},
        {"https:///etc/shadow", false},
        {"https://?x", false},
        {"https://#x", false},
        {"https://h/a b.jpg", false},
        {"https://h/a\x7f.jpg", false},
        {"file:///etc/shadow", false},
        {"/dev/zero", false},
        {"ftp://127.0.0.1/clip.mp4", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsListedFileUrl(c.url), c.listed) << c.url;
    EXPECT_FALSE(IsListedFileUrl(std::string("https://h/a\0b", 13)));
}

TEST(CloudReplyCopy, MasksTheTokenAndTheSignedUrls) {
    // The '/', '+' and '=' in the token mean the masking has to find it as plain text. It sits in
    // a field of its own, outside the link, so the two kinds of masking are checked apart.
    const std::string token = "Zm9v/+bar==";
    const std::string reply =
        R"({"childList":[{"sslUrl":"https://h:1/files/ab/v.mp4?sign=SECRET"}],"t":")" + token +
        "\"}";
    const std::string masked = MaskedReply(reply, token);
    EXPECT_EQ(masked.find("SECRET"), std::string::npos) << masked;
    EXPECT_EQ(masked.find(token), std::string::npos) << masked;
    // The closing quote right after v.mp4 shows that the whole query is gone, while host, port and
    // path stay readable.
    EXPECT_NE(masked.find("https://h:1/files/ab/v.mp4\""), std::string::npos) << masked;
}

}  // namespace
