// The reply-file reader: error texts, texts and entities, encodings, GBK
// characters, navigation over damaged documents and the limits of its index.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "corvane/xml/xml_reader.h"
#include "platform/base/text.h"
#include "tests/support/files.h"

namespace {

using corvane::xml::CXmlReader;

// One row of the table below. The result field holds only the error part of the text, and stays
// empty for a well-formed document; with_size() puts the byte count in front of it.
struct ParseCase {
    const char* label;
    std::string doc;
    bool well_formed;
    std::string result;  // after LoadFile
};

// Builds the text expected after LoadFile, which begins with the document's size: "<a><b></a>"
// gives "10 bytes, " and the error, the empty document "0 bytes, Empty document", and a document
// without error just its size.
std::string with_size(const std::string& doc, const std::string& error) {
    std::string r = std::to_string(doc.size()) + " bytes";
    return error.empty() ? r : r + ", " + error;
}

// Needs no state of its own, as each case writes its document to a fresh folder.
class XmlParse : public testing::TestWithParam<ParseCase> {};

// Goes through a real file because the size prefix belongs to LoadFile; a reader built from a
// string, as in the tests further down, has an empty result text when all is well.
TEST_P(XmlParse, LoadGivesTheResultText) {
    const ParseCase& c = GetParam();
    test_support::TempDir dir;
    test_support::write_text(dir / "reply.xsf", c.doc);
    CXmlReader reader;
    EXPECT_EQ(reader.LoadFile(dir / "reply.xsf"), c.well_formed);
    EXPECT_EQ(reader.GetResultText(), with_size(c.doc, c.result));
}

// Offsets count bytes from 0. In the mismatch text the end tag's offset is that of its '/', so
// "<a><b></a>" gives 7 although the '<' stands at 6; the "No start tag" text gives the '<' itself.
// The open_* rows end just short of the terminator or hide it: a '>' inside quotes ends neither a
// tag nor a doctype. The label becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Documents, XmlParse,
    testing::Values(
        ParseCase{"empty", "", false, "Empty document"},
        ParseCase{"inner_not_ended", "<a><b></a>", false,
                  "End tag 'a' at offset 7 does not match start tag 'b' at offset 3"},
        ParseCase{"stray_end_tag", "<a></b></a>", false,
                  "No start tag for end tag 'b' at offset 3"},
        ParseCase{"two_roots", "<a/><b/>", false, "Root element has sibling"},
        ParseCase{"root_not_ended", "<x/><a>", false, "Element 'a' at offset 4 not ended"},
        ParseCase{"no_element", " text <!-- c -->", false, "No root element"},
        ParseCase{"bad_name_character", "<a><1/></a>", false,
                  "Incorrect tag name character at offset 3"},
        ParseCase{"bad_comment", "<a><!-x></a>", false, "Incorrect comment tag at offset 3"},
        ParseCase{"bad_section", "<a><![X[y]]></a>", false, "Incorrect tag at offset 3"},
        ParseCase{"bad_bang", "<a><!x></a>", false, "Incorrect ! tag at offset 3"},
        ParseCase{"open_comment", "<a><!-- x", false, "Comment at offset 3 unterminated"},
        ParseCase{"open_cdata", "<a><![CDATA[x]>", false, "CDATA Section at offset 3 unterminated"},
        ParseCase{"open_pi", "<a><?pi ?", false, "Processing instruction at offset 3 unterminated"},
        ParseCase{"open_start_tag", "<a x='>'", false, "Element tag at offset 0 unterminated"},
        ParseCase{"open_end_tag", "<a></a", false, "Element end tag at offset 3 unterminated"},
        ParseCase{"lone_lt", "<a><", false, "tag at offset 3 unterminated"},
        ParseCase{"open_doctype", "<!DOCTYPE a [<!ENTITY x 'y'>", false,
                  "Doctype at offset 0 unterminated"},
        ParseCase{"first_error_only", "<a></b></c>", false,
                  "No start tag for end tag 'b' at offset 3"},
        ParseCase{"doctype_subset", "<!DOCTYPE a [<!ENTITY x '>'><!ATTLIST a b CDATA ''>]><a/>",
                  true, ""},
        ParseCase{"prolog", "<?xml version='1.0' encoding=\"gb2312\"?>\r\n<!-- c --><a>x</a>\n",
                  true, ""}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.label; });

