// Which element type, and so which painter, a window gets: a pure function
// of its class name, style bits and control id, so the rules are testable
// without any window.
#pragma once

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

namespace glimra {

inline constexpr int32_t kNoType = -1;
inline constexpr int32_t kDialogType = 9;
inline constexpr int32_t kStaticType = 6;
inline constexpr int32_t kTabType = 23;

// Button styles (style & 0x1F) and flags the rules look at.
inline constexpr uint32_t kBsPushButton = 0, kBsDefPushButton = 1, kBsCheckBox = 2,
                          kBsAutoCheckBox = 3, kBsRadioButton = 4, kBs3State = 5, kBsAuto3State = 6,
                          kBsGroupBox = 7, kBsUserButton = 8, kBsAutoRadioButton = 9,
                          kBsOwnerDraw = 11;
inline constexpr uint32_t kBsTypeMask = 0x1F;
inline constexpr uint32_t kBsPushLike = 0x1000;
inline constexpr uint32_t kWsDlgFrame = 0x00400000;
// Statics and tab controls with this style bit count as owner-drawn.
inline constexpr uint32_t kOwnerDrawStyleBit = 0x1;
// Control ids the system reserves for its own windows; never skinned.
inline constexpr int32_t kReservedIdFirst = 65215;
inline constexpr int32_t kReservedIdLast = 65245;
// Class names are compared as the system reads them: at most 255 characters.
inline constexpr qsizetype kMaxClassNameChars = 255;

struct ClassTableRow {
    const char* prefix;
    int32_t type;
};

// The 31 rows, tried in order; the first prefix of the class name wins.
std::span<const ClassTableRow> class_table();

// The element type of a window class (refined by the button style for the
// class "Button"), or kNoType.
int32_t classify(const QString& class_name, uint32_t style);

// What the host set through the exports before windows are attached.
struct SkinRules {
    std::vector<int32_t> excluded_types;
    std::vector<int32_t> excluded_ids;
    int32_t owner_draw_flag = 0;
};

// The type a window is skinned as, or kNoType when it may not be skinned.
int32_t skinnable_type(const QString& class_name, uint32_t style, int32_t control_id,
                       const SkinRules& rules);

// Types that have a painter (1 to 10 and 12 to 18).
bool has_painter(int32_t type);
// Painters that take an extra element bound to their control id.
bool binds_by_id(int32_t type);

}  // namespace glimra
