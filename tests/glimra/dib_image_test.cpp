// The BMP section parser: sizes consumed as declared, copies bounded by
// what the image holds, and damaged headers rejected without over-reads
// (this program runs under AddressSanitizer).
#include <gtest/gtest.h>

#include <limits>

#include "glimra/dib_image.h"
#include "tools/glimra_demo/bsk_writer.h"

namespace {

using glimra::DibStatus;
using glimra_test::BmpSpec;
using glimra_test::Bytes;

// Builds BMP files in memory from a BmpSpec, some with deliberately wrong header fields, and runs
// each through parse, which returns the status, the bytes consumed and the image together. The
// tests compare all three, because a reader that goes on to the next section depends on the
// position being right even when an image is rejected. Pixel checks cover row padding, short
// palettes and rows without data.
struct Parsed {
    DibStatus status;
    size_t consumed;
    QImage image;
};

// Parses `file` followed by a marker that must stay unread.
Parsed parse(Bytes file) {
    // Taken before the marker is added, so it is the length of the file alone and the limit for
    // the read position.
    const size_t length = file.size();
    file.insert(file.end(), {0xEE, 0xEE, 0xEE, 0xEE});
    glimra::ByteReader in(file);
    QImage image;
    const DibStatus status = glimra::read_dib(in, image);
    if (status != DibStatus::truncated) {
        EXPECT_LE(in.position(), length);
    }
    return {status, in.position(), image};
}

uint32_t by_position(int x, int y) {
    // Red grows with x and green with y while blue stays 7, so flipped rows, swapped axes or
    // swapped channels all change some pixel.
    return static_cast<uint32_t>((x * 40) << 16 | (y * 80) << 8 | 7);
}

TEST(DibImageTest, TwentyFourBitsWithoutSizeImageConsumePaddedRows) {
    BmpSpec s;
    s.width = 3;
    s.height = 2;
    s.colour = by_position;
    const Parsed p = parse(glimra_test::bmp_file(s));
    ASSERT_EQ(p.status, DibStatus::ok);
    EXPECT_EQ(p.consumed, 14u + 40u + 24u);  // two rows of 9 bytes padded to 12
    ASSERT_EQ(p.image.size(), QSize(3, 2));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(p.image.pixel(x, y) & 0xFFFFFF, by_position(x, y)) << x << "," << y;
}

TEST(DibImageTest, EightBitsWithAShortPaletteLeaveMissingEntriesBlack) {
    BmpSpec s;
    s.bits = 8;
    s.width = 4;
    s.height = 1;
    // With 8 bits, solid is a palette index: 0x99 is 153, while the table holds only entries 0 and
    // 1.
    s.palette_entries = 2;  // pixels use index 0x99 beyond the table
    s.solid = 0x99;
    const Parsed p = parse(glimra_test::bmp_file(s));
    ASSERT_EQ(p.status, DibStatus::ok);
    EXPECT_EQ(p.image.pixel(0, 0), qRgb(0, 0, 0));
}

TEST(DibImageTest, DeclaredSizesAreConsumedAndCopiesBounded) {
    // Starts from a valid 4 x 3 image, whose rows take 12 bytes each, and lets each case change
    // only the fields it is about.
    auto with = [](auto change) {
        BmpSpec s;
        s.width = 4;
        s.height = 3;
        change(s);
        return glimra_test::bmp_file(s);
    };
    // The 14-byte file header plus the 40-byte info header.
    const size_t header = 54;
    const struct {
        const char* name;
        Bytes file;
        DibStatus status;
        size_t consumed;
    } cases[] = {
        {"size image larger than the rows", with([](BmpSpec& s) {
             s.size_image_override = 100;
             s.pixel_bytes_override = 100;
         }),
         DibStatus::ok, header + 100},
        {"size image smaller than the rows", with([](BmpSpec& s) {
             // Enough for one row of the three; the image is still accepted and only the declared
             // 12 bytes are consumed.
             s.size_image_override = 12;
             s.pixel_bytes_override = 12;
         }),
         DibStatus::ok, header + 12},
        {"negative size image", with([](BmpSpec& s) { s.size_image_override = 0xFFFFFFF0; }),
         DibStatus::malformed, header},
        {"bfOffBits below 54", with([](BmpSpec& s) { s.off_bits_override = 30; }),
         DibStatus::malformed, 30},
        {"bfOffBits below 14", with([](BmpSpec& s) { s.off_bits_override = 6; }),
         DibStatus::malformed, 14},
        {"negative width", with([](BmpSpec& s) { s.width = -4; }), DibStatus::malformed, header},
        {"top-down with a size image", with([](BmpSpec& s) {
             // A negative height means rows stored from the top. The image is refused, but its
             // declared 48 bytes are still consumed.
             s.height = -3;
             s.size_image_override = 48;
             s.pixel_bytes_override = 48;
         }),
         DibStatus::malformed, header + 48},
        {"width whose rows pass the pixel limit", with([](BmpSpec& s) {
             // The rows would need about 6 GB and no pixel bytes follow, so the result is
             // truncated, not malformed.
             s.width = std::numeric_limits<int32_t>::max();
             s.height = 1;
             s.pixel_bytes_override = 0;
         }),
         DibStatus::truncated, 0},
        {"wider than the side limit", with([](BmpSpec& s) {
             // A row is 20000 x 3 = 60000 bytes, already a multiple of 4, and both rows are
             // consumed although the image is refused.
             s.width = 20000;
             s.height = 2;
         }),
         DibStatus::malformed, header + 2 * 60000},
        {"taller than the side limit", with([](BmpSpec& s) {
             s.width = 1;
             // One pixel takes 3 bytes, padded to 4 in each of the 20000 rows.
             s.height = 20000;
         }),
         DibStatus::malformed, header + 20000 * 4},
        {"pixel data cut short", with([](BmpSpec& s) { s.pixel_bytes_override = 20; }),
         DibStatus::truncated, 0},
        {"file header only", Bytes(14, 0x42), DibStatus::truncated, 0},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.file);
        EXPECT_EQ(p.status, c.status) << c.name;
        // After a truncated read the position is not compared, so the 0 in those cases is only a
        // filler.
        if (c.status != DibStatus::truncated) {
            EXPECT_EQ(p.consumed, c.consumed) << c.name;
        }
        if (c.status != DibStatus::ok) {
            EXPECT_TRUE(p.image.isNull()) << c.name;
        }
    }
}

TEST(DibImageTest, RowsTheDataDoesNotReachStayBlack) {
    BmpSpec s;
    s.width = 4;
    s.height = 3;
    s.solid = 0x00FFFFFF;
    // BMP rows are stored from the bottom up, so the first 12 bytes fill y = 2, and y = 0 gets no
    // data.
    s.size_image_override = 12;  // only the bottom row
    s.pixel_bytes_override = 12;
    const Parsed p = parse(glimra_test::bmp_file(s));
    ASSERT_EQ(p.status, DibStatus::ok);
    EXPECT_EQ(p.image.pixel(0, 2), qRgb(255, 255, 255));
    EXPECT_EQ(p.image.pixel(0, 0), qRgb(0, 0, 0));
}

}  // namespace