// One row of the decoding table: the bytes put inside the root, and what GetElementText must make
// of them.
struct TextCase {
    const char* label;
    std::string doc;   // ANSI bytes; the text of <Result> in the root <SPPacket>
    std::string text;  // UTF-8
};

// The document is parsed from memory here, so this fixture needs no folder.
class XmlText : public testing::TestWithParam<TextCase> {};

// Walks root, then into it, then to Result. Each step is an ASSERT because the next one needs the
// position it leaves.
TEST_P(XmlText, ElementTextIsDecoded) {
    const TextCase& c = GetParam();
    CXmlReader reader("<?xml version='1.0' encoding=\"gb2312\"?><SPPacket>" + c.doc +
                      "</SPPacket>");
    ASSERT_EQ(reader.GetResultText(), "");
    reader.ResetPosition();
    ASSERT_TRUE(reader.FindElement());
    // Makes the root the parent, so that the next FindElement looks among its children instead of
    // its siblings.
    ASSERT_TRUE(reader.IntoElement());
    ASSERT_TRUE(reader.FindElement("Result"));
    EXPECT_EQ(reader.GetElementText(), c.text);
}

// Whatever is not a complete, known reference stays as written: &#0; and &#20013; are kept, and
// &#0065; is decoded while the longer &#0000065; is not. In mixed_content the pieces " x ", "<y>",
// " z" and "<" are joined, and the line break alone between comment and CDATA is dropped. In the
// last row the lead byte must not take the '<' after it as its trail byte, or the end tag would be
// lost.
INSTANTIATE_TEST_SUITE_P(
    Texts, XmlText,
    testing::Values(
        TextCase{"blanks_kept", "<Result> 0 </Result>", " 0 "},
        TextCase{"cdata", "<Result><![CDATA[1]]></Result>", "1"},
        TextCase{"references", "<Result>&#65;&lt;</Result>", "A<"},
        TextCase{"wide_reference_kept", "<Result>&#20013;</Result>", "&#20013;"},
        TextCase{"predefined", "<Result>&amp;&gt;&apos;&quot;&#x41;&#0065;</Result>", "&>'\"AA"},
        TextCase{"not_entities", "<Result>&nbsp; &#; &#0; &#6a; &#65 &#0000065; a&</Result>",
                 "&nbsp; &#; &#0; &#6a; &#65 &#0000065; a&"},
        TextCase{"mixed_content", "<Result> x <!--c-->\n<![CDATA[<y>]]> z<?p?>&lt;</Result>",
                 " x <y> z<"},
        TextCase{"children_give_nothing", "<Result>a<b/>c</Result>", ""},
        TextCase{"empty_element", "<Result/>", ""},
        TextCase{"gbk_text", "<Result>\xD6\xD0\xCE\xC4</Result>", "\xE4\xB8\xAD\xE6\x96\x87"},
        TextCase{"lone_lead_byte_before_markup", "<Result>\x81</Result>", "\xEF\xBF\xBD"}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.label; });

TEST(XmlReader, AttributesOfCurrentElementAndChild) {
    // Covers single, double and no quotes, blanks around '=', and a name without a value. A string
    // given to the constructor is read as GBK even without a declaration, so D6 D0 comes out as
    // one character; LoadFile treats an undeclared file otherwise, see FileEncodings.
    CXmlReader reader(
        "<SPPacket Kind='top' Plain=bare><Msg Type=\"PostRemoteInfoResp\"/>"
        "<Remote SN=\"A1\" RemoteName=\"x &amp; &lt;y&gt; &quot;z&quot;\" Empty=\"\" Flag/>"
        "<Remote SN='B2' TCPPort = \"34567\" RemoteName='\xD6\xD0'/></SPPacket>");
    reader.ResetPosition();
    ASSERT_TRUE(reader.FindElement());
    EXPECT_EQ(reader.GetAttribute("Kind"), "top");
    EXPECT_EQ(reader.GetAttribute("Plain"), "bare");
    EXPECT_EQ(reader.GetAttribute("kind"), "");  // names match case and all
    // Moves only the child position and passes over Msg, which has another name.
    ASSERT_TRUE(reader.FindChildElement("Remote"));
    EXPECT_EQ(reader.GetChildAttribute("SN"), "A1");
    EXPECT_EQ(reader.GetChildAttribute("RemoteName"), "x & <y> \"z\"");
    // An empty attribute and a missing one both read as "", so a caller cannot tell them apart.
    EXPECT_EQ(reader.GetChildAttribute("Empty"), "");
    EXPECT_EQ(reader.GetChildAttribute("Missing"), "");
    EXPECT_EQ(reader.GetAttribute("Kind"), "top");  // the current element is still the root
    // The search goes on after the child found last, so the same call now gives the second Remote.
    ASSERT_TRUE(reader.FindChildElement("Remote"));
    EXPECT_EQ(reader.GetChildAttribute("SN"), "B2");
    EXPECT_EQ(reader.GetChildAttribute("TCPPort"), "34567");
    EXPECT_EQ(reader.GetChildAttribute("RemoteName"), "\xE4\xB8\xAD");
    EXPECT_FALSE(reader.FindChildElement("Remote"));
    EXPECT_EQ(reader.GetChildAttribute("SN"), "B2");  // a failed search moves nothing
}

