#include "veltro/media/mp4/nal_units.h"

#include <cstring>

namespace veltro::mp4 {
namespace {

// Position of the first 00 00 01 at or after `from`, or `size` when none.
// Looks for the 01 with memchr: coded slices hold few of them.
size_t find_start_code(std::span<const uint8_t> s, size_t from) {
    size_t i = from + 2;
    while (i < s.size()) {
        const void* one = std::memchr(s.data() + i, 1, s.size() - i);
        if (!one) break;
        i = size_t(static_cast<const uint8_t*>(one) - s.data());
        if (s[i - 1] == 0 && s[i - 2] == 0) return i - 2;
        ++i;
    }
    return s.size();
}

}  // namespace

NalUnitWalker::NalUnitWalker(std::span<const uint8_t> frame) : frame_(frame) {}

std::span<const uint8_t> NalUnitWalker::next() {
    while (position_ < frame_.size()) {
        const size_t code = find_start_code(frame_, position_);
        size_t begin = position_;
        size_t end = code;
        if (code == position_) {
            // A start code here: the unit runs to the next one.
            begin = code + 3;
            end = find_start_code(frame_, begin);
        }
        position_ = end;
        // A unit never ends in a zero byte (its trailing bits end in a one,
        // and cabac_zero_words carry an emulation-prevention byte), so zero
        // bytes before the next start code are its fourth byte or
        // trailing_zero_8bits.
        while (end > begin && frame_[end - 1] == 0)
            --end;
        if (end > begin) return frame_.subspan(begin, end - begin);
    }
    return {};
}

}  // namespace veltro::mp4
