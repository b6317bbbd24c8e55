// The image settings page: brightness, contrast, saturation and hue of the
// device's picture, each sent when the person lets go of its slider, and a
// button that puts them all back to their defaults. A hidden slider keeps
// the pan-tilt-zoom speed.
//
// A colour takes effect only while the selected pane shows video: letting go
// of a slider asks the facade whether it does, stores the value and applies
// the four stored colours, all in one facade session on a worker (one per
// slider at a time; a release while its worker runs changes nothing on the
// device). Hue runs 0 to 99: the video control reads a hue of 100 as a
// choice of mains frequency. The defaults run one worker at a time; presses
// while it runs make one more run after it (the last press wins).
#pragma once

#include <array>
#include <cstdint>

#include "corvane/devsettings/settings_page.h"

namespace corvane::controls {
class CBitmapSlider;
class PngButton;
}  // namespace corvane::controls

namespace corvane::devsettings {

enum class Colour : uint8_t { kBrightness, kContrast, kSaturation, kHue };
inline constexpr int kColourCount = 4;
inline constexpr int kColourStart = 50;
inline constexpr int kColourMax = 100;
inline constexpr int kHueMax = 99;
inline constexpr int kSpeedMax = 64;
inline constexpr int kSpeedStart = 32;
// The speed the defaults send (the slider shows kSpeedStart).
inline constexpr int kDefaultsSpeed = 5;

class ImageSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    ImageSettingsPage(SettingsContext& context, QWidget* parent);

    controls::CBitmapSlider* slider(Colour c) const { return sliders_[static_cast<size_t>(c)]; }
    controls::CBitmapSlider* speed_slider() const { return speed_; }
    controls::PngButton* defaults_button() const { return defaults_; }

    // What letting go of a slider at `position` does.
    void OnColourReleased(Colour colour, int position);
    void OnSpeedReleased(int position);
    void Defaults();

    bool colour_busy(Colour c) const { return busy_[static_cast<size_t>(c)]; }
    bool defaults_running() const { return defaults_running_; }

signals:
    // A colour's worker ended; `sent` when the device was told.
    void ColourDone(int colour, bool sent);
    void DefaultsDone();

private:
    void RunDefaults();

    std::array<controls::CBitmapSlider*, kColourCount> sliders_{};
    std::array<bool, kColourCount> busy_{};
    controls::CBitmapSlider* speed_ = nullptr;
    controls::PngButton* defaults_ = nullptr;
    bool defaults_running_ = false;
    bool defaults_again_ = false;
};

}  // namespace corvane::devsettings
