// A small writer of .bsk skin files for the tests, the benchmark and the demo,
// layout alone (it shares no code with the reader): bitmap files, the
// inflated element stream, and the container around it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace glimra_test {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& out, uint32_t v);
void put8(Bytes& out, uint8_t v);

// A bottom-up Windows bitmap file of `bits` (8, 24 or 32) per pixel whose
// pixel (x, y) has colour `colour(x, y)` (0x00RRGGBB); 8-bit files use a
// grey palette of `palette_entries`. Fields may be overridden for damaged
// files.
struct BmpSpec {
    int32_t width = 4;
    int32_t height = 4;
    uint16_t bits = 24;
    uint32_t (*colour)(int x, int y) = nullptr;  // null: solid `solid`
    uint32_t solid = 0x00336699;
    int palette_entries = 256;
    bool write_size_image = false;  // biSizeImage = the padded size instead of 0
    int64_t size_image_override = -1;
    int64_t off_bits_override = -1;
    size_t pixel_bytes_override = SIZE_MAX;  // how many pixel bytes to write
};
Bytes bmp_file(const BmpSpec& spec);

// Unique tail value of the element at `ordinal` (built-ins 0 to 29 in type
// order, extras from 100): the text colour; the corner size is ordinal + 1.
uint32_t tail_text_colour(int ordinal);

struct ExtraSpec {
    int32_t key;
    int32_t type;
};

struct SkinSpec {
    // Pictures by {element type, picture slot in file order}; every other
    // picture section is written absent. Extras use their own types.
    std::map<std::pair<int, int>, Bytes> pictures;
    uint8_t frame_mode = 0;
    // Image items of a type 9 body in mode 2 and above, by slot (0..21).
    std::map<int, Bytes> frame_images;
    Bytes frame_region;  // the region of mode 1 (its size is written before it)
    // Values V0..V9 and bytes B0..B2, B4, B5 of the type 9 body (defaults
    // 900 + i for values; B0 14, B1 1, B2 2, B4 4, B5 5).
    std::map<int, int32_t> frame_values;
    std::map<int, uint8_t> frame_bytes;
    Bytes face6;  // the 260-byte face field of type 6 (NULs when empty)
    uint8_t face6_height = 12;
    std::vector<ExtraSpec> extras;
    Bytes trailing;  // after the last extra element
    // When set, every tail carries these six colours (0x00BBGGRR) and corner
    // instead of the unique values (for pictures meant to be looked at).
    std::optional<std::array<uint32_t, 6>> tail_colours;
    uint8_t tail_corner = 4;
    // Int32 values of the generic bodies by {type, index}; default 1000 *
    // type + index.
    std::map<std::pair<int, int>, int32_t> values;
    // Bytes of the generic bodies by {type, index}; default 7.
    std::map<std::pair<int, int>, uint8_t> bytes;
};

// The inflated stream.
Bytes skin_stream(const SkinSpec& spec);
// The number of picture sections of `type`'s body (type 9: in mode 0 or 1).
int picture_slots(int type);

// The container: 1F 8B 08, raw DEFLATE at `level` with `strategy`, CRC-32
// and length.
Bytes container(const Bytes& stream, int level, int strategy);

}  // namespace glimra_test
