#include "common/decoder/sps_size.h"

#include <cstddef>
#include <vector>

namespace decoder {

namespace {

// Reads bits of a NAL unit's payload with its emulation-prevention bytes
// removed. Reading past the end gives zeros and marks the reader bad.
class BitReader {
public:
    explicit BitReader(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    uint32_t Bit() {
        if (pos_ >= bytes_.size() * 8) {
            bad_ = true;
            return 0;
        }
        const uint32_t bit = (bytes_[pos_ / 8] >> (7 - pos_ % 8)) & 1u;
        ++pos_;
        return bit;
    }
    uint32_t Bits(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 1) | Bit();
        return v;
    }
    // ue(v): values above 2^31 are refused as damage.
    uint32_t Ue() {
        int zeros = 0;
        while (Bit() == 0) {
            if (bad_ || ++zeros > 31) {
                bad_ = true;
                return 0;
            }
        }
        return ((1u << zeros) - 1) + Bits(zeros);
    }
    int32_t Se() {
        const uint32_t k = Ue();
        return (k & 1) ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
    }
    bool Bad() const { return bad_; }

private:
    std::vector<uint8_t> bytes_;
    size_t pos_ = 0;
    bool bad_ = false;
};

void skip_scaling_list(BitReader& r, int size) {
    int32_t last = 8;
    int32_t next = 8;
    for (int j = 0; j < size && !r.Bad(); ++j) {
        if (next != 0) next = (last + r.Se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

bool parse_sps(BitReader& r, uint32_t* width, uint32_t* height) {
    const uint32_t profile = r.Bits(8);
    r.Bits(16);  // constraint flags, level
    r.Ue();      // seq_parameter_set_id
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
        case 135: {
            const uint32_t chroma_format = r.Ue();
            if (chroma_format == 3) r.Bit();  // separate_colour_plane_flag
            r.Ue();                           // bit_depth_luma
            r.Ue();                           // bit_depth_chroma
            r.Bit();                          // qpprime_y_zero_transform_bypass
            if (r.Bit()) {                    // seq_scaling_matrix_present
                const int lists = chroma_format == 3 ? 12 : 8;
                for (int i = 0; i < lists; ++i) {
                    if (r.Bit()) skip_scaling_list(r, i < 6 ? 16 : 64);
                }
            }
            break;
        }
        default:
            break;
    }
    r.Ue();  // log2_max_frame_num
    const uint32_t poc_type = r.Ue();
    if (poc_type == 0) {
        r.Ue();
    } else if (poc_type == 1) {
        r.Bit();
        r.Se();
        r.Se();
        const uint32_t cycle = r.Ue();
        if (cycle > 255) return false;
        for (uint32_t i = 0; i < cycle; ++i)
            r.Se();
    }
    r.Ue();   // max_num_ref_frames
    r.Bit();  // gaps_in_frame_num_allowed
    const uint32_t width_mbs = r.Ue() + 1;
    const uint32_t height_units = r.Ue() + 1;
    const uint32_t frame_mbs_only = r.Bit();
    if (r.Bad() || width_mbs > 1024 || height_units > 1024) return false;
    *width = width_mbs * 16;
    *height = (2 - frame_mbs_only) * height_units * 16;
    return true;
}

}  // namespace

bool read_sps_picture_size(const uint8_t* unit, uint32_t length, uint32_t* width,
                           uint32_t* height) {
    if (!unit) return false;
    for (uint32_t i = 0; i + 3 < length; ++i) {
        if (unit[i] != 0 || unit[i + 1] != 0 || unit[i + 2] != 1) continue;
        const uint32_t start = i + 3;
        if ((unit[start] & 0x1F) != 7) {
            i += 2;
            continue;
        }
        // The payload up to the next start code, without emulation bytes.
        std::vector<uint8_t> payload;
        uint32_t zeros = 0;
        for (uint32_t j = start + 1; j < length; ++j) {
            const uint8_t b = unit[j];
            if (zeros >= 2 && b == 3) {
                zeros = 0;
                continue;
            }
            if (zeros >= 2 && b <= 1) break;  // the next start code
            zeros = b == 0 ? zeros + 1 : 0;
            payload.push_back(b);
        }
        BitReader reader(std::move(payload));
        return parse_sps(reader, width, height);
    }
    return false;
}

}  // namespace decoder
