/*
 * Fills the options from which the settings bridge takes its connector and its motion areas. The
 * areas are not copied when the options are made: the stored callback reads pane 0's editor afresh
 * at each request, on the GUI thread while the asker waits. Without a view, a pane or an editor
 * the list is empty.
 */
#include "veltro/control/settings_options.h"

#include <memory>

#include "veltro/control/veltro_ctrl.h"
#include "veltro/settings/p2p_settings_connector.h"
#include "veltro/ui/motion/motion_area_wnd.h"
#include "veltro/ui/splitview/split_view_wnd.h"

namespace veltro::control {

std::vector<settings::MotionArea> Pane0MotionAreas(const CVeltroCtrl& control) {
    std::vector<settings::MotionArea> areas;
    const CSplitViewWnd* view = control.split_view();
    const CVideoPaneWnd* pane = view != nullptr ? view->Pane(0) : nullptr;
    const CMotionAreaWnd* editor = pane != nullptr ? pane->MotionArea() : nullptr;
    if (editor == nullptr) return areas;
    const int count = editor->GetAreaCount();
    areas.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        MotionAreaRecord area;
        // The count was taken before the loop, so a failed read ends the list with the areas read
        // so far.
        if (editor->GetArea(i, &area) == 0) break;  // dropped meanwhile
        areas.push_back({area.level, area.left, area.top, area.right, area.bottom});
    }
    return areas;
}

settings::SettingsBridgeOptions SettingsOptionsFor(CVeltroCtrl& control) {
    settings::SettingsBridgeOptions options;
    options.connector = std::make_shared<settings::P2pSettingsConnector>();
    // The split view and its panes belong to the GUI thread; the host's
    // setter runs on one of its own.
    options.motion_areas = [&control] {
        return control.OnGui([&control] { return Pane0MotionAreas(control); });
    };
    return options;
}

}  // namespace veltro::control
