// Skin elements: the pictures, colours, fonts and numbers of one element
// type, read from the inflated skin stream.
//
// Parts are named in file order: groups G0, G1, ... (one picture per control
// state), single pictures S0, S1, ..., int32 values V0, V1, ... and bytes
// B0, B1, ...; every element ends with the common tail.
#pragma once

#include <QFont>
#include <QImage>
#include <QRegion>
#include <QString>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "glimra/byte_reader.h"
#include "glimra/skin_bitmap.h"

namespace glimra {

inline constexpr int32_t kFirstElementType = 1;
inline constexpr int32_t kLastElementType = 31;
// Type that exists only as an extra element (a frame window).
inline constexpr int32_t kFrameWindowType = 30;
inline constexpr int kStateCount = 5;

// Common tail of every body, with the values in force before any skin.
struct SkinTail {
    uint32_t textColor = 0x000000;
    uint32_t selectedTextColor = 0x000000;
    uint32_t hotColor = 0x3C3200;
    uint32_t disabledColor = 0x808080;
    uint32_t keyColor = 0x0000FF;
    uint32_t backColor = 0xFFFFFF;
    uint8_t cornerSize = 5;
};

// What a body reader needs besides the stream.
struct ReadContext {
    ByteReader& in;
    std::string face_codepage;
    int damaged_sections = 0;  // BMP sections rejected so far
};

// One step of a body layout (see skin_element.cpp).
struct BodyStep {
    enum class Kind : uint8_t { groups, singles, single_ref, values, bytes, face };
    Kind kind;
    int8_t count;  // groups, singles, values, bytes: how many
    int8_t extra;  // groups: states; single_ref: index of the reference single
};

class SkinElement {
public:
    explicit SkinElement(int32_t type);
    virtual ~SkinElement();
    SkinElement(const SkinElement&) = delete;
    SkinElement& operator=(const SkinElement&) = delete;

    int32_t type() const { return type_; }

    // Reads the body of this element's type and the tail. False when the
    // stream ended inside it: such an element is never applied.
    virtual bool readBody(ReadContext& context);
    // Lets go of every picture (the element keeps its numbers).
    virtual void release();

    const SkinTail& tail() const { return tail_; }
    // An empty bitmap for a part the body does not have.
    const SkinBitmap& group(int index, int state) const;
    int groupCount() const { return static_cast<int>(groups_.size()); }
    int groupStates(int index) const;
    const SkinBitmap& single(int index) const;
    int singleCount() const { return static_cast<int>(singles_.size()); }
    int32_t value(int index) const;
    uint8_t byte(int index) const;

protected:
    bool readLayout(ReadContext& context, std::span<const BodyStep> layout);
    bool readTail(ReadContext& context);
    // A BMP section. `reference`: null for a plain section (absent: a
    // placeholder); otherwise the picture an absent section copies, unless
    // `reference` is `out` itself.
    static bool readBitmap(ReadContext& context, SkinBitmap& out, const SkinBitmap* reference);
    static bool readFace(ReadContext& context, QString& face);

    std::vector<std::vector<SkinBitmap>> groups_;
    std::vector<SkinBitmap> singles_;
    std::vector<int32_t> values_;
    std::vector<uint8_t> bytes_;
    SkinTail tail_;

private:
    int32_t type_;
};

// The layout of a type's body, empty for the types with bodies of their own
// (6, 9, 30) and for types outside 1 to 31.
std::span<const BodyStep> body_layout(int32_t type);

class PushButtonElement : public SkinElement {
public:
    explicit PushButtonElement(int32_t type = 1) : SkinElement(type) {}
    const SkinBitmap& face(int state) const { return group(0, state); }
};
class HeaderElement : public PushButtonElement {
public:
    HeaderElement() : PushButtonElement(18) {}
};
class AnimateElement : public SkinElement {
public:
    AnimateElement() : SkinElement(22) {}
};
class EditElement : public SkinElement {
public:
    explicit EditElement(int32_t type = 2) : SkinElement(type) {}
};
class ComboBoxElement : public SkinElement {
public:
    ComboBoxElement() : SkinElement(3) {}
};
class ScrollBarElement : public SkinElement {
public:
    ScrollBarElement() : SkinElement(4) {}
};
class ListElement : public SkinElement {
public:
    explicit ListElement(int32_t type = 5) : SkinElement(type) {}
};
class CheckElement : public SkinElement {
public:
    explicit CheckElement(int32_t type) : SkinElement(type) {}
};
class ProgressElement : public SkinElement {
public:
    ProgressElement() : SkinElement(10) {}
};
class MenuElement : public SkinElement {
public:
    MenuElement() : SkinElement(11) {}
};
class SpinElement : public SkinElement {
public:
    SpinElement() : SkinElement(12) {}
};
class SliderElement : public SkinElement {
public:
    SliderElement() : SkinElement(13) {}
};
class GroupBoxElement : public SkinElement {
public:
    GroupBoxElement() : SkinElement(14) {}
};
class ToolTipElement : public SkinElement {
public:
    ToolTipElement() : SkinElement(17) {}
};
class TabElement : public SkinElement {
public:
    TabElement() : SkinElement(23) {}
};
class MonthCalElement : public SkinElement {
public:
    MonthCalElement() : SkinElement(24) {}
};
class DateTimeElement : public SkinElement {
public:
    DateTimeElement() : SkinElement(25) {}
};
class StatusBarElement : public SkinElement {
public:
    StatusBarElement() : SkinElement(26) {}
};
class ToolBarElement : public SkinElement {
public:
    ToolBarElement() : SkinElement(27) {}
};
class ReBarElement : public SkinElement {
public:
    ReBarElement() : SkinElement(28) {}
};
class ControlBarElement : public SkinElement {
public:
    ControlBarElement() : SkinElement(29) {}
};
class ViewElement : public SkinElement {
public:
    ViewElement() : SkinElement(31) {}
};

// Static text: a face and a height (B0).
class FontElement : public SkinElement {
public:
    FontElement() : SkinElement(6) {}
    bool readBody(ReadContext& context) override;
    const QString& face() const { return face_; }
    // Weight 400, pixel height B0 (the default font's height when 0).
    QFont font() const;

private:
    QString face_;
};

// Dialog frame (type 9) and frame window (type 30).
class FrameElement : public SkinElement {
public:
    explicit FrameElement(int32_t type = 9) : SkinElement(type) {}
    bool readBody(ReadContext& context) override;
    void release() override;

    const QString& face() const { return face_; }
    // Weight 700, pixel height B0.
    QFont font() const;
    // B3: 0 bitmaps, 1 bitmaps and a window region, 2 and above images.
    uint8_t mode() const { return byte(3); }
    // Image groups IG0 to IG3 (mode 2 and above).
    const QImage& imageGroup(int index, int state) const;
    // I0 and I1.
    const QImage& image(int index) const;
    const QRegion& region() const { return region_; }
    bool hasRegion() const { return has_region_; }
    // The copy of V0 to V3 each read keeps.
    int32_t savedBorder(int index) const;

    static constexpr int kCaptionButtonGroups = 4;

private:
    bool readImage(ReadContext& context, QImage& out, const QImage* reference);
    bool readRegion(ReadContext& context);

    QString face_;
    std::vector<std::vector<QImage>> image_groups_;
    std::vector<QImage> images_;
    QRegion region_;
    bool has_region_ = false;
    int32_t saved_border_[4] = {};
};

// A new element of the class of `type` in its default state; null for a
// type outside 1 to 31.
std::unique_ptr<SkinElement> make_element(int32_t type);

}  // namespace glimra
