/*
 * Finds the first sequence parameter set among start-code-separated units and passes its bytes to
 * parse_sps. That first one decides the result, even when it cannot be read.
 */
#include "common/decoder/sps_size.h"

#include <span>

#include "common/decoder/sps_parser.h"

namespace decoder {

bool read_sps_picture_size(const uint8_t* unit, uint32_t length, uint32_t* width,
                           uint32_t* height) {
    if (!unit) return false;
    for (uint32_t i = 0; i + 3 < length; ++i) {
        if (unit[i] != 0 || unit[i + 1] != 0 || unit[i + 2] != 1) continue;
        const uint32_t start = i + 3;
        if ((unit[start] & 0x1F) != 7) {
            // Together with the loop's own step this resumes at the unit's header byte.
            i += 2;
            continue;
        }
        // The unit runs up to the next start code.
        uint32_t end = start + 1;
        while (end + 2 < length && !(unit[end] == 0 && unit[end + 1] == 0 && unit[end + 2] <= 1))
            ++end;
        // No further start code was found, so the last bytes belong to the unit.
        if (end + 2 >= length) end = length;
        const auto info = parse_sps(std::span<const uint8_t>(unit + start, end - start));
        if (!info) return false;
        *width = info->coded_width;
        *height = info->coded_height;
        return true;
    }
    return false;
}

}  // namespace decoder
