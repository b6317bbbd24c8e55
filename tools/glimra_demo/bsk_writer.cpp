/*
 * Builds skin files byte by byte from a SkinSpec in two stages: skin_stream lays out the inflated
 * elements, and container compresses them and adds a checksum and length. A Writer appends to one
 * growing buffer, so the order of its calls is the file layout. Most bodies are driven by the
 * short layout strings of body_of, while types 9 and 30 have a hand-written one. What the spec
 * leaves out gets predictable defaults or is marked absent. bmp_file stands apart and makes the
 * bitmaps that a spec can carry.
 */
#include "tools/glimra_demo/bsk_writer.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace glimra_test {
namespace {

// Each body as the file layout gives it: g<n> n groups of five states
// (interleaved by state), h<n> of two states, q<n> of four, s a single
// picture, v an int32, b a byte, f a 260-byte face.
const char* body_of(int type) {
    // Types 9 and 30 have no entry because body() and picture_slots() handle them before asking
    // here. An unknown type gets an empty string, so its element is a tail alone.
    switch (type) {
        case 1:
        case 18:
        case 22:
            return "g1";
        case 2:
        case 19:
        case 20:
        case 21:
        case 25:
            return "g1 s";
        case 3:
            return "g1 s s s s v v b b";
        case 4:
            return "g8 s s";
        case 5:
        case 15:
        case 16:
            return "g1 s s s s v v";
        case 6:
            return "f b";
        case 7:
        case 8:
            return "g2";
        case 10:
            return "g4 b b b";
        case 11:
            return "g2 h2 s s s b b";
        case 12:
            return "g4";
        case 13:
            return "g4 b b";
        case 14:
            return "s b v v";
        case 17:
            return "s b";
        case 23:
            return "q3 s s";
        case 24:
            return "h2 v v v v v v";
        case 26:
            return "s s b";
        case 27:
            return "s s s s s s v v v v v";
        case 28:
        case 29:
            return "s s";
        case 31:
            return "s s g1 v v v v v v";
        default:
            return "";
    }
}

// Reads a single digit, so a layout string can ask for at most nine pictures per state.
int count_after(const char* p) {
    return p[1] - '0';
}

// Keeps a reference to the spec, which must therefore outlive the writer.
struct Writer {
    const SkinSpec& spec;
    Bytes out;

    void picture(int type, int slot) {
        put32(out, 0xABCD0000u + static_cast<uint32_t>(slot));  // the tag nobody reads
        auto it = spec.pictures.find({type, slot});
        if (it == spec.pictures.end()) {
            put32(out, 0);
            return;
        }
        // No length is written before the picture: the flag 1 is followed directly by the bytes of
        // the spec, while an absent picture ends with its flag 0.
        put32(out, 1);
        out.insert(out.end(), it->second.begin(), it->second.end());
    }

    // Ends every element with six 32-bit colours and a corner byte, 25 bytes in all. Without fixed
    // colours the values reveal which element they belong to: ordinal 2 gives 0x00100020 to
    // 0x00100025 and corner 3.
    void tail(int ordinal) {
        if (spec.tail_colours) {
            for (uint32_t c : *spec.tail_colours)
                put32(out, c);
            put8(out, spec.tail_corner);
            return;
        }
        put32(out, tail_text_colour(ordinal));
        for (uint32_t c = 1; c <= 5; ++c)
            put32(out, tail_text_colour(ordinal) + c);
        put8(out, static_cast<uint8_t>(ordinal + 1));
    }

    // Walks the layout string with separate counters for pictures, values and bytes, each running
    // through the whole body. For type 3, "g1 s s s s v v b b", the group takes slots 0 to 4, the
    // single pictures 5 to 8, and the values default to 3000 and 3001.
    void body(int type, int ordinal) {
        if (type == 9 || type == 30) return frame(type, ordinal);
        int slot = 0, value = 0, byte = 0;
        for (const char* p = body_of(type); *p != 0; ++p) {
            switch (*p) {
                case 'g':
                case 'h':
                case 'q': {
                    const int states = *p == 'g' ? 5 : (*p == 'h' ? 2 : 4);
                    const int n = count_after(p);
                    // The state is the outer loop, so all pictures of one state lie together: with
                    // g2, state 0 has slots 0 and 1, and state 1 has slots 2 and 3.
                    for (int s = 0; s < states; ++s)
                        for (int g = 0; g < n; ++g)
                            picture(type, slot++);
                    ++p;
                    break;
                }
                case 's':
                    picture(type, slot++);
                    break;
                case 'v': {
                    auto it = spec.values.find({type, value});
                    put32(out, static_cast<uint32_t>(
                                   it != spec.values.end() ? it->second : 1000 * type + value));
                    ++value;
                    break;
                }
                case 'b': {
                    auto it = spec.bytes.find({type, byte});
                    // The byte of type 6 comes from `face6_height` alone; an entry for it in
                    // `spec.bytes` has no effect.
                    put8(out, type == 6                ? spec.face6_height
                              : it != spec.bytes.end() ? it->second
                                                       : uint8_t{7});
                    ++byte;
                    break;
                }
                case 'f': {
                    Bytes face = spec.face6;
                    // The field has a fixed width: a shorter face is filled up with NULs and a
                    // longer one is cut.
                    face.resize(260, 0);
                    out.insert(out.end(), face.begin(), face.end());
                    break;
                }
                default:
                    break;
            }
        }
        tail(ordinal);
    }

