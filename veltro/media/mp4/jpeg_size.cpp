/*
 * Walks the marker segments of a JPEG from its start to the first frame header (C0 to C2) and
 * takes height and width from there, without decoding picture data.
 */
#include "veltro/media/mp4/picture_size.h"

namespace veltro::mp4 {

std::optional<JpegSize> parse_jpeg_size(std::span<const uint8_t> jpeg) {
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return std::nullopt;
    size_t at = 2;
    while (at + 1 < jpeg.size()) {
        if (jpeg[at] != 0xFF) return std::nullopt;  // the chain is lost
        const uint8_t marker = jpeg[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        at += 2;
        // Markers without a segment.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // no frame header before data
        if (at + 2 > jpeg.size()) return std::nullopt;
        // The length counts its own two bytes but not the marker, so `at + length` is where the
        // next marker begins.
        const size_t length = size_t(jpeg[at]) << 8 | jpeg[at + 1];
        if (length < 2 || at + length > jpeg.size()) return std::nullopt;
        if (marker >= 0xC0 && marker <= 0xC2) {
            // Seven bytes reach the last width byte at `at + 6`. The bytes 01 E0 02 80 from `at +
            // 3` give height 480 and width 640.
            if (length < 7) return std::nullopt;
            JpegSize size;
            size.height = uint32_t(jpeg[at + 3]) << 8 | jpeg[at + 4];
            size.width = uint32_t(jpeg[at + 5]) << 8 | jpeg[at + 6];
            if (size.width == 0 || size.height == 0) return std::nullopt;
            return size;
        }
        at += length;
    }
    return std::nullopt;
}

}  // namespace veltro::mp4
