// The tool strip under the video wall: full screen, zoom, focus and iris
// buttons, the pan-tilt pad and a settings menu with stream, mains
// frequency, picture orientation and pane-layout choices (the layout the
// wall shows checked). Every facade call
// goes through the live panel's command worker (the stream changes through
// their own workers), so the GUI thread never waits on a device.
#pragma once

#include <array>
#include <cstdint>

#include "corvane/shell/pages/page_bases.h"

class QMenu;

namespace corvane::controls {
class PngButton;
class CRoundButtonCtrl;
}  // namespace corvane::controls

namespace corvane::live {

class LivePanel;

// The strip's command numbers.
enum StripCommand : int {
    kCmdStream1 = 32781,
    kCmdStream2 = 32782,
    kCmdStream3 = 32783,
    kCmd50Hz = 32785,
    kCmd60Hz = 32786,
    kCmdUpright = 32788,
    kCmdMirror = 32789,
    kCmdFlip = 32790,
    kCmdUpsideDown = 32791,
    kCmdPanes1 = 32793,
    kCmdPanes4 = 32794,
    kCmdPanes9 = 32795,
    kCmdPanes16 = 32796,
};

inline constexpr int kStripHeight = 33;
// The pan-tilt pad's place: from this x to 2 pixels inside the right edge,
// 3 pixels below the top to 5 above the bottom.
inline constexpr int kPadLeft = 202;

class ToolStrip : public shell::ToolStripPage {
    Q_OBJECT
public:
    ToolStrip(QWidget* parent, LivePanel* panel);

    // Runs a menu command or a pad command (3024 to 3029).
    void RunCommand(int command);
    // 1: the next press of pad zone 4 starts cruising; 0: it stops.
    uint8_t cruise_toggle() const { return cruise_toggle_; }
    QMenu* settings_menu() const { return menu_; }
    // The menu of pane layouts; it marks the layout the wall shows.
    QMenu* layout_menu() const { return layouts_; }
    controls::PngButton* button(int index) const { return buttons_[static_cast<size_t>(index)]; }
    controls::CRoundButtonCtrl* pad() const { return pad_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildMenu();
    void MarkLayout();
    void LensCommand(int dispid);

    LivePanel* panel_;
    std::array<controls::PngButton*, 9> buttons_{};
    controls::CRoundButtonCtrl* pad_ = nullptr;
    QMenu* menu_ = nullptr;
    QMenu* layouts_ = nullptr;
    uint8_t cruise_toggle_ = 1;
};

}  // namespace corvane::live
