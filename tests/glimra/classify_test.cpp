// The class table, the button refinement and the skinnability rules.
#include <gtest/gtest.h>

#include "glimra/classify.h"

namespace {

using glimra::classify;
using glimra::skinnable_type;
using glimra::SkinRules;

// Feeds window class names, style bits, control ids and rules through the two classification calls
// and compares the resulting type numbers, with -1 for no type. The first tests cover the plain
// lookup from name and style, along with the size and the end rows of the table behind it. The
// later ones add the rules that can turn a known type into -1, and the predicates that take a type
// number.
TEST(ClassifyTest, ClassNamesAndButtonStyles) {
    const struct {
        const char* name;
        uint32_t style;
        int32_t type;
    } cases[] = {
        {"Button", glimra::kBsPushButton, 1},
        {"Button", glimra::kBsDefPushButton, 1},
        {"Button", glimra::kBsAutoCheckBox, 8},
        {"Button", glimra::kBsAutoCheckBox | glimra::kBsPushLike, 1},
        {"Button", glimra::kBsAuto3State, 8},
        {"Button", glimra::kBsAutoRadioButton, 7},
        {"Button", glimra::kBsRadioButton | glimra::kBsPushLike, 1},
        {"Button", glimra::kBsGroupBox, 14},
        {"Button", glimra::kBsUserButton, -1},
        {"Button", glimra::kBsOwnerDraw, -1},
        {"Button", 31, -1},
        {"ButtonX", glimra::kBsOwnerDraw, 1},  // not exactly "Button": no refinement
        {"ComboBoxEx32", 0, 3},
        {"MyEdit", 0, -1},
        {"Edit", 0, 2},
        {"edit", 0, -1},
        {"#32770", 0, 9},
        {"#32768", 0, 11},
        {"tooltips_class32", 0, 17},
        {"SysHeader32", 0, 18},
        {"Afx:400000:8:10011:0:0", 0, 31},
        {"Afx:400000:8:10003:0:0", 0, 30},
        {"SysShadow", 0, 32},
        {"QPushButton", 0, -1},
        {"", 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classify(QString::fromLatin1(c.name), c.style), c.type)
            << c.name << " style " << c.style;
}

TEST(ClassifyTest, TheTableHasItsRowsInOrder) {
    // The size is asserted, not just expected, so a shorter table ends the test before index 30 is
    // read.
    ASSERT_EQ(glimra::class_table().size(), 31u);
    EXPECT_STREQ(glimra::class_table()[0].prefix, "Button");
    EXPECT_STREQ(glimra::class_table()[30].prefix, "SysShadow");
}

TEST(ClassifyTest, SkinnabilityRules) {
    SkinRules plain;
    SkinRules excluded;
    excluded.excluded_types = {2};
    excluded.excluded_ids = {1001};
    SkinRules owner_draw;
    owner_draw.owner_draw_flag = 1;
    const struct {
        const char* name;
        uint32_t style;
        int32_t id;
        // Held by reference, so the three rule sets above must outlive this table.
        const SkinRules& rules;
        int32_t type;
    } cases[] = {
        {"#32770", 0, 0, plain, -1},
        {"#32770", glimra::kWsDlgFrame, 0, plain, 9},
        {"Edit", 0, 65215, plain, -1},
        {"Edit", 0, 65245, plain, -1},
        {"Edit", 0, 65214, plain, 2},
        {"Edit", 0, 65246, plain, 2},
        {"Edit", 0, 5, excluded, -1},
        {"Static", 0, 1001, excluded, -1},
        {"Static", 0, 1002, excluded, 6},
        {"Static", 0x1, 0, plain, -1},
        {"Static", 0x1, 0, owner_draw, 6},
        {"Static", 0x2, 0, plain, 6},
        {"SysTabControl32", 0x1, 0, plain, -1},
        {"SysTabControl32", 0x1, 0, owner_draw, 23},
        {"Nothing", 0, 0, owner_draw, -1},
    };
    // The ids 65215 and 65245 are the ends of a range that yields -1, while their neighbours 65214
    // and 65246 still yield 2. Style 0x1 turns Static and SysTabControl32 into -1 unless
    // owner_draw_flag is set, but the flag gives an unknown class no type.
    for (const auto& c : cases)
        EXPECT_EQ(skinnable_type(QString::fromLatin1(c.name), c.style, c.id, c.rules), c.type)
            << c.name << " style " << c.style << " id " << c.id;
}

TEST(ClassifyTest, PainterTypes) {
    for (int type = -1; type <= 33; ++type) {
        // Types 1 to 18 have a painter except 11; the loop also runs past both ends, so -1, 0 and
        // 19 to 33 must be refused.
        const bool expected = type >= 1 && type <= 18 && type != 11;
        EXPECT_EQ(glimra::has_painter(type), expected) << type;
    }
    EXPECT_FALSE(glimra::binds_by_id(4));
    EXPECT_FALSE(glimra::binds_by_id(7));
    EXPECT_FALSE(glimra::binds_by_id(17));
    EXPECT_TRUE(glimra::binds_by_id(9));
}

}  // namespace
