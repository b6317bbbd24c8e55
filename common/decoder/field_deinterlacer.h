// Motion-adaptive deinterlacer for decoders that hand out separate fields.
//
// Fed the fields of a stream in order (structure 1 = first field of a pair,
// 2 = second field), it outputs one full frame per pair, on the second field.
// The frame is built from the first field: its rows are kept, and each row
// between two of them is, where the picture has been still for three field
// pairs, the mean of the second fields of this pair and the previous one;
// elsewhere it is interpolated along the best of three edge directions
// inside the first field. Chroma rows of the first field are doubled.
#pragma once

#include <cstdint>
#include <memory>

#include "common/decoder/aligned_buffer.h"

namespace decoder {

struct FieldPlanes {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    uint32_t y_stride;
    uint32_t uv_stride;
};

struct FramePlanes {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
};

class FieldDeinterlacer {
public:
    static constexpr uint32_t kMinWidth = 128;
    static constexpr uint32_t kMinFieldHeight = 4;

    // Null when the geometry cannot be deinterlaced: width below 128, field
    // height below 4, a Y stride below the width or a UV stride below
    // width / 2.
    static std::unique_ptr<FieldDeinterlacer> Create(uint32_t width, uint32_t field_height,
                                                     uint32_t in_y_stride, uint32_t in_uv_stride,
                                                     uint32_t out_y_stride, uint32_t out_uv_stride);

    // Takes one field (width x field height, chroma width / 2 x field height
    // / 2). On a second field (structure 2) writes the frame of the pair,
    // width x 2 x field height, to `out` and returns true. A field whose
    // strides are too small for the width is ignored.
    bool Process(const FieldPlanes& field, uint32_t structure, const FramePlanes& out);

    uint32_t width() const { return width_; }
    uint32_t field_height() const { return field_height_; }

private:
    FieldDeinterlacer(uint32_t width, uint32_t field_height, uint32_t out_y_stride,
                      uint32_t out_uv_stride);

    uint8_t* history(int age) const;  // 0 = A (newest) .. 3 = D (oldest)
    void store_field(const FieldPlanes& field, uint32_t structure);
    void write_frame(const FramePlanes& out);
    void interpolate_row(uint32_t i, uint8_t* out_row);

    uint32_t width_;
    uint32_t field_height_;
    uint32_t out_y_stride_;
    uint32_t out_uv_stride_;
    AlignedBuffer fields_;        // four luma fields, width_ apart per row
    int newest_ = 0;              // which of the four slots is A
    AlignedBuffer first_chroma_;  // U then V of the last first field
    AlignedBuffer still_count_;   // per 2x2 block: consecutive still pairs, up to 3
};

}  // namespace decoder
