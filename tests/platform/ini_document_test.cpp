/*
 * Holds the INI reader and writer to the results of Windows profile calls. Tables of cases drive
 * lookups, edits and integer parsing; each row builds a fresh document from its text, and an edit
 * is judged by both its returned flag and the whole text it leaves. A seeded random run then edits
 * texts assembled from awkward pieces, parses the result again and compares it with a snapshot of
 * the values read before.
 */
#include "platform/base/ini_document.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using platform::ini::IniDocument;
using platform::ini::names_equal;
using platform::ini::parse_profile_int;

// An expected nullopt means that no value is found, while an empty string means that the key is
// there with nothing after its "=".
struct ReadCase {
    const char* what;
    std::string text;
    const char* section;
    const char* key;
    std::optional<std::string> expected;
};

// Must stay above the case table, which copies it during initialization: namespace-scope objects
// in one file are built in order. Its 100000 characters show that the reader does not cut long
// lines.
const std::string kLongValue(100000, 'v');

// Names match without regard to case, and only the first match counts: with "[s] a=1 [S] k=2" a
// lookup of k finds nothing, because the second section is never searched. Blanks around names and
// values are trimmed, and tab and 0x1A count as blanks. A header ends at its last "]", so "[a]b]"
// names "a]b", and a value starts after the first "=", so later ones belong to it. Bytes outside
// ASCII pass through unchanged.
const ReadCase kReadCases[] = {
    ReadCase{"plain", "[Info]\nTUPATH=C:\\Snapshot\n", "Info", "TUPATH", "C:\\Snapshot"},
    ReadCase{"section case", "[Info]\nk=1\n", "INFO", "k", "1"},
    ReadCase{"key case", "[Info]\nTuPath=x\n", "info", "TUPATH", "x"},
    ReadCase{"first key wins", "[s]\nk=first\nK=second\n", "s", "k", "first"},
    ReadCase{"first section wins", "[s]\na=1\n[S]\nk=2\n", "s", "k", std::nullopt},
    ReadCase{"duplicate section value", "[s]\nk=1\n[s]\nk=2\n", "s", "k", "1"},
    ReadCase{"spaces around", "  [ Lan ]  \n   type  =  1  \n", "Lan", "type", "1"},
    ReadCase{"query trimmed", "[Lan]\ntype=1\n", " Lan ", " type ", "1"},
    ReadCase{"tabs and ctrl-z", "[s]\n\tk\t=\tv\x1A\n", "s", "k", "v"},
    ReadCase{"inner spaces kept", "[s]\nk=a  b\n", "s", "k", "a  b"},
    ReadCase{"section name with =", "[LogInf=0]\nyear=2024\n", "LogInf=0", "year", "2024"},
    ReadCase{"two = in name", "[KVDetectionTime0=1]\nfromhour=8\n", "kvdetectiontime0=1",
             "fromhour", "8"},
    ReadCase{"last ] ends the name", "[a]b]\nk=1\n", "a]b", "k", "1"},
    ReadCase{"= in value", "[s]\nurl=http://h/x?a=b\n", "s", "url", "http://h/x?a=b"},
    ReadCase{"empty value", "[s]\nk=\n", "s", "k", ""},
    ReadCase{"quotes kept", "[s]\nk=\"quoted\"\n", "s", "k", "\"quoted\""},
    ReadCase{"CRLF", "[s]\r\nk=v\r\nj=w\r\n", "s", "j", "w"},
    ReadCase{"no final newline", "[s]\nk=v", "s", "k", "v"},
    ReadCase{"GBK bytes kept", "[s]\nname=\xD6\xD0\xCE\xC4\n", "s", "name", "\xD6\xD0\xCE\xC4"},
    ReadCase{"key before any section", "k=1\n[s]\nj=2\n", "", "k", std::nullopt},
    ReadCase{"line without =", "[s]\nlonely\n", "s", "lonely", std::nullopt},
    ReadCase{"comment", "[s]\n;k=1\n", "s", ";k", std::nullopt},
    ReadCase{"unclosed header is a line", "[s]\n[broken\nk=1\n", "s", "k", "1"},
    ReadCase{"missing section", "[s]\nk=1\n", "t", "k", std::nullopt},
    ReadCase{"missing key", "[s]\nk=1\n", "s", "j", std::nullopt},
    ReadCase{"empty file", "", "s", "k", std::nullopt},
    ReadCase{"byte-order mark", "\xEF\xBB\xBF[s]\nk=1\n", "s", "k", "1"},
    ReadCase{"overlong line", "[s]\nk=" + kLongValue + "\nj=2\n", "s", "k", kLongValue},
    ReadCase{"binary garbage between", "[s]\n\x01\x02\xFF\xFE\nk=1\n", "s", "k", "1"}};

