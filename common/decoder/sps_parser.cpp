/*
 * Turns the bytes of one H.264 sequence parameter set into profile, level and picture size.
 * parse_sps drops the escape bytes into a copy and walks a BitReader through it strictly in stream
 * order: each variable-length field decides where the next one begins, so fields without use here
 * are still read and thrown away. A read past the end sets a lasting failure flag instead of
 * stopping, and the size is computed only after that flag has been checked behind the last field.
 */
#include <optional>
#include <vector>

#include "common/decoder/sps_parser.h"

namespace decoder {
namespace {

// Pictures beyond this are not camera pictures but damaged headers.
constexpr uint32_t kMaxPictureSide = 16384;

// The raw bytes of a unit without its emulation-prevention bytes (the 03 in
// 00 00 03).
std::vector<uint8_t> unescape(std::span<const uint8_t> unit) {
    std::vector<uint8_t> rbsp;
    rbsp.reserve(unit.size());
    int zeros = 0;
    for (const uint8_t b : unit) {
        // The count restarts after a dropped 3, so 00 00 03 00 00 03 becomes four zero bytes.
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        rbsp.push_back(b);
    }
    return rbsp;
}

// Reads bits from the most significant end of each byte. It keeps only a view, so the bytes must
// outlive the reader; a failure is never reset.
class BitReader {
public:
    explicit BitReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool failed() const { return failed_; }

    uint32_t bit() {
        // Past the end the position stays put and the result is 0, so a loop waiting for a 1 bit
        // needs its own way out.
        if (position_ >= bytes_.size() * 8) {
            failed_ = true;
            return 0;
        }
        const uint32_t b = (bytes_[position_ / 8] >> (7 - position_ % 8)) & 1;
        ++position_;
        return b;
    }
    uint32_t bits(int count) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i)
            v = v << 1 | bit();
        return v;
    }
    // Exp-Golomb ue(v); values beyond 32 bits mark the reader failed.
    uint32_t ue() {
        int leading = 0;
        while (bit() == 0) {
            // At most 31 leading zeros are accepted, which caps the value at 2^32 - 2; a caller
            // can add 1 without wrapping.
            if (failed_ || ++leading > 31) {
                failed_ = true;
                return 0;
            }
        }
        if (leading == 0) return 0;
        // Bits 00101 have two leading zeros, then the marker 1, then 01: 4 - 1 + 1 = 4.
        return uint32_t((uint64_t(1) << leading) - 1 + bits(leading));
    }
    int32_t se() {
        const uint32_t k = ue();
        // Odd codes are positive and even ones zero or negative: 1, 2, 3, 4 give 1, -1, 2, -2.
        return (k & 1) ? int32_t((k + 1) / 2) : -int32_t(k / 2);
    }

private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
    bool failed_ = false;
};

// Profiles whose parameter set carries the chroma, bit depth and scaling fields. A wrong answer
// here would shift every later field to the wrong bits.
bool has_chroma_fields(uint8_t profile) {
    switch (profile) {
        case 100:
        case 110:
        case 122:
        case 244:
        case 44:
        case 83:
        case 86:
        case 118:
        case 128:
        case 138:
        case 139:
        case 134:
        case 135:
            return true;
        default:
            return false;
    }
}