// A name is cut at the first character that cannot belong to it, such as '[', '/' or a blank. The
// rest is ignored: "a[2]" finds the next a, not the second one.
TEST(XmlReader, NamesMatchTheirFirstPartAndEmptyMatchesAny) {
    CXmlReader reader("<r><a n='1'/><b n='2'/><a n='3'/><c n='4'/></r>");
    ASSERT_TRUE(reader.FindElement());
    ASSERT_TRUE(reader.IntoElement());
    ASSERT_TRUE(reader.FindElement("a[2]"));
    EXPECT_EQ(reader.GetAttribute("n"), "1");
    // Without a name the search takes the next sibling, here b.
    ASSERT_TRUE(reader.FindElement());
    EXPECT_EQ(reader.GetAttribute("n"), "2");
    ASSERT_TRUE(reader.FindElement("a/x"));
    EXPECT_EQ(reader.GetAttribute("n"), "3");
    // Searches only run forward: after the a with n='3' only c is left, and the failed call keeps
    // the position.
    EXPECT_FALSE(reader.FindElement("a"));
    EXPECT_EQ(reader.GetAttribute("n"), "3");
    ASSERT_TRUE(reader.FindElement("c = x"));
    EXPECT_EQ(reader.GetAttribute("n"), "4");
    reader.ResetPosition();  // the parent stays: back to the first child
    ASSERT_TRUE(reader.FindElement("b"));
    EXPECT_EQ(reader.GetAttribute("n"), "2");
    // The current element is now r, which has no attribute n.
    ASSERT_TRUE(reader.OutOfElement());
    EXPECT_EQ(reader.GetAttribute("n"), "");
    EXPECT_FALSE(reader.FindElement());  // the root has no sibling
}

TEST(XmlReader, DamagedDocumentsKeepWhatCanBeRead) {
    {
        // b is closed empty; a is closed by its own end tag.
        CXmlReader reader("<a><b><c/>t</a>");
        // The '<' of the end tag is at byte 11; the text names the '/' after it.
        EXPECT_NE(reader.GetResultText().find("End tag 'a' at offset 12 does not match start "
                                              "tag 'b' at offset 3"),
                  std::string::npos);
        // A new reader stands before the root, so no ResetPosition is needed first.
        ASSERT_TRUE(reader.FindElement("a"));
        ASSERT_TRUE(reader.FindChildElement("b"));
        // Enters the child found just before, so the next two checks ask b and not a.
        ASSERT_TRUE(reader.IntoElement());
        EXPECT_FALSE(reader.FindChildElement());  // b has no children left
        EXPECT_EQ(reader.GetElementText(), "");
        ASSERT_TRUE(reader.OutOfElement());
        // c follows b as a child of a.
        ASSERT_TRUE(reader.FindChildElement("c"));
    }
    {
        // A stray end tag is reported but closes nothing, so a stays readable.
        CXmlReader reader("<a></b></a>");
        EXPECT_TRUE(reader.FindElement("a"));
    }
    {
        // A second root makes the document ill-formed, yet both can be reached as siblings.
        CXmlReader reader("<a/><b/>");
        EXPECT_TRUE(reader.FindElement("a"));
        EXPECT_TRUE(reader.FindElement("b"));
    }
    {
        // Unended elements at the end: their children become their
        // siblings, so all five end up at the top, in document order.
        CXmlReader reader("<r><a><b><c/><d/>");
        // The innermost open element is the one named: b at 6, not r at 0 or a at 3.
        EXPECT_EQ(reader.GetResultText(), "Element 'b' at offset 6 not ended");
        ASSERT_TRUE(reader.FindElement("r"));
        EXPECT_FALSE(reader.FindChildElement());
        // As searches only run forward, finding the names in this sequence also proves their
        // order.
        for (const char* name : {"a", "b", "c", "d"})
            EXPECT_TRUE(reader.FindElement(name)) << name;
    }
    // A reader without a document answers each call with false or "" instead of failing.
    CXmlReader empty;
    EXPECT_FALSE(empty.FindElement());
    EXPECT_FALSE(empty.FindChildElement());
    EXPECT_FALSE(empty.IntoElement());
    EXPECT_EQ(empty.GetElementText(), "");
}