TEST(IniDocument, FindsTheValueWindowsWouldFind) {
    for (const ReadCase& c : kReadCases) {
        EXPECT_EQ(IniDocument(c.text).get(c.section, c.key), c.expected) << c.what;
    }
}

TEST(IniDocument, ListsSectionsAndKeysInFileOrder) {
    IniDocument doc("top=0\n[a]\nk1=1\nbare\n;c=1\n=v\nk2=2\n[]\n[b]\n[A]\nk3=3\n");
    // Section names keep their spelling and duplicates, so "a" and "A" are both listed, but the
    // empty header "[]" is not.
    EXPECT_EQ(doc.section_names(), (std::vector<std::string>{"a", "b", "A"}));
    // The query "A" resolves to the first section, "[a]", so k3 is absent. The line without "=",
    // the comment and the line with an empty name give no key.
    EXPECT_EQ(doc.key_names("A"), (std::vector<std::string>{"k1", "k2"}));
    // Lines are less strict than keys: "bare" and "=v" are returned, and only the comment is left
    // out.
    EXPECT_EQ(doc.section_lines("a"), (std::vector<std::string>{"k1=1", "bare", "=v", "k2=2"}));
    EXPECT_TRUE(doc.key_names("missing").empty());
}

// The removing operations ignore value, and removing a section ignores key as well. The field
// accepted is what the edit must return, which is true even when the thing to remove does not
// exist.
struct EditCase {
    const char* what;
    std::string before;
    enum Op { kSet, kRemoveKey, kRemoveSection } op;
    const char* section;
    const char* key;
    std::string value;
    bool accepted;
    std::string after;
};

void apply(const EditCase& c) {
    IniDocument doc(c.before);
    bool accepted = false;
    switch (c.op) {
        case EditCase::kSet:
            accepted = doc.set(c.section, c.key, c.value);
            break;
        case EditCase::kRemoveKey:
            accepted = doc.remove_key(c.section, c.key);
            break;
        case EditCase::kRemoveSection:
            accepted = doc.remove_section(c.section);
            break;
    }
    EXPECT_EQ(accepted, c.accepted) << c.what;
    // Comparing the whole text also shows that a refused edit has changed nothing.
    EXPECT_EQ(doc.text(), c.after) << c.what;
}