    // Writes the body of types 9 and 30. The numbers given to v and b are only keys into the spec;
    // the position in the file comes from the order of the calls, so moving one changes the
    // layout.
    void frame(int type, int ordinal) {
        Bytes face(260, 0);
        face[0] = 'A';
        out.insert(out.end(), face.begin(), face.end());
        auto v = [&](int i) {
            auto it = spec.frame_values.find(i);
            put32(out, static_cast<uint32_t>(it != spec.frame_values.end() ? it->second : 900 + i));
        };
        auto b = [&](int i, uint8_t fallback) {
            auto it = spec.frame_bytes.find(i);
            put8(out, it != spec.frame_bytes.end() ? it->second : fallback);
        };
        b(0, 14);
        for (int i = 0; i < 4; ++i)
            v(i);
        b(1, 1);
        v(4);
        b(2, 2);
        for (int i = 5; i < 9; ++i)
            v(i);
        // The mode decides the form of both parts that follow: below 2 the 22 slots are ordinary
        // picture sections, from 2 on they are images with a length, and only mode 1 has a region
        // at the end.
        put8(out, spec.frame_mode);  // B3
        b(4, 4);
        b(5, 5);
        v(9);
        if (spec.frame_mode < 2) {
            for (int slot = 0; slot < 22; ++slot)
                picture(type, slot);
        } else {
            for (int slot = 0; slot < 22; ++slot) {
                put32(out, 0x1A6E0000u + static_cast<uint32_t>(slot));
                auto it = spec.frame_images.find(slot);
                if (it == spec.frame_images.end()) {
                    // A slot without an image still writes its tag and a length of 0, so there are
                    // 22 items in any case.
                    put32(out, 0);
                } else {
                    put32(out, static_cast<uint32_t>(it->second.size()));
                    out.insert(out.end(), it->second.begin(), it->second.end());
                }
            }
        }
        if (spec.frame_mode == 1) {
            put32(out, static_cast<uint32_t>(spec.frame_region.size()));
            out.insert(out.end(), spec.frame_region.begin(), spec.frame_region.end());
        } else {
            // Outside mode 1 the field is still four bytes long, but it holds a fixed filler and
            // no data follows.
            put32(out, 0x5EED);
        }
        tail(ordinal);
    }
};

}  // namespace

// Writes the low byte first whatever the host's byte order: 0x1A6E0003 becomes 03 00 6E 1A.
void put32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put8(Bytes& out, uint8_t v) {
    out.push_back(v);
}

uint32_t tail_text_colour(int ordinal) {
    // The step of 16 leaves room for the five further colours that tail() derives by adding 1 to
    // 5, so neighbouring elements share none.
    return 0x00100000u + 16u * static_cast<uint32_t>(ordinal);
}

// Must count just as Writer::body numbers its slots. Type 11, "g2 h2 s s s b b", gives 5 * 2 + 2 *
// 2 + 3 = 17.
int picture_slots(int type) {
    if (type == 9 || type == 30) return 22;
    int slots = 0;
    for (const char* p = body_of(type); *p != 0; ++p) {
        if (*p == 'g' || *p == 'h' || *p == 'q') {
            slots += (*p == 'g' ? 5 : (*p == 'h' ? 2 : 4)) * count_after(p);
            ++p;
        } else if (*p == 's') {
            ++slots;
        }
    }
    return slots;
}

