// A push button drawn from a PNG strip of four equal frames side by side:
// 0 normal, 1 hovered, 2 pressed, 3 disabled (in toggle mode: checked).
//
// Loading an image sizes the button to one frame, keeping its top-left
// corner; an image that cannot be read sizes it to nothing. Pictures carry
// no words: a button with words has them drawn over its picture
// (`SetCaption`), in the program's font and in the ink its picture needs;
// a picture-only button says what it does in its tooltip and to a screen
// reader (`SetAccessibleKey`, or `SetLangText` for its text).
#pragma once

#include <QFont>
#include <QImage>
#include <QPushButton>
#include <QRect>
#include <array>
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

    // The button's text (and so its accessible name) from a language key;
    // not drawn (a picture-only button): it is also the tooltip.
    void SetLangText(std::string_view key);
    // The accessible name alone from a language key (picture-only buttons);
    // it is also the tooltip.
    void SetAccessibleKey(std::string_view key);
    // Words drawn over the picture, from a language key, within `area` (the
    // whole button when empty), on as many lines as they need; they are the
    // button's text and so its accessible name.
    void SetCaption(std::string_view key, QRect area = {});
    // The same with words that are not a language text (a number).
    void SetCaptionText(const QString& text, QRect area = {});
    bool HasCaption() const { return has_caption_; }
    // Where the caption is drawn, in the button's coordinates.
    QRect CaptionArea() const;
    // The caption's font.
    QFont CaptionFont() const;

    // The fourth frame whatever the state.
    void SetDisabledLook(bool on);
    bool DisabledLook() const { return disabled_look_; }
    // In toggle mode every press flips the checked flag, and the fourth
    // frame shows "checked" once the pointer has left.
    void SetToggleMode(bool on);
    bool ToggleMode() const { return toggle_mode_; }
    void SetChecked(bool on);
    bool Checked() const { return checked_; }
    // Marks the button as the current one of its group (the channel shown,
    // the mode in force): it keeps the pressed frame with an accent ring,
    // and a screen reader hears a button of the group checked or not. Only
    // the owner changes it; a press does not. (Not Qt's checkable state,
    // which would make the button a check box to a screen reader.)
    void SetCurrent(bool on);
    bool Current() const { return current_; }
    // Whether the button belongs to such a group.
    bool InGroup() const { return in_group_; }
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
    void UpdateToolTip();

    QImage image_;
    int frame_width_ = 0;
    bool has_caption_ = false;
    QRect caption_area_;
    // Frames dark enough for white words.
    std::array<bool, kPngButtonFrames> dark_frames_{};
    bool disabled_look_ = false;
    bool hovered_ = false;
    bool toggle_mode_ = false;
    bool checked_ = false;
    bool pointer_left_ = false;
    bool in_group_ = false;
    bool current_ = false;
};

}  // namespace corvane::controls