// A new line takes the text's own line ending, and CRLF when the text is empty. A new key goes
// after the section's last line that is not blank, so "z=3" lands before the empty line that
// separates "[b]". Names or values that would read back as something else are refused: the value
// "x\n[b]" would start a section of its own. The NUL case passes its length of 3, since a plain
// literal would end at the NUL and become the acceptable value "x".
const EditCase kEditCases[] = {
    EditCase{"replace keeps CRLF and order", "[s]\r\nk=1\r\nj=2\r\n", EditCase::kSet, "s", "k", "9",
             true, "[s]\r\nk=9\r\nj=2\r\n"},
    EditCase{"replace matches case, keeps stored name", "[Info]\nTuPath=a\n", EditCase::kSet,
             "INFO", "TUPATH", "b", true, "[Info]\nTuPath=b\n"},
    EditCase{"new key after the section's last line", "[a]\nx=1\n\n[b]\ny=2\n", EditCase::kSet, "a",
             "z", "3", true, "[a]\nx=1\nz=3\n\n[b]\ny=2\n"},
    EditCase{"new key in an empty section", "[a]\n[b]\n", EditCase::kSet, "a", "k", "v", true,
             "[a]\nk=v\n[b]\n"},
    EditCase{"new section at the end, missing final newline", "[a]\nx=1", EditCase::kSet, "b", "y",
             "2", true, "[a]\nx=1\n[b]\ny=2\n"},
    EditCase{"key into a last line without newline", "[a]\nx=1", EditCase::kSet, "a", "y", "2",
             true, "[a]\nx=1\ny=2\n"},
    EditCase{"new file uses CRLF", "", EditCase::kSet, "Lan", "isfirst", "1", true,
             "[Lan]\r\nisfirst=1\r\n"},
    EditCase{"only the first duplicate changes", "[s]\nk=1\nk=2\n[s]\nk=3\n", EditCase::kSet, "s",
             "k", "0", true, "[s]\nk=0\nk=2\n[s]\nk=3\n"},
    EditCase{"odd lines and comments kept", "; top\n[a]\ngarbage line\nx=1\n[broken\n",
             EditCase::kSet, "a", "x", "2", true, "; top\n[a]\ngarbage line\nx=2\n[broken\n"},
    EditCase{"section name with = is written as is", "", EditCase::kSet, "LogInf=0", "year", "2024",
             true, "[LogInf=0]\r\nyear=2024\r\n"},
    EditCase{"leading spaces of the value dropped", "", EditCase::kSet, "s", "k", "  v ", true,
             "[s]\r\nk=v \r\n"},
    EditCase{"GBK value written as bytes", "", EditCase::kSet, "s", "n", "\xD6\xD0", true,
             "[s]\r\nn=\xD6\xD0\r\n"},
    EditCase{"byte-order mark kept", "\xEF\xBB\xBF[s]\nk=1\n", EditCase::kSet, "s", "k", "2", true,
             "\xEF\xBB\xBF[s]\nk=2\n"},
    EditCase{"remove key", "[a]\nx=1\ny=2\n", EditCase::kRemoveKey, "A", "X", "", true,
             "[a]\ny=2\n"},
    EditCase{"remove last key without newline", "[a]\nx=1\ny=2", EditCase::kRemoveKey, "a", "y", "",
             true, "[a]\nx=1\n"},
    EditCase{"remove missing key", "[a]\nx=1\n", EditCase::kRemoveKey, "a", "q", "", true,
             "[a]\nx=1\n"},
    EditCase{"remove key of missing section", "[a]\nx=1\n", EditCase::kRemoveKey, "b", "x", "",
             true, "[a]\nx=1\n"},
    EditCase{"remove section with its lines", "[a]\nx=1\n[b]\ny=2\n; c\n[c]\n",
             EditCase::kRemoveSection, "B", "", "", true, "[a]\nx=1\n[c]\n"},
    EditCase{"remove missing section", "[a]\nx=1\n", EditCase::kRemoveSection, "b", "", "", true,
             "[a]\nx=1\n"},
    EditCase{"value with LF refused", "[a]\n", EditCase::kSet, "a", "k", "x\n[b]", false, "[a]\n"},
    EditCase{"value with CR refused", "[a]\n", EditCase::kSet, "a", "k", "x\ry", false, "[a]\n"},
    EditCase{"value with NUL refused", "[a]\n", EditCase::kSet, "a", "k", std::string("x\0y", 3),
             false, "[a]\n"},
    EditCase{"key with = refused", "[a]\n", EditCase::kSet, "a", "k=j", "1", false, "[a]\n"},
    EditCase{"empty key refused", "[a]\n", EditCase::kSet, "a", "  ", "1", false, "[a]\n"},
    EditCase{"key like a header refused", "[a]\n", EditCase::kSet, "a", "[k", "1", false, "[a]\n"},
    EditCase{"key like a comment refused", "[a]\n", EditCase::kSet, "a", ";k", "1", false, "[a]\n"},
    EditCase{"section with ] refused", "[a]\n", EditCase::kSet, "a]b", "k", "1", false, "[a]\n"},
    EditCase{"section with LF refused", "[a]\n", EditCase::kSet, "a\nb", "k", "1", false, "[a]\n"},
    EditCase{"empty section refused", "[a]\n", EditCase::kSet, "", "k", "1", false, "[a]\n"}};

TEST(IniDocument, EditsChangeOnlyTheirLines) {
    for (const EditCase& c : kEditCases)
        apply(c);
}

// No value here begins or ends with a blank, because such blanks do not survive: leading ones are
// dropped on writing, and the reader trims both ends. Marks such as ";" and "[" may come first,
// since they have a special meaning only at the start of a line.
TEST(IniDocument, RoundTripsEveryValueItAccepts) {
    const std::vector<std::string> values = {"",
                                             "0",
                                             "-1",
                                             "C:\\Record\\",
                                             "a=b=c",
                                             "\"q\"",
                                             "'q'",
                                             "; not a comment",
                                             "[not a section]",
                                             "\xC4\xE3\xBA\xC3",
                                             "\xE4\xBD\xA0\xE5\xA5\xBD",
                                             "x\ty",
                                             "trail"};
    IniDocument doc;
    for (size_t i = 0; i < values.size(); ++i) {
        ASSERT_TRUE(doc.set("s", "k" + std::to_string(i), values[i]));
    }
    // Parsing the text again tests what was written, not what the first document remembers.
    IniDocument reread(doc.text());
    for (size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(reread.get("s", "k" + std::to_string(i)), values[i]);
    }
}

struct IntCase {
    const char* text;
    int32_t expected;
};

