// The container's menu: four groups down the left side, each with a row of
// sub-buttons across the top of the page area, and one page per sub-button.
// Every place and picture of the menu is in these tables.
#pragma once

#include <QRect>
#include <cstdint>
#include <span>
#include <string_view>

namespace corvane::devsettings {

enum class MenuGroup : uint8_t { kSystem, kNetwork, kParameters, kCloud };
inline constexpr int kMenuGroupCount = 4;

enum class PageSlot : uint8_t {
    kDeviceInfo,
    kBasicSettings,
    kTime,
    kInitialise,
    kLan,
    kAlarmSwitches,
    kImage,
    kRecordPlans,
    kCloudStorage,
    kPushMessages,
};
inline constexpr int kPageSlotCount = 10;

struct GroupRow {
    MenuGroup group;
    std::string_view picture;    // "\DownPic\10.png"
    std::string_view label_key;  // the label under the button
    std::string_view name_key;   // the button's spoken name
    int button_y;
    int label_width;
    const char* object_name;
};

struct PageSlotRow {
    PageSlot slot;
    MenuGroup group;
    std::string_view picture;           // the sub-button
    std::string_view selected_picture;  // shown in its place while its page is shown
    std::string_view label_key;
    std::string_view heading_key;  // the page's heading
    int button_x;
    int label_x;
    int label_width;
    bool cloud_only;  // created only while the client is on line with the cloud
    const char* object_name;
};

std::span<const GroupRow> GroupRows();
std::span<const PageSlotRow> PageSlotRows();
const GroupRow& GroupRowOf(MenuGroup group);
const PageSlotRow& SlotRowOf(PageSlot slot);

// Layout of the container's client area.
inline constexpr QRect kPageRect(167, 99, 767, 509);
inline constexpr int kContainerWidth = 934;
inline constexpr int kContainerHeight = 608;
inline constexpr int kGroupButtonX = 22;
inline constexpr QSize kGroupButtonSize(97, 82);
inline constexpr int kGroupLabelX = 48;
inline constexpr int kGroupLabelBelow = 69;
inline constexpr int kGroupLabelHeight = 16;
inline constexpr int kArrowX = 124;
inline constexpr int kArrowBelow = 20;
inline constexpr QSize kArrowSize(12, 38);
inline constexpr int kSubButtonY = 7;
inline constexpr QSize kSubButtonSize(56, 56);
inline constexpr int kSubLabelY = 64;
inline constexpr int kSubLabelHeight = 13;
inline constexpr int kMenuLineX = 163;
inline constexpr int kMenuLineY = 97;
// Every page has its heading in one place; its content starts below.
inline constexpr QRect kPageHeadingRect(20, 8, 420, 26);
inline constexpr int kPageContentTop = 40;
// The wireless sub-button of the network group (an action, not a page).
inline constexpr int kWirelessButtonX = 331;
inline constexpr int kWirelessLabelX = 329;
inline constexpr int kWirelessLabelWidth = 105;

}  // namespace corvane::devsettings