TEST(XmlReader, FileEncodings) {
    test_support::TempDir dir;
    struct EncodingCase {
        std::string file;
        std::string text;
    };
    // One '?' stands for a whole character, not for each byte: the four bytes F0 9F 98 80 give
    // one, and the cut-off C3 after them another.
    const EncodingCase cases[] = {
        // No declaration: UTF-8, of which only Latin-1 survives.
        {"<a>\xE4\xB8\xAD\xE6\x96\x87 x</a>", "?? x"},
        {"<?xml version='1.0' encoding='utf-8'?><a>\xE4\xB8\xAD</a>", "?"},
        {"<?xml version='1.0'?><a>A\xF0\x9F\x98\x80\xC3</a>", "A??"},
        // Declared GBK: kept.
        {"<?xml   version='1.0' encoding=\"gb2312\"?><a>\xD6\xD0</a>", "\xE4\xB8\xAD"},
    };
    for (const EncodingCase& c : cases) {
        test_support::write_text(dir / "e.xsf", c.file);
        CXmlReader reader;
        ASSERT_TRUE(reader.LoadFile(dir / "e.xsf")) << reader.GetResultText();
        ASSERT_TRUE(reader.FindElement("a"));
        EXPECT_EQ(reader.GetElementText(), c.text) << c.file;
    }
    CXmlReader reader;
    EXPECT_FALSE(reader.LoadFile(dir / "missing.xsf"));
    // When the file cannot be read, the text is the system's error alone, without a byte count.
    EXPECT_EQ(reader.GetResultText(), std::strerror(ENOENT));
    EXPECT_FALSE(reader.FindElement());
    EXPECT_FALSE(reader.LoadFile(dir.path()));  // a folder is no reply
    // A file past the reader's limit is refused before it is read (sparse:
    // it takes no room on disk).
    {
        // The file must exist before resize_file can extend it, and the temporary stream has
        // closed it by the end of this statement.
        std::ofstream(dir / "huge.xsf").put('<');
        std::filesystem::resize_file(dir / "huge.xsf", corvane::xml::kMaxDocumentBytes + 1);
    }
    EXPECT_FALSE(reader.LoadFile(dir / "huge.xsf"));
    EXPECT_EQ(reader.GetResultText(), std::strerror(EFBIG));
}

// Every GBK lead byte with ']' as its trail byte: the pair is one character,
// so "]]>" is found only after it and names built of such pairs match.
TEST(XmlReader, GbkLeadBytesNeverCutACharacter) {
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        const std::string ch{static_cast<char>(lead), ']'};
        // Uses the pair as element name, attribute value and CDATA text, so each of these scans
        // meets it once per lead byte.
        const std::string doc = "<?xml version='1.0' encoding='gb2312'?><" + ch + " v=\"" + ch +
                                "\"><![CDATA[" + ch + "]]></" + ch + ">";
        CXmlReader reader(doc);
        ASSERT_EQ(reader.GetResultText(), "") << lead;
        const std::string utf8 = platform::text::gbk_to_utf8(ch);
        // Pairs outside the GBK table read as U+FFFD and cannot be named back.
        const bool named = platform::text::utf8_to_gbk(utf8) == ch;
        // The empty name takes any element, so value and text are still checked for pairs that
        // cannot be named.
        ASSERT_TRUE(reader.FindElement(named ? utf8 : "")) << lead;
        EXPECT_EQ(reader.GetAttribute("v"), utf8) << lead;
        EXPECT_EQ(reader.GetElementText(), utf8) << lead;
    }
}

