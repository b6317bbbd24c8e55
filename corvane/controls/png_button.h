// A push button drawn from a PNG strip of four equal frames side by side:
// 0 normal, 1 hovered, 2 pressed, 3 disabled (in toggle mode: checked).
//
// Loading an image sizes the button to one frame, keeping its top-left
// corner; an image that cannot be read sizes it to nothing. The button draws
// only its picture (the texts are on the pictures); its text, set from the
// language table, is what a screen reader says. A picture button without a
// text gets its accessible name from a language key (`SetAccessibleKey`).
#pragma once

#include <QImage>
#include <QPushButton>
#include <string_view>

namespace corvane::controls {

inline constexpr int kPngButtonFrames = 4;

class PngButton : public QPushButton {
    Q_OBJECT
public:
    explicit PngButton(QWidget* parent = nullptr);

    // Loads the strip from a file; false when it cannot be read.
    bool LoadPngImage(const QString& path);
    // Loads "<image folder><name>", `name` such as "\login\sure.png".
    bool LoadSkinPng(std::string_view name);

    // The button's text (and so its accessible name) from a language key.
    void SetLangText(std::string_view key);
    // The accessible name alone from a language key (picture-only buttons).
    void SetAccessibleKey(std::string_view key);

    // The fourth frame whatever the state.
    void SetDisabledLook(bool on);
    bool DisabledLook() const { return disabled_look_; }
    // In toggle mode every press flips the checked flag, and the fourth
    // frame shows "checked" once the pointer has left.
    void SetToggleMode(bool on);
    bool ToggleMode() const { return toggle_mode_; }
    void SetChecked(bool on);
    bool Checked() const { return checked_; }
    bool Hovered() const { return hovered_; }

    QSize ImageSize() const { return image_.size(); }
    int FrameWidth() const { return frame_width_; }
    // The frame the button draws now (0 to 3).
    int FrameIndex() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void AdoptImage(QImage image);

    QImage image_;
    int frame_width_ = 0;
    bool disabled_look_ = false;
    bool hovered_ = false;
    bool toggle_mode_ = false;
    bool checked_ = false;
    bool pointer_left_ = false;
};

}  // namespace corvane::controls