TEST(IniDocument, ParsesIntegersAsGetPrivateProfileInt) {
    // Parsing stops at the first character that does not fit, so "12abc" gives 12, and a sign must
    // touch its digits, so "- 3" gives 0. The prefixes 0x, 0b and 0o choose the base ("0o17" is 8
    // + 7 = 15), but a bare leading zero does not, so "08" is 8. Large numbers wrap at 32 bits:
    // 4294967295 becomes -1 and 4294967296 becomes 0.
    const IntCase cases[] = {IntCase{"12abc", 12},
                             IntCase{" 7", 7},
                             IntCase{"\t7", 7},
                             IntCase{"-3", -3},
                             IntCase{"+5", 5},
                             IntCase{"0x10", 16},
                             IntCase{"0X1f", 31},
                             IntCase{"-0x10", -16},
                             IntCase{"0x", 0},
                             IntCase{"0b101", 5},
                             IntCase{"0o17", 15},
                             IntCase{"08", 8},
                             IntCase{"007", 7},
                             IntCase{"abc", 0},
                             IntCase{"- 3", 0},
                             IntCase{"1 2", 1},
                             IntCase{"2147483647", 2147483647},
                             IntCase{"4294967295", -1},
                             IntCase{"4294967296", 0},
                             IntCase{"100", 100},
                             IntCase{"\xD6\xD0", 0}};
    for (const IntCase& c : cases)
        EXPECT_EQ(parse_profile_int(c.text), c.expected) << c.text;
}

}  // namespace

namespace {

// Every value a document reads, by (section, key) as the reader finds them.
std::vector<std::pair<std::string, std::optional<std::string>>> all_values(const IniDocument& doc) {
    // Section and key are joined by a newline, which neither can contain because the text is read
    // line by line. The joined name can therefore be split again without doubt.
    std::vector<std::pair<std::string, std::optional<std::string>>> out;
    // With both "[a]" and "[A]" in a text, each lookup lands in the first, so its values appear
    // twice and those of the second never do.
    for (const std::string& s : doc.section_names()) {
        for (const std::string& k : doc.key_names(s))
            out.emplace_back(s + "\n" + k, doc.get(s, k));
    }
    return out;
}

TEST(IniDocument, EditsOfArbitraryTextsDisturbNoOtherValue) {
    // Texts made of pieces that matter to the reader, from a fixed seed.
    const std::vector<std::string> pieces = {
        "[a]",  "[ B ]", "[A]", "[s=1]", "[x", "]", "k=v", " K = w ",  "j=",   "=", "a",
        ";c=1", "\r\n",  "\n",  "\n",    "\n", " ", "\t",  "\xD6\xD0", "\x1A", "\r"};
    // The engine's sequence is fixed by the C++ standard, and plain remainders are used in place
    // of library distributions, whose results may differ between implementations. A failing round
    // therefore repeats anywhere.
    std::mt19937 rng(20240601);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        size_t count = rng() % 40;
        for (size_t i = 0; i < count; ++i)
            text += pieces[rng() % pieces.size()];
        IniDocument doc(text);
        EXPECT_EQ(doc.text(), text) << "parsing alone changes no byte";
        // Must be taken before the edit below, which changes doc itself.
        auto before = all_values(doc);
        auto sections = doc.section_names();
        // Picks "new" when the text has no section, and otherwise about one time in three. No
        // piece can spell that name, so it stands for a section the text lacks.
        std::string section =
            sections.empty() || rng() % 3 == 0 ? "new" : sections[rng() % sections.size()];
        // The reader accepts names that set refuses: the pieces "[a]" and "]" in a row give a
        // section called "a]".
        if (!IniDocument::valid_section_name(section)) continue;
        // Sometimes a key the section has, sometimes a new one.
        auto keys = doc.key_names(section);
        // A section called "new" has no keys, so it always gets the fresh key.
        const bool fresh = keys.empty() || rng() % 2 == 0;
        const std::string key = fresh ? "fresh" : keys[rng() % keys.size()];
        // A file can hold keys that could not be written ("[x=1", "a\rb=1").
        if (!IniDocument::valid_key_name(key)) continue;
        // Built in the same form as the names in the snapshot, so the two can be compared.
        const std::string edited = section + "\n" + key;

        ASSERT_TRUE(doc.set(section, key, "v1"));
        EXPECT_EQ(doc.get(section, key), "v1");
        IniDocument reread(doc.text());
        EXPECT_EQ(reread.get(section, key), "v1") << testing::PrintToString(text);
        for (const auto& [name, value] : before) {
            // Only the edited value may differ. The comparison ignores case because the snapshot
            // can hold the same entry in another spelling, such as "A" and "K" for "a" and "k".
            if (names_equal(name, edited)) continue;
            size_t nl = name.find('\n');
            EXPECT_EQ(reread.get(name.substr(0, nl), name.substr(nl + 1)), value)
                << "text: " << testing::PrintToString(text);
        }
        // Only an added key can be undone by removing it; removing a key that was there before
        // would lose its old value.
        if (!fresh) continue;
        ASSERT_TRUE(reread.remove_key(section, key));
        EXPECT_FALSE(reread.get(section, key).has_value());
        // Values are compared, not texts, because an added "[new]" header stays behind after its
        // key is gone. Without keys it adds nothing to the snapshot.
        EXPECT_EQ(all_values(reread), before) << testing::PrintToString(text);
    }
}

}  // namespace
