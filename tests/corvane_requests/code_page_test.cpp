// Reply text as an HTTP client decodes it, and the code page at the edges.
#include <gtest/gtest.h>

#include "corvane/net/code_page.h"
#include "platform/base/text.h"

namespace {

using corvane::net::decode_reply_text;

// Tables of input and expected bytes check how reply bodies become UTF-8, how stored XML is
// labelled with its code page, and how text passes through a named code page. The functions are
// called directly, without a server or files.
TEST(CodePageTest, ReplyTextIsDecodedByWhatTheReplySays) {
    const std::string text = "<?xml version=\"1.0\"?><a>门口</a>";
    const std::string gbk = platform::text::utf8_to_gbk(text);
    // Decoding changes the bytes but not the wording: the decoded text still says GBK.
    const std::string declared_gbk =
        platform::text::utf8_to_gbk("<?xml version=\"1.0\" encoding=\"GBK\"?><a>门口</a>");
    // The UTF-16 body needs its length of 8 given, since its zero bytes would otherwise end the
    // string early.
    struct Case {
        std::string body;
        std::string content_type;
        std::string expected;
    } cases[] = {
        {text, "text/xml; charset=utf-8", text},
        {gbk, "text/xml; charset=\"GB2312\"", text},
        {gbk, "text/xml;charset=gbk", text},
        {"\xEF\xBB\xBF" + text, "text/xml", text},
        {std::string("\xFF\xFE<\0a\0>\0", 8), "", "<a>"},
        {declared_gbk, "text/xml", platform::text::gbk_to_utf8(declared_gbk)},
        {"ok\xFF", "", "ok\xEF\xBF\xBD"},
        {"", "text/xml", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content_type);
        EXPECT_EQ(decode_reply_text(c.body, c.content_type), c.expected);
    }
}

TEST(CodePageTest, StoredTextNamesTheCodePageItIsIn) {
    const std::string gbk_name = platform::text::utf8_to_gbk("门");
    // A declaration is added only where the text has bytes outside ASCII or already has an XML
    // head.
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>",
         "<?xml version=\"1.0\" encoding=\"GBK\"?><a/>"},
        {"<?xml version='1.0' encoding='gb2312'?><a/>", "<?xml version='1.0' encoding='GBK'?><a/>"},
        {"<?xml version=\"1.0\"?><a/>", "<?xml version=\"1.0\" encoding=\"GBK\"?><a/>"},
        {"<a>" + gbk_name + "</a>",
         "<?xml version=\"1.0\" encoding=\"GBK\"?><a>" + gbk_name + "</a>"},
        {"<a>plain</a>", "<a>plain</a>"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(corvane::net::label_xml_encoding(c.text, "GBK"), c.expected);
}

TEST(CodePageTest, OtherCodePagesGoThroughIconv) {
    EXPECT_EQ(corvane::net::utf8_to_code_page("门口", "GB18030"),
              platform::text::utf8_to_gbk("门口"));
    EXPECT_EQ(corvane::net::code_page_to_utf8(platform::text::utf8_to_gbk("门口"), "CP936"),
              "门口");
    // Each byte that cannot be converted becomes one question mark: three for this character, two
    // for the one below, while "a" survives.
    EXPECT_EQ(corvane::net::utf8_to_code_page("a门", "ISO-8859-1"), "a???");
    EXPECT_EQ(corvane::net::utf8_to_code_page("a\xC3\xA9", "no-such-code-page"), "a??");
}

}  // namespace
