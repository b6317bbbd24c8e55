/*
 * Reads the body of a skin element from the stream and keeps it as pictures, numbers, colours and
 * fonts. make_element chooses the class for a type number, and readBody then walks a table of
 * steps, each appending to the element's lists, and finishes with the colour tail. Fields carry no
 * names in the stream, so a wrong count or order in a table shifts everything read after it. A
 * false return means reading cannot go on, while a damaged picture is only left empty. The getters
 * answer an index out of range with an empty picture or zero, so painters need not check first.
 */
#include "glimra/skin_element.h"

#include <array>

#include "glimra/dib_image.h"
#include "glimra/face_text.h"
#include "glimra/report_sink.h"

namespace glimra {
namespace {

using K = BodyStep::Kind;

// Counts are narrowed to int8_t, so a table entry must not exceed 127. The third field holds the
// number of states for groups and is unused for plain singles, values and bytes.
constexpr BodyStep groups(int count, int states = kStateCount) {
    return {K::groups, static_cast<int8_t>(count), static_cast<int8_t>(states)};
}
constexpr BodyStep singles(int count) {
    return {K::singles, static_cast<int8_t>(count), 0};
}
// Here the third field is the index of the single to copy when this one is absent. That single
// must come earlier in the same table, because it is looked up while reading.
constexpr BodyStep single_ref(int reference) {
    return {K::single_ref, 1, static_cast<int8_t>(reference)};
}
constexpr BodyStep values(int count) {
    return {K::values, static_cast<int8_t>(count), 0};
}
constexpr BodyStep bytes(int count) {
    return {K::bytes, static_cast<int8_t>(count), 0};
}

constexpr std::array kButton{groups(1)};
constexpr std::array kEdit{groups(1), singles(1)};
// Indexes run on across steps of the same kind: the singles are S0 and S1, then S2, which falls
// back to S1, then S3.
constexpr std::array kCombo{groups(1), singles(2), single_ref(1), singles(1), values(2), bytes(2)};
constexpr std::array kScrollBar{groups(8), singles(2)};
constexpr std::array kList{groups(1), singles(2), single_ref(1), singles(1), values(2)};
constexpr std::array kCheck{groups(2)};
constexpr std::array kProgress{groups(4), bytes(3)};
// The four groups take two steps because their state counts differ: G0 and G1 have kStateCount
// states, G2 and G3 have two. Merging or splitting steps would also change the reading order,
// since states are interleaved within one step.
constexpr std::array kMenu{groups(2), groups(2, 2), singles(3), bytes(2)};
constexpr std::array kSpin{groups(4)};
constexpr std::array kSlider{groups(4), bytes(2)};
constexpr std::array kGroupBox{singles(1), bytes(1), values(2)};
constexpr std::array kToolTip{singles(1), bytes(1)};
constexpr std::array kTab{groups(3, 4), singles(2)};
constexpr std::array kMonthCal{groups(2, 2), values(6)};
constexpr std::array kStatusBar{singles(2), bytes(1)};
// S0 to S4 are read plainly, and S5 copies S4 when the skin leaves it out.
constexpr std::array kToolBar{singles(5), single_ref(4), values(5)};
constexpr std::array kReBar{singles(2)};
constexpr std::array kView{singles(2), groups(1), values(6)};

// A region is a 32 byte header followed by 16 bytes, four 32-bit edges, for each rectangle.
constexpr size_t kRegionHeaderBytes = 32;
constexpr size_t kRegionRectBytes = 16;
constexpr uint32_t kRegionRectangles = 1;

// Builds the number byte by byte, so neither alignment nor the host's byte order matters. The
// caller must make sure that four bytes exist at the offset. The shifts are done unsigned and the
// result converted last: four bytes of 0xFF give -1.
int32_t le32(std::span<const uint8_t> b, size_t at) {
    return static_cast<int32_t>(
        static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
        static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}

// The getters return references, so an index out of range needs an object that outlives the call.
const SkinBitmap& empty_bitmap() {
    static const SkinBitmap empty;
    return empty;
}

const QImage& empty_image() {
    static const QImage empty;
    return empty;
}

// Image items decode PNG, JPEG, GIF and BMP only, told apart by their magic
// bytes, so no other image plugin ever sees bytes from a skin file.
const char* image_format(std::span<const uint8_t> data) {
    auto starts = [&](std::initializer_list<uint8_t> magic) {
        // Data shorter than the magic cannot match, and this test keeps the loop inside the
        // buffer.
        if (data.size() < magic.size()) return false;
        size_t i = 0;
        for (uint8_t m : magic)
            if (data[i++] != m) return false;
        return true;
    };
    if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return "PNG";
    if (starts({0xFF, 0xD8, 0xFF})) return "JPEG";
    if (starts({'G', 'I', 'F', '8'})) return "GIF";
    if (starts({'B', 'M'})) return "BMP";
    return nullptr;
}

// An empty face or a height of 0 leaves that part of the application's default font in place.
QFont font_for(const QString& face, uint8_t height, int weight) {
    QFont font;
    if (!face.isEmpty()) font.setFamily(face);
    if (height > 0) font.setPixelSize(height);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(false);
    font.setUnderline(false);
    return font;
}

}  // namespace

// A type without a case gets an empty layout, and readBody then reads nothing but the tail.
// FontElement and FrameElement have their own readBody and do not use this table.
std::span<const BodyStep> body_layout(int32_t type) {
    switch (type) {
        case 1:
        case 18:
        case 22:
            return kButton;
        case 2:
        case 19:
        case 20:
        case 21:
        case 25:
            return kEdit;
        case 3:
            return kCombo;
        case 4:
            return kScrollBar;
        case 5:
        case 15:
        case 16:
            return kList;
        case 7:
        case 8:
            return kCheck;
        case 10:
            return kProgress;
        case 11:
            return kMenu;
        case 12:
            return kSpin;
        case 13:
            return kSlider;
        case 14:
            return kGroupBox;
        case 17:
            return kToolTip;
        case 23:
            return kTab;
        case 24:
            return kMonthCal;
        case 26:
            return kStatusBar;
        case 27:
            return kToolBar;
        case 28:
        case 29:
            return kReBar;
        case 31:
            return kView;
        default:
            return {};
    }
}

SkinElement::SkinElement(int32_t type) : type_(type) {}
SkinElement::~SkinElement() = default;

bool SkinElement::readBody(ReadContext& context) {
    // The tail directly follows the layout in the stream. The first failure stops the reading and
    // leaves in the element whatever was read up to then.
    return readLayout(context, body_layout(type_)) && readTail(context);
}

// Drops the pixels but keeps the lists at their size, so indexes stay valid and the getters return
// empty pictures. Values, bytes and the colour tail are kept.
void SkinElement::release() {
    for (auto& g : groups_)
        for (auto& b : g)
            b = SkinBitmap();
    for (auto& s : singles_)
        s = SkinBitmap();
}

const SkinBitmap& SkinElement::group(int index, int state) const {
    // The limit is the group's own number of states, since groups of one element can differ:
    // asking a two-state group for state 4 gives the empty picture.
    if (index < 0 || index >= groupCount() || state < 0 ||
        state >= static_cast<int>(groups_[static_cast<size_t>(index)].size()))
        return empty_bitmap();
    return groups_[static_cast<size_t>(index)][static_cast<size_t>(state)];
}

int SkinElement::groupStates(int index) const {
    if (index < 0 || index >= groupCount()) return 0;
    return static_cast<int>(groups_[static_cast<size_t>(index)].size());
}

const SkinBitmap& SkinElement::single(int index) const {
    if (index < 0 || index >= singleCount()) return empty_bitmap();
    return singles_[static_cast<size_t>(index)];
}

int32_t SkinElement::value(int index) const {
    if (index < 0 || index >= static_cast<int>(values_.size())) return 0;
    return values_[static_cast<size_t>(index)];
}

uint8_t SkinElement::byte(int index) const {
    if (index < 0 || index >= static_cast<int>(bytes_.size())) return 0;
    return bytes_[static_cast<size_t>(index)];
}

bool SkinElement::readLayout(ReadContext& context, std::span<const BodyStep> layout) {
    for (const BodyStep& step : layout) {
        switch (step.kind) {
            case K::groups: {
                // Interleaved: every listed group for state 0, then for state 1...
                const size_t first = groups_.size();
                // All groups of the step are added before the first read, so the references into
                // them taken below are not disturbed by the list growing.
                for (int g = 0; g < step.count; ++g)
                    groups_.emplace_back(static_cast<size_t>(step.extra));
                // For two groups of two states the order is G0 state 0, G1 state 0, G0 state 1, G1
                // state 1.
                for (int s = 0; s < step.extra; ++s) {
                    for (int g = 0; g < step.count; ++g) {
                        auto& states = groups_[first + static_cast<size_t>(g)];
                        // A state the skin leaves out copies state 0 of its own group. For state 0
                        // the reference is the picture itself, which readBitmap recognises and
                        // answers with the placeholder.
                        if (!readBitmap(context, states[static_cast<size_t>(s)], &states[0]))
                            return false;
                    }
                }
                break;
            }
            case K::singles:
                for (int i = 0; i < step.count; ++i) {
                    singles_.emplace_back();
                    if (!readBitmap(context, singles_.back(), nullptr)) return false;
                }
                break;
            case K::single_ref: {
                singles_.emplace_back();
                // Looked up after emplace_back, because growing the list may move the pictures.
                const SkinBitmap& reference = singles_[static_cast<size_t>(step.extra)];
                if (!readBitmap(context, singles_.back(), &reference)) return false;
                break;
            }
            case K::values:
                for (int i = 0; i < step.count; ++i) {
                    int32_t v = 0;
                    if (!context.in.read_i32(v)) return false;
                    values_.push_back(v);
                }
                break;
            case K::bytes:
                for (int i = 0; i < step.count; ++i) {
                    uint8_t v = 0;
                    if (!context.in.read_u8(v)) return false;
                    bytes_.push_back(v);
                }
                break;
            case K::face:
                return false;  // bodies with a face read it themselves
        }
    }
    return true;
}

bool SkinElement::readTail(ReadContext& context) {
    // All 25 bytes, six colours and the corner size, are read before anything is stored, so a
    // short stream leaves tail_ unchanged.
    int32_t c[6] = {};
    for (int32_t& v : c)
        if (!context.in.read_i32(v)) return false;
    uint8_t corner = 0;
    if (!context.in.read_u8(corner)) return false;
    tail_.textColor = static_cast<uint32_t>(c[0]);
    tail_.selectedTextColor = static_cast<uint32_t>(c[1]);
    tail_.hotColor = static_cast<uint32_t>(c[2]);
    tail_.disabledColor = static_cast<uint32_t>(c[3]);
    tail_.keyColor = static_cast<uint32_t>(c[4]);
    tail_.backColor = static_cast<uint32_t>(c[5]);
    tail_.cornerSize = corner;
    return true;
}

// Each picture starts with a tag, read only to get past it, and a word that is 0 when no picture
// follows. False means the stream cannot be read further; a damaged or absent picture still
// returns true.
bool SkinElement::readBitmap(ReadContext& context, SkinBitmap& out, const SkinBitmap* reference) {
    int32_t tag = 0, present = 0;
    if (!context.in.read_i32(tag) || !context.in.read_i32(present)) return false;
    if (present != 0) {
        QImage image;
        switch (read_dib(context.in, image)) {
            case DibStatus::ok:
                out = SkinBitmap(std::move(image));
                return true;
            case DibStatus::malformed:
                // Loading goes on after a malformed picture, which relies on read_dib having moved
                // past it. The picture is left null rather than a placeholder.
                ++context.damaged_sections;
                report(QStringLiteral("ReadSection error"));
                out = SkinBitmap();
                return true;
            case DibStatus::truncated:
                report(QStringLiteral("ReadSection error"));
                return false;
        }
    }
    // A null reference picture is not copied, so a damaged state 0 gives placeholders for the
    // absent states after it. Copying a placeholder gives another of the same size, which
    // supplied() also rejects.
    if (reference != nullptr && reference != &out && !reference->empty())
        out = SkinBitmap(reference->image().copy());
    else
        out = SkinBitmap::placeholder();
    return true;
}

bool SkinElement::readFace(ReadContext& context, QString& face) {
    // The field has a fixed size, so the stream advances by kFaceFieldBytes however short the name
    // is.
    const std::span<const uint8_t> field = context.in.take(kFaceFieldBytes);
    if (context.in.failed()) return false;
    face = decode_face(field, context.face_codepage);
    return true;
}

bool FontElement::readBody(ReadContext& context) {
    // The single byte becomes byte(0), which font() uses as the pixel height.
    static constexpr std::array kHeight{bytes(1)};
    return readFace(context, face_) && readLayout(context, kHeight) && readTail(context);
}

QFont FontElement::font() const {
    return font_for(face_, byte(0), 400);
}

bool FrameElement::readBody(ReadContext& context) {
    // Bytes and values alternate in the stream but land in separate lists, so this head yields
    // bytes 0 to 5 and values 0 to 9.
    static constexpr std::array kHead{bytes(1), values(4), bytes(1), values(1),
                                      bytes(1), values(4), bytes(3), values(1)};
    static constexpr std::array kBitmaps{groups(kCaptionButtonGroups), singles(2)};
    if (!readFace(context, face_) || !readLayout(context, kHead)) return false;
    // Keeps values 0 to 3 as read in a copy of their own, which savedBorder returns independently
    // of values_.
    for (int i = 0; i < 4; ++i)
        saved_border_[i] = value(i);
    // The mode selects the picture format: below 2 the pictures are bitmaps read through
    // readLayout, from 2 up they are encoded images read by readImage.
    if (mode() < 2) {
        if (!readLayout(context, kBitmaps)) return false;
    } else {
        // Same order as the interleaved groups in readLayout, states outside and groups inside,
        // with state 0 as the fallback for the later ones.
        image_groups_.assign(kCaptionButtonGroups, std::vector<QImage>(kStateCount));
        for (int s = 0; s < kStateCount; ++s) {
            for (auto& states : image_groups_) {
                if (!readImage(context, states[static_cast<size_t>(s)],
                               s == 0 ? nullptr : &states[0]))
                    return false;
            }
        }
        images_.assign(2, QImage());
        for (QImage& image : images_)
            if (!readImage(context, image, nullptr)) return false;
    }
    if (mode() == 1) {
        if (!readRegion(context)) return false;
    } else {
        // Outside mode 1 a single 32-bit word stands where the region would be. It has to be
        // consumed, or the tail would start four bytes early.
        int32_t skipped = 0;
        if (!context.in.read_i32(skipped)) return false;
    }
    return readTail(context);
}

void FrameElement::release() {
    // From mode 2 up the pictures are held as images outside the base class's lists, and they stay
    // loaded.
    if (mode() < 2) SkinElement::release();
}

QFont FrameElement::font() const {
    return font_for(face_, byte(0), 700);
}

const QImage& FrameElement::imageGroup(int index, int state) const {
    if (index < 0 || index >= static_cast<int>(image_groups_.size()) || state < 0 ||
        state >= kStateCount)
        return empty_image();
    return image_groups_[static_cast<size_t>(index)][static_cast<size_t>(state)];
}

const QImage& FrameElement::image(int index) const {
    if (index < 0 || index >= static_cast<int>(images_.size())) return empty_image();
    return images_[static_cast<size_t>(index)];
}

int32_t FrameElement::savedBorder(int index) const {
    return index >= 0 && index < 4 ? saved_border_[index] : 0;
}

bool FrameElement::readImage(ReadContext& context, QImage& out, const QImage* reference) {
    int32_t tag = 0, count = 0;
    if (!context.in.read_i32(tag) || !context.in.read_i32(count)) return false;
    if (count < 0) return false;  // cannot be consumed: the stream is lost
    if (count == 0) {
        // Unlike readBitmap there is no placeholder: an absent image without a reference stays
        // null.
        out = reference != nullptr ? reference->copy() : QImage();
        return true;
    }
    const std::span<const uint8_t> data = context.in.take(static_cast<size_t>(count));
    if (context.in.failed()) return false;
    // The bytes are already consumed, so an unknown format or a failed decode only leaves this
    // image null and the next field is still found.
    out = QImage();
    if (const char* format = image_format(data))
        out.loadFromData(data.data(), static_cast<int>(data.size()), format);
    return true;
}

bool FrameElement::readRegion(ReadContext& context) {
    int32_t size = 0;
    if (!context.in.read_i32(size) || size < 0) return false;
    // The whole block is taken before it is looked at, so whatever it holds, the stream then
    // stands at the tail. From here on, bad contents only mean no region.
    const std::span<const uint8_t> data = context.in.take(static_cast<size_t>(size));
    if (context.in.failed()) return false;
    region_ = QRegion();
    has_region_ = false;
    if (data.size() < kRegionHeaderBytes) return true;
    const int32_t header_size = le32(data, 0);
    const int32_t kind = le32(data, 4);
    const int32_t count = le32(data, 8);
    // The size is worked out in 64 bits so that a huge count cannot wrap round and pass. Two
    // rectangles need 32 + 2 * 16 = 64 bytes; extra bytes at the end are accepted.
    if (header_size != static_cast<int32_t>(kRegionHeaderBytes) ||
        kind != static_cast<int32_t>(kRegionRectangles) || count < 0 ||
        kRegionHeaderBytes + kRegionRectBytes * static_cast<uint64_t>(count) > data.size())
        return true;  // not a region we can read: the window stays rectangular
    QRegion region;
    for (int32_t i = 0; i < count; ++i) {
        const size_t at = kRegionHeaderBytes + kRegionRectBytes * static_cast<size_t>(i);
        // Edges are widened to 64 bits because the distance between two 32-bit edges may not fit
        // in 32; the width and height are then capped at INT32_MAX. The right and bottom edges are
        // exclusive: left 10 and right 30 give a width of 20.
        const int64_t left = le32(data, at), top = le32(data, at + 4);
        const int64_t right = le32(data, at + 8), bottom = le32(data, at + 12);
        // Empty or inverted rectangles add nothing and are skipped without giving up the rest.
        if (right <= left || bottom <= top) continue;
        region += QRect(static_cast<int>(left), static_cast<int>(top),
                        static_cast<int>(std::min<int64_t>(right - left, INT32_MAX)),
                        static_cast<int>(std::min<int64_t>(bottom - top, INT32_MAX)));
    }
    region_ = region;
    has_region_ = true;
    return true;
}

// Returns null for a type it does not know, so callers must check. Classes that serve several
// types are given the number, which body_layout needs to find the table. A type added here that
// relies on the common readBody needs a case there too.
std::unique_ptr<SkinElement> make_element(int32_t type) {
    switch (type) {
        case 1:
            return std::make_unique<PushButtonElement>();
        case 2:
        case 19:
        case 20:
        case 21:
            return std::make_unique<EditElement>(type);
        case 3:
            return std::make_unique<ComboBoxElement>();
        case 4:
            return std::make_unique<ScrollBarElement>();
        case 5:
        case 15:
        case 16:
            return std::make_unique<ListElement>(type);
        case 6:
            return std::make_unique<FontElement>();
        case 7:
        case 8:
            return std::make_unique<CheckElement>(type);
        case 9:
        case kFrameWindowType:
            return std::make_unique<FrameElement>(type);
        case 10:
            return std::make_unique<ProgressElement>();
        case 11:
            return std::make_unique<MenuElement>();
        case 12:
            return std::make_unique<SpinElement>();
        case 13:
            return std::make_unique<SliderElement>();
        case 14:
            return std::make_unique<GroupBoxElement>();
        case 17:
            return std::make_unique<ToolTipElement>();
        case 18:
            return std::make_unique<HeaderElement>();
        case 22:
            return std::make_unique<AnimateElement>();
        case 23:
            return std::make_unique<TabElement>();
        case 24:
            return std::make_unique<MonthCalElement>();
        case 25:
            return std::make_unique<DateTimeElement>();
        case 26:
            return std::make_unique<StatusBarElement>();
        case 27:
            return std::make_unique<ToolBarElement>();
        case 28:
            return std::make_unique<ReBarElement>();
        case 29:
            return std::make_unique<ControlBarElement>();
        case 31:
            return std::make_unique<ViewElement>();
        default:
            return nullptr;
    }
}

}  // namespace glimra
