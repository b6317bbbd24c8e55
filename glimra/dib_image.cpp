/*
 * Reads one bitmap section from the skin stream and decodes it to RGB32. The headers and the
 * declared pixel bytes are taken from the reader before most checks, so a refused bitmap whose
 * size is known still leaves the reader at the next section. After that, the masks or palette are
 * set up and the rows are unpacked from the bytes already taken. The caller's image is cleared at
 * the start and filled only on success.
 */
#include "glimra/dib_image.h"

#include <algorithm>
#include <array>
#include <span>

namespace glimra {
namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

// Does no bounds check: the caller must make sure that `at` + 3 lies inside the span.
uint32_t le32(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

uint16_t le16(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

struct InfoHeader {
    uint32_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bit_count = 0;
    uint32_t compression = 0;
    int32_t size_image = 0;
    uint32_t colours_used = 0;
};

bool known_bit_count(uint16_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Padded row length, or -1 when the header describes no bottom-up rows.
int64_t row_bytes(const InfoHeader& h) {
    if (h.width <= 0 || h.height <= 0 || !known_bit_count(h.bit_count)) return -1;
    // Rows are padded to whole 32-bit words. Example: 5 pixels of 24 bits are 120 bits; (120 + 31)
    // / 32 = 4 words, so 16 bytes.
    return (static_cast<int64_t>(h.width) * h.bit_count + 31) / 32 * 4;
}

bool within_side_limit(const InfoHeader& h) {
    return h.width <= kMaxBitmapSide && h.height <= kMaxBitmapSide;
}

// Channel from a bit mask (BI_BITFIELDS, or 16-bit 5-5-5 by default).
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;
};

// Finds the mask's lowest set bit and the channel's largest value: 0x7C00 gives shift 10 and max
// 31.
Channel channel_of(uint32_t mask) {
    Channel c;
    c.mask = mask;
    // A zero mask has no set bit for the loop below to stop at. Its max stays 0, which makes
    // expand return 0 instead of dividing by it.
    if (mask == 0) return c;
    while (((mask >> c.shift) & 1u) == 0)
        ++c.shift;
    c.max = mask >> c.shift;
    return c;
}

uint32_t expand(const Channel& c, uint32_t pixel) {
    if (c.max == 0) return 0;
    // Scales the channel to 0-255, rounding down. With mask 0x7C00, pixel 0x4000 holds 16, and 16
    // * 255 / 31 gives 131; the full value 31 gives 255.
    return ((pixel & c.mask) >> c.shift) * 255u / c.max;
}

}  // namespace

DibStatus read_dib(ByteReader& in, QImage& image) {
    image = QImage();
    const std::span<const uint8_t> file_header = in.take(kFileHeaderBytes);
    if (in.failed()) return DibStatus::truncated;
    const uint32_t off_bits = le32(file_header, 10);
    // Also keeps the subtraction in the next take() from wrapping.
    if (off_bits < kFileHeaderBytes) return DibStatus::malformed;
    // This span holds everything between the file header and the pixels: the info header, any
    // masks and the colour table. Later header reads are bounded by its size.
    const std::span<const uint8_t> header = in.take(off_bits - kFileHeaderBytes);
    if (in.failed()) return DibStatus::truncated;
    // With 40 bytes present, the fixed offsets below, the last of which ends at byte 36, can be
    // read without further checks.
    if (header.size() < kInfoHeaderBytes) return DibStatus::malformed;

    InfoHeader h;
    h.size = le32(header, 0);
    h.width = static_cast<int32_t>(le32(header, 4));
    h.height = static_cast<int32_t>(le32(header, 8));
    h.bit_count = le16(header, 14);
    h.compression = le32(header, 16);
    h.size_image = static_cast<int32_t>(le32(header, 20));
    h.colours_used = le32(header, 32);
    // The field is read as signed, so a size of 2 GiB or more shows up as negative and is refused
    // here.
    if (h.size_image < 0) return DibStatus::malformed;

    const int64_t row = row_bytes(h);
    int64_t declared = h.size_image;
    if (declared == 0) {
        // With no declared size and no usable row length, the end of the section cannot be found,
        // so nothing more is consumed.
        if (row < 0) return DibStatus::malformed;
        declared = row * h.height;
    }
    if (declared > kMaxBitmapPixelBytes) {
        // Too big to keep, but the bytes still belong to this section.
        return in.skip(static_cast<size_t>(declared)) ? DibStatus::malformed : DibStatus::truncated;
    }
    const std::span<const uint8_t> pixels = in.take(static_cast<size_t>(declared));
    if (in.failed()) return DibStatus::truncated;

    // Refused only now: the pixel bytes of a bitmap too big to hold still
    // belong to this section, so the next one starts after them.
    if (row < 0 || !within_side_limit(h) || h.size < kInfoHeaderBytes || h.size > header.size())
        return DibStatus::malformed;
    const bool bitfields =
        h.compression == kBiBitfields && (h.bit_count == 16 || h.bit_count == 32);
    if (h.compression != kBiRgb && !bitfields) return DibStatus::malformed;

    // Colour table (or the three masks) after the info header, as far as the
    // header bytes reach: a short table leaves the missing entries black.
    size_t table_at = h.size;
    // These 5-5-5 masks serve 16-bit BI_RGB; 32-bit BI_RGB and bitfields replace them below.
    Channel red = channel_of(0x7C00), green = channel_of(0x03E0), blue = channel_of(0x001F);
    if (h.bit_count == 32 && !bitfields) {
        red = channel_of(0x00FF0000);
        green = channel_of(0x0000FF00);
        blue = channel_of(0x000000FF);
    }
    if (bitfields) {
        if (header.size() < table_at + 12) return DibStatus::malformed;
        red = channel_of(le32(header, table_at));
        green = channel_of(le32(header, table_at + 4));
        blue = channel_of(le32(header, table_at + 8));
        table_at += 12;
    }
    // Always 256 entries, so any index a pixel can hold is in range; indexes past the stored table
    // read black.
    std::array<QRgb, 256> palette{};
    palette.fill(qRgb(0, 0, 0));
    if (h.bit_count <= 8) {
        // A count of 0 means the full table for the depth. Larger counts are capped: at 4 bits, 20
        // colours become 16.
        const size_t wanted = h.colours_used != 0
                                  ? std::min<size_t>(h.colours_used, size_t{1} << h.bit_count)
                                  : size_t{1} << h.bit_count;
        const size_t available = (header.size() - table_at) / 4;
        const size_t entries = std::min(wanted, available);
        for (size_t i = 0; i < entries; ++i) {
            const size_t at = table_at + i * 4;
            // Entries are stored as blue, green, red and one unused byte.
            palette[i] = qRgb(header[at + 2], header[at + 1], header[at]);
        }
    }

    QImage out(h.width, h.height, QImage::Format_RGB32);
    if (out.isNull()) return DibStatus::malformed;
    out.fill(qRgb(0, 0, 0));
    // Only whole rows are decoded. With 16-byte rows, height 10 and 100 bytes of data, 100 / 16
    // gives 6 rows: the bottom six are filled and the top four stay black. The division is valid
    // because a row that passed the checks is at least 4 bytes.
    const int64_t usable = std::min<int64_t>(static_cast<int64_t>(pixels.size()), row * h.height);
    const int full_rows = static_cast<int>(usable / row);
    for (int r = 0; r < full_rows; ++r) {
        const uint8_t* src = pixels.data() + static_cast<size_t>(r) * static_cast<size_t>(row);
        // The file stores the bottom row first, so source row 0 goes to the last scan line.
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(h.height - 1 - r));
        for (int x = 0; x < h.width; ++x) {
            switch (h.bit_count) {
                case 1:
                    // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by
                    // 5.
                    dst[x] = palette[(src[x / 8] >> (7 - x % 8)) & 1];
                    break;
                case 4:
                    // Two pixels share a byte, the left one in the high half.
                    dst[x] = palette[(src[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xF];
                    break;
                case 8:
                    dst[x] = palette[src[x]];
                    break;
                case 16: {
                    const uint32_t p = static_cast<uint32_t>(src[x * 2] | src[x * 2 + 1] << 8);
                    dst[x] = qRgb(expand(red, p), expand(green, p), expand(blue, p));
                    break;
                }
                case 24:
                    dst[x] = qRgb(src[x * 3 + 2], src[x * 3 + 1], src[x * 3]);
                    break;
                default: {
                    const uint32_t p = static_cast<uint32_t>(src[x * 4]) |
                                       static_cast<uint32_t>(src[x * 4 + 1]) << 8 |
                                       static_cast<uint32_t>(src[x * 4 + 2]) << 16 |
                                       static_cast<uint32_t>(src[x * 4 + 3]) << 24;
                    dst[x] = qRgb(expand(red, p), expand(green, p), expand(blue, p));
                    break;
                }
            }
        }
    }
    image = std::move(out);
    return DibStatus::ok;
}

}  // namespace glimra
