// The query encoding and the three service URLs, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "corvane/cloud/cloud_query.h"

namespace {

using namespace corvane::cloud;

// Whitespace turns into '+', and a byte that is neither whitespace nor an ASCII letter or digit
// turns into '%' with two upper-case hex digits, even "-_.~". The "\0\xFF" case passes its length,
// because a plain literal would end at the zero byte.
TEST(UrlEncodeParam, KeepsLettersAndDigitsOnly) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"a b/\xC8", "a+b%2F%C8"},
        {"AZaz09", "AZaz09"},
        {"/ch_0/alarm/", "%2Fch%5F0%2Falarm%2F"},
        {"\t\n\r\v\f", "+++++"},
        {"-_.~", "%2D%5F%2E%7E"},
        {std::string("\0\xFF", 2), "%00%FF"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlEncodeParam(c.in), c.out) << c.in;
        // One byte grows to at most three characters, as '/' does to "%2F". The empty string meets
        // the bound with 0 <= 0.
        EXPECT_LE(UrlEncodeParam(c.in).size(), 3 * c.in.size());
    }
}

TEST(NspTimestamp, IsMillisecondsSince1970) {
    const std::string ts = NspTimestamp();
    // This stops the test before std::stoll, which throws on text without leading digits and
    // silently ignores letters after them.
    ASSERT_EQ(ts.find_first_not_of("0123456789"), std::string::npos);
    // After 2020-01-01 and before 2100-01-01, in milliseconds.
    EXPECT_GT(std::stoll(ts), 1577836800000LL);
    EXPECT_LT(std::stoll(ts), 4102444800000LL);
}

TEST(CloudUrls, ParametersInTheirOrderWithTheTokenAsItStands) {
    const std::string base = "https://h:1/rest.php?";
    const std::string token = "Ab/+c=";
    // The token's '/', '+' and '=' go out raw, while the path, options and fields are
    // percent-encoded.
    EXPECT_EQ(ListFolderUrl(base, token, "/ch_0/alarm/", "1700000000123"),
              "https://h:1/rest.php?nsp_fmt=JSON&nsp_ver=1.0&path=%2Fch%5F0%2Falarm%2F"
              "&access_token=Ab/+c=&nsp_ts=1700000000123"
              "&options=%7B%22type%22%3A%221%22%2C%22recursive%22%3A%221%22%7D"
              "&fields=%5B%22name%22%2C%22type%22%2C%22size%22%2C%22sslUrl%22%5D"
              "&nsp_svc=nsp.VFS.lsdir");
    EXPECT_EQ(UsedSpaceUrl(base, token),
              "https://h:1/rest.php?nsp_fmt=JSON&nsp_ver=1.0"
              "&fields=%5B%22name%22%2C%22type%22%2C%22space%22%5D"
              "&access_token=Ab/+c=&files=%5B%22%2F%22%5D&nsp_svc=nsp.vfs.getattr");
    // Folder and name are joined inside one JSON string before encoding, so "a b.mp4" ends up as
    // "a+b%2Emp4".
    EXPECT_EQ(DeleteFileUrl(base, token, "/ch_0/normal/", "a b.mp4", "5"),
              "https://h:1/rest.php?nsp_fmt=JSON"
              "&files=%5B%22%2Fch%5F0%2Fnormal%2Fa+b%2Emp4%22%5D"
              "&access_token=Ab/+c=&nsp_ts=5&reserve=false&nsp_svc=nsp.vfs.rmfile");
}

TEST(CloudUrls, ADeletedNameCannotAddPathsOfItsOwn) {
    // Without escaping, this name would close the JSON string and list a
    // second file to delete.
    const std::string url =
        DeleteFileUrl("b?", "t", "/ch_0/alarm/", "x\",\"/ch_0/alarm/y.mp4", "1");
    // Each quote in the name arrives as %5C%22, a backslash and a quote, so the array still holds
    // one string.
    EXPECT_NE(
        url.find(
            "files=%5B%22%2Fch%5F0%2Falarm%2Fx%5C%22%2C%5C%22%2Fch%5F0%2Falarm%2Fy%2Emp4%22%5D"),
        std::string::npos)
        << url;
    EXPECT_EQ(JsonQuoted("a\"b\\c\x01\xE4\xB8\xAD"), "\"a\\\"b\\\\c\\u0001\xE4\xB8\xAD\"");
}

}  // namespace
