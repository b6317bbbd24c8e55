/*
 * Formats two decoded records as '#'-prefixed fields in a fixed order, so a reader can find values
 * by position.
 */
#include "veltro/settings/settings_text.h"

#include <algorithm>

#include "veltro/settings/settings_records.h"

namespace veltro::settings {

std::string base_info_text(const CmdGetBaseInfo& info) {
    std::string out;
    for (std::string_view text :
         {field_text(info.text0), field_text(info.text1), field_text(info.text2),
          field_text(info.text3), field_text(info.text4), field_text(info.text5),
          field_text(info.text6)}) {
        // Added even for an empty text, which keeps its place: "a", "", "b" give "#a##b".
        out += '#';
        out += text;
    }
    for (int32_t value : info.value) {
        out += '#';
        out += std::to_string(value);
    }
    return out;
}

std::string video_param_text(const CmdListVideoPara& list) {
    // Keeps the loop inside `entries`: -1 gives "", a count that is too large stops at the last
    // entry.
    const int32_t count =
        std::clamp<int32_t>(list.count, 0, static_cast<int32_t>(std::size(list.entries)));
    std::string out;
    for (int32_t i = 0; i < count; ++i) {
        const kcs_video_param_new& e = list.entries[i];
        if (i > 0) out += '@';
        // The braced list needs one element type, so bytes and 16-bit values are both widened to
        // int.
        for (int value : {int{e.small[0]}, int{e.small[1]}, int{e.small[2]}, int{e.small[3]},
                          int{e.wide[0]}, int{e.wide[1]}, int{e.wide[2]}}) {
            out += '#';
            out += std::to_string(value);
        }
    }
    return out;
}

}  // namespace veltro::settings
