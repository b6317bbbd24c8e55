/*
 * Keeps the menu as two constant tables and hands them out whole, as spans, or one row at a time.
 * A lookup uses the enum's number directly as the array index, with no search and no range check,
 * so the order of the rows must follow the order of MenuGroup and PageSlot. The tables are static,
 * so the spans and references handed out stay valid while the program runs.
 */
#include "corvane/devsettings/page_slots.h"

namespace corvane::devsettings {

namespace {

// Row n must describe the group whose enum number is n. The buttons stand 107 apart: 20, 127, 234,
// 341. The two language keys of a row can differ, so one cannot stand in for the other.
constexpr GroupRow kGroups[] = {
    {MenuGroup::kSystem, "\\DownPic\\10.png", "DOWN.SystemSet", "DOWN.SYSTEMSET", 20, 69,
     "systemGroupButton"},
    {MenuGroup::kNetwork, "\\DownPic\\11.png", "DOWN.InternetSet", "DOWN.INTERNERSET", 127, 69,
     "networkGroupButton"},
    {MenuGroup::kParameters, "\\DownPic\\12.png", "Down.Parament", "DOWN.VIDEOPARAMSET", 234, 80,
     "parameterGroupButton"},
    {MenuGroup::kCloud, "\\DownPic\\15.png", "DOWN.StoreApply", "DOWN.StoreApply", 341, 69,
     "cloudGroupButton"},
};

// The same index rule holds here: kLan has the number 4 and is the fifth row. The x places start
// again at the left with each group (208, 212, 207, 208), since each group has its own row of
// sub-buttons.
constexpr PageSlotRow kSlots[] = {
    {PageSlot::kDeviceInfo, MenuGroup::kSystem, "\\DownPic\\1001.png", "\\DownPic\\10001.png",
     "DOWN.DEVBASICINFO", "DOWN.DEVBASICINFO", 208, 211, 105, false, "deviceInfoPage"},
    {PageSlot::kBasicSettings, MenuGroup::kSystem, "\\DownPic\\1005.png", "\\DownPic\\10002.png",
     "DOWN.DEVBASICSET", "SetDev.BasicSet", 325, 317, 98, false, "basicSettingsPage"},
    {PageSlot::kTime, MenuGroup::kSystem, "\\DownPic\\1003.png", "\\DownPic\\10003.png",
     "DOWN.TIMESET", "DOWN.TIMESET", 436, 440, 105, false, "timeSettingsPage"},
    {PageSlot::kInitialise, MenuGroup::kSystem, "\\DownPic\\1002.png", "\\DownPic\\10004.png",
     "DOWN.INITSET", "InitSet.BasicSet", 557, 555, 105, false, "initialisePage"},
    {PageSlot::kLan, MenuGroup::kNetwork, "\\DownPic\\2001.png", "\\DownPic\\20001.png",
     "DOWN.LANSET", "DOWN.LANSET", 212, 210, 95, false, "lanSettingsPage"},
    {PageSlot::kAlarmSwitches, MenuGroup::kParameters, "\\DownPic\\5002.png",
     "\\DownPic\\30001.png", "DOWN.SetDevAlarmType", "DOWN.SetDevAlarmType", 207, 197, 105, false,
     "alarmSwitchesPage"},
    {PageSlot::kImage, MenuGroup::kParameters, "\\DownPic\\3003.png", "\\DownPic\\30002.png",
     "Slider.FrameSet", "Slider.FrameSet", 325, 329, 85, false, "imageSettingsPage"},
    {PageSlot::kRecordPlans, MenuGroup::kParameters, "\\DownPic\\3004.png", "\\DownPic\\30003.png",
     "Down.SDPlanSet", "Down.SDPlanSet", 432, 422, 125, false, "recordPlansPage"},
    {PageSlot::kCloudStorage, MenuGroup::kCloud, "\\DownPic\\5007.png", "\\DownPic\\40001.png",
     "DOWN.StoreSet", "DOWN.StoreSet", 208, 212, 105, true, "cloudStoragePage"},
    {PageSlot::kPushMessages, MenuGroup::kCloud, "\\DownPic\\400020.png", "\\DownPic\\40002.png",
     "DOWN.SETMESSAGE", "DOWN.SETMESSAGE", 332, 335, 105, true, "pushMessagesPage"},
};

}  // namespace

std::span<const GroupRow> GroupRows() {
    return kGroups;
}

std::span<const PageSlotRow> PageSlotRows() {
    return kSlots;
}

const GroupRow& GroupRowOf(MenuGroup group) {
    // The argument must be one of the named values; a number of 4 or more would index past the
    // table.
    return kGroups[static_cast<size_t>(group)];
}

const PageSlotRow& SlotRowOf(PageSlot slot) {
    // For example, kImage has the number 6 and gets the seventh row, the one named
    // "imageSettingsPage".
    return kSlots[static_cast<size_t>(slot)];
}

}  // namespace corvane::devsettings
