/*
 * Maps a window's class name and style to an element type number, then applies the host's
 * exclusions. classify looks up the prefix table and refines plain buttons by style;
 * skinnable_type calls it and turns the result into kNoType when a rule forbids skinning.
 * has_painter and binds_by_id answer questions about a type number alone.
 */
#include "glimra/classify.h"

#include <algorithm>
#include <array>

namespace glimra {
namespace {

// Order matters because the first matching prefix wins: the longer "Afx:400000:8:10011:0:0" must
// stay above "Afx:400000", or type 31 could never be reached.
constexpr std::array<ClassTableRow, 31> kClassTable{{
    {"Button", 1},
    {"tooltips_class32", 17},
    {"Edit", 2},
    {"Static", 6},
    {"#32770", 9},
    {"CheckBox", 8},
    {"RadioBox", 7},
    {"#32768", 11},
    {"ListBox", 5},
    {"ComboBox", 3},
    {"ScrollBar", 4},
    {"msctls_trackbar32", 13},
    {"msctls_updown32", 12},
    {"msctls_progress32", 10},
    {"SysTreeView32", 15},
    {"SysListView32", 16},
    {"SysHeader32", 18},
    {"msctls_hotkey32", 20},
    {"SysIPAddress32", 19},
    {"RichEdit20A", 21},
    {"SysAnimate32", 22},
    {"SysTabControl32", 23},
    {"SysMonthCal32", 24},
    {"SysDateTimePick32", 25},
    {"msctls_statusbar32", 26},
    {"ToolbarWindow32", 27},
    {"ReBarWindow32", 28},
    {"AfxControlBar42", 29},
    {"Afx:400000:8:10011:0:0", 31},
    {"Afx:400000", 30},
    {"SysShadow", 32},
}};

// Check boxes and radio buttons with the push-like flag count as push buttons: style 0x1003 gives
// 1, style 0x0003 gives 8. Styles without a case, such as kBsOwnerDraw, give kNoType.
int32_t button_type(uint32_t style) {
    const bool push_like = (style & kBsPushLike) != 0;
    switch (style & kBsTypeMask) {
        case kBsPushButton:
        case kBsDefPushButton:
            return 1;
        case kBsCheckBox:
        case kBsAutoCheckBox:
        case kBs3State:
        case kBsAuto3State:
            return push_like ? 1 : 8;
        case kBsRadioButton:
        case kBsAutoRadioButton:
            return push_like ? 1 : 7;
        case kBsGroupBox:
            return 14;
        default:
            return kNoType;
    }
}

bool contains(const std::vector<int32_t>& list, int32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::span<const ClassTableRow> class_table() {
    return kClassTable;
}

int32_t classify(const QString& class_name, uint32_t style) {
    const QString name = class_name.left(kMaxClassNameChars);
    int32_t type = kNoType;
    for (const ClassTableRow& row : kClassTable) {
        if (name.startsWith(QLatin1String(row.prefix), Qt::CaseSensitive)) {
            type = row.type;
            break;
        }
    }
    // Only the exact name is refined. A longer name such as "ButtonEx" keeps type 1 from the
    // prefix match, whatever its style.
    if (name == QLatin1String("Button")) type = button_type(style);
    return type;
}

int32_t skinnable_type(const QString& class_name, uint32_t style, int32_t control_id,
                       const SkinRules& rules) {
    // Both ends of the reserved range are included, and the test comes first, so no other rule can
    // let these ids through.
    if (control_id >= kReservedIdFirst && control_id <= kReservedIdLast) return kNoType;
    const int32_t type = classify(class_name, style);
    if (type == kNoType) return kNoType;
    if (contains(rules.excluded_types, type) || contains(rules.excluded_ids, control_id))
        return kNoType;
    // The owner-draw bit is tested only for these two types, since the same low bit means
    // something else in other classes' styles; for a button it is part of the button type.
    if (rules.owner_draw_flag == 0 && (type == kStaticType || type == kTabType) &&
        (style & kOwnerDrawStyleBit) != 0)
        return kNoType;
    if (type == kDialogType && (style & kWsDlgFrame) == 0) return kNoType;
    return type;
}

bool has_painter(int32_t type) {
    // Type 11 is in the class table but has no painter, so a window can have a type and still
    // nothing to draw it.
    return type >= 1 && type <= 18 && type != 11;
}

bool binds_by_id(int32_t type) {
    return has_painter(type) && type != 4 && type != 7 && type != 17;
}

}  // namespace glimra