TEST(XmlReader, ManyElementsSpanSegments) {
    std::string doc = "<r>";
    constexpr int kCount = 70000;
    for (int i = 0; i < kCount; ++i)
        doc += "<e i='" + std::to_string(i) + "'/>";
    doc += "</r>";
    CXmlReader reader(doc);
    ASSERT_TRUE(reader.FindElement());
    int seen = 0;
    while (reader.FindChildElement("e")) {
        // An ASSERT, so a lost, repeated or swapped element ends the test at once, and a chain
        // running in a circle cannot loop forever.
        ASSERT_EQ(reader.GetChildAttribute("i"), std::to_string(seen));
        ++seen;
    }
    // Catches a chain that is in order but stops early.
    EXPECT_EQ(seen, kCount);
}

// Input beyond the index's bit fields is refused, never stored wrapped.
TEST(XmlReader, BitFieldLimits) {
    // 2^22 - 1 = 4194303, the longest start tag accepted, counted from '<' to '>'.
    const size_t kStartTagLimit = (size_t{1} << 22) - 1;
    // The fixed parts, "<a v='" and "'/>", take 6 + 3 = 9 bytes. A length below 9 would wrap
    // around.
    auto start_tag = [](size_t length) {  // "<a v='xxx'/>"
        return "<a v='" + std::string(length - 9, 'x') + "'/>";
    };
    {
        CXmlReader reader("<r>" + start_tag(kStartTagLimit) + "</r>");
        ASSERT_EQ(reader.GetResultText(), "");
        // With no current element yet, FindChildElement takes the root by itself.
        ASSERT_TRUE(reader.FindChildElement("a"));
        EXPECT_EQ(reader.GetChildAttribute("v").size(), kStartTagLimit - 9);
    }
    {
        // One byte more and the element is left out of the index, while r around it stays
        // readable.
        CXmlReader reader("<r>" + start_tag(kStartTagLimit + 1) + "</r>");
        EXPECT_EQ(reader.GetResultText(), "Element tag at offset 3 longer than 4194303 bytes");
        ASSERT_TRUE(reader.FindElement("r"));
        EXPECT_FALSE(reader.FindChildElement("a"));
    }
    // Blanks after the name fill the end tag up to the wanted length; "</r" and ">" take 4 bytes.
    // The limit is 2^10 - 1 = 1023.
    auto end_tag = [](size_t length) { return "</r" + std::string(length - 4, ' ') + ">"; };
    EXPECT_EQ(CXmlReader("<r>" + end_tag(1023)).GetResultText(), "");
    EXPECT_EQ(CXmlReader("<r>" + end_tag(1024)).GetResultText(),
              "Element end tag at offset 3 longer than 1023 bytes");
    // Gives depth elements, each inside the one before; start tags are 3 bytes long, so the one
    // numbered n from 0 begins at offset 3n.
    auto nested = [](size_t depth) {
        std::string doc;
        for (size_t i = 0; i < depth; ++i)
            doc += "<a>";
        for (size_t i = 0; i < depth; ++i)
            doc += "</a>";
        return doc;
    };
    // The root is level 0, so 65536 elements reach level 65535, the deepest allowed. The next one
    // starts at 65536 * 3 = 196608.
    EXPECT_EQ(CXmlReader(nested(65536)).GetResultText(), "");
    EXPECT_EQ(CXmlReader(nested(65537)).GetResultText(),
              "Element at offset 196608 nested deeper than 65535 levels");
}

// Hostile shapes finish in time: many unmatched end tags against a deep
// stack, and a deep stack left open at the end.
TEST(XmlReader, HostileShapesStayLinear) {
    std::string doc;
    for (int i = 0; i < 60000; ++i)
        doc += "<a>";
    // Comparing each of these end tags with the whole stack would take 200000 * 60000 = 12 billion
    // steps.
    for (int i = 0; i < 200000; ++i)
        doc += "</b>";
    CXmlReader reader(doc);
    // Only the first error is kept: the first "</b>" follows 60000 start tags of 3 bytes.
    EXPECT_EQ(reader.GetResultText(), "No start tag for end tag 'b' at offset 180000");
    ASSERT_TRUE(reader.FindElement("a"));
    // Starts at 1 for the a found just above.
    int count = 1;
    while (reader.FindElement("a"))
        ++count;
    EXPECT_EQ(count, 60000);  // every unended a follows the one before it
}

}  // namespace