void skip_scaling_list(BitReader& r, int size) {
    int last = 8;
    int next = 8;
    for (int j = 0; j < size && !r.failed(); ++j) {
        // Once next is 0 the stream holds no more deltas for this list, so the remaining rounds
        // read nothing. A first delta of -8 does this at once: (8 - 8 + 256) % 256 = 0.
        if (next != 0) next = (last + r.se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

}  // namespace

std::optional<SpsInfo> parse_sps(std::span<const uint8_t> nal_unit) {
    if (nal_unit.size() < 4 || (nal_unit[0] & 0x1F) != 7) return std::nullopt;
    const std::vector<uint8_t> rbsp = unescape(nal_unit.subspan(1));
    BitReader r(rbsp);
    SpsInfo info;
    info.profile_idc = uint8_t(r.bits(8));
    info.constraint_flags = uint8_t(r.bits(8));
    info.level_idc = uint8_t(r.bits(8));
    r.ue();  // seq_parameter_set_id
    // 4:2:0 applies when the profile does not carry the field.
    uint32_t chroma_format = 1;
    bool separate_planes = false;
    if (has_chroma_fields(info.profile_idc)) {
        chroma_format = r.ue();
        if (chroma_format > 3) return std::nullopt;
        if (chroma_format == 3) separate_planes = r.bit() != 0;
        r.ue();         // bit_depth_luma_minus8
        r.ue();         // bit_depth_chroma_minus8
        r.bit();        // qpprime_y_zero_transform_bypass_flag
        if (r.bit()) {  // seq_scaling_matrix_present_flag
            const int lists = chroma_format == 3 ? 12 : 8;
            for (int i = 0; i < lists && !r.failed(); ++i) {
                // The first six lists are 4x4 with 16 entries, the others 8x8 with 64.
                if (r.bit()) skip_scaling_list(r, i < 6 ? 16 : 64);
            }
        }
    }
    r.ue();  // log2_max_frame_num_minus4
    const uint32_t poc_type = r.ue();
    if (poc_type == 0) {
        r.ue();  // log2_max_pic_order_cnt_lsb_minus4
    } else if (poc_type == 1) {
        r.bit();  // delta_pic_order_always_zero_flag
        r.se();   // offset_for_non_ref_pic
        r.se();   // offset_for_top_to_bottom_field
        const uint32_t cycle = r.ue();
        if (cycle > 255) return std::nullopt;
        for (uint32_t i = 0; i < cycle && !r.failed(); ++i)
            r.se();
    } else if (poc_type != 2) {
        return std::nullopt;
    }
    r.ue();   // max_num_ref_frames
    r.bit();  // gaps_in_frame_num_value_allowed_flag
    const uint32_t width_mbs = r.ue() + 1;
    const uint32_t height_map_units = r.ue() + 1;
    const uint32_t frame_mbs_only = r.bit();
    if (!frame_mbs_only) r.bit();  // mb_adaptive_frame_field_flag
    r.bit();                       // direct_8x8_inference_flag
    uint32_t crop_left = 0, crop_right = 0, crop_top = 0, crop_bottom = 0;
    if (r.bit()) {
        crop_left = r.ue();
        crop_right = r.ue();
        crop_top = r.ue();
        crop_bottom = r.ue();
    }
    if (r.failed()) return std::nullopt;
    // Limits both counts to 1024 before they are multiplied into pixels.
    if (width_mbs > kMaxPictureSide / 16 || height_map_units > kMaxPictureSide / 16)
        return std::nullopt;

    uint64_t width = uint64_t(width_mbs) * 16;
    // With field coding a map unit spans two macroblock rows: 34 units give 34 * 16 * 2 = 1088
    // lines.
    uint64_t height = uint64_t(height_map_units) * 16 * (2 - frame_mbs_only);
    uint64_t unit_x = 1;
    uint64_t unit_y = 2 - frame_mbs_only;
    if (chroma_format != 0 && !separate_planes) {
        unit_x = (chroma_format == 1 || chroma_format == 2) ? 2 : 1;
        unit_y *= chroma_format == 1 ? 2 : 1;
    }
    // Crop offsets count chroma-sized steps, doubled vertically for field coding. In a 4:2:0 frame
    // of 1088 lines, a bottom offset of 4 cuts 4 * 2 = 8 and leaves 1080. The 64-bit sums cannot
    // wrap.
    const uint64_t cut_x = (uint64_t(crop_left) + crop_right) * unit_x;
    const uint64_t cut_y = (uint64_t(crop_top) + crop_bottom) * unit_y;
    if (cut_x >= width || cut_y >= height) return std::nullopt;
    info.coded_width = uint32_t(width);
    info.coded_height = uint32_t(height);
    info.width = uint32_t(width - cut_x);
    info.height = uint32_t(height - cut_y);
    return info;
}

}  // namespace decoder