Bytes bmp_file(const BmpSpec& s) {
    const uint32_t palette_bytes = s.bits <= 8 ? 4u * static_cast<uint32_t>(s.palette_entries) : 0;
    const uint32_t off_bits = s.off_bits_override >= 0 ? static_cast<uint32_t>(s.off_bits_override)
                                                       : 14 + 40 + palette_bytes;
    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) /
    // 32 = 4 words, so 16 bytes. The 64-bit type keeps large widths from overflowing.
    const int64_t row = (static_cast<int64_t>(s.width) * s.bits + 31) / 32 * 4;
    const int64_t padded = s.width > 0 && s.height > 0 ? row * s.height : 0;
    Bytes pixels;
    // A picture without area, or one above 16 MiB, gets no drawn pixels, yet the header still
    // declares its width and height. This allows huge sizes without allocating them.
    const bool drawable = padded > 0 && padded <= (int64_t{1} << 24);
    for (int y = s.height - 1; drawable && y >= 0; --y) {
        Bytes line(static_cast<size_t>(row), 0);
        for (int x = 0; x < s.width; ++x) {
            const uint32_t c = s.colour != nullptr ? s.colour(x, y) : s.solid;
            if (s.bits == 8) {
                line[static_cast<size_t>(x)] = static_cast<uint8_t>(c & 0xFF);
            } else {
                const size_t at = static_cast<size_t>(x) * (s.bits / 8);
                // Stored as blue, green, red. At 32 bits the fourth byte keeps the 0 the row was
                // filled with.
                line[at] = static_cast<uint8_t>(c);
                line[at + 1] = static_cast<uint8_t>(c >> 8);
                line[at + 2] = static_cast<uint8_t>(c >> 16);
            }
        }
        pixels.insert(pixels.end(), line.begin(), line.end());
    }
    // Cuts the pixel data or extends it with 0x5A. It comes before the header is written, so the
    // file size there counts the bytes really present, while the image size below does not follow
    // it.
    if (s.pixel_bytes_override != SIZE_MAX) pixels.resize(s.pixel_bytes_override, 0x5A);

    Bytes out;
    out.push_back('B');
    out.push_back('M');
    put32(out, off_bits + static_cast<uint32_t>(pixels.size()));
    put32(out, 0);
    put32(out, off_bits);
    put32(out, 40);
    put32(out, static_cast<uint32_t>(s.width));
    put32(out, static_cast<uint32_t>(s.height));
    put8(out, 1);
    put8(out, 0);
    put8(out, static_cast<uint8_t>(s.bits));
    put8(out, 0);
    put32(out, 0);  // BI_RGB
    const int64_t size_image = s.size_image_override >= 0 ? s.size_image_override
                               : s.write_size_image       ? padded
                                                          : 0;
    put32(out, static_cast<uint32_t>(size_image));
    put32(out, 2835);
    put32(out, 2835);
    put32(out, s.bits <= 8 ? static_cast<uint32_t>(s.palette_entries) : 0);
    put32(out, 0);
    for (int i = 0; i < (s.bits <= 8 ? s.palette_entries : 0); ++i) {
        const uint8_t g = static_cast<uint8_t>(i);
        out.insert(out.end(), {g, g, g, 0});
    }
    // A header shorter or longer than what bfOffBits declares (never shorter
    // than the file header itself).
    out.resize(std::max<size_t>(off_bits, 14), 0);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// Writes types 1 to 31 without 30, which gives the 30 built-in elements the ordinals 0 to 29; type
// 31 therefore has ordinal 29. Type 30 can only appear as an extra.
Bytes skin_stream(const SkinSpec& spec) {
    Writer w{spec, {}};
    int ordinal = 0;
    for (int type = 1; type <= 31; ++type) {
        if (type == 30) continue;
        w.body(type, ordinal++);
    }
    put32(w.out, static_cast<uint32_t>(spec.extras.size()));
    int extra_ordinal = 100;
    for (const ExtraSpec& e : spec.extras) {
        put32(w.out, static_cast<uint32_t>(e.key));
        put32(w.out, static_cast<uint32_t>(e.type));
        w.body(e.type, extra_ordinal++);
    }
    w.out.insert(w.out.end(), spec.trailing.begin(), spec.trailing.end());
    return w.out;
}

Bytes container(const Bytes& stream, int level, int strategy) {
    // The negative window size makes zlib emit raw DEFLATE without its own header and checksum.
    // The bound plus a margin leaves room for the whole result, so one call with Z_FINISH is
    // enough.
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK)
        throw std::runtime_error("deflateInit2");
    Bytes deflated(deflateBound(&z, static_cast<uLong>(stream.size())) + 16);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = deflated.data();
    z.avail_out = static_cast<uInt>(deflated.size());
    const int status = deflate(&z, Z_FINISH);
    deflated.resize(z.total_out);
    deflateEnd(&z);
    // Checked only after deflateEnd, so that the compressor's memory is released before the
    // exception leaves.
    if (status != Z_STREAM_END) throw std::runtime_error("deflate");
    Bytes out;
    // The 11 bytes are the three leading ones plus the CRC-32 and the length, both taken over the
    // uncompressed stream. Unlike in a gzip file, the compressed data starts right after the third
    // byte.
    out.reserve(deflated.size() + 11);
    for (uint8_t b : {0x1F, 0x8B, 0x08})
        out.push_back(b);
    out.insert(out.end(), deflated.begin(), deflated.end());
    put32(out, static_cast<uint32_t>(crc32(0, stream.data(), static_cast<uInt>(stream.size()))));
    put32(out, static_cast<uint32_t>(stream.size()));
    return out;
}

}  // namespace glimra_test
