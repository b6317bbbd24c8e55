/*
 * Lets the person adjust the picture's colours and sends each change to the device through the
 * facade. A table describes the colour sliders; a move goes to OnColourReleased, which calls
 * StoreAndApply on a worker and puts the slider back when nothing was sent. Defaults resets the
 * sliders at once and leaves the device to RunDefaults, with presses during a run merged into one
 * more run. The flags busy_, defaults_running_ and defaults_again_ are changed in the page's own
 * methods and result handlers, not in the workers' functions.
 */
#include "corvane/devsettings/image_settings_page.h"

#include <QLabel>

#include "corvane/app/demo_account.h"
#include "corvane/controls/bitmap_slider.h"
#include "corvane/controls/png_button.h"
#include "corvane/devsettings/page_widgets.h"
#include "corvane/lang/lang_table.h"

namespace corvane::devsettings {
namespace {

struct ColourRow {
    std::string_view key;
    std::string_view picture;
    int control_id;
    int maximum;
    const char* slider_name;
};

// The order is binding: a row's index is cast to Colour and also picks the slider in sliders_, so
// a swapped row would send its value to another colour.
constexpr ColourRow kColours[kColourCount] = {
    {"DvrPanel.Light", "\\sliderbar\\se1.png", 1132, kColourMax, "brightnessSlider"},
    {"DvrPanel.Compare", "\\sliderbar\\se2.png", 1134, kColourMax, "contrastSlider"},
    {"RightDlg.WYBbhd", "\\sliderbar\\s3.png", 1135, kColourMax, "saturationSlider"},
    {"RightDlg.WYBsd", "\\sliderbar\\s4.png", 1133, kHueMax, "hueSlider"},
};
constexpr int kRowX = 150;
constexpr int kRowY = 60;
// The four colour rows lie at y 60, 120, 180 and 240; what follows them is placed from 60 + 60 * 4
// = 300.
constexpr int kRowStep = 60;

// One colour: the setter, then the apply (the four behave alike).
void StoreAndApply(live::FacadeControl::Session& s, Colour colour, int value) {
    switch (colour) {
        case Colour::kBrightness:
            s.SetBright(value);
            s.BrightAdd();
            break;
        case Colour::kContrast:
            s.SetContrast(value);
            s.ContrastAdd();
            break;
        case Colour::kSaturation:
            s.SetSaturation(value);
            s.SaturationAdd();
            break;
        case Colour::kHue:
            s.SetHue(value);
            s.HueAdd();
            break;
    }
}

controls::CBitmapSlider* MakeSlider(QWidget* parent, int control_id, int maximum, int start,
                                    std::string_view key, const char* name) {
    auto* s = new controls::CBitmapSlider(parent, control_id);
    s->setObjectName(QString::fromLatin1(name));
    s->SetChannelBitmaps(controls::kSliderChannelBitmap, controls::kSliderActiveChannelBitmap);
    s->SetThumbBitmaps(controls::kSliderThumbBitmap, controls::kSliderActiveThumbBitmap);
    s->SetMargins(0, 0, 1, 1);
    s->ShowFocusRect(false);
    s->SetRange(0, maximum);
    s->SetPos(start);
    NameByKey(s, key);
    s->setToolTip(lang::GetLangText(key));
    return s;
}

}  // namespace

ImageSettingsPage::ImageSettingsPage(SettingsContext& context, QWidget* parent)
    : SettingsPage(PageSlot::kImage, context, parent) {
    for (int i = 0; i < kColourCount; ++i) {
        const ColourRow& row = kColours[i];
        const int y = kRowY + kRowStep * i;
        auto* picture = new controls::PngButton(this);
        picture->setObjectName(QStringLiteral("colourPicture%1").arg(i));
        picture->move(kRowX - 60, y - 8);
        picture->LoadSkinPng(row.picture);
        picture->SetAccessibleKey(row.key);
        picture->setToolTip(lang::GetLangText(row.key));
        // The picture is only an illustration without a click handler, so Tab skips it.
        picture->setFocusPolicy(Qt::NoFocus);
        MakeKeyLabel(this, row.key, {kRowX, y - 22, 200, 16}, "colourLabel");
        auto* s =
            MakeSlider(this, row.control_id, row.maximum, kColourStart, row.key, row.slider_name);
        s->move(kRowX, y);
        const Colour colour = static_cast<Colour>(i);
        // The signal's first argument is not needed, as the colour is captured per slider.
        connect(s, &controls::CBitmapSlider::Moved, this,
                [this, colour](int, int position) { OnColourReleased(colour, position); });
        sliders_[static_cast<size_t>(i)] = s;
    }
    speed_ = MakeSlider(this, 1136, kSpeedMax, kSpeedStart, "DvrPanel.Control", "speedSlider");
    speed_->move(kRowX, kRowY + kRowStep * kColourCount);
    speed_->hide();
    connect(speed_, &controls::CBitmapSlider::Moved, this,
            [this](int, int position) { OnSpeedReleased(position); });
    MakeKeyLabel(this, "DvrPanel.Control", {kRowX - 60, kRowY + kRowStep * kColourCount, 55, 16},
                 "speedLabel")
        ->hide();

    defaults_ = new controls::PngButton(this);
    defaults_->setObjectName(QStringLiteral("colourDefaults"));
    // Lands at y 310, with the hint below it at 360.
    defaults_->move(kRowX, kRowY + kRowStep * kColourCount + 10);
    defaults_->LoadSkinPng("\\DownPic\\Defult.png");
    defaults_->SetLangText("Down.Default");
    connect(defaults_, &QPushButton::clicked, this, &ImageSettingsPage::Defaults);
    MakeKeyLabel(this, "SLIDER.TISHI", {kRowX, kRowY + kRowStep * kColourCount + 60, 560, 18},
                 "colourHint");

    // The demonstration account changes nothing: the sliders and the
    // defaults both send the colours to the device.
    app::DisableWhileDemo({sliders_[0], sliders_[1], sliders_[2], sliders_[3], defaults_});
}

void ImageSettingsPage::OnColourReleased(Colour colour, int position) {
    const size_t i = static_cast<size_t>(colour);
    // One call per colour at a time: a move made while that colour is still being sent is not
    // sent, whereas the other colours have flags of their own.
    if (busy_[i] || app::ChangesRefused()) return;
    busy_[i] = true;
    context().Call<bool>(
        [colour, position](live::FacadeControl* facade, const CancelToken&) {
            if (!facade) return false;
            // Held from the IsPlay test to the apply, so the answer is used under the same lock.
            auto s = facade->Lock();
            if (!s.IsPlay()) return false;
            StoreAndApply(s, colour, position);
            return true;
        },
        [this, colour, i](bool sent) {
            // Cleared before the signal, so a receiver of ColourDone can already start the next
            // change.
            busy_[i] = false;
            // Nothing plays: the slider goes back to where it starts.
            if (!sent) sliders_[i]->SetPos(kColourStart);
            emit ColourDone(static_cast<int>(colour), sent);
        });
}

void ImageSettingsPage::OnSpeedReleased(int position) {
    SettingsContext& ctx = context();
    // A refused thread drops this speed; the next release sends its own.
    (void)ctx.RunOnWorker([&ctx, position](const CancelToken&) {
        // The temporary session holds the lock for this one call only; without a facade the speed
        // is dropped.
        if (live::FacadeControl* facade = ctx.facade()) facade->Lock().SetSpeed(position);
    });
}

// The sliders move at once, even when a run is under way. Three presses during one run set the
// same flag three times and so cause a single further run.
void ImageSettingsPage::Defaults() {
    if (app::ChangesRefused()) return;
    for (controls::CBitmapSlider* s : sliders_)
        s->SetPos(kColourStart);
    speed_->SetPos(kSpeedStart);
    if (defaults_running_) {
        defaults_again_ = true;
        return;
    }
    RunDefaults();
}

// Runs on a worker with all values set under one lock. Its result is ignored, so DefaultsDone
// tells that the runs have ended, not that the device was reached.
void ImageSettingsPage::RunDefaults() {
    defaults_running_ = true;
    context().Call<bool>(
        [](live::FacadeControl* facade, const CancelToken&) {
            if (!facade) return false;
            auto s = facade->Lock();
            s.SetBright(kColourStart);
            s.SetContrast(kColourStart);
            s.SetSaturation(kColourStart);
            s.SetHue(kColourStart);
            s.HueAdd();
            s.SetSpeed(kDefaultsSpeed);
            return true;
        },
        [this](bool) {
            defaults_running_ = false;
            if (defaults_again_) {
                // Cleared before the new run starts, so a press during that run can ask for
                // another.
                defaults_again_ = false;
                RunDefaults();
                return;
            }
            emit DefaultsDone();
        });
}

}  // namespace corvane::devsettings
